#include "window_creations.h"

#include <algorithm>
#include <stdexcept>

namespace wine_tests {
namespace {

// The hook's callback receives no pointer of ours: one watcher at a time, known here.
WindowCreations* watching = nullptr;

}  // namespace

WindowCreations::WindowCreations(DWORD processId) {
  if (watching) throw std::logic_error("one WindowCreations at a time");
  hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, created, processId, 0,
                          WINEVENT_OUTOFCONTEXT);
  if (!hook_) throw std::runtime_error("SetWinEventHook failed");
  watching = this;
}

WindowCreations::~WindowCreations() {
  UnhookWinEvent(hook_);
  watching = nullptr;
}

void WindowCreations::takeEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

bool WindowCreations::seen(HWND window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

std::vector<HWND> WindowCreations::thrownAwayBefore(HWND window) const {
  std::vector<HWND> gone;
  for (auto created = windows_.begin(); created != windows_.end() && *created != window;
       ++created) {
    if (!IsWindow(*created)) gone.push_back(*created);
  }
  return gone;
}

void CALLBACK WindowCreations::created(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child,
                                       DWORD, DWORD) noexcept {
  if (!watching || !window || object != OBJID_WINDOW || child != CHILDID_SELF) return;
  try {
    watching->windows_.push_back(window);
  } catch (...) {
    watching->incomplete_ = true;
  }
}

}  // namespace wine_tests
