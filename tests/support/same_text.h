#pragma once
// Compares texts that can run to hundreds of kilobytes. GoogleTest's EXPECT_EQ prints both
// whole, which turns a failing run of the reader's tests from seconds into minutes and
// hides the one place that matters: here a failure says where the texts part, shows a few
// characters around it, escaped, and gives both lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace notice_testing {

// Printable ASCII as it is; everything else (line ends, controls, accents, halves of
// surrogate pairs) as an escape, so that what differs is visible on any console.
inline std::string escapedText(std::u16string_view text) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char16_t c : text) {
    if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
    }
  }
  return out;
}

// Characters shown on each side of the first difference.
constexpr std::size_t kContextUnits = 12;

// `text` around `at` (which is never past its end), with "..." where it goes on beyond
// what is shown and "|" at `at`.
inline std::string excerptAround(std::u16string_view text, std::size_t at) {
  const std::size_t from = at - std::min(at, kContextUnits);
  std::string out = from > 0 ? "..." : "";
  out += '"' + escapedText(text.substr(from, at - from)) + '|' +
         escapedText(text.substr(at, kContextUnits)) + '"';
  if (at + kContextUnits < text.size()) out += "...";
  return out;
}

// Use as EXPECT_TRUE(sameText(expected, actual)).
inline testing::AssertionResult sameText(std::u16string_view expected, std::u16string_view actual) {
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (e == expected.end() && a == actual.end()) return testing::AssertionSuccess();
  const auto at = static_cast<std::size_t>(e - expected.begin());
  return testing::AssertionFailure()
         << "texts differ at index " << at << " (expected length " << expected.size()
         << ", actual length " << actual.size() << ")\n  expected: " << excerptAround(expected, at)
         << "\n  actual:   " << excerptAround(actual, at);
}

}  // namespace notice_testing
