// The security functions of advapi32, bound by name at run time, and small owning holders of
// what they hand out (SIDs, access lists, security descriptors, tokens).
//
// Two wrapper conventions:
// - error code (0 = success): AddAccessAllowedAce, DeleteAce, GetAce, GetAclInformation,
//   SetEntriesInAclA, GetNamedSecurityInfoA, SetNamedSecurityInfoA. A missing object argument
//   gives 87 (SetEntriesInAclA also for an entry count outside 1 to 1,000), a function that is
//   not available 1157, an exception inside the call 1124, otherwise the system's code.
// - truth value: all others. A missing object argument gives false with last error 87 (1008 for
//   a missing token), a function that is not available false with last error 120, an exception
//   inside the call false with last error 1124, otherwise the call's success with the system's
//   last error.
// The library is loaded on first use; while it cannot be loaded every wrapper tries again, once
// loaded it stays loaded for the life of the process and a missing function stays missing.
#pragma once

#include <cstdint>

#include "core/handles_win32.h"
#include "core/string.h"
#include "core/win32.h"
// After the one way into <windows.h>.
#include <aclapi.h>

namespace core {
namespace advapi {

// Truth-value wrappers.
bool OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
bool OpenThreadToken(HANDLE thread, DWORD access, bool open_as_self, HANDLE* token);
bool DuplicateToken(HANDLE token, SECURITY_IMPERSONATION_LEVEL level, HANDLE* duplicate);
bool GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, void* info, DWORD length,
                         DWORD* returned);
bool LookupPrivilegeValueA(const char* system, const char* name, LUID* luid);
bool AdjustTokenPrivileges(HANDLE token, bool disable_all, TOKEN_PRIVILEGES* state, DWORD length,
                           TOKEN_PRIVILEGES* previous, DWORD* returned);
bool AllocateAndInitializeSid(SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD a0, DWORD a1,
                              DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7,
                              PSID* sid);
bool CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domain, PSID sid, DWORD* size);
bool CopySid(DWORD length, PSID destination, PSID source);
// The SID's length in bytes; 0 (with the last error) when it cannot be had.
DWORD GetLengthSid(PSID sid);
bool FreeSid(PSID sid);
bool InitializeAcl(PACL acl, DWORD length, DWORD revision);
bool InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
bool SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, bool defaulted);
bool SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, bool defaulted);
bool SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, bool present, PACL acl,
                               bool defaulted);
bool IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);
bool AccessCheck(PSECURITY_DESCRIPTOR descriptor, HANDLE token, DWORD desired,
                 GENERIC_MAPPING* mapping, PRIVILEGE_SET* privileges, DWORD* privileges_length,
                 DWORD* granted, BOOL* status);

// Error-code wrappers.
uint32_t AddAccessAllowedAce(PACL acl, DWORD revision, DWORD mask, PSID sid);
uint32_t DeleteAce(PACL acl, DWORD index);
uint32_t GetAce(PACL acl, DWORD index, void** ace);
uint32_t GetAclInformation(PACL acl, void* info, DWORD length, ACL_INFORMATION_CLASS info_class);
uint32_t SetEntriesInAclA(ULONG count, EXPLICIT_ACCESS_A* entries, PACL base, PACL* result);
uint32_t GetNamedSecurityInfoA(const char* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                               PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
                               PSECURITY_DESCRIPTOR* descriptor);
uint32_t SetNamedSecurityInfoA(const char* name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info,
                               PSID owner, PSID group, PACL dacl, PACL sacl);

}  // namespace advapi

class AccessToken;

// A security identifier, freed as it was made (FreeSid or the heap) when released. Release and
// the destructor keep the last error.
class Sid {
 public:
  Sid() = default;
  ~Sid() { Release(); }
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;
  // The new holder owns other's SID; other holds none.
  Sid(Sid&& other) noexcept : sid_(other.sid_), made_by_allocate_(other.made_by_allocate_) {
    other.sid_ = nullptr;
    other.made_by_allocate_ = false;
  }
  // Releases what this one holds, then owns other's SID; other holds none.
  Sid& operator=(Sid&& other) noexcept {
    if (this != &other) {
      Release();
      sid_ = other.sid_;
      made_by_allocate_ = other.made_by_allocate_;
      other.sid_ = nullptr;
      other.made_by_allocate_ = false;
    }
    return *this;
  }

  // Each replaces what is held; false (holding nothing) on failure.
  // CreateWellKnownSid into a 68-byte buffer, no domain (1 Everyone, 16 Self, 22 Local System,
  // 23 Local Service, 24 Network Service, 26 Administrators).
  bool MakeWellKnown(WELL_KNOWN_SID_TYPE type);
  // The Administrators group: NT authority 5, sub-authorities 32 and 544.
  bool MakeAdministrators();
  bool CopyFrom(PSID other);
  // The user of the token (TokenUser).
  bool MakeTokenUser(const AccessToken& token);

  PSID get() const { return sid_; }
  DWORD Length() const { return sid_ != nullptr ? advapi::GetLengthSid(sid_) : 0; }
  void Release();

 private:
  PSID sid_ = nullptr;
  bool made_by_allocate_ = false;
};

// An access control list in local memory, with its security-information word; a list read from
// a named object keeps the descriptor that contains it (the descriptor is freed, not the list).
// Release and the destructor keep the last error.
class Acl {
 public:
  Acl() = default;
  ~Acl() { Release(); }
  Acl(const Acl&) = delete;
  Acl& operator=(const Acl&) = delete;
  // The new holder owns other's list (and its descriptor) and word; other holds no list.
  Acl(Acl&& other) noexcept
      : acl_(other.acl_), descriptor_(other.descriptor_), information_(other.information_) {
    other.acl_ = nullptr;
    other.descriptor_ = nullptr;
  }
  // Releases what this one holds, then owns other's list and word; other holds no list.
  Acl& operator=(Acl&& other) noexcept {
    if (this != &other) {
      Release();
      acl_ = other.acl_;
      descriptor_ = other.descriptor_;
      information_ = other.information_;
      other.acl_ = nullptr;
      other.descriptor_ = nullptr;
    }
    return *this;
  }

  // n zero-filled bytes initialised as an empty list (revision 2); false on failure.
  bool Allocate(DWORD n);
  // Adds an allowed entry (revision 2); an error code.
  uint32_t AddAllowed(DWORD mask, PSID sid);
  // Replaces the held list by one built from the entries over base (may be null); an error code.
  uint32_t BuildFrom(EXPLICIT_ACCESS_A* entries, ULONG count, PACL base);
  // Replaces the held list by the named object's list of the security-information word.
  uint32_t ReadNamed(const String& name, SE_OBJECT_TYPE type);
  // Writes the list back (list only: no owner, group or system list); 1 without a list.
  uint32_t WriteNamed(const String& name, SE_OBJECT_TYPE type) const;
  // The number of entries; -1 when it cannot be had.
  int Count() const;
  // Removes every entry of the type, from the last entry to the first; the number removed.
  int RemoveEntriesOfType(BYTE ace_type);

  PACL get() const { return acl_; }
  SECURITY_INFORMATION information() const { return information_; }
  void set_information(SECURITY_INFORMATION information) { information_ = information; }
  void Release();

 private:
  PACL acl_ = nullptr;
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_INFORMATION information_ = DACL_SECURITY_INFORMATION;
};

// A 20-byte absolute security descriptor in local memory (revision 1), freed (keeping the last
// error) when destroyed. It points at the SIDs and list given to it, which must outlive it.
class SecurityDescriptor {
 public:
  SecurityDescriptor() = default;
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  // A move hands the descriptor over; the source holds none and Initialize makes it a new one.
  SecurityDescriptor(SecurityDescriptor&&) noexcept = default;
  SecurityDescriptor& operator=(SecurityDescriptor&&) noexcept = default;

  bool Initialize();
  bool SetOwner(PSID owner);            // not defaulted
  bool SetGroup(PSID group);            // not defaulted
  bool SetDiscretionaryList(PACL acl);  // present, not defaulted
  bool IsValid() const;
  PSECURITY_DESCRIPTOR get() const { return descriptor_.Get(); }

 private:
  LocalMemory descriptor_;
};

// A token handle, closed (keeping the last error) when released or destroyed.
class AccessToken {
 public:
  AccessToken() = default;
  AccessToken(const AccessToken&) = delete;
  AccessToken& operator=(const AccessToken&) = delete;
  // A move hands the token over; the source holds none.
  AccessToken(AccessToken&&) noexcept = default;
  AccessToken& operator=(AccessToken&&) noexcept = default;

  // The token of process (the current process when null).
  bool OpenProcess(DWORD access, HANDLE process = nullptr);
  // The current thread's token, opened as self; fails with 1008 when the thread has none.
  bool OpenThread(DWORD access);
  // Duplicates at the SecurityImpersonation level; the duplicate takes the first one's place.
  bool Duplicate();
  HANDLE get() const { return token_.Get(); }
  void Release() { token_.Reset(); }

 private:
  KernelHandle token_;
};

}  // namespace core
