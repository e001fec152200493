#include "app/lifecycle.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "app/last_chance.h"
#include "forms/application.h"
#include "portable/exception.h"

namespace app {
namespace {

// Where an error was raised: the return address two frames up from here is in the code
// that constructed it (this function, then the error's constructor, are skipped).
const void* raisingAddress() {
  void* frame = nullptr;
  return RtlCaptureStackBackTrace(2, 1, &frame, nullptr) == 1 ? frame : nullptr;
}

// Any library Windows loads on the program's behalf (themes, input methods) comes from the
// system folder, never from the current or the program's folder, where a planted DLL
// could wait. Looked up at run time: Windows 7 has the function only with an update.
void restrictLibrarySearch() {
  constexpr DWORD searchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const FARPROC found =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (found) {
    // GetProcAddress's answer has the wrong function type by its nature; GCC warns of a
    // direct cast between function types, so it goes through void*.
    // NOLINTNEXTLINE(bugprone-casting-through-void)
    reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(found))(
        searchSystem32);
  }
  SetDllDirectoryW(L"");
}

}  // namespace

int runProgram(void (*mainBlock)()) {
  restrictLibrarySearch();
  forms::Exception::setOriginCapture(raisingAddress);
  std::optional<forms::TApplication> application;
  try {
    application.emplace();
    mainBlock();
    application->shutdown();
    return 0;
  } catch (...) {
    showLastChance(std::current_exception());
    if (application) application->shutdown();
    return 1;
  }
}

}  // namespace app
