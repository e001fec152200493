#include "portable/picture_scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using forms::PictureSize;

struct FitCase {
  PictureSize picture, largest, expected;
};

class Fitting : public testing::TestWithParam<FitCase> {};

TEST_P(Fitting, KeepsTheProportionsWithinTheLargestSize) {
  const auto& c = GetParam();
  const PictureSize fitted = forms::fitWithin(c.picture, c.largest);
  EXPECT_EQ(fitted, c.expected);
  if (fitted.width == 0) return;
  EXPECT_LE(fitted.width, c.largest.width);
  EXPECT_LE(fitted.height, c.largest.height);
  // Within one pixel of the picture's proportions, whichever side is the exact one.
  const double exactHeight = static_cast<double>(c.picture.height) * fitted.width / c.picture.width;
  const double exactWidth = static_cast<double>(c.picture.width) * fitted.height / c.picture.height;
  EXPECT_TRUE(std::abs(fitted.height - exactHeight) < 1.0 ||
              std::abs(fitted.width - exactWidth) < 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Fitting,
    testing::Values(
        // The notice window, 696 by 480, in a taskbar's thumbnail: width-limited...
        FitCase{{696, 480}, {200, 200}, {200, 138}},
        // ...height-limited, and exactly its proportions.
        FitCase{{696, 480}, {400, 120}, {174, 120}}, FitCase{{696, 480}, {348, 240}, {348, 240}},
        // Never enlarged: asked for more than the screen, it stays at its own size.
        FitCase{{696, 480}, {65535, 65535}, {696, 480}},
        FitCase{{696, 480}, {696, 480}, {696, 480}},
        // A side never drops below one pixel.
        FitCase{{696, 480}, {1, 1}, {1, 1}}, FitCase{{1000, 2}, {10, 10}, {10, 1}},
        FitCase{{2, 1000}, {10, 10}, {1, 10}},
        // Nothing to show, or nothing asked for.
        FitCase{{696, 480}, {0, 100}, {0, 0}}, FitCase{{696, 480}, {100, 0}, {0, 0}},
        FitCase{{0, 480}, {100, 100}, {0, 0}}));

std::uint32_t pixel(std::uint32_t blue, std::uint32_t green, std::uint32_t red,
                    std::uint32_t alpha) {
  return blue | green << 8 | red << 16 | alpha << 24;
}

TEST(ScalingDown, AveragesEachChannelOverTheSourcePixelsOfEachTargetPixel) {
  // 4 by 2 down to 2 by 1: each target pixel averages a 2 by 2 block.
  const std::vector<std::uint32_t> source = {pixel(0, 0, 0, 255),       pixel(255, 255, 255, 255),
                                             pixel(10, 20, 30, 255),    pixel(10, 20, 30, 255),
                                             pixel(255, 255, 255, 255), pixel(0, 0, 0, 255),
                                             pixel(30, 40, 50, 255),    pixel(30, 40, 50, 255)};
  std::vector<std::uint32_t> target(2, 0xDEADBEEF);
  forms::scaleDown(source, {4, 2}, target, {2, 1});
  EXPECT_EQ(target[0], pixel(128, 128, 128, 255));  // 127.5 rounds up
  EXPECT_EQ(target[1], pixel(20, 30, 40, 255));
}

TEST(ScalingDown, AtItsOwnSizeCopiesThePixels) {
  const std::vector<std::uint32_t> source = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint32_t> target(6);
  forms::scaleDown(source, {3, 2}, target, {3, 2});
  EXPECT_EQ(target, source);
}

TEST(ScalingDown, LeavesTheTargetAloneWhenAskedToEnlargeOrGivenTooFewPixels) {
  const std::vector<std::uint32_t> source = {1, 2, 3, 4};
  std::vector<std::uint32_t> target(9, 7);
  forms::scaleDown(source, {2, 2}, target, {3, 3});
  EXPECT_EQ(target, std::vector<std::uint32_t>(9, 7));
  forms::scaleDown(source, {3, 3}, target, {1, 1});
  EXPECT_EQ(target, std::vector<std::uint32_t>(9, 7));
}

}  // namespace
