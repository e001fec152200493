#include "portable/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace forms {

int mulDiv(int a, int b, int c) {
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t absDivisor = std::abs(std::int64_t{c});
  if (absDivisor == 0) return -1;
  // Round half away from zero on the magnitude, then put the sign back.
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = std::abs(product);
  const std::int64_t rounded = (magnitude + absDivisor / 2) / absDivisor;
  const std::int64_t result = negative ? -rounded : rounded;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(result);
}

Point centredOrigin(int screenWidth, int screenHeight, int windowWidth, int windowHeight) {
  return {std::max(0, (screenWidth - windowWidth) / 2),
          std::max(0, (screenHeight - windowHeight) / 2)};
}

int LoadScaling::scaleLength(int length) const {
  return scaleChildren ? mulDiv(length, textHeight, designTextHeight) : length;
}

int LoadScaling::scaleFontHeight(int fontHeight, int screenPixelsPerInch) const {
  if (!scaleChildren) return fontHeight;
  const int points = -mulDiv(fontHeight, 72, screenPixelsPerInch);
  const int scaledPoints = mulDiv(points, textHeight, designTextHeight);
  return -mulDiv(scaledPoints, screenPixelsPerInch, 72);
}

LoadScaling computeLoadScaling(int screenPixelsPerInch, int designPixelsPerInch,
                               int designTextHeight, int formFontHeight,
                               const std::function<int(int fontHeight)>& measureTextHeight) {
  LoadScaling scaling{};
  scaling.designTextHeight = designTextHeight;
  scaling.formFontHeight = screenPixelsPerInch == designPixelsPerInch
                               ? formFontHeight
                               : mulDiv(formFontHeight, screenPixelsPerInch, designPixelsPerInch);
  scaling.textHeight = measureTextHeight(scaling.formFontHeight);
  scaling.scaleChildren = scaling.textHeight != designTextHeight;
  return scaling;
}

}  // namespace forms
