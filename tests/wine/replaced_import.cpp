/*
 * Swaps one pointer in the running program's import address table, through which its calls to a
 * DLL function go. The constructor finds the entry, keeps the old pointer and writes the new one;
 * the destructor puts the old one back. Calls made from other modules go through tables of their
 * own and are untouched.
 */
#include "replaced_import.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace wine_tests {
namespace {

template <class T>
T* at(HMODULE module, DWORD offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

// The program's import address table entry for the function, found through the names that
// the linker keeps beside it.
FARPROC* importSlot(const char* library, const char* function) {
  const HMODULE program = GetModuleHandleW(nullptr);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(program);
  const auto* headers = at<const IMAGE_NT_HEADERS>(program, static_cast<DWORD>(dos->e_lfanew));
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (const auto* entry = at<const IMAGE_IMPORT_DESCRIPTOR>(program, imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (lstrcmpiA(at<const char>(program, entry->Name), library) != 0) continue;
    // Without this table the names are lost: the loader has overwritten the other one with
    // addresses.
    if (entry->OriginalFirstThunk == 0) continue;
    const auto* name = at<const IMAGE_THUNK_DATA>(program, entry->OriginalFirstThunk);
    auto* address = at<IMAGE_THUNK_DATA>(program, entry->FirstThunk);
    // The two tables run in step: the third name belongs to the third address.
    for (; name->u1.AddressOfData != 0; ++name, ++address) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName =
          at<const IMAGE_IMPORT_BY_NAME>(program, static_cast<DWORD>(name->u1.AddressOfData));
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
        return reinterpret_cast<FARPROC*>(&address->u1.Function);
      }
    }
  }
  return nullptr;
}

}  // namespace

ReplacedImport::ReplacedImport(const char* library, const char* function, FARPROC replacement)
    : slot_(importSlot(library, function)) {
  if (!slot_) {
    throw std::runtime_error(std::string("the test program does not import ") + function);
  }
  // Must be read before the write, or the destructor would restore the replacement.
  original_ = *slot_;
  if (!write(slot_, replacement)) {
    throw std::runtime_error(std::string("the import of ") + function + " cannot be replaced");
  }
}

ReplacedImport::~ReplacedImport() { write(slot_, original_); }

bool ReplacedImport::write(FARPROC* slot, FARPROC function) noexcept {
  // The table may lie in read-only pages once the loader has filled it in.
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
  *slot = function;
  // The last argument must not be null, or the call fails and the page stays writable.
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return true;
}

}  // namespace wine_tests
