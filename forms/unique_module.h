#pragma once
// Sole owner of a library loaded at run time: freed once, when the owner goes.
#include <windows.h>

#include <utility>

namespace forms {

class UniqueModule {
 public:
  UniqueModule() noexcept = default;
  explicit UniqueModule(HMODULE module) noexcept : module_(module) {}
  ~UniqueModule() {
    if (module_) FreeLibrary(module_);
  }
  UniqueModule(const UniqueModule&) = delete;
  UniqueModule& operator=(const UniqueModule&) = delete;
  UniqueModule(UniqueModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  UniqueModule& operator=(UniqueModule&& other) noexcept {
    if (this != &other) {
      if (module_) FreeLibrary(module_);
      module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
  }

  HMODULE get() const noexcept { return module_; }
  explicit operator bool() const noexcept { return module_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace forms
