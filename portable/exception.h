#pragma once
// The program's own errors: each carries the text its user reads (UTF-16) and the
// address it was raised at, which the last-chance box reports.
#include <exception>
#include <string>

namespace forms {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);

  const std::u16string& message() const noexcept { return message_; }
  // Class name as shown by the last-chance box ("Exception EInOutError dans le module ...").
  virtual const char* className() const noexcept { return "Exception"; }
  // UTF-8 copy of the message, for debuggers and test failures.
  const char* what() const noexcept override { return utf8Message_.c_str(); }
  // Code address that raised the error, or null when the platform cannot tell.
  const void* origin() const noexcept { return origin_; }

  // The platform layer installs a function that returns the caller's code address;
  // window-free code has no portable way to find it.
  using OriginCapture = const void* (*)();
  static void setOriginCapture(OriginCapture capture) noexcept;

 private:
  std::u16string message_;
  std::string utf8Message_;
  const void* origin_;
};

// A deliberate, silent stop: the standard error box shows nothing for it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
  const char* className() const noexcept override { return "EAbort"; }
};

}  // namespace forms
