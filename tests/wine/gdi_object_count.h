#pragma once
// Wine's row gui-resources-count-nothing in docs/wine-differences.md.
// How many GDI objects a process holds. Windows tells with GetGuiResources; Wine 8 answers 0
// for every process, counting nothing. There the count is read from the process's GDI handle
// table, which its process environment block points to, as on Windows: an entry whose type
// is set is an object in use. Either way the count is first checked against this process's
// own: it must rise by ten bitmaps made and fall back as they go, or it is not used.
#include <windows.h>

#include <optional>
#include <string>

namespace wine_tests {

class GdiObjectCount {
 public:
  GdiObjectCount();

  // Whether the count followed this process's own objects, and how it was read, or why not.
  bool works() const noexcept { return works_; }
  const std::string& how() const noexcept { return how_; }
  // The number of GDI objects of a process opened with PROCESS_QUERY_INFORMATION and
  // PROCESS_VM_READ; nothing if it cannot be read.
  std::optional<long> of(HANDLE process) const;

 private:
  bool fromTable_ = false;
  bool works_ = false;
  std::string how_;
};

}  // namespace wine_tests
