#include "portable/geometry.h"

#include <gtest/gtest.h>

namespace {

struct CentringCase {
  int screenWidth, screenHeight;
  forms::Point origin;
};

class Centring : public testing::TestWithParam<CentringCase> {};

TEST_P(Centring, PlacesTheNoticeWindow) {
  const auto& c = GetParam();
  EXPECT_EQ(forms::centredOrigin(c.screenWidth, c.screenHeight, 696, 480), c.origin);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Centring,
    testing::Values(CentringCase{800, 600, {52, 60}}, CentringCase{1024, 768, {164, 144}},
                    CentringCase{1280, 1024, {292, 272}}, CentringCase{640, 480, {0, 0}},
                    // Odd margins truncate; too-narrow screens clamp.
                    CentringCase{697, 481, {0, 0}}, CentringCase{699, 200, {1, 0}}));

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(forms::mulDiv(-13, 96, 120), -10);  // -10.4
  EXPECT_EQ(forms::mulDiv(10, 13, 16), 8);      // 8.125
  EXPECT_EQ(forms::mulDiv(3, 1, 2), 2);         // 1.5
  EXPECT_EQ(forms::mulDiv(-3, 1, 2), -2);       // -1.5
  EXPECT_EQ(forms::mulDiv(3, -1, 2), -2);
  EXPECT_EQ(forms::mulDiv(1, 1, 0), -1);
  EXPECT_EQ(forms::mulDiv(1 << 30, 8, 1), -1);  // does not fit
}

struct ScalingCase {
  int screenPpi;
  int measured;        // height of "0" in the fitted form font
  int formFontHeight;  // expected
  int memoFontHeight;  // expected
  int memoWidth;       // expected, from the stored 688
};

class LoadScalingRule : public testing::TestWithParam<ScalingCase> {};

TEST_P(LoadScalingRule, FitsFontsToTheScreen) {
  const auto& c = GetParam();
  int measuredWith = 0;
  const auto scaling = forms::computeLoadScaling(c.screenPpi, 120, 16, -13, [&](int height) {
    measuredWith = height;
    return c.measured;
  });
  EXPECT_EQ(scaling.formFontHeight, c.formFontHeight);
  EXPECT_EQ(measuredWith, c.formFontHeight) << "the text is measured in the fitted font";
  EXPECT_EQ(scaling.scaleFontHeight(-13, c.screenPpi), c.memoFontHeight);
  EXPECT_EQ(scaling.scaleLength(688), c.memoWidth);
}

INSTANTIATE_TEST_SUITE_P(Densities, LoadScalingRule,
                         testing::Values(ScalingCase{120, 16, -13, -13, 688},    // 8 points
                                         ScalingCase{96, 13, -10, -11, 559},     // 8 points
                                         ScalingCase{96, 14, -10, -12, 602},     // 9 points
                                         ScalingCase{96, 15, -10, -12, 645},     // 9 points
                                         ScalingCase{96, 16, -10, -13, 688},     // 10 points
                                         ScalingCase{144, 19, -16, -16, 817}));  // 7 to 8 points

}  // namespace
