#pragma once
// Text that the test programs report to the scripts that drive them, as a JSON string:
// anything outside printable ASCII goes as \uXXXX, so that the report survives any console.
#include <string>

namespace wine_tests {

std::string jsonString(const std::wstring& text);

}  // namespace wine_tests
