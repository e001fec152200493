#pragma once
// The notice on disk: the byte source and the ANSI decoder that the Windows build
// gives the window-free reader.
#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "forms/unique_handle.h"
#include "notice/notice_reader.h"

namespace notice {

// The notice file, open for reading while it is being loaded. Others may read it
// meanwhile but not write it; it is closed as soon as the object goes.
class NoticeFile final : public ByteSource {
 public:
  // Throws EInOutError with the system's code when the file cannot be opened.
  explicit NoticeFile(const wchar_t* path);

  std::size_t read(std::span<char> buffer) override;
  std::size_t sizeHint() const override;

 private:
  forms::UniqueHandle file_;
};

// Bytes of the system's ANSI code page (CP_ACP) to UTF-16.
class SystemAnsiDecoder final : public AnsiDecoder {
 public:
  // `largestPiece`: the most bytes handed to the system at once; its functions count
  // in int, so longer text is decoded in pieces cut between characters.
  explicit SystemAnsiDecoder(std::size_t largestPiece = INT_MAX);

  std::u16string decode(std::string_view bytes) const override;

 private:
  std::size_t pieceEnd(std::string_view bytes) const;

  std::size_t largestPiece_;
};

// Reads the notice at `path` whole. Every failure, opening included, ends up in
// `.error`, after the lines read before it.
NoticeText loadNoticeFile(const wchar_t* path);

}  // namespace notice
