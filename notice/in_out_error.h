#pragma once
// The error raised when opening or reading the notice fails: a French message chosen
// by the system error code, and the code itself.
#include <cstdint>
#include <string>

#include "portable/exception.h"

namespace notice {

// The message for a system error code: the known codes have their own French text,
// any other code reads "Erreur E/S <code>".
std::u16string inOutErrorMessage(std::uint32_t code);

class EInOutError : public forms::Exception {
 public:
  explicit EInOutError(std::uint32_t code);
  // For failures that have no system code of their own but must still be reported
  // the same way (a notice too large to show, for instance).
  EInOutError(std::uint32_t code, std::u16string message);

  std::uint32_t errorCode() const noexcept { return code_; }
  const char* className() const noexcept override { return "EInOutError"; }

 private:
  std::uint32_t code_;
};

}  // namespace notice
