// The class layer's owners keep the thread's last error as they close what they own, even
// when the close itself sets it: each case below makes its close do so.
#include <gtest/gtest.h>

#include "forms/activation_refusal.h"
#include "forms/box_watch.h"
#include "forms/gdi_objects.h"
#include "forms/unique_handle.h"
#include "forms/unique_module.h"
#include "replaced_import.h"

namespace wine_tests {
namespace {

// The error each case leaves before its owner goes, and the one its close sets after.
constexpr DWORD kBefore = ERROR_FILE_NOT_FOUND;
constexpr DWORD kSetByTheClose = ERROR_INVALID_HANDLE;

// The system's close, which the replacement calls on.
FARPROC systemClose = nullptr;

// Windows' closes, each followed by setting the last error as a close is allowed to.
BOOL WINAPI closeOne(void* handle) {
  const BOOL closed = reinterpret_cast<BOOL(WINAPI*)(void*)>(systemClose)(handle);
  SetLastError(kSetByTheClose);
  return closed;
}
int WINAPI releaseDC(HWND window, HDC dc) {
  const int released = reinterpret_cast<int(WINAPI*)(HWND, HDC)>(systemClose)(window, dc);
  SetLastError(kSetByTheClose);
  return released;
}
HGDIOBJ WINAPI selectObject(HDC dc, HGDIOBJ object) {
  const HGDIOBJ previous =
      reinterpret_cast<HGDIOBJ(WINAPI*)(HDC, HGDIOBJ)>(systemClose)(dc, object);
  SetLastError(kSetByTheClose);
  return previous;
}

void noChange(void*) noexcept {}

struct OwnerCase {
  const char* owner;
  const char* library;
  const char* close;
  FARPROC replacement;
  // Makes an owner, leaves kBefore as the last error, and lets the owner go.
  void (*makeAndDrop)();
};

const OwnerCase kOwnerCases[] = {
    {"UniqueHandle", "kernel32.dll", "CloseHandle", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
       ASSERT_TRUE(event);
       SetLastError(kBefore);
     }},
    {"UniqueFont", "gdi32.dll", "DeleteObject", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::UniqueFont font(CreateFontW(
           -11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif"));
       ASSERT_TRUE(font);
       SetLastError(kBefore);
     }},
    {"UniqueBitmap", "gdi32.dll", "DeleteObject", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::UniqueBitmap bitmap(CreateBitmap(1, 1, 1, 1, nullptr));
       ASSERT_TRUE(bitmap);
       SetLastError(kBefore);
     }},
    {"UniqueIcon", "user32.dll", "DestroyIcon", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::UniqueIcon icon(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
       ASSERT_TRUE(icon);
       SetLastError(kBefore);
     }},
    {"MemoryDC", "gdi32.dll", "DeleteDC", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::MemoryDC dc(CreateCompatibleDC(nullptr));
       ASSERT_TRUE(dc);
       SetLastError(kBefore);
     }},
    {"WindowDC", "user32.dll", "ReleaseDC", reinterpret_cast<FARPROC>(releaseDC),
     [] {
       const forms::WindowDC screen(nullptr);
       ASSERT_NE(screen.get(), nullptr);
       SetLastError(kBefore);
     }},
    {"SelectedObject", "gdi32.dll", "SelectObject", reinterpret_cast<FARPROC>(selectObject),
     [] {
       const forms::MemoryDC dc(CreateCompatibleDC(nullptr));
       ASSERT_TRUE(dc);
       const forms::SelectedObject pen(dc.get(), GetStockObject(BLACK_PEN));
       SetLastError(kBefore);
     }},
    {"UniqueModule", "kernel32.dll", "FreeLibrary", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::UniqueModule module(LoadLibraryW(L"kernel32.dll"));
       ASSERT_TRUE(module);
       SetLastError(kBefore);
     }},
    {"ActivationRefusal", "user32.dll", "UnhookWindowsHookEx", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::ActivationRefusal refusal;
       SetLastError(kBefore);
     }},
    {"BoxWatch", "user32.dll", "UnhookWindowsHookEx", reinterpret_cast<FARPROC>(closeOne),
     [] {
       const forms::BoxWatch watch(nullptr, noChange, nullptr);
       SetLastError(kBefore);
     }},
};

TEST(Owners, KeepTheLastErrorAsTheyClose) {
  for (const OwnerCase& c : kOwnerCases) {
    SCOPED_TRACE(c.owner);
    const ReplacedImport close(c.library, c.close, c.replacement);
    systemClose = close.original();
    c.makeAndDrop();
    EXPECT_EQ(GetLastError(), kBefore) << c.owner << " lost it to " << c.close;
  }
}

}  // namespace
}  // namespace wine_tests
