#pragma once
// Sole owner of a kernel handle (file, event, process...): closes it once, when the
// owner goes, on every path out. Move-only, so that no copy can close it twice.
#include <windows.h>

#include <utility>

#include "forms/keeping_last_error.h"

namespace forms {

class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  // Takes either of the two "no handle" values the API returns: CreateFile gives
  // INVALID_HANDLE_VALUE, most other functions null.
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  HANDLE get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return isValid(handle_); }

  HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
    const HANDLE old = std::exchange(handle_, handle);
    if (isValid(old)) keepingLastError([old] { CloseHandle(old); });
  }

 private:
  static bool isValid(HANDLE handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace forms
