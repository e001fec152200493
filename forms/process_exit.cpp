#include "forms/process_exit.h"

#include <windows.h>

#include <cstdlib>

#include "forms/background_work.h"

namespace forms {

void exitProcess(int exitCode) noexcept {
  if (BackgroundWork::anyLeftBehind()) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  }
  std::exit(exitCode);
}

}  // namespace forms
