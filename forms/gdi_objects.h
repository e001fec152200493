#pragma once
// Owners for the GDI and USER objects the forms create: each is released exactly once,
// keeping the thread's last error.
#include <windows.h>

#include <utility>

#include "forms/keeping_last_error.h"

namespace forms {

template <class Handle, auto release>
class UniqueGdi {
 public:
  UniqueGdi() = default;
  explicit UniqueGdi(Handle handle) : handle_(handle) {}
  UniqueGdi(UniqueGdi&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueGdi& operator=(UniqueGdi&& other) noexcept {
    reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueGdi(const UniqueGdi&) = delete;
  UniqueGdi& operator=(const UniqueGdi&) = delete;
  ~UniqueGdi() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  void reset(Handle handle = nullptr) noexcept {
    if (handle_) keepingLastError([this] { release(handle_); });
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

inline void deleteFont(HFONT font) { DeleteObject(font); }
inline void destroyIcon(HICON icon) { DestroyIcon(icon); }
inline void deleteBitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void deleteDC(HDC dc) { DeleteDC(dc); }

using UniqueFont = UniqueGdi<HFONT, deleteFont>;
using UniqueIcon = UniqueGdi<HICON, destroyIcon>;
using UniqueBitmap = UniqueGdi<HBITMAP, deleteBitmap>;
// A memory device context of our own making (CreateCompatibleDC), deleted rather than
// released.
using MemoryDC = UniqueGdi<HDC, deleteDC>;

// A window's device context, released when the scope ends.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_) keepingLastError([this] { ReleaseDC(window_, dc_); });
  }
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC for one scope and puts the previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    keepingLastError([this] { SelectObject(dc_, previous_); });
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace forms
