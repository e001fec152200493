#include "gdi_object_count.h"

#include <winternl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wine_tests {
namespace {

// Where the process environment block keeps the table's address, and the table's shape.
#ifdef _WIN64
constexpr std::size_t tableAddressOffset = 0xF8;
#else
constexpr std::size_t tableAddressOffset = 0x94;
#endif
constexpr std::size_t tableEntries = 0x10000;
constexpr std::size_t entrySize = 24;
constexpr std::size_t typeOffset = 14;

std::optional<long> countInTable(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) !=
          0 ||
      !basic.PebBaseAddress) {
    return std::nullopt;
  }
  std::uintptr_t table = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(
          process, reinterpret_cast<const std::byte*>(basic.PebBaseAddress) + tableAddressOffset,
          &table, sizeof table, &read) ||
      read != sizeof table || table == 0) {
    return std::nullopt;
  }
  std::vector<unsigned char> entries(tableEntries * entrySize);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                         entries.size(), &read) ||
      read != entries.size()) {
    return std::nullopt;
  }
  long inUse = 0;
  for (std::size_t entry = 0; entry < tableEntries; ++entry) {
    if (entries[entry * entrySize + typeOffset] != 0) ++inUse;
  }
  return inUse;
}

std::optional<long> countByWindows(HANDLE process) {
  const DWORD count = GetGuiResources(process, GR_GDIOBJECTS);
  if (count == 0) return std::nullopt;  // no process holds none: its stock objects at least
  return static_cast<long>(count);
}

}  // namespace

std::optional<long> GdiObjectCount::of(HANDLE process) const {
  return fromTable_ ? countInTable(process) : countByWindows(process);
}

GdiObjectCount::GdiObjectCount() {
  fromTable_ = !countByWindows(GetCurrentProcess());
  how_ = fromTable_ ? "read from the process's GDI handle table (GetGuiResources answers 0)"
                    : "GetGuiResources";
  // Once, so that objects made on first use (stock objects) do not count as ours.
  DeleteObject(CreateBitmap(4, 4, 1, 32, nullptr));
  const std::optional<long> before = of(GetCurrentProcess());
  std::array<HBITMAP, 10> bitmaps{};
  for (HBITMAP& bitmap : bitmaps) bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
  const std::optional<long> during = of(GetCurrentProcess());
  for (const HBITMAP bitmap : bitmaps) DeleteObject(bitmap);
  const std::optional<long> after = of(GetCurrentProcess());
  works_ = before && during && after && *during == *before + 10 && *after == *before;
  if (!works_) {
    const auto shown = [](const std::optional<long>& n) {
      return n ? std::to_string(*n) : std::string("unreadable");
    };
    how_ += ": did not follow ten bitmaps of this process (" + shown(before) + ", " +
            shown(during) + ", " + shown(after) + ")";
  }
}

}  // namespace wine_tests
