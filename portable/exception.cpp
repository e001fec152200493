#include "portable/exception.h"

#include <utility>

#include "portable/utf.h"

namespace forms {
namespace {
Exception::OriginCapture originCapture = nullptr;
}

Exception::Exception(std::u16string message)
    : message_(std::move(message)),
      utf8Message_(toUtf8(message_)),
      origin_(originCapture ? originCapture() : nullptr) {}

void Exception::setOriginCapture(OriginCapture capture) noexcept { originCapture = capture; }

}  // namespace forms
