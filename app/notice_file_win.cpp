#include "app/notice_file_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace notice {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the W functions take UTF-16");

NoticeFile::NoticeFile(const wchar_t* path)
    : file_(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (!file_) throw EInOutError(GetLastError());
}

std::size_t NoticeFile::read(std::span<char> buffer) {
  // ReadFile counts in DWORD; a shorter read is no harm, the reader asks again.
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(file_.get(), buffer.data(), wanted, &got, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone reports the end this way.
    if (error == ERROR_BROKEN_PIPE) return 0;
    throw EInOutError(error);
  }
  return got;
}

std::size_t NoticeFile::sizeHint() const {
  // Only a hint: a file that grows or shrinks meanwhile is still read to its end.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size) || size.QuadPart <= 0) return 0;
  return static_cast<std::size_t>(
      std::min<unsigned long long>(static_cast<unsigned long long>(size.QuadPart), SIZE_MAX));
}

SystemAnsiDecoder::SystemAnsiDecoder(std::size_t largestPiece)
    : largestPiece_(std::clamp<std::size_t>(largestPiece, 4, INT_MAX)) {}

// A cut that leaves every character whole: after a control byte, which no code page
// uses inside a character; else wherever the code page allows.
std::size_t SystemAnsiDecoder::pieceEnd(std::string_view bytes) const {
  const std::size_t limit = largestPiece_;
  for (std::size_t i = limit; i > 0; --i) {
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x20) return i;
  }
  CPINFO info{};
  if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1) return limit;
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (GetACP() == CP_UTF8) {
    std::size_t end = limit;
    while (end > limit - 3 && (byteAt(end) & 0xC0) == 0x80) --end;
    return end;
  }
  // Double-byte code pages: only walking from a known start tells lead bytes from
  // trail bytes.
  std::size_t end = 0;
  for (;;) {
    const std::size_t next = end + (IsDBCSLeadByteEx(CP_ACP, byteAt(end)) ? 2 : 1);
    if (next > limit) return end;
    end = next;
  }
}

std::u16string SystemAnsiDecoder::decode(std::string_view bytes) const {
  std::u16string text;
  while (!bytes.empty()) {
    const std::size_t take = bytes.size() <= largestPiece_ ? bytes.size() : pieceEnd(bytes);
    const int length = static_cast<int>(take);
    // The length goes with the bytes: MultiByteToWideChar reads no terminator.
    // NOLINTBEGIN(bugprone-suspicious-stringview-data-usage)
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0) throw EInOutError(GetLastError());
    const std::size_t at = text.size();
    text.resize(at + static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), length,
                            reinterpret_cast<wchar_t*>(text.data() + at), units) != units) {
      throw EInOutError(GetLastError());
    }
    // NOLINTEND(bugprone-suspicious-stringview-data-usage)
    bytes.remove_prefix(take);
  }
  return text;
}

NoticeText loadNoticeFile(const wchar_t* path) {
  const SystemAnsiDecoder ansi;
  try {
    // The file is closed when `file` goes, before the text is shown: other programs
    // may change the notice while it is on screen.
    NoticeFile file(path);
    return readNotice(file, ansi);
  } catch (const EInOutError& error) {
    NoticeText failed;
    failed.error.emplace(error);
    return failed;
  }
}

}  // namespace notice
