#pragma once
// The application's title, made from the program's own file name.
#include <string>

namespace forms {

std::u16string titleOfThisProgram();

}  // namespace forms
