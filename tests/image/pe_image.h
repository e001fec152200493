#pragma once
// Reads a Windows program file (PE32 or PE32+) as bytes, without Windows: enough to check a
// built Notice.exe on any machine, whether or not Wine could run it. Fields are read byte by
// byte in little-endian order, so the host's own layout and alignment never matter. Every read
// is bounds-checked: a file cut short, or an offset that points outside it, throws BadImage
// saying what could not be read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace image_tests {

class BadImage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The values of the format that the tests name, as Microsoft's PE format documents them.
namespace pe {
inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kFileLargeAddressAware = 0x0020;
inline constexpr std::uint16_t kSubsystemWindowsGui = 2;
inline constexpr std::uint16_t kDllHighEntropyVa = 0x0020;
inline constexpr std::uint16_t kDllDynamicBase = 0x0040;
inline constexpr std::uint16_t kDllNxCompat = 0x0100;
inline constexpr std::uint16_t kResourceVersion = 16;
inline constexpr std::uint16_t kResourceManifest = 24;
}  // namespace pe

class PeImage {
 public:
  // Reads the headers and the section table; the rest is read when asked for.
  explicit PeImage(std::vector<std::uint8_t> bytes);
  static PeImage load(const std::filesystem::path& path);

  std::size_t fileSize() const noexcept { return bytes_.size(); }
  std::uint16_t machine() const noexcept { return machine_; }
  std::uint16_t fileCharacteristics() const noexcept { return fileCharacteristics_; }
  bool isPe32Plus() const noexcept { return pe32Plus_; }
  std::uint16_t subsystem() const noexcept { return subsystem_; }
  std::uint16_t dllCharacteristics() const noexcept { return dllCharacteristics_; }

  // "dll function" for each function imported by name, "dll #ordinal" for one imported by
  // ordinal; the DLL's name in lower case, since Windows finds DLLs whatever their case.
  std::set<std::string> importedFunctions() const;

  // The bytes of the resource of this type and numeric id, in its first language.
  std::optional<std::span<const std::uint8_t>> resource(std::uint16_t type, std::uint16_t id) const;

 private:
  struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawOffset;
    std::uint32_t rawSize;
  };
  struct Directory {
    std::uint32_t rva;
    std::uint32_t size;
  };

  Directory directory(std::size_t index) const;
  // The file's bytes from this relative virtual address to the end of its section's data.
  std::span<const std::uint8_t> at(std::uint32_t rva, std::string_view what) const;

  std::vector<std::uint8_t> bytes_;
  std::uint16_t machine_ = 0;
  std::uint16_t fileCharacteristics_ = 0;
  bool pe32Plus_ = false;
  std::uint16_t subsystem_ = 0;
  std::uint16_t dllCharacteristics_ = 0;
  std::vector<Directory> directories_;
  std::vector<Section> sections_;
};

// The texts of one string table of a version resource (VS_VERSIONINFO), such as "040C04B0"
// (French, Unicode), by name, in UTF-8. Empty when the resource has no such table.
std::map<std::string, std::string> versionStrings(std::span<const std::uint8_t> versionInfo,
                                                  std::string_view table);

}  // namespace image_tests
