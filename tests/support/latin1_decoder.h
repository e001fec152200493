#pragma once
// Stands in for the system's code page in native tests, benchmarks and fuzzers: each
// byte is the character of the same number, so expected texts can be written directly.
#include <algorithm>
#include <string>
#include <string_view>

#include "notice/notice_reader.h"

namespace notice_testing {

class Latin1Decoder : public notice::AnsiDecoder {
 public:
  std::u16string decode(std::string_view bytes) const override {
    std::u16string units(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), units.begin(),
                   [](char b) { return static_cast<char16_t>(static_cast<unsigned char>(b)); });
    return units;
  }
};

}  // namespace notice_testing
