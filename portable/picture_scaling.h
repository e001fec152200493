#pragma once
// Arithmetic of the program's picture that Windows shows on the taskbar: the size it is
// given within the largest size asked for, and the scaling of its pixels down to that size.
#include <cstdint>
#include <span>

namespace forms {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The largest size within `largest` with the proportions of `picture`, to the nearest
// pixel and never below one pixel a side; never larger than the picture itself, which a
// thumbnail shows at most at its own size. Empty (0 by 0) when either size is empty.
PictureSize fitWithin(PictureSize picture, PictureSize largest);

// Scales 32-bit pixels (rows top to bottom, no padding) down to a size no larger than the
// source's: each target pixel is the average, channel by channel, of the source pixels that
// fall in it, so thin strokes of text stay visible as grey rather than dropping out.
void scaleDown(std::span<const std::uint32_t> source, PictureSize sourceSize,
               std::span<std::uint32_t> target, PictureSize targetSize);

}  // namespace forms
