#pragma once
// The box shown for an error outside the message loop, just before the program ends.
#include <exception>

namespace app {

void showLastChance(const std::exception_ptr& error) noexcept;

}  // namespace app
