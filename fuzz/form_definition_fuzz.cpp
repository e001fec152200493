// Any text must give a form or an EFormDefinitionError: anything else that escapes, and
// any fault the sanitizers see, stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portable/form_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const forms::FormSpec form = forms::readFormDefinition(text);
    // What the Windows layer relies on without checking again.
    if (!form.iconData.empty() && (form.iconData.size() < 22 || form.iconData[2] != 1)) {
      std::abort();
    }
    if (form.className.empty() || form.className[0] != 'T') std::abort();
    for (const forms::MemoSpec& memo : form.memos) {
      if (memo.parentFont && memo.font.height != form.font.height) std::abort();
    }
    forms::checkHandlers(form, {"FormActivate", "Memo1Click"});
  } catch (const forms::EFormDefinitionError& error) {
    if (!std::string_view(error.what()).starts_with("Définition de fiche incorrecte")) {
      std::abort();
    }
  }
  return 0;
}
