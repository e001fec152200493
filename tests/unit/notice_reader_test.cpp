#include "notice/notice_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/latin1_decoder.h"
#include "tests/support/same_text.h"

namespace {

using notice::EInOutError;
using notice::NoticeEncoding;
using notice::NoticeText;
using notice::ReadOptions;

// Every size around the boundaries the reader cares about: single bytes, the
// halves of a CR LF or of a multi-byte character, and the sizes a program uses.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 127, 128, 129, 255, 256, 4096, 65536};

using notice_testing::Latin1Decoder;
using notice_testing::sameText;

enum class Failure { None, InOut, Memory };

// The notice in memory; it can fail once `failAt` bytes have been handed out, the
// way a file on a vanished network share does.
class MemorySource : public notice::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, Failure failure = Failure::None,
                        std::size_t failAt = 0, std::uint32_t code = 0)
      : bytes_(bytes), failure_(failure), failAt_(failAt), code_(code) {}

  std::size_t read(std::span<char> buffer) override {
    largestAsk_ = std::max(largestAsk_, buffer.size());
    std::size_t end = bytes_.size();
    if (failure_ != Failure::None) {
      if (position_ >= failAt_) {
        if (failure_ == Failure::Memory) throw std::bad_alloc();
        throw EInOutError(code_);
      }
      end = std::min(end, failAt_);
    }
    const std::size_t n = std::min(buffer.size(), end - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

  std::size_t sizeHint() const override { return hint_; }
  void setSizeHint(std::size_t hint) { hint_ = hint; }
  std::size_t largestAsk() const { return largestAsk_; }

 private:
  std::string_view bytes_;
  Failure failure_;
  std::size_t failAt_;
  std::uint32_t code_;
  std::size_t hint_ = bytes_.size();
  std::size_t position_ = 0;
  std::size_t largestAsk_ = 0;
};

NoticeText readWith(notice::ByteSource& source, std::size_t bufferSize,
                    std::size_t maxTextLength = ReadOptions{}.maxTextLength,
                    const notice::AnsiDecoder& ansi = Latin1Decoder{}) {
  ReadOptions options;
  options.bufferSize = bufferSize;
  options.maxTextLength = maxTextLength;
  return notice::readNotice(source, ansi, options);
}

std::string repeat(std::string_view part, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += part;
  return all;
}

std::u16string repeat(std::u16string_view part, std::size_t times) {
  std::u16string all;
  for (std::size_t i = 0; i < times; ++i) all += part;
  return all;
}

struct TextCase {
  std::string name;
  std::string bytes;
  std::u16string text;
  NoticeEncoding encoding = NoticeEncoding::Ansi;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class NoticeLines : public testing::TestWithParam<TextCase> {};

TEST_P(NoticeLines, GiveTheSameTextAtEveryBufferSize) {
  const TextCase& c = GetParam();
  for (std::size_t size : kBufferSizes) {
    SCOPED_TRACE(testing::Message() << "buffer size " << size);
    MemorySource source(c.bytes);
    const NoticeText result = readWith(source, size);
    EXPECT_TRUE(sameText(c.text, result.text));
    EXPECT_EQ(result.encoding, c.encoding);
    EXPECT_FALSE(result.error.has_value()) << result.error->what();
    EXPECT_EQ(source.largestAsk(), size);
  }
}

TEST_P(NoticeLines, DoNotTrustTheSizeHint) {
  const TextCase& c = GetParam();
  for (std::size_t hint : {std::size_t{0}, std::size_t{1}, 3 * c.bytes.size() + 100}) {
    MemorySource source(c.bytes);
    source.setSizeHint(hint);
    EXPECT_TRUE(sameText(c.text, readWith(source, 4096).text)) << "size hint " << hint;
  }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    LineRules, NoticeLines,
    testing::Values(
        TextCase{"empty", "", u""},
        TextCase{"crlf_then_last_line_without_end", "a\r\nb", u"a\r\nb\r\n"},
        TextCase{"ends_in_crlf_gives_no_extra_line", "a\r\nb\r\n", u"a\r\nb\r\n"},
        TextCase{"only_crlf_is_one_empty_line", "\r\n", u"\r\n"},
        TextCase{"lone_cr_at_end", "abc\r", u"abc\r\n"},
        TextCase{"lone_cr_inside", "a\rb", u"a\r\nb\r\n"},
        TextCase{"lf_only_ends_stay_in_one_line", "abc\ndef\n", u"abc\ndef\n\r\n"},
        TextCase{"lf_cr_leaves_lf_on_the_line_before", "a\n\rb", u"a\n\r\nb\r\n"},
        TextCase{"cr_cr_lf_is_an_end_and_an_empty_line", "a\r\r\nb", u"a\r\n\r\nb\r\n"},
        TextCase{"cr_cr_at_end", "\r\r", u"\r\n\r\n"},
        TextCase{"only_one_lf_belongs_to_a_cr", "a\r\n\nb", u"a\r\n\nb\r\n"},
        TextCase{"end_mark_ends_the_file",
                 "ab\r\ncd\x1A"
                 "ef\r\ngh",
                 u"ab\r\ncd\r\n"},
        TextCase{"end_mark_first",
                 "\x1A"
                 "abc",
                 u""},
        TextCase{"end_mark_between_cr_and_lf", "ab\r\x1A\n", u"ab\r\n"},
        TextCase{"nul_shown_as_space", "a\0b\r\nc"s, u"a b\r\nc\r\n"},
        TextCase{"nul_line", "\0\r\n"s, u" \r\n"},
        TextCase{"other_controls_kept", "a\tb\x01\x1B\r\n", u"a\tb\x01\x1B\r\n"},
        TextCase{"line_of_255", std::string(255, 'x'), repeat(u"x", 255) + u"\r\n"},
        TextCase{"line_of_300", std::string(300, 'x') + "\r\n", repeat(u"x", 300) + u"\r\n"},
        TextCase{"line_of_510", std::string(510, 'x') + "\r\ny", repeat(u"x", 510) + u"\r\ny\r\n"},
        TextCase{"line_of_200000", std::string(200000, 'x'), repeat(u"x", 200000) + u"\r\n"},
        TextCase{"many_lines", repeat("ligne\r\n", 30000), repeat(u"ligne\r\n", 30000)}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Encodings, NoticeLines,
    testing::Values(
        TextCase{"ansi_accents", "caf\xE9\r\n\xE0 bient\xF4t", u"café\r\nà bientôt\r\n"},
        TextCase{"ascii_is_ansi", "plain\r\n", u"plain\r\n"},
        TextCase{"utf8_two_bytes", "caf\xC3\xA9\r\n", u"café\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_three_bytes", "\xE2\x82\xAC 5", u"€ 5\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_four_bytes", "\xF0\x9F\x98\x80", u"\U0001F600\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_edges", "\xED\x9F\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                 u"\uD7FF\uFFFF\U0010FFFF\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_nul_and_lines", "\xC3\xA9\0x\r\ny"s, u"é x\r\ny\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_long", repeat("d\xC3\xA9j\xC3\xA0 vu\r\n", 20000),
                 repeat(u"déjà vu\r\n", 20000), NoticeEncoding::Utf8},
        // What follows the end mark does not count, not even for the encoding.
        TextCase{"utf8_invalid_after_end_mark", "\xC3\xA9\x1A\xFF", u"é\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_bom_not_shown",
                 "\xEF\xBB\xBF"
                 "a\r\nb",
                 u"a\r\nb\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_bom_only", "\xEF\xBB\xBF", u"", NoticeEncoding::Utf8},
        TextCase{"utf8_bom_malformed_bytes_replaced",
                 "\xEF\xBB\xBF"
                 "a\xFF"
                 "b\xE2\x82",
                 u"a\uFFFDb\uFFFD\r\n", NoticeEncoding::Utf8},
        TextCase{"utf8_bom_second_mark_kept", "\xEF\xBB\xBF\xEF\xBB\xBF", u"\uFEFF\r\n",
                 NoticeEncoding::Utf8},
        TextCase{"utf16le",
                 "\xFF\xFE"
                 "a\0\r\0\n\0\xE9\0"s,
                 u"a\r\né\r\n", NoticeEncoding::Utf16LE},
        TextCase{"utf16be", "\xFE\xFF\0a\0\r\0\n\0\xE9"s, u"a\r\né\r\n", NoticeEncoding::Utf16BE},
        TextCase{"utf16le_surrogate_pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, u"\U0001F600\r\n",
                 NoticeEncoding::Utf16LE},
        TextCase{"utf16le_nul_as_space",
                 "\xFF\xFE"
                 "a\0\0\0b\0"s,
                 u"a b\r\n", NoticeEncoding::Utf16LE},
        TextCase{"utf16le_end_mark",
                 "\xFF\xFE"
                 "a\0\x1A\0b\0"s,
                 u"a\r\n", NoticeEncoding::Utf16LE},
        // Line rules work on characters: bytes 0D and 1A inside other characters
        // neither end a line nor the file.
        TextCase{"utf16le_cr_and_end_bytes_inside_characters", "\xFF\xFE\x00\x0D\x1A\x26"s,
                 u"\u0D00\u261A\r\n", NoticeEncoding::Utf16LE},
        TextCase{"utf16be_crlf_across_units", "\xFE\xFF\0a\0\r\0\n\0\n"s, u"a\r\n\n\r\n",
                 NoticeEncoding::Utf16BE},
        TextCase{"utf16le_odd_last_byte",
                 "\xFF\xFE"
                 "a\0b"s,
                 u"a\uFFFD\r\n", NoticeEncoding::Utf16LE},
        TextCase{"utf16le_bom_only", "\xFF\xFE", u"", NoticeEncoding::Utf16LE},
        TextCase{"utf16le_long", "\xFF\xFE" + repeat("l\0i\0g\0n\0\xE9\0\r\0\n\0"s, 20000),
                 repeat(u"ligné\r\n", 20000), NoticeEncoding::Utf16LE},
        TextCase{"half_utf16_mark", "\xFF", u"\u00FF\r\n"},
        TextCase{"half_utf8_mark", "\xEF\xBB", u"\u00EF\u00BB\r\n"},
        TextCase{"utf16be_mark_reversed_is_ansi",
                 "\xFE"
                 "a",
                 u"\u00FE"
                 "a\r\n"},
        TextCase{"overlong_two_bytes", "\xC0\xAF", u"\u00C0\u00AF\r\n"},
        TextCase{"overlong_three_bytes", "\xE0\x80\xAF", u"\u00E0\u0080\u00AF\r\n"},
        TextCase{"overlong_four_bytes", "\xF0\x8F\xBF\xBF", u"\u00F0\u008F\u00BF\u00BF\r\n"},
        TextCase{"surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080\r\n"},
        TextCase{"past_10ffff", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080\r\n"},
        TextCase{"lead_f5", "\xF5\x80\x80\x80", u"\u00F5\u0080\u0080\u0080\r\n"},
        TextCase{"stray_continuation", "\xC3\xA9\x80", u"\u00C3\u00A9\u0080\r\n"},
        TextCase{"truncated_at_end", "\xC3\xA9\xE2\x82", u"\u00C3\u00A9\u00E2\u0082\r\n"},
        TextCase{"truncated_before_ascii",
                 "\xE2\x82"
                 "a",
                 u"\u00E2\u0082"
                 "a\r\n"},
        // One malformed byte anywhere makes the whole file ANSI.
        TextCase{"malformed_far_after_utf8", repeat("\xC3\xA9\r\n", 30000) + "\xE9",
                 repeat(u"\u00C3\u00A9\r\n", 30000) + u"\u00E9\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader decodes in steps of 32 KiB and must never cut a character in two between
// steps. Each notice repeats one character after 0 to 3 ASCII bytes, starting at every
// shift of that pattern, so that wherever a step ends, it falls on each byte of each
// length of character in one notice or another. Three steps long: the second step ends
// wherever the first one stopped, so it crosses a different byte again.
std::vector<TextCase> stepBoundaryCases() {
  constexpr std::size_t kNoticeBytes = 100000;
  struct Character {
    const char* name;
    std::string bytes;  // UTF-8, or UTF-16LE without its mark
    std::u16string text;
    NoticeEncoding encoding;
  };
  const Character characters[] = {
      {"utf8_two_bytes", "\xC3\xA9", u"\u00E9", NoticeEncoding::Utf8},
      {"utf8_three_bytes", "\xE2\x82\xAC", u"\u20AC", NoticeEncoding::Utf8},
      {"utf8_four_bytes", "\xF0\x9F\x98\x80", u"\U0001F600", NoticeEncoding::Utf8},
      {"utf16le_surrogate_pair", "\x3D\xD8\x00\xDE"s, u"\U0001F600", NoticeEncoding::Utf16LE},
      {"utf16le_crlf", "\r\0\n\0"s, u"\r\n", NoticeEncoding::Utf16LE},
  };
  std::vector<TextCase> cases;
  for (const Character& character : characters) {
    const bool utf16 = character.encoding == NoticeEncoding::Utf16LE;
    const std::string asciiByte = utf16 ? "x\0"s : "x";
    for (std::size_t ascii = 0; ascii <= 3; ++ascii) {
      const std::string unit = repeat(asciiByte, ascii) + character.bytes;
      const std::u16string shownUnit = repeat(u"x", ascii) + character.text;
      const std::size_t byteShifts = unit.size() / asciiByte.size();
      for (std::size_t shift = 0; shift < byteShifts; ++shift) {
        TextCase c;
        c.name = std::string(character.name) + "_after_" + std::to_string(ascii) +
                 "_ascii_shifted_" + std::to_string(shift);
        c.bytes = (utf16 ? "\xFF\xFE" : "") + repeat(asciiByte, shift) +
                  repeat(unit, kNoticeBytes / unit.size());
        c.text = repeat(u"x", shift) + repeat(shownUnit, kNoticeBytes / unit.size());
        // A notice ending in its own line end gets no other.
        if (!c.text.ends_with(u"\r\n")) c.text += u"\r\n";
        c.encoding = character.encoding;
        cases.push_back(std::move(c));
      }
    }
  }
  return cases;
}

// The whole file is read before any decoding, so the buffer size plays no part here:
// one read per notice keeps the many long notices cheap under the sanitizers.
class StepBoundary : public testing::TestWithParam<TextCase> {};

TEST_P(StepBoundary, NeverCutsACharacter) {
  const TextCase& c = GetParam();
  MemorySource source(c.bytes);
  const NoticeText result = notice::readNotice(source, Latin1Decoder{});
  EXPECT_TRUE(sameText(c.text, result.text));
  EXPECT_EQ(result.encoding, c.encoding);
  EXPECT_FALSE(result.error.has_value()) << result.error->what();
}

INSTANTIATE_TEST_SUITE_P(Characters, StepBoundary, testing::ValuesIn(stepBoundaryCases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
  const char* name;
  std::string bytes;
  std::size_t failAt;
  std::u16string text;
  NoticeEncoding encoding = NoticeEncoding::Ansi;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailure, KeepsTheWholeLinesReadBefore) {
  const FailureCase& c = GetParam();
  for (std::size_t size : kBufferSizes) {
    SCOPED_TRACE(testing::Message() << "buffer size " << size);
    MemorySource source(c.bytes, Failure::InOut, c.failAt, 64);
    const NoticeText result = readWith(source, size);
    EXPECT_TRUE(sameText(c.text, result.text));
    EXPECT_EQ(result.encoding, c.encoding);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->errorCode(), 64u);
    EXPECT_EQ(result.error->message(), u"Erreur E/S 64");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailure,
    testing::Values(FailureCase{"at_once", "ab\r\n", 0, u""},
                    FailureCase{"inside_first_line", "abcd\r\n", 2, u""},
                    FailureCase{"right_after_cr", "ab\r\ncd\r\n", 3, u"ab\r\n"},
                    FailureCase{"inside_second_line", "ab\r\ncd\r\n", 6, u"ab\r\n"},
                    FailureCase{"after_last_line_end", "ab\r\ncd\r\n", 8, u"ab\r\ncd\r\n"},
                    // An empty line read whole is shown, however the failure follows it.
                    FailureCase{"right_after_an_empty_lines_cr", "ab\r\r\ncd", 4, u"ab\r\n\r\n"},
                    FailureCase{"right_after_an_empty_lines_crlf", "ab\r\r\ncd", 5, u"ab\r\n\r\n"},
                    FailureCase{"inside_the_line_after_an_empty_line", "ab\r\r\ncd", 6,
                                u"ab\r\n\r\n"},
                    FailureCase{"right_after_a_first_empty_line", "\r\nab", 2, u"\r\n"},
                    FailureCase{"right_after_a_first_lone_cr", "\rab", 1, u"\r\n"},
                    FailureCase{"after_three_empty_lines", "\r\r\r\nab", 4, u"\r\n\r\n\r\n"},
                    FailureCase{"utf8_after_an_empty_line", "\xC3\xA9\r\r\n\xC3\xA9", 7,
                                u"\u00E9\r\n\r\n", NoticeEncoding::Utf8},
                    FailureCase{"inside_mark",
                                "\xEF\xBB\xBF"
                                "a\r\n",
                                2, u""},
                    // The cut sequence goes with its line and cannot make the file ANSI.
                    FailureCase{"inside_utf8_character", "\xC3\xA9\r\n\xC3\xA9", 5, u"é\r\n",
                                NoticeEncoding::Utf8},
                    // Half a CR is no line end.
                    FailureCase{"after_half_a_utf16_cr",
                                "\xFF\xFE"
                                "a\0\r\0b\0"s,
                                5, u"", NoticeEncoding::Utf16LE},
                    FailureCase{"utf16_right_after_an_empty_lines_cr",
                                "\xFF\xFE"
                                "a\0\r\0\r\0\n\0b\0"s,
                                8, u"a\r\n\r\n", NoticeEncoding::Utf16LE},
                    FailureCase{"utf16_inside_the_line_after_an_empty_line",
                                "\xFF\xFE"
                                "a\0\r\0\r\0\n\0b\0"s,
                                11, u"a\r\n\r\n", NoticeEncoding::Utf16LE},
                    FailureCase{"utf16_right_after_a_first_empty_line", "\xFF\xFE\r\0\n\0b\0"s, 6,
                                u"\r\n", NoticeEncoding::Utf16LE},
                    FailureCase{"inside_utf16_character",
                                "\xFF\xFE"
                                "a\0\r\0\n\0b\0\r\0"s,
                                9, u"a\r\n", NoticeEncoding::Utf16LE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFailure, AfterTheEndMarkIsNeverReached) {
  for (std::size_t size : kBufferSizes) {
    MemorySource source(
        "ab\r\ncd\x1A"
        "ef",
        Failure::InOut, 7, 5);
    const NoticeText result = readWith(source, size);
    EXPECT_EQ(result.text, u"ab\r\ncd\r\n");
    EXPECT_FALSE(result.error.has_value());
  }
}

TEST(ReadFailure, OutOfMemoryKeepsTheWholeLines) {
  for (std::size_t size : kBufferSizes) {
    MemorySource source("ab\r\ncd\r\nef", Failure::Memory, 6);
    const NoticeText result = readWith(source, size);
    EXPECT_EQ(result.text, u"ab\r\n");
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->errorCode(), 8u);
    EXPECT_EQ(result.error->message(), u"Mémoire insuffisante pour lire la notice");
  }
}

// Runs out of memory when it meets a '!', wherever that falls among the steps.
class ExhaustingDecoder : public Latin1Decoder {
 public:
  std::u16string decode(std::string_view bytes) const override {
    if (bytes.find('!') != std::string_view::npos) throw std::bad_alloc();
    return Latin1Decoder::decode(bytes);
  }
};

TEST(ReadFailure, OutOfMemoryWhileDecodingKeepsOnlyWholeLines) {
  const std::string line = std::string(99, 'x') + "\r";
  const std::string bytes = repeat(line, 1500) + "!" + repeat(line, 500);
  MemorySource source(bytes);
  const NoticeText result =
      readWith(source, 65536, ReadOptions{}.maxTextLength, ExhaustingDecoder{});
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->message(), u"Mémoire insuffisante pour lire la notice");
  // Decoding goes in steps, so some lines come through, and only whole ones.
  const std::u16string shownLine = repeat(u"x", 99) + u"\r\n";
  EXPECT_GT(result.text.size(), 0u);
  EXPECT_LT(result.text.size(), 1500 * shownLine.size());
  EXPECT_TRUE(sameText(repeat(shownLine, result.text.size() / shownLine.size()), result.text));
}

struct LimitCase {
  const char* name;
  std::string bytes;
  std::size_t limit;
  std::u16string text;
  bool tooLarge;
  NoticeEncoding encoding = NoticeEncoding::Ansi;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class TextLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(TextLimit, KeepsTheWholeLinesThatFit) {
  const LimitCase& c = GetParam();
  for (std::size_t size : kBufferSizes) {
    SCOPED_TRACE(testing::Message() << "buffer size " << size);
    // Failing well after the limit: a notice too large is not read to its end.
    MemorySource source(c.bytes, Failure::InOut, 200, 5);
    const NoticeText result = readWith(source, size, c.limit);
    EXPECT_TRUE(sameText(c.text, result.text));
    EXPECT_EQ(result.encoding, c.encoding);
    if (c.tooLarge) {
      ASSERT_TRUE(result.error.has_value());
      EXPECT_EQ(result.error->errorCode(), 8u);
      EXPECT_EQ(result.error->message(), u"Notice trop volumineuse pour être affichée en entier");
    } else {
      EXPECT_FALSE(result.error.has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLimit,
    testing::Values(LimitCase{"fits_exactly", "ab\r\ncd\r\nef", 12, u"ab\r\ncd\r\nef\r\n", false},
                    LimitCase{"last_line_end_does_not_fit", "ab\r\ncd\r\nef", 11, u"ab\r\ncd\r\n",
                              true},
                    LimitCase{"cut_at_a_line_end", "ab\r\ncd\r\nef", 8, u"ab\r\ncd\r\n", true},
                    LimitCase{"cut_inside_a_line_end", "ab\r\ncd\r\nef", 7, u"ab\r\n", true},
                    LimitCase{"first_line_too_long", "abcdef", 3, u"", true},
                    LimitCase{"empty_fits_nothing", "", 0, u"", false},
                    LimitCase{"lf_lines_count_whole", "a\nb\nc\r\n", 6, u"", true},
                    // Reading stops early, in the middle of a character; the file stays UTF-8.
                    LimitCase{"utf8_stopped_early", repeat("\xC3\xA9\xC3\xA9\r\n", 40), 11,
                              u"éé\r\néé\r\n", true, NoticeEncoding::Utf8},
                    LimitCase{"utf16_stopped_early", "\xFF\xFE" + repeat("a\0\r\0"s, 100), 5,
                              u"a\r\n", true, NoticeEncoding::Utf16LE}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's tests compare texts of hundreds of kilobytes: a failure must say where they
// part in a few lines instead of printing them whole.
TEST(SameText, SaysWhereTextsFirstDifferInAFewLines) {
  const std::u16string lines = repeat(u"ligne\r\n", 30000);
  std::u16string changed = lines;
  changed[100000] = u'\u00E9';  // where a CR was
  struct Case {
    const char* name;
    std::u16string expected;
    std::u16string actual;
    const char* says;  // nullptr when the texts are the same
  };
  const Case cases[] = {
      {"same_long_texts", lines, lines, nullptr},
      {"same_empty_texts", u"", u"", nullptr},
      {"one_unit_far_in", lines, changed,
       "texts differ at index 100000 (expected length 210000, actual length 210000)\n"
       "  expected: ...\"ligne\\r\\nligne|\\r\\nligne\\r\\nlig\"...\n"
       "  actual:   ...\"ligne\\r\\nligne|\\u00E9\\nligne\\r\\nlig\"..."},
      {"actual_cut_short", lines, lines.substr(0, 7),
       "texts differ at index 7 (expected length 210000, actual length 7)\n"
       "  expected: \"ligne\\r\\n|ligne\\r\\nligne\"...\n"
       "  actual:   \"ligne\\r\\n|\""},
      {"actual_longer", u"ab", u"ab\r\n",
       "texts differ at index 2 (expected length 2, actual length 4)\n"
       "  expected: \"ab|\"\n"
       "  actual:   \"ab|\\r\\n\""},
      {"first_unit_and_a_backslash", u"\\x", u"\U0001F600",
       "texts differ at index 0 (expected length 2, actual length 2)\n"
       "  expected: \"|\\\\x\"\n"
       "  actual:   \"|\\uD83D\\uDE00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::AssertionResult result = sameText(c.expected, c.actual);
    if (c.says == nullptr) {
      EXPECT_TRUE(result);
      continue;
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(std::string(result.message()), c.says);
  }
}

}  // namespace
