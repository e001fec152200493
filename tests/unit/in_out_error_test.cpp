#include "notice/in_out_error.h"

#include <gtest/gtest.h>

namespace {

struct MessageCase {
  std::uint32_t code;
  std::u16string_view message;
};

class InOutErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(InOutErrorMessage, IsChosenByTheCode) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(notice::inOutErrorMessage(c.code), c.message);
  const notice::EInOutError error(c.code);
  EXPECT_EQ(error.message(), c.message);
  EXPECT_EQ(error.errorCode(), c.code);
}

INSTANTIATE_TEST_SUITE_P(Table, InOutErrorMessage,
                         testing::Values(MessageCase{2, u"Fichier introuvable"},
                                         MessageCase{3, u"Nom de fichier incorrect"},
                                         MessageCase{4, u"Trop de fichiers ouverts"},
                                         MessageCase{5, u"Accès au fichier refusé"},
                                         MessageCase{32, u"Erreur E/S 32"},
                                         MessageCase{100, u"Lecture au delà de la fin de fichier"},
                                         MessageCase{101, u"Disque plein"},
                                         MessageCase{106, u"Saisie numérique incorrecte"},
                                         MessageCase{0, u"Erreur E/S 0"},
                                         MessageCase{1392, u"Erreur E/S 1392"},
                                         MessageCase{4294967295u, u"Erreur E/S 4294967295"}));

TEST(EInOutError, CarriesAMessageOfItsOwnBesideTheCode) {
  const notice::EInOutError error(8, u"Notice trop volumineuse");
  EXPECT_EQ(error.message(), u"Notice trop volumineuse");
  EXPECT_EQ(error.errorCode(), 8u);
  EXPECT_STREQ(error.className(), "EInOutError");
  EXPECT_STREQ(error.what(), "Notice trop volumineuse");
}

}  // namespace
