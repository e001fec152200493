#include "portable/picture_scaling.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace forms {
namespace {

// n * numerator / denominator to the nearest integer; the operands are pixel counts, so
// the product fits 64 bits.
int scaled(int n, int numerator, int denominator) {
  const std::int64_t product = std::int64_t{n} * numerator;
  return static_cast<int>((product + denominator / 2) / denominator);
}

// Where each target column (or row) begins in the source: target i covers source
// [start[i], start[i + 1]), never empty while the target is no larger than the source.
std::vector<int> spans(int sourceLength, int targetLength) {
  std::vector<int> start(static_cast<std::size_t>(targetLength) + 1);
  for (int i = 0; i <= targetLength; ++i) {
    start[static_cast<std::size_t>(i)] =
        static_cast<int>(static_cast<std::int64_t>(i) * sourceLength / targetLength);
  }
  return start;
}

}  // namespace

PictureSize fitWithin(PictureSize picture, PictureSize largest) {
  if (picture.width <= 0 || picture.height <= 0 || largest.width <= 0 || largest.height <= 0) {
    return {};
  }
  if (picture.width <= largest.width && picture.height <= largest.height) return picture;
  // The side that reaches its limit first takes the limit; the other follows the proportions.
  if (std::int64_t{picture.width} * largest.height >=
      std::int64_t{largest.width} * picture.height) {
    const int height = scaled(picture.height, largest.width, picture.width);
    return {largest.width, std::clamp(height, 1, largest.height)};
  }
  const int width = scaled(picture.width, largest.height, picture.height);
  return {std::clamp(width, 1, largest.width), largest.height};
}

void scaleDown(std::span<const std::uint32_t> source, PictureSize sourceSize,
               std::span<std::uint32_t> target, PictureSize targetSize) {
  if (targetSize.width <= 0 || targetSize.height <= 0 || targetSize.width > sourceSize.width ||
      targetSize.height > sourceSize.height) {
    return;
  }
  const auto sourceWidth = static_cast<std::size_t>(sourceSize.width);
  const auto targetWidth = static_cast<std::size_t>(targetSize.width);
  if (source.size() < sourceWidth * static_cast<std::size_t>(sourceSize.height) ||
      target.size() < targetWidth * static_cast<std::size_t>(targetSize.height)) {
    return;
  }
  const std::vector<int> columns = spans(sourceSize.width, targetSize.width);
  const std::vector<int> rows = spans(sourceSize.height, targetSize.height);
  for (std::size_t ty = 0; ty < static_cast<std::size_t>(targetSize.height); ++ty) {
    for (std::size_t tx = 0; tx < targetWidth; ++tx) {
      std::uint64_t sums[4] = {};
      std::uint64_t count = 0;
      for (int sy = rows[ty]; sy < rows[ty + 1]; ++sy) {
        const std::size_t row = static_cast<std::size_t>(sy) * sourceWidth;
        for (int sx = columns[tx]; sx < columns[tx + 1]; ++sx) {
          const std::uint32_t pixel = source[row + static_cast<std::size_t>(sx)];
          for (int channel = 0; channel < 4; ++channel) {
            sums[channel] += (pixel >> (8 * channel)) & 0xFFu;
          }
          ++count;
        }
      }
      // Never empty while the target is no larger than the source; kept from zero all the same.
      count = std::max<std::uint64_t>(count, 1);
      std::uint32_t average = 0;
      for (int channel = 0; channel < 4; ++channel) {
        average |= static_cast<std::uint32_t>((sums[channel] + count / 2) / count) << (8 * channel);
      }
      target[ty * targetWidth + tx] = average;
    }
  }
}

}  // namespace forms
