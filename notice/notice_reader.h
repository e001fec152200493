#pragma once
// Reads a notice: bytes in, the text box's text out. Window-free, so the line rules
// and the decoding are tested natively over every buffer size.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "notice/in_out_error.h"

namespace notice {

// Where the notice's bytes come from: the file on Windows, memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills at most buffer.size() bytes and returns how many; 0 means the end of the file.
  // Throws EInOutError with the system's code when reading fails.
  virtual std::size_t read(std::span<char> buffer) = 0;
  // How many bytes the source expects to give (a file's size), or 0 when it cannot
  // tell. Only a hint for reserving memory once: the reading never trusts it.
  virtual std::size_t sizeHint() const { return 0; }
};

// Turns bytes of the system's ANSI code page into UTF-16 (MultiByteToWideChar on Windows).
class AnsiDecoder {
 public:
  virtual ~AnsiDecoder() = default;
  virtual std::u16string decode(std::string_view bytes) const = 0;
};

struct ReadOptions {
  // Bytes asked of the source at each read. The result never depends on it.
  std::size_t bufferSize = std::size_t{64} * 1024;
  // The most UTF-16 units the text may hold (the text box's limit). A longer notice
  // keeps the whole lines that fit and reports an error instead of being cut silently.
  std::size_t maxTextLength = 0x7FFFFFFE;
};

enum class NoticeEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct NoticeText {
  // Every line read, each followed by CR LF: what the text box shows.
  std::u16string text;
  NoticeEncoding encoding = NoticeEncoding::Ansi;
  // The failure that stopped the reading, after the lines read before it.
  std::optional<EInOutError> error;
};

NoticeText readNotice(ByteSource& source, const AnsiDecoder& ansi, const ReadOptions& options = {});

}  // namespace notice
