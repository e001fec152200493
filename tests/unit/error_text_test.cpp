#include "portable/error_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct FullStopCase {
  std::u16string_view message;
  std::u16string_view shown;
};

class FullStopRule : public testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopRule, EndsTheMessage) {
  EXPECT_EQ(forms::withFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopRule,
    testing::Values(FullStopCase{u"Fichier introuvable", u"Fichier introuvable."},
                    FullStopCase{u"Erreur E/S 32", u"Erreur E/S 32."},
                    FullStopCase{u"Déjà fini.", u"Déjà fini."},
                    FullStopCase{u"Attention !", u"Attention !"},
                    FullStopCase{u"(voir plus haut)", u"(voir plus haut)"},
                    FullStopCase{u"liste,", u"liste,"}, FullStopCase{u"espace ", u"espace "},
                    FullStopCase{u"Vraiment ?", u"Vraiment ?."},
                    FullStopCase{u"Accès refusé", u"Accès refusé."}, FullStopCase{u"", u""}));

// The address is as wide as a pointer of the build: 8 digits on x86, 16 on x64.
std::u16string pointerWide(std::u16string_view digits) {
  return std::u16string(sizeof(void*) * 2 - digits.size(), u'0') + std::u16string(digits);
}

TEST(LastChanceText, NamesClassModuleAddressAndMessage) {
  EXPECT_EQ(forms::lastChanceText("EFormDefinitionError", u"Notice.exe", 0x1A2B,
                                  u"Définition incorrecte"),
            u"Exception EFormDefinitionError dans le module Notice.exe à " + pointerWide(u"1A2B") +
                u".\nDéfinition incorrecte.");
}

TEST(LastChanceText, PrintsTheWholeAddressWithThePointersWidth) {
  const std::uintptr_t highest = ~std::uintptr_t{0};
  EXPECT_EQ(forms::lastChanceText("E", u"m", highest, u""),
            u"Exception E dans le module m à " + std::u16string(sizeof(void*) * 2, u'F') + u".\n");
}

TEST(LastChanceText, AddsNoSecondFullStopAndNoneAfterAnEmptyMessage) {
  EXPECT_EQ(forms::lastChanceText("E", u"m", 0, u"Fin."),
            u"Exception E dans le module m à " + pointerWide(u"0") + u".\nFin.");
  EXPECT_EQ(forms::lastChanceText("E", u"m", 0xFFFF, u""),
            u"Exception E dans le module m à " + pointerWide(u"FFFF") + u".\n");
}

}  // namespace
