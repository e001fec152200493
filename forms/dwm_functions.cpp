#include "forms/dwm_functions.h"

namespace forms {
namespace {

constexpr wchar_t libraryName[] = L"dwmapi.dll";

// From the system folder only, never from the current or the program's folder, where a
// planted DLL could wait. Windows 7 without its loader update (KB2533623, which brings
// AddDllDirectory: the documented way to tell) does not know the flag: the library is then
// named by its full path in the system folder.
HMODULE loadFromSystemFolder() noexcept {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel && GetProcAddress(kernel, "AddDllDirectory")) {
    return LoadLibraryExW(libraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  wchar_t path[MAX_PATH + 1] = {};
  constexpr UINT room = MAX_PATH - (sizeof libraryName / sizeof(wchar_t));
  const UINT length = GetSystemDirectoryW(path, room);
  if (length == 0 || length >= room) return nullptr;
  path[length] = L'\\';
  for (UINT i = 0; libraryName[i] != L'\0'; ++i) path[length + 1 + i] = libraryName[i];
  // Its own dependencies are then looked for first in its folder, the system folder.
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// GetProcAddress's answer has the wrong function type by its nature; GCC warns of a direct
// cast between function types, so it goes through void*.
template <class Function>
void lookUp(HMODULE module, const char* name, Function& function) noexcept {
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DwmFunctions::DwmFunctions() noexcept : module_(loadFromSystemFolder()) {
  if (!module_) return;
  lookUp(module_.get(), "DwmIsCompositionEnabled", isCompositionEnabled_);
  lookUp(module_.get(), "DwmSetWindowAttribute", setWindowAttribute_);
  lookUp(module_.get(), "DwmInvalidateIconicBitmaps", invalidateIconicBitmaps_);
  lookUp(module_.get(), "DwmSetIconicThumbnail", setIconicThumbnail_);
}

bool DwmFunctions::compositionEnabled() const noexcept {
  BOOL enabled = FALSE;
  return isCompositionEnabled_ && SUCCEEDED(isCompositionEnabled_(&enabled)) && enabled;
}

// A call that fails here changes nothing the user sees but the taskbar's picture: it is left
// alone, as every DWM call below is.
void DwmFunctions::forceIconicRepresentation(HWND window) const noexcept {
  // Only where the bitmaps can be given: Windows Vista composes, but takes none.
  if (!setWindowAttribute_ || !setIconicThumbnail_ || !compositionEnabled()) return;
  // In the order Windows' documentation sets them: first the iconic representation is
  // forced, then the window says it gives the bitmaps itself.
  const BOOL yes = TRUE;
  setWindowAttribute_(window, DWMWA_FORCE_ICONIC_REPRESENTATION, &yes, sizeof yes);
  setWindowAttribute_(window, DWMWA_HAS_ICONIC_BITMAP, &yes, sizeof yes);
  // No Peek: its bitmap "must not be larger than the client area of the window or frame"
  // (DwmSetIconicLivePreviewBitmap), and this window's client area has no size at all.
  setWindowAttribute_(window, DWMWA_DISALLOW_PEEK, &yes, sizeof yes);
}

void DwmFunctions::invalidateIconicBitmaps(HWND window) const noexcept {
  if (invalidateIconicBitmaps_ && compositionEnabled()) invalidateIconicBitmaps_(window);
}

void DwmFunctions::setIconicThumbnail(HWND window, HBITMAP bitmap) const noexcept {
  // No frame of Windows' own: the picture holds the form's frame.
  if (setIconicThumbnail_) setIconicThumbnail_(window, bitmap, 0);
}

}  // namespace forms
