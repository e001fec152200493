#include "forms/icon_image.h"

#include <windows.h>

#include "portable/form_definition.h"

namespace forms {
namespace {

std::uint32_t readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                               std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

[[noreturn]] void badIcon() {
  throw EFormDefinitionError(u"Définition de fiche incorrecte : icône illisible");
}

}  // namespace

UniqueIcon iconFromImage(std::span<const std::uint8_t> icoFile, bool monochromeDisplay) {
  constexpr std::size_t headerSize = 6;
  constexpr std::size_t entrySize = 16;
  if (icoFile.size() < headerSize) badIcon();
  const std::size_t count = readLittleEndian(icoFile, 4, 2);
  if (icoFile.size() < headerSize + count * entrySize) badIcon();

  std::size_t chosenOffset = 0;
  std::size_t chosenSize = 0;
  std::uint32_t chosenBits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = headerSize + i * entrySize;
    const std::uint32_t bits = readLittleEndian(icoFile, entry + 6, 2);
    const std::size_t size = readLittleEndian(icoFile, entry + 8, 4);
    const std::size_t offset = readLittleEndian(icoFile, entry + 12, 4);
    if (offset > icoFile.size() || size > icoFile.size() - offset) continue;
    const bool better =
        chosenSize == 0 || (monochromeDisplay ? bits < chosenBits : bits > chosenBits);
    if (better) {
      chosenOffset = offset;
      chosenSize = size;
      chosenBits = bits;
    }
  }
  if (chosenSize == 0) badIcon();
  // CreateIconFromResourceEx takes a non-const pointer but only reads the image.
  UniqueIcon icon(CreateIconFromResourceEx(const_cast<PBYTE>(icoFile.data() + chosenOffset),
                                           static_cast<DWORD>(chosenSize), TRUE, 0x00030000, 0, 0,
                                           LR_DEFAULTCOLOR));
  if (!icon) badIcon();
  return icon;
}

}  // namespace forms
