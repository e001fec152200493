#include "notice/notice_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace notice {
namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kEndMark = 0x1A;
constexpr char16_t kReplacement = 0xFFFD;

// Bytes decoded per step. Small enough to stay in cache between decoding, splitting
// and copying into the text, large enough that the per-step costs (a virtual call
// for ANSI) vanish.
constexpr std::size_t kStepBytes = std::size_t{32} * 1024;

// The worst case of bytes per UTF-16 unit over every encoding read here (a
// three-byte UTF-8 sequence gives one unit), so that a notice that cannot fit
// in the text box is not read to its end first.
constexpr std::size_t kMaxBytesPerUnit = 3;

EInOutError tooLargeError() {
  return EInOutError(8, u"Notice trop volumineuse pour être affichée en entier");
}

EInOutError outOfMemoryError() {
  return EInOutError(8, u"Mémoire insuffisante pour lire la notice");
}

bool isUtf16(NoticeEncoding encoding) {
  return encoding == NoticeEncoding::Utf16LE || encoding == NoticeEncoding::Utf16BE;
}

unsigned char byteAt(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// What the byte-order mark says. No mark means byte text: ANSI or UTF-8, which only
// the whole file can tell apart.
struct Mark {
  NoticeEncoding encoding = NoticeEncoding::Ansi;
  std::size_t length = 0;
};

// Decides as soon as the first bytes allow; nullopt while they could still begin a
// mark and more may come.
std::optional<Mark> readMark(std::string_view head, bool complete) {
  constexpr std::string_view kUtf8 = "\xEF\xBB\xBF";
  constexpr std::string_view kUtf16LE = "\xFF\xFE";
  constexpr std::string_view kUtf16BE = "\xFE\xFF";
  for (const auto& [mark, encoding] :
       {std::pair{kUtf8, NoticeEncoding::Utf8}, std::pair{kUtf16LE, NoticeEncoding::Utf16LE},
        std::pair{kUtf16BE, NoticeEncoding::Utf16BE}}) {
    const std::size_t n = std::min(head.size(), mark.size());
    if (head.substr(0, n) != mark.substr(0, n)) continue;
    if (n == mark.size()) return Mark{encoding, mark.size()};
    if (!complete) return std::nullopt;
  }
  return Mark{};
}

char16_t utf16Unit(std::string_view bytes, std::size_t i, NoticeEncoding encoding) {
  const unsigned first = byteAt(bytes, i);
  const unsigned second = byteAt(bytes, i + 1);
  return static_cast<char16_t>(encoding == NoticeEncoding::Utf16LE ? first | second << 8
                                                                   : first << 8 | second);
}

// The notice's bytes, read whole: the choice between UTF-8 and ANSI needs all of them.
struct RawNotice {
  std::string bytes;
  Mark mark;
  // Reading stopped because what was read already cannot fit in the text box.
  bool cutForSize = false;
  std::optional<EInOutError> error;
};

class RawReader {
 public:
  RawReader(ByteSource& source, const ReadOptions& options)
      : source_(source),
        step_(std::max<std::size_t>(options.bufferSize, 1)),
        byteLimit_(options.maxTextLength <
                           (std::numeric_limits<std::size_t>::max() - 16) / kMaxBytesPerUnit
                       ? (options.maxTextLength + 3) * kMaxBytesPerUnit
                       : std::numeric_limits<std::size_t>::max()) {}

  RawNotice read() {
    try {
      // One allocation for the whole file when its size is known: growing by doubling
      // would copy it and touch twice the memory. The hint is only trusted so far.
      reserveFor(source_.sizeHint());
      readAll();
    } catch (const EInOutError& error) {
      raw_.error.emplace(error);
    } catch (const std::bad_alloc&) {
      raw_.error.emplace(outOfMemoryError());
    }
    raw_.mark = mark_.value_or(readMark(raw_.bytes, true).value_or(Mark{}));
    // A failure loses the line it interrupted; the lines before it stay. Cutting the
    // bytes rather than the text keeps a half-read character from swaying the choice
    // of encoding.
    if (raw_.error) raw_.bytes.resize(wholeLinesEnd());
    return std::move(raw_);
  }

 private:
  void readAll() {
    for (;;) {
      const std::size_t before = raw_.bytes.size();
      raw_.bytes.resize(before + step_);
      std::size_t got = 0;
      try {
        got = std::min(source_.read({raw_.bytes.data() + before, step_}), step_);
      } catch (...) {
        // The room made for this read holds nothing the file gave.
        raw_.bytes.resize(before);
        throw;
      }
      raw_.bytes.resize(before + got);
      if (got == 0) return;
      if (!mark_) {
        mark_ = readMark(raw_.bytes, false);
        if (!mark_) continue;
        scanned_ = mark_->length;
      }
      // The first 0x1A ends the notice: the rest of the file is never asked for, so a
      // failure after it cannot be reported.
      if (findEndMark(mark_->encoding)) return;
      if (raw_.bytes.size() - mark_->length >= byteLimit_) {
        raw_.cutForSize = true;
        return;
      }
    }
  }

  void reserveFor(std::size_t hint) {
    if (hint == 0) return;
    try {
      raw_.bytes.reserve(std::min({hint, byteLimit_ - 1, raw_.bytes.max_size() - 1}) + 1);
    } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch): a hint, not a need
      // Only a head start: growing as the bytes come keeps what fits, line by line.
    }
  }

  // Cuts the bytes at the first end mark; true when there was one.
  bool findEndMark(NoticeEncoding encoding) {
    std::string& bytes = raw_.bytes;
    if (!isUtf16(encoding)) {
      // In ANSI (single or double byte) and in UTF-8 the byte 0x1A is always the
      // character 0x1A, never part of another one.
      // Bytes, not a C string: nothing here needs a terminator.
      // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
      const void* found = std::memchr(bytes.data() + scanned_, kEndMark, bytes.size() - scanned_);
      scanned_ = bytes.size();
      if (found == nullptr) return false;
      bytes.resize(static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()));
      return true;
    }
    for (; scanned_ + 2 <= bytes.size(); scanned_ += 2) {
      if (utf16Unit(bytes, scanned_, encoding) == kEndMark) {
        bytes.resize(scanned_);
        return true;
      }
    }
    return false;
  }

  // Where the last whole line read ends (after its CR), or the end of the mark.
  std::size_t wholeLinesEnd() const {
    const std::string_view bytes = raw_.bytes;
    const Mark mark = raw_.mark;
    if (!isUtf16(mark.encoding)) {
      const std::size_t cr = bytes.find_last_of('\r');
      return cr == std::string_view::npos || cr < mark.length ? mark.length : cr + 1;
    }
    std::size_t end = mark.length + (bytes.size() - mark.length) / 2 * 2;
    for (; end > mark.length; end -= 2) {
      if (utf16Unit(bytes, end - 2, mark.encoding) == kCr) return end;
    }
    return mark.length;
  }

  ByteSource& source_;
  const std::size_t step_;
  const std::size_t byteLimit_;
  RawNotice raw_;
  std::optional<Mark> mark_;
  std::size_t scanned_ = 0;
};

// Strict UTF-8: the bytes that may follow a lead byte, per Unicode's table of
// well-formed sequences. Overlong forms, surrogates and values past U+10FFFF fail
// because their second byte falls outside these ranges.
struct SequenceShape {
  unsigned length;  // 0 for a byte that cannot begin a sequence
  unsigned char secondLow;
  unsigned char secondHigh;
};

SequenceShape shapeOf(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes from `i` form the longest start of a well-formed sequence: the whole
// sequence when it is complete, else the part that a replacement character stands
// for (at least one byte).
std::size_t wellFormedPrefix(std::string_view bytes, std::size_t i, const SequenceShape& shape) {
  if (shape.length == 0) return 0;
  std::size_t n = 1;
  for (; n < shape.length && i + n < bytes.size(); ++n) {
    const unsigned char byte = byteAt(bytes, i + n);
    const bool fits =
        n == 1 ? byte >= shape.secondLow && byte <= shape.secondHigh : isContinuation(byte);
    if (!fits) break;
  }
  return n;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Skips ASCII eight bytes at a time; notices are mostly ASCII.
std::size_t skipAscii(std::string_view bytes, std::size_t i, std::size_t end) {
  while (i + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & kHighBits) != 0) break;
    i += 8;
  }
  while (i < end && byteAt(bytes, i) < 0x80) ++i;
  return i;
}

// True when the bytes are UTF-8 throughout and hold at least one multi-byte sequence.
// `endsEarly`: the bytes stop short of the file's end, so a sequence cut by that end
// is not held against them.
bool isUtf8Text(std::string_view bytes, bool endsEarly) {
  bool multiByte = false;
  std::size_t i = 0;
  for (;;) {
    i = skipAscii(bytes, i, bytes.size());
    if (i == bytes.size()) return multiByte;
    const SequenceShape shape = shapeOf(byteAt(bytes, i));
    const std::size_t prefix = wellFormedPrefix(bytes, i, shape);
    if (prefix == 0) return false;
    if (prefix != shape.length) return endsEarly && i + prefix == bytes.size() && multiByte;
    multiByte = true;
    i += prefix;
  }
}

// Where to stop a step of UTF-8 near `end` so that no sequence is split: a sequence
// begun in the last three bytes that would reach past `end` goes to the next step.
std::size_t utf8StepEnd(std::string_view bytes, std::size_t begin, std::size_t end) {
  if (end >= bytes.size()) return bytes.size();
  for (std::size_t back = 1; back <= 3 && end - back > begin; ++back) {
    const unsigned char byte = byteAt(bytes, end - back);
    if (isContinuation(byte)) continue;
    return shapeOf(byte).length > back ? end - back : end;
  }
  return end;
}

// Decodes bytes[begin, end) into `units`. A file marked as UTF-8 may still hold
// malformed bytes: each maximal malformed part becomes U+FFFD, as Unicode recommends.
std::u16string_view decodeUtf8(std::string_view bytes, std::size_t begin, std::size_t end,
                               std::u16string& units) {
  if (units.size() < end - begin) units.resize(end - begin);
  char16_t* out = units.data();
  std::size_t i = begin;
  while (i < end) {
    while (i + 8 <= end) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & kHighBits) != 0) break;
      for (std::size_t k = 0; k < 8; ++k) out[k] = byteAt(bytes, i + k);
      out += 8;
      i += 8;
    }
    if (i == end) break;
    const unsigned char lead = byteAt(bytes, i);
    if (lead < 0x80) {
      *out++ = lead;
      ++i;
      continue;
    }
    const SequenceShape shape = shapeOf(lead);
    const std::size_t prefix = wellFormedPrefix(bytes.substr(0, end), i, shape);
    if (prefix == 0 || prefix != shape.length) {
      *out++ = kReplacement;
      i += std::max<std::size_t>(prefix, 1);
      continue;
    }
    char32_t c = lead & (0x7Fu >> shape.length);
    for (std::size_t k = 1; k < prefix; ++k) c = c << 6 | (byteAt(bytes, i + k) & 0x3Fu);
    i += prefix;
    if (c < 0x10000) {
      *out++ = static_cast<char16_t>(c);
    } else {
      c -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return {units.data(), static_cast<std::size_t>(out - units.data())};
}

// Where to stop a step of ANSI bytes near `end`: after a control byte, which no
// double-byte code page uses as the second byte of a character. A long run without
// one goes whole into one step.
std::size_t ansiStepEnd(std::string_view bytes, std::size_t begin, std::size_t end) {
  if (end >= bytes.size()) return bytes.size();
  for (std::size_t i = end; i > begin; --i) {
    if (byteAt(bytes, i - 1) < 0x20) return i;
  }
  for (std::size_t i = end; i < bytes.size(); ++i) {
    if (byteAt(bytes, i) < 0x20) return i + 1;
  }
  return bytes.size();
}

// Applies the line rules to decoded characters: only CR ends a line and becomes
// CR LF, an LF right after a CR belongs to that line end, NUL shows as a space,
// 0x1A ends the notice. Each step is written into a small buffer that stays in cache
// and then copied to the end of the text in one go.
class LineBuilder {
 public:
  LineBuilder(std::u16string& text, std::size_t limit) : text_(text), limit_(limit) {}

  // The estimate need not be exact; past the limit only one more step is ever added.
  void reserve(std::size_t units) {
    constexpr std::size_t kOneStep = 2 * kStepBytes + 4;
    const std::size_t most =
        limit_ + std::min(kOneStep, std::numeric_limits<std::size_t>::max() - limit_);
    text_.reserve(std::min(units, most));
  }

  // False once nothing more can be added: the end mark was met or the limit passed.
  bool append(std::u16string_view units) {
    if (ended_) return false;
    const char16_t* in = units.data();
    const char16_t* const end = in + units.size();
    if (skipLf_ && in != end) {
      if (*in == kLf) ++in;
      skipLf_ = false;
    }
    // At worst every unit is a CR and takes two.
    const std::size_t most = 2 * static_cast<std::size_t>(end - in);
    if (step_.size() < most) step_.resize(most);
    char16_t* const first = step_.data();
    char16_t* out = first;
    while (in != end) {
      const char16_t c = *in++;
      // Most characters are above every control the rules care about: test that first.
      if (c > kEndMark) {  // NOLINT(bugprone-branch-clone)
        *out++ = c;
      } else if (c == kCr) {
        *out++ = kCr;
        *out++ = kLf;
        if (in == end) {
          skipLf_ = true;
        } else if (*in == kLf) {
          ++in;
        }
      } else if (c == 0) {
        // The text box ends its text at a NUL; a space keeps the rest of the line.
        *out++ = u' ';
      } else if (c == kEndMark) {
        ended_ = true;
        break;
      } else {
        *out++ = c;
      }
    }
    text_.append(first, static_cast<std::size_t>(out - first));
    if (text_.size() > limit_) ended_ = tooLarge_ = true;
    return !ended_;
  }

  // Ends a last line that has no line end of its own, then keeps what fits.
  void finish() {
    if (!tooLarge_ && !text_.empty() && !endsWithLineEnd(text_.size())) text_.append(u"\r\n");
    if (text_.size() > limit_) {
      tooLarge_ = true;
      keepWholeLines(limit_);
    }
  }

  // After a failure part-way: the lines written so far, without the unfinished one.
  void abandon() { keepWholeLines(text_.size()); }

  bool tooLarge() const { return tooLarge_; }

 private:
  // A CR in the text is always the first half of a line end, so CR LF is one.
  bool endsWithLineEnd(std::size_t n) const {
    return n >= 2 && text_[n - 2] == kCr && text_[n - 1] == kLf;
  }

  void keepWholeLines(std::size_t most) {
    std::size_t n = std::min(most, text_.size());
    while (n > 0 && !endsWithLineEnd(n)) --n;
    text_.resize(n);
  }

  std::u16string& text_;
  const std::size_t limit_;
  std::u16string step_;
  bool skipLf_ = false;
  bool ended_ = false;
  bool tooLarge_ = false;
};

// Builds the text from the payload (the bytes after the mark) in steps.
void buildText(std::string_view payload, NoticeEncoding encoding, const AnsiDecoder& ansi,
               LineBuilder& lines) {
  std::u16string units;
  std::size_t i = 0;
  switch (encoding) {
    case NoticeEncoding::Ansi:
      while (i < payload.size()) {
        const std::size_t end = ansiStepEnd(payload, i, i + kStepBytes);
        if (!lines.append(ansi.decode(payload.substr(i, end - i)))) return;
        i = end;
      }
      break;
    case NoticeEncoding::Utf8:
      while (i < payload.size()) {
        const std::size_t end = utf8StepEnd(payload, i, i + kStepBytes);
        if (!lines.append(decodeUtf8(payload, i, end, units))) return;
        i = end;
      }
      break;
    case NoticeEncoding::Utf16LE:
    case NoticeEncoding::Utf16BE:
      units.resize(kStepBytes / 2);
      while (i + 2 <= payload.size()) {
        const std::size_t end = std::min(i + kStepBytes, payload.size() / 2 * 2);
        const std::size_t n = (end - i) / 2;
        for (std::size_t k = 0; k < n; ++k) units[k] = utf16Unit(payload, i + 2 * k, encoding);
        if (!lines.append(std::u16string_view(units).substr(0, n))) return;
        i = end;
      }
      // A file cut after half a character: the half is shown as unreadable rather
      // than dropped, so that the user sees the file is damaged.
      if (i < payload.size()) lines.append(std::u16string_view(&kReplacement, 1));
      break;
  }
}

std::size_t estimateUnits(std::string_view payload, NoticeEncoding encoding) {
  // Each CR gains an LF; otherwise no byte gives more than one unit (ANSI code pages
  // give at most one per byte, UTF-8 fewer units than bytes).
  const auto crs = static_cast<std::size_t>(std::count(payload.begin(), payload.end(), '\r'));
  const std::size_t units = isUtf16(encoding) ? payload.size() / 2 + 1 : payload.size();
  return units + crs + 2;
}

}  // namespace

NoticeText readNotice(ByteSource& source, const AnsiDecoder& ansi, const ReadOptions& options) {
  NoticeText result;
  RawNotice raw = RawReader(source, options).read();
  const std::string_view payload = std::string_view(raw.bytes).substr(raw.mark.length);
  result.encoding = raw.mark.encoding;
  if (raw.mark.length == 0 && isUtf8Text(payload, raw.cutForSize)) {
    result.encoding = NoticeEncoding::Utf8;
  }

  LineBuilder lines(result.text, options.maxTextLength);
  std::optional<EInOutError> buildError;
  try {
    lines.reserve(estimateUnits(payload, result.encoding));
    buildText(payload, result.encoding, ansi, lines);
    lines.finish();
  } catch (const std::bad_alloc&) {
    lines.abandon();
    buildError.emplace(outOfMemoryError());
  } catch (const EInOutError& error) {
    // The system's decoder failing: reported like a failed read.
    lines.abandon();
    buildError.emplace(error);
  }

  // The error that cut the text first is the one that explains where it stops: the
  // limit and memory cut within what was read, a failed read only after it.
  if (buildError) {
    result.error = std::move(buildError);
  } else if (lines.tooLarge() || raw.cutForSize) {
    result.error.emplace(tooLargeError());
  } else {
    result.error = std::move(raw.error);
  }
  return result;
}

}  // namespace notice
