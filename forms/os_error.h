#pragma once
// A Windows call that failed where the program cannot go on without it.
#include <windows.h>

#include <string_view>

#include "portable/exception.h"

namespace forms {

class EOSError : public Exception {
 public:
  // The message tells the user the code and the system's text for it.
  EOSError(DWORD code, std::u16string_view operation);
  const char* className() const noexcept override { return "EOSError"; }
};

// Reads GetLastError first, before anything else can change it.
[[noreturn]] void throwLastError(std::u16string_view operation);

}  // namespace forms
