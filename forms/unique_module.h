#pragma once
// Sole owner of a library loaded at run time: freed once, when the owner goes, keeping the
// thread's last error.
#include <windows.h>

#include <utility>

#include "forms/keeping_last_error.h"

namespace forms {

class UniqueModule {
 public:
  UniqueModule() noexcept = default;
  explicit UniqueModule(HMODULE module) noexcept : module_(module) {}
  ~UniqueModule() { unload(); }
  UniqueModule(const UniqueModule&) = delete;
  UniqueModule& operator=(const UniqueModule&) = delete;
  UniqueModule(UniqueModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  UniqueModule& operator=(UniqueModule&& other) noexcept {
    if (this != &other) {
      unload();
      module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
  }

  HMODULE get() const noexcept { return module_; }
  explicit operator bool() const noexcept { return module_ != nullptr; }

 private:
  void unload() noexcept {
    if (module_) keepingLastError([this] { FreeLibrary(module_); });
  }

  HMODULE module_ = nullptr;
};

}  // namespace forms
