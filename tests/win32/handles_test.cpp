// The handle holders under Wine: a holder closes what it holds (a named object is gone once its
// only handle is closed, a file opened without sharing can be opened again, a library that only
// the holder loaded is unloaded), a move hands ownership over and leaves the source empty, so
// that one handle is closed once, and no close disturbs the last error (shown with closes that
// fail, as a successful one leaves the last error alone under Wine anyway).
#include "core/handles_win32.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/file.h"
#include "core/path.h"
#include "core/registry.h"
#include "core/security_holders_win32.h"
#include "core/system_library.h"
#include "file_test_support.h"

namespace core {
namespace {

constexpr DWORD kMarkError = 0x20001234;

// A name for a kernel object that no other process of the prefix uses.
String ObjectName(const char* kind, int n) {
  return String::Formatted("vt-handles-%s-%lu-%d", kind, GetCurrentProcessId(), n);
}

struct NamedKind {
  const char* kind;
  HANDLE (*create)(const char* name);
  HANDLE (*open)(const char* name);  // null when no object of the name exists
};

const NamedKind kNamedKinds[] = {
    {"event", [](const char* name) { return CreateEventA(nullptr, TRUE, FALSE, name); },
     [](const char* name) { return OpenEventA(SYNCHRONIZE, FALSE, name); }},
    {"mutex", [](const char* name) { return CreateMutexA(nullptr, FALSE, name); },
     [](const char* name) { return OpenMutexA(SYNCHRONIZE, FALSE, name); }},
    {"mapping",
     [](const char* name) {
       return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
     },
     [](const char* name) { return OpenFileMappingA(FILE_MAP_READ, FALSE, name); }},
};

// Whether an object of the name exists (another handle to it is opened and closed again).
bool Exists(const NamedKind& kind, const String& name) {
  const KernelHandle other(kind.open(name.Text()));
  return other.IsValid();
}

TEST(KernelHandleTest, DestructionAndResetCloseTheOnlyHandle) {
  for (const NamedKind& kind : kNamedKinds) {
    SCOPED_TRACE(kind.kind);
    const String first = ObjectName(kind.kind, 1);
    {
      const KernelHandle holder(kind.create(first.Text()));
      ASSERT_TRUE(holder.IsValid());
      EXPECT_TRUE(Exists(kind, first));
    }
    EXPECT_FALSE(Exists(kind, first));

    const String second = ObjectName(kind.kind, 2);
    const String third = ObjectName(kind.kind, 3);
    KernelHandle holder(kind.create(second.Text()));
    ASSERT_TRUE(holder.IsValid());
    holder.Reset(kind.create(third.Text()));
    EXPECT_FALSE(Exists(kind, second));
    EXPECT_TRUE(Exists(kind, third));
    holder.Reset();
    EXPECT_FALSE(holder.IsValid());
    EXPECT_FALSE(Exists(kind, third));
  }
}

// A successful close leaves the last error alone on its own; a failing one sets it, which the
// holders undo.
TEST(KernelHandleTest, FailingCloseKeepsTheLastError) {
  // Values that name no open handle and no loaded module.
  const HANDLE no_handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x00FFFFF0));
  int not_a_module = 0;
  ASSERT_FALSE(CloseHandle(no_handle));
  ASSERT_NE(kMarkError, GetLastError());
  {
    const KernelHandle kernel(no_handle);
    const FileHandle file(no_handle);
    const Library library(reinterpret_cast<HMODULE>(&not_a_module));
    SetLastError(kMarkError);
  }
  EXPECT_EQ(kMarkError, GetLastError());
}

TEST(KernelHandleTest, MoveHandsOverOwnershipAndTheHandleIsClosedOnce) {
  const NamedKind& event = kNamedKinds[0];
  const String name = ObjectName("moved", 1);
  const String replaced = ObjectName("moved", 2);
  KernelHandle source(event.create(name.Text()));
  ASSERT_TRUE(source.IsValid());
  const HANDLE raw = source.Get();

  KernelHandle moved(std::move(source));
  EXPECT_FALSE(source.IsValid());
  EXPECT_EQ(raw, moved.Get());
  source.Reset();  // an empty source closes nothing
  moved.Reset(raw);  // the held handle itself stays open
  EXPECT_TRUE(Exists(event, name));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(moved.Get(), 0));

  KernelHandle target(event.create(replaced.Text()));
  ASSERT_TRUE(target.IsValid());
  target = std::move(moved);  // closes what target held, takes the moved handle
  EXPECT_FALSE(moved.IsValid());
  EXPECT_FALSE(Exists(event, replaced));
  EXPECT_EQ(raw, target.Get());
  EXPECT_TRUE(Exists(event, name));

  EXPECT_EQ(raw, target.Detach());
  EXPECT_FALSE(target.IsValid());
  EXPECT_TRUE(Exists(event, name));  // detached: the caller closes it now
  EXPECT_TRUE(CloseHandle(raw));
  EXPECT_FALSE(Exists(event, name));
}

class FileHandleTest : public file_test::ScratchTest {};

TEST_F(FileHandleTest, FileOpenedWithoutSharingIsFreeOnceItsHolderIsGone) {
  Make("locked.txt", "abc");
  const String path = Path("locked.txt");
  auto open_exclusive = [&path] {
    return CreateFileA(path.Text(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  };
  {
    FileHandle holder(open_exclusive());
    ASSERT_TRUE(holder.IsValid());
    const FileHandle second(open_exclusive());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    const FileHandle moved(std::move(holder));
    EXPECT_FALSE(holder.IsValid());
    EXPECT_EQ(INVALID_HANDLE_VALUE, holder.Get());
  }
  FileHandle again(open_exclusive());
  EXPECT_TRUE(again.IsValid());
  again.Reset();
  EXPECT_TRUE(DeleteFileA(path.Text()));
}

TEST_F(FileHandleTest, MovedFileWritesThroughTheHandleAndTheSourceIsClosed) {
  const String path = Path("moved.txt");
  File source;
  ASSERT_EQ(FILE_OK, source.Open(path, FOPEN_FOR_WRITING));  // no sharing
  ASSERT_TRUE(source.Write("ab", 2));
  {
    File moved(std::move(source));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(source.Name().IsEmpty());
    EXPECT_EQ(path, moved.Name());
    source.Close();  // closes nothing of the moved file
    EXPECT_TRUE(moved.Write("cd", 2));
    File target;
    target = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_TRUE(target.Write("e", 1));
    EXPECT_EQ(5, target.Size());
  }
  String text;
  ASSERT_EQ(FILE_OK, LoadFile(path, &text));
  EXPECT_EQ(String("abcde"), text);
  EXPECT_TRUE(DeleteFile(path, 0));
}

TEST_F(FileHandleTest, MovedSearchGoesOnWhereTheSourceStopped) {
  Make("a.txt", "1");
  Make("b.txt", "2");
  FileSearch source;
  FileInfo info;
  ASSERT_TRUE(source.FindFirst(Path("*.txt"), &info, true));
  String seen = info.name;
  FileSearch moved(std::move(source));
  EXPECT_FALSE(source.IsOpen());
  EXPECT_FALSE(source.FindNext(&info));
  ASSERT_TRUE(moved.FindNext(&info));
  seen.Append(info.name);
  EXPECT_TRUE(seen == "a.txtb.txt" || seen == "b.txta.txt") << seen.Text();
  FileSearch target;
  target = std::move(moved);
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_TRUE(target.IsOpen());
  EXPECT_FALSE(target.FindNext(&info));
}

// A library of the component fixtures that no other part of the engine loads.
String FixtureLibrary() {
  String path(VANTORELL_COMPONENT_FIXTURES "/com_without_register.dll");
  if (path.StartsWith('/')) path.Insert(0, "Z:");
  path.Replace("/", "\\");
  return path;
}

TEST(LibraryTest, LibraryThatOnlyTheHolderLoadedIsUnloadedOnceByTheLastOwner) {
  const char* const module_name = "com_without_register.dll";
  ASSERT_EQ(nullptr, GetModuleHandleA(module_name));
  Library source(LoadProductLibrary(FixtureLibrary()));
  ASSERT_TRUE(source.IsValid());
  EXPECT_EQ(source.Get(), GetModuleHandleA(module_name));

  Library moved(std::move(source));
  EXPECT_FALSE(source.IsValid());
  source.Reset();
  EXPECT_NE(nullptr, GetModuleHandleA(module_name));
  EXPECT_NE(nullptr, FindProc<FARPROC>(moved.Get(), "DllCanUnloadNow"));

  moved = Library();
  EXPECT_EQ(nullptr, GetModuleHandleA(module_name));
}

// Stands in for a COM interface: counts its releases and changes the last error in each.
struct CountedInterface {
  int references = 1;
  int releases = 0;
  ULONG Release() {
    ++releases;
    SetLastError(ERROR_GEN_FAILURE);
    return static_cast<ULONG>(--references);
  }
};

TEST(ComPtrTest, MoveHandsTheReferenceOverAndItIsReleasedOnceKeepingTheLastError) {
  CountedInterface first;
  CountedInterface second;
  {
    ComPtr<CountedInterface> source(&first);
    ComPtr<CountedInterface> moved(std::move(source));
    EXPECT_FALSE(source.IsValid());
    EXPECT_EQ(&first, moved.Get());
    source.Reset();
    moved.Reset(&first);
    EXPECT_EQ(0, first.releases);

    ComPtr<CountedInterface> target(&second);
    SetLastError(kMarkError);
    target = std::move(moved);
    EXPECT_EQ(kMarkError, GetLastError());
    EXPECT_EQ(1, second.releases);
    EXPECT_EQ(0, first.releases);
    EXPECT_EQ(&first, target.Get());
    SetLastError(kMarkError);
  }
  EXPECT_EQ(kMarkError, GetLastError());
  EXPECT_EQ(1, first.releases);
  EXPECT_EQ(0, first.references);
  EXPECT_EQ(1, second.releases);
}

TEST(MovableHoldersTest, RegistryKeyMovesWithItsEarlierKeys) {
  const char* const kRoot = "Software\\VantorellHandlesTest";
  {
    RegistryKey source;
    ASSERT_NE(0, source.Open(HKEY_CURRENT_USER, kRoot, 0, kRegistryReadWrite));
    const String parent_name = source.name();
    ASSERT_NE(0, source.OpenChild("child", 0, kRegistryReadWrite));
    const String child_name = source.name();
    const int depth = source.depth();
    RegistryKey moved(std::move(source));
    EXPECT_EQ(nullptr, source.handle());
    EXPECT_EQ(0, source.depth());
    EXPECT_TRUE(source.name().IsEmpty());
    source.Close();  // closes nothing of the moved keys
    EXPECT_EQ(child_name, moved.name());
    EXPECT_EQ(depth, moved.depth());
    EXPECT_TRUE(moved.WriteString("value", String("x"), 0));
    RegistryKey target;
    target = std::move(moved);
    EXPECT_EQ(nullptr, moved.handle());
    target.Close();  // back to the parent key
    EXPECT_EQ(depth - 1, target.depth());
    EXPECT_EQ(parent_name, target.name());
    EXPECT_EQ(String("x"), target.ReadStringByPath(HKEY_CURRENT_USER,
                                                   String(kRoot) + "\\child\\value", String(),
                                                   REGKEY_OPEN_ONLY));
    EXPECT_EQ(1, target.DeleteKey("child", 0));
  }
  RegistryKey cleanup;
  EXPECT_EQ(1, cleanup.DeleteKeyByPath(HKEY_CURRENT_USER, String(kRoot), 0));
}

TEST(MovableHoldersTest, SecurityHoldersLeaveTheirSourceEmpty) {
  Sid everyone;
  ASSERT_TRUE(everyone.MakeWellKnown(WinWorldSid));
  Sid sid;
  ASSERT_TRUE(sid.MakeAdministrators());
  const PSID administrators = sid.get();
  Sid moved_sid(std::move(sid));
  EXPECT_EQ(nullptr, sid.get());
  EXPECT_EQ(administrators, moved_sid.get());
  sid = std::move(everyone);
  EXPECT_EQ(nullptr, everyone.get());
  EXPECT_TRUE(IsValidSid(moved_sid.get()));
  EXPECT_TRUE(IsValidSid(sid.get()));
  EXPECT_FALSE(EqualSid(sid.get(), moved_sid.get()));

  Acl acl;
  ASSERT_TRUE(acl.Allocate(256));
  ASSERT_EQ(0u, acl.AddAllowed(GENERIC_READ, sid.get()));
  Acl moved_acl(std::move(acl));
  EXPECT_EQ(nullptr, acl.get());
  EXPECT_EQ(-1, acl.Count());
  EXPECT_EQ(1, moved_acl.Count());

  SecurityDescriptor descriptor;
  ASSERT_TRUE(descriptor.Initialize());
  ASSERT_TRUE(descriptor.SetDiscretionaryList(moved_acl.get()));
  SecurityDescriptor moved_descriptor(std::move(descriptor));
  EXPECT_EQ(nullptr, descriptor.get());
  EXPECT_TRUE(moved_descriptor.IsValid());

  AccessToken token;
  ASSERT_TRUE(token.OpenProcess(TOKEN_QUERY));
  AccessToken moved_token(std::move(token));
  EXPECT_EQ(nullptr, token.get());
  Sid user;
  EXPECT_TRUE(user.MakeTokenUser(moved_token));
  EXPECT_TRUE(IsValidSid(user.get()));
}

}  // namespace
}  // namespace core
