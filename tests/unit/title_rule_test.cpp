#include "portable/title_rule.h"

#include <gtest/gtest.h>

namespace {

// Enough of a locale's lower-casing for the names below: ASCII and Latin-1 capitals.
std::u16string latinLower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
  }
  return out;
}

struct TitleCase {
  std::u16string_view path;
  std::u16string_view title;
};

class TitleRule : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleRule, ComesFromTheFileName) {
  EXPECT_EQ(forms::applicationTitle(GetParam().path, latinLower), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TitleRule,
    testing::Values(
        TitleCase{u"C:\\X\\NOTICE.EXE", u"Notice"}, TitleCase{u"C:\\X\\notice.exe", u"notice"},
        TitleCase{u"C:\\X\\My.Notice.exe", u"My"}, TitleCase{u"C:\\X\\a.b.exe", u"a"},
        // Accents survive whole: no detour through the OEM code page.
        TitleCase{u"C:\\Été\\ÉTÉ.exe", u"Été"}, TitleCase{u"Z:\\dir.with.dots\\NOTICE", u"Notice"},
        TitleCase{u"C:/forward/SLASH.exe", u"Slash"}, TitleCase{u"C:\\X\\.hidden.exe", u""},
        // The first character keeps its case even outside the basic plane.
        TitleCase{u"C:\\X\\\U0001D400BC.exe", u"\U0001D400bc"}));

TEST(TitleRule, LongPathsAreNotCut) {
  std::u16string path = u"C:\\" + std::u16string(300, u'd') + u"\\" + std::u16string(300, u'N');
  EXPECT_EQ(forms::applicationTitle(path + u".exe", latinLower), u"N" + std::u16string(299, u'n'));
}

}  // namespace
