#pragma once
// A function of the test's own put in place of one that this test program imports from a
// system library, for as long as the object lives: the class layer, linked into the test
// program, then calls it instead, and the test sees what was asked of Windows and when.
#include <windows.h>

namespace wine_tests {

class ReplacedImport {
 public:
  // Throws std::runtime_error if the program does not import the function by name, or its
  // entry cannot be written.
  ReplacedImport(const char* library, const char* function, FARPROC replacement);
  ReplacedImport(const ReplacedImport&) = delete;
  ReplacedImport& operator=(const ReplacedImport&) = delete;
  ~ReplacedImport();

  // The function that was imported, for the replacement to call on.
  FARPROC original() const noexcept { return original_; }

 private:
  static bool write(FARPROC* slot, FARPROC function) noexcept;

  FARPROC* slot_ = nullptr;
  FARPROC original_ = nullptr;
};

}  // namespace wine_tests
