#pragma once
// The box shown for an error outside the message loop, just before the program ends.
#include <exception>

namespace app {

void showLastChance(std::exception_ptr error) noexcept;

}  // namespace app
