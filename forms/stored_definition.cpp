#include "forms/stored_definition.h"

#include <windows.h>

#include "forms/wide_text.h"
#include "portable/form_definition.h"

namespace forms {

std::string_view storedDefinition(const wchar_t* name) {
  const HMODULE module = GetModuleHandleW(nullptr);
  // Resource memory lives as long as the module: nothing to free.
  const HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    throw EFormDefinitionError(u"Définition de fiche « " + fromWide(name) + u" » introuvable");
  }
  return {static_cast<const char*>(data), SizeofResource(module, resource)};
}

}  // namespace forms
