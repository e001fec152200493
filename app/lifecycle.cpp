#include "app/lifecycle.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "app/last_chance.h"
#include "forms/application.h"
#include "forms/exception.h"

namespace app {
namespace {

// Where an error was raised: the return address two frames up from here is in the code
// that constructed it (this function, then the error's constructor, are skipped).
const void* raisingAddress() {
  void* frame = nullptr;
  return RtlCaptureStackBackTrace(2, 1, &frame, nullptr) == 1 ? frame : nullptr;
}

}  // namespace

int runProgram(void (*mainBlock)()) {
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
