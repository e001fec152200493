#pragma once
// The text of a form definition stored in the executable's resources.
#include <string_view>

namespace forms {

// Throws EFormDefinitionError when the executable has no such definition.
std::string_view storedDefinition(const wchar_t* name);

}  // namespace forms
