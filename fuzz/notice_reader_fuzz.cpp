// Any bytes, any buffer size, a read failing anywhere, a small text limit: the reader
// must not crash, and what it gives must keep its promises. The first byte chooses
// the buffer size and where the read fails, the second the text limit; the rest is
// the notice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "notice/notice_reader.h"
#include "tests/support/latin1_decoder.h"

namespace {

constexpr std::size_t kBufferSizes[] = {1, 2, 3, 127, 128, 129, 255, 256, 4096, 65536};

class MemorySource : public notice::ByteSource {
 public:
  MemorySource(std::string_view bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}

  std::size_t read(std::span<char> buffer) override {
    if (position_ >= failAt_) throw notice::EInOutError(5);
    const std::size_t n = std::min({buffer.size(), bytes_.size() - position_, failAt_ - position_});
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
  std::size_t position_ = 0;
};

using notice_testing::Latin1Decoder;

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

notice::NoticeText read(std::string_view bytes, std::size_t bufferSize,
                        std::size_t failAt = kNoFailure,
                        std::size_t limit = notice::ReadOptions{}.maxTextLength) {
  MemorySource source(bytes, failAt);
  notice::ReadOptions options;
  options.bufferSize = bufferSize;
  options.maxTextLength = limit;
  return notice::readNotice(source, Latin1Decoder{}, options);
}

bool endsWithLineEnd(const std::u16string& text) {
  return text.empty() ||
         (text.size() >= 2 && text[text.size() - 2] == u'\r' && text.back() == u'\n');
}

bool isPrefix(const std::u16string& part, const std::u16string& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The lines of a byte text, each ended by CR LF, written independently of the reader.
std::u16string joinedLines(std::string_view bytes) {
  std::u16string text;
  bool lineOpen = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text += u"\r\n";
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lineOpen = false;
    } else {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
      lineOpen = true;
    }
  }
  if (lineOpen) text += u"\r\n";
  return text;
}

bool startsWithMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
         bytes.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t bufferSize = kBufferSizes[data[0] % std::size(kBufferSizes)];
  const std::size_t failAt = (size - 2) * (data[0] >> 4) / 15;
  const std::size_t limit = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const notice::NoticeText whole = read(bytes, bufferSize);
  require(!whole.error);
  require(endsWithLineEnd(whole.text));

  // The buffer size never changes the result.
  const notice::NoticeText large = read(bytes, 65536);
  require(large.text == whole.text && large.encoding == whole.encoding);

  if (whole.encoding == notice::NoticeEncoding::Ansi && !startsWithMark(bytes) &&
      bytes.find_first_of(std::string_view("\0\x1A", 2)) == std::string_view::npos) {
    require(whole.text == joinedLines(bytes));
  }

  // A failing read keeps whole lines of the same text.
  const notice::NoticeText failed = read(bytes, bufferSize, failAt);
  require(endsWithLineEnd(failed.text));
  if (failed.encoding == whole.encoding) require(isPrefix(failed.text, whole.text));
  if (failed.error) {
    require(failed.error->errorCode() == 5);
  } else {
    // Only an end mark before the failure spares it.
    require(bytes.substr(0, failAt).find('\x1A') != std::string_view::npos ||
            (whole.encoding != notice::NoticeEncoding::Ansi &&
             whole.encoding != notice::NoticeEncoding::Utf8));
  }

  // A small limit keeps the whole lines that fit, and says so when some do not.
  const notice::NoticeText limited = read(bytes, bufferSize, kNoFailure, limit);
  require(limited.text.size() <= limit && endsWithLineEnd(limited.text));
  if (limited.encoding == whole.encoding) require(isPrefix(limited.text, whole.text));
  if (whole.text.size() <= limit) {
    require(!limited.error && limited.text == whole.text);
  } else {
    require(limited.error && limited.error->errorCode() == 8);
  }
  return 0;
}
