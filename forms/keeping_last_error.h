#pragma once
// How every owner in the class layer closes what it owns: keeping the thread's last error.
// An owner often goes out of scope between a failing call and the code that reads
// GetLastError to report why it failed, and a close may set the last error even when it
// succeeds.
#include <windows.h>

#include <utility>

namespace forms {

// Runs `close`, then gives the thread back the last error it had before.
template <class Close>
void keepingLastError(Close&& close) noexcept {
  const DWORD lastError = GetLastError();
  std::forward<Close>(close)();
  SetLastError(lastError);
}

}  // namespace forms
