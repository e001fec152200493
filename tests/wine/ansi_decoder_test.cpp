// The system's ANSI decoder hands Windows at most its largest piece at a time, cut between
// characters, and the pieces decode to what the whole would. The reader gives it a run of
// bytes without a control byte whole, however long: in a notice of more than 2 GiB such a
// run outgrows the int that MultiByteToWideChar counts in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/notice_file_win.h"
#include "replaced_import.h"

namespace wine_tests {
namespace {

FARPROC systemMultiByteToWideChar = nullptr;
std::vector<int> piecesAsked;  // the byte count of each call

int WINAPI recordingMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length,
                                        LPWSTR units, int room) {
  // Each piece is asked twice, for its length and for its units: recorded once.
  if (units == nullptr) piecesAsked.push_back(length);
  return reinterpret_cast<decltype(&MultiByteToWideChar)>(systemMultiByteToWideChar)(
      codePage, flags, bytes, length, units, room);
}

std::u16string systemDecoding(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                          static_cast<int>(text.size()))));
  return {text.begin(), text.end()};
}

struct PieceCase {
  const char* what;
  std::string bytes;
  std::size_t largestPiece;
  std::vector<int> pieces;
};

const PieceCase kPieceCases[] = {
    {"short enough for one piece", "Cr\xE8me\r\n", 16, {7}},
    {"cut after the last control byte that fits", "ab\r\ncd\tefgh", 8, {7, 4}},
    {"no control byte: cut at the limit", "abcdefghij", 4, {4, 4, 2}},
    {"the smallest piece is 4 bytes", "abcdefghij", 1, {4, 4, 2}},
    {"a control byte at the limit", "abc\ndefg\nh", 4, {4, 4, 2}},
};

TEST(SystemAnsiDecoder, HandsWindowsAtMostItsLargestPieceCutBetweenCharacters) {
  {
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    if (info.MaxCharSize != 1) GTEST_SKIP() << "the cases are for a single-byte code page";
  }
  for (const PieceCase& c : kPieceCases) {
    SCOPED_TRACE(c.what);
    const std::u16string expected = systemDecoding(c.bytes);
    piecesAsked.clear();
    const ReplacedImport replaced("kernel32.dll", "MultiByteToWideChar",
                                  reinterpret_cast<FARPROC>(recordingMultiByteToWideChar));
    systemMultiByteToWideChar = replaced.original();
    const std::u16string decoded = notice::SystemAnsiDecoder(c.largestPiece).decode(c.bytes);
    EXPECT_EQ(piecesAsked, c.pieces);
    EXPECT_TRUE(decoded == expected);
  }
}

}  // namespace
}  // namespace wine_tests
