#pragma once
// An icon from the bytes of an .ico file, as a form definition stores it.
#include <cstdint>
#include <span>

#include "forms/gdi_objects.h"

namespace forms {

// Picks the image with the most colours, or the two-colour one on a monochrome display.
// Throws EFormDefinitionError when the bytes hold no usable image.
UniqueIcon iconFromImage(std::span<const std::uint8_t> icoFile, bool monochromeDisplay);

}  // namespace forms
