// Move-only owners of what the system hands out: kernel handles, file handles, loaded libraries,
// COM interface pointers and local-memory buffers. Each closes what it holds with the matching
// call in its destructor and in Reset; a move leaves the source empty, so one handle is closed
// exactly once. None of them disturbs the thread's last error: a failing call's error can be read
// after a holder went out of scope or was reset.
//
// The other handle kinds have holders of their own: directory searches (FileSearch, core/file.h),
// open files with their state (File, core/file.h), registry keys (RegistryKey, core/registry.h),
// SIDs, access lists, descriptors and tokens (core/security_holders_win32.h).
#pragma once

#ifdef _WIN32
#include "core/win32.h"

namespace core {

// Saves the thread's last error and sets it back when it goes out of scope.
class KeepLastError {
 public:
  KeepLastError() : error_(GetLastError()) {}
  ~KeepLastError() { SetLastError(error_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  DWORD error_;
};

// The common shape of the handle holders. Traits names the handle type (Handle), the value that
// means "nothing held" (Invalid()) and the call that closes a held one (Close(handle)).
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  // Takes ownership of handle (which may be the invalid value: then nothing is held).
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  // The new holder owns what other held; other holds nothing.
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
  // Closes what this held, then takes over what other held; other holds nothing.
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }

  // The held handle, or the invalid value; ownership stays here.
  Handle Get() const { return handle_; }
  bool IsValid() const { return handle_ != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }

  // Closes what is held (keeping the last error) and holds handle instead; the held handle
  // itself is kept open.
  void Reset(Handle handle = Traits::Invalid()) {
    if (handle_ != Traits::Invalid() && handle_ != handle) {
      KeepLastError keep;
      Traits::Close(handle_);
    }
    handle_ = handle;
  }
  // Gives up ownership without closing: returns the handle (the caller closes it now) and holds
  // nothing.
  Handle Detach() {
    const Handle handle = handle_;
    handle_ = Traits::Invalid();
    return handle;
  }
  // For a call that hands out a new handle through an out-parameter: closes what is held and
  // returns the address of the now invalid handle, which the call fills.
  Handle* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { CloseHandle(handle); }
};

struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { CloseHandle(handle); }
};

struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { FreeLibrary(handle); }
};

struct LocalMemoryTraits {
  using Handle = void*;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle memory) { LocalFree(memory); }
};

// A handle whose failure value is null: processes, threads, events, mutexes, file mappings,
// tokens (CloseHandle).
using KernelHandle = UniqueHandle<KernelHandleTraits>;
// A handle whose failure value is INVALID_HANDLE_VALUE: what CreateFileA and
// CreateToolhelp32Snapshot return (CloseHandle). A distinct type from KernelHandle, so that a
// test against the wrong failure value cannot compile.
using FileHandle = UniqueHandle<FileHandleTraits>;
// A loaded library (FreeLibrary). A library whose entry points stay in use for the life of the
// process is kept as a plain HMODULE instead and never freed.
using Library = UniqueHandle<LibraryTraits>;
// A buffer from the local heap that a system call allocated, such as the text of FormatMessageA
// with FORMAT_MESSAGE_ALLOCATE_BUFFER or a buffer from LocalAlloc (LocalFree).
using LocalMemory = UniqueHandle<LocalMemoryTraits>;

// A COM interface pointer holding one reference, released (Release) when it goes. T is the
// interface type.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over one reference of pointer (which may be null).
  explicit ComPtr(T* pointer) : pointer_(pointer) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // The new holder owns other's reference; other holds nothing.
  ComPtr(ComPtr&& other) noexcept : pointer_(other.Detach()) {}
  // Releases this one's reference, then takes over other's; other holds nothing.
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  bool IsValid() const { return pointer_ != nullptr; }
  explicit operator bool() const { return IsValid(); }

  // Releases the held reference (keeping the last error) and holds pointer instead; the held
  // pointer itself keeps its reference.
  void Reset(T* pointer = nullptr) {
    if (pointer_ != nullptr && pointer_ != pointer) {
      KeepLastError keep;
      pointer_->Release();
    }
    pointer_ = pointer;
  }
  // Gives up the reference without releasing it: the caller owns it now.
  T* Detach() {
    T* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  // For a call that hands out a new reference through a T** out-parameter: releases what is held
  // and returns the address of the empty pointer, which the call fills.
  T** Receive() {
    Reset();
    return &pointer_;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace core
#endif
