#include "forms/error_text.h"

#include <gtest/gtest.h>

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

TEST(LastChanceText, NamesClassModuleAddressAndMessage) {
  EXPECT_EQ(forms::lastChanceText("EFormDefinitionError", u"Notice.exe", 0x1A2B,
                                  u"Définition incorrecte"),
            u"Exception EFormDefinitionError dans le module Notice.exe à 0000000000001A2B.\n"
            u"Définition incorrecte.");
}

TEST(LastChanceText, AddsNoSecondFullStopAndNoneAfterAnEmptyMessage) {
  EXPECT_EQ(forms::lastChanceText("E", u"m", 0, u"Fin."),
            u"Exception E dans le module m à 0000000000000000.\nFin.");
  EXPECT_EQ(forms::lastChanceText("E", u"m", 0xFFFF, u""),
            u"Exception E dans le module m à 000000000000FFFF.\n");
}

}  // namespace
