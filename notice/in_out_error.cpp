#include "notice/in_out_error.h"

#include <string>
#include <utility>

namespace notice {

std::u16string inOutErrorMessage(std::uint32_t code) {
  switch (code) {
    case 2:
      return u"Fichier introuvable";
    case 3:
      return u"Nom de fichier incorrect";
    case 4:
      return u"Trop de fichiers ouverts";
    case 5:
      return u"Accès au fichier refusé";
    case 100:
      return u"Lecture au delà de la fin de fichier";
    case 101:
      return u"Disque plein";
    case 106:
      return u"Saisie numérique incorrecte";
    default:
      break;
  }
  // Digits are ASCII, so widening them one by one is exact.
  const std::string digits = std::to_string(code);
  return u"Erreur E/S " + std::u16string(digits.begin(), digits.end());
}

EInOutError::EInOutError(std::uint32_t code) : EInOutError(code, inOutErrorMessage(code)) {}

EInOutError::EInOutError(std::uint32_t code, std::u16string message)
    : forms::Exception(std::move(message)), code_(code) {}

}  // namespace notice
