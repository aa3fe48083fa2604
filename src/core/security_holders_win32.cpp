// The owning holders of SIDs, access lists, security descriptors and tokens.
#include "core/security_holders_win32.h"

namespace core {
namespace {

constexpr DWORD kWellKnownSidBytes = 68;
constexpr DWORD kAclRevision = 2;
constexpr DWORD kDescriptorBytes = 20;
constexpr DWORD kDescriptorRevision = 1;

// Four one- and two-byte fields' worth of 4 bytes and four pointers of 4 make 20. With 8-byte
// pointers the structure is larger, so a 64-bit build stops here instead of allocating too little.
static_assert(sizeof(SECURITY_DESCRIPTOR) == kDescriptorBytes,
              "the absolute descriptor of 32-bit Windows");

}  // namespace

// The last error is kept because freeing may change it, and callers read it after a failed step
// whose cleanup ends here.
void Sid::Release() {
  if (sid_ == nullptr) return;
  const DWORD error = GetLastError();
  if (made_by_allocate_) {
    advapi::FreeSid(sid_);
  } else {
    LocalFree(sid_);
  }
  sid_ = nullptr;
  made_by_allocate_ = false;
  SetLastError(error);
}

bool Sid::MakeWellKnown(WELL_KNOWN_SID_TYPE type) {
  Release();
  LocalMemory buffer(LocalAlloc(LPTR, kWellKnownSidBytes));
  if (!buffer.IsValid()) return false;
  DWORD size = kWellKnownSidBytes;
  // size enters as the capacity and returns the real length, which is not stored: Everyone fills
  // 12 of the 68 bytes, and Length asks the SID itself.
  if (!advapi::CreateWellKnownSid(type, nullptr, buffer.Get(), &size)) return false;
  sid_ = buffer.Detach();
  return true;
}

bool Sid::MakeAdministrators() {
  Release();
  SID_IDENTIFIER_AUTHORITY nt_authority = {SECURITY_NT_AUTHORITY};
  PSID sid = nullptr;
  if (!advapi::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                        DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid)) {
    return false;
  }
  sid_ = sid;
  made_by_allocate_ = true;
  return true;
}

// The held SID is freed first, so other must not be this holder's own SID.
bool Sid::CopyFrom(PSID other) {
  Release();
  if (other == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const DWORD length = advapi::GetLengthSid(other);
  if (length == 0) return false;
  LocalMemory buffer(LocalAlloc(LPTR, length));
  if (!buffer.IsValid()) return false;
  if (!advapi::CopySid(length, buffer.Get(), other)) return false;
  sid_ = buffer.Detach();
  return true;
}

bool Sid::MakeTokenUser(const AccessToken& token) {
  Release();
  DWORD size = 0;
  // The first call only measures.
  advapi::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  // TOKEN_USER takes 8 bytes in 32-bit code, a pointer and the attributes, so a smaller size
  // cannot hold one. A missing token leaves size at 0 and ends here too. A SID of 28 bytes gives 8
  // + 28 = 36.
  if (size <= 7) return false;
  const LocalMemory buffer(LocalAlloc(LPTR, size));
  if (!buffer.IsValid()) return false;
  if (!advapi::GetTokenInformation(token.get(), TokenUser, buffer.Get(), size, &size)) return false;
  // The SID lies inside buffer, which is freed on return, so it is copied out.
  return CopyFrom(static_cast<TOKEN_USER*>(buffer.Get())->User.Sid);
}

void Acl::Release() {
  const DWORD error = GetLastError();
  // A list that was read lies inside its descriptor, so its address is not one that LocalFree
  // accepts.
  if (descriptor_ != nullptr) {
    LocalFree(descriptor_);
  } else if (acl_ != nullptr) {
    LocalFree(acl_);
  }
  descriptor_ = nullptr;
  acl_ = nullptr;
  SetLastError(error);
}

// n must include the 8-byte header: one allowed entry for Everyone takes 8 + 12 = 20 bytes, so it
// needs 28.
bool Acl::Allocate(DWORD n) {
  Release();
  LocalMemory acl(LocalAlloc(LPTR, n));
  if (!acl.IsValid()) return false;
  if (!advapi::InitializeAcl(static_cast<PACL>(acl.Get()), n, kAclRevision)) return false;
  acl_ = static_cast<PACL>(acl.Detach());
  return true;
}

uint32_t Acl::AddAllowed(DWORD mask, PSID sid) {
  return advapi::AddAccessAllowedAce(acl_, kAclRevision, mask, sid);
}

// The old list is released only after the new one is built, so base may be the held list, and a
// failure leaves that list in place.
uint32_t Acl::BuildFrom(EXPLICIT_ACCESS_A* entries, ULONG count, PACL base) {
  PACL built = nullptr;
  const uint32_t code = advapi::SetEntriesInAclA(count, entries, base, &built);
  if (code != 0) return code;
  Release();
  acl_ = built;
  return 0;
}

uint32_t Acl::ReadNamed(const String& name, SE_OBJECT_TYPE type) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const uint32_t code = advapi::GetNamedSecurityInfoA(name.Text(), type, information_, nullptr,
                                                      nullptr, &acl, nullptr, &descriptor);
  if (code != 0) return code;
  Release();
  acl_ = acl;
  descriptor_ = descriptor;
  return 0;
}

uint32_t Acl::WriteNamed(const String& name, SE_OBJECT_TYPE type) const {
  // Windows would take a null list as full access for everyone. ReadNamed can succeed and still
  // leave acl_ null, when the object has no list.
  if (acl_ == nullptr) return ERROR_INVALID_FUNCTION;
  return advapi::SetNamedSecurityInfoA(name.Text(), type, information_, nullptr, nullptr, acl_,
                                       nullptr);
}

int Acl::Count() const {
  ACL_SIZE_INFORMATION size = {};
  static_assert(sizeof(size) == 12, "the size class answers three words");
  if (advapi::GetAclInformation(acl_, &size, sizeof(size), AclSizeInformation) != 0) return -1;
  return static_cast<int>(size.AceCount);
}

int Acl::RemoveEntriesOfType(BYTE ace_type) {
  int removed = 0;
  // Going backwards keeps the indexes still to be visited valid. With types 1, 1, 0 and ace_type
  // 1, index 2 stays, then 1 and 0 go, and the result is 2. A Count of -1 starts at -2 and skips
  // the loop.
  for (int i = Count() - 1; i >= 0; --i) {
    void* ace = nullptr;
    if (advapi::GetAce(acl_, static_cast<DWORD>(i), &ace) != 0 || ace == nullptr) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ace_type) continue;
    if (advapi::DeleteAce(acl_, static_cast<DWORD>(i)) == 0) ++removed;
  }
  return removed;
}

// Calling it again reuses the memory and clears the owner, group and list set before.
bool SecurityDescriptor::Initialize() {
  if (!descriptor_.IsValid()) descriptor_.Reset(LocalAlloc(LPTR, kDescriptorBytes));
  if (!descriptor_.IsValid()) return false;
  return advapi::InitializeSecurityDescriptor(descriptor_.Get(), kDescriptorRevision);
}

bool SecurityDescriptor::SetOwner(PSID owner) {
  return advapi::SetSecurityDescriptorOwner(descriptor_.Get(), owner, false);
}

bool SecurityDescriptor::SetGroup(PSID group) {
  return advapi::SetSecurityDescriptorGroup(descriptor_.Get(), group, false);
}

bool SecurityDescriptor::SetDiscretionaryList(PACL acl) {
  return advapi::SetSecurityDescriptorDacl(descriptor_.Get(), true, acl, false);
}

bool SecurityDescriptor::IsValid() const {
  return advapi::IsValidSecurityDescriptor(descriptor_.Get());
}

bool AccessToken::OpenProcess(DWORD access, HANDLE process) {
  Release();
  HANDLE token = nullptr;
  if (!advapi::OpenProcessToken(process != nullptr ? process : GetCurrentProcess(), access,
                                &token)) {
    return false;
  }
  token_.Reset(token);
  return true;
}

bool AccessToken::OpenThread(DWORD access) {
  Release();
  HANDLE token = nullptr;
  if (!advapi::OpenThreadToken(GetCurrentThread(), access, true, &token)) return false;
  token_.Reset(token);
  return true;
}

// Unlike the two Open methods, a failure here keeps the present token. That token must have been
// opened with TOKEN_DUPLICATE.
bool AccessToken::Duplicate() {
  HANDLE duplicate = nullptr;
  if (!advapi::DuplicateToken(token_.Get(), SecurityImpersonation, &duplicate)) return false;
  token_.Reset(duplicate);
  return true;
}

}  // namespace core
