#include "pe_image.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <utility>

#include "portable/utf.h"

namespace image_tests {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::string hex(std::size_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}

// Offsets are checked by subtraction, which cannot wrap as an addition of a hostile offset
// could.
Bytes slice(Bytes bytes, std::size_t offset, std::size_t length, std::string_view what) {
  if (offset > bytes.size() || length > bytes.size() - offset) {
    throw BadImage(std::string(what) + " is cut short: it needs bytes " + hex(offset) + " to " +
                   hex(offset + length) + ", and there are " + hex(bytes.size()));
  }
  return bytes.subspan(offset, length);
}

Bytes tail(Bytes bytes, std::size_t offset, std::string_view what) {
  slice(bytes, offset, 0, what);
  return bytes.subspan(offset);
}

std::uint16_t u16(Bytes bytes, std::size_t offset, std::string_view what) {
  const auto b = slice(bytes, offset, 2, what);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t u32(Bytes bytes, std::size_t offset, std::string_view what) {
  return u16(bytes, offset, what) | std::uint32_t{u16(bytes, offset + 2, what)} << 16;
}

std::uint64_t u64(Bytes bytes, std::size_t offset, std::string_view what) {
  return u32(bytes, offset, what) | std::uint64_t{u32(bytes, offset + 4, what)} << 32;
}

std::string cString(Bytes bytes, std::string_view what) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  if (end == bytes.end()) throw BadImage(std::string(what) + " has no terminating NUL");
  return {bytes.begin(), end};
}

}  // namespace

PeImage PeImage::load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw BadImage("cannot open " + path.string());
  return PeImage({std::istreambuf_iterator<char>(file), {}});
}

PeImage::PeImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
  const Bytes file(bytes_);
  if (u16(file, 0, "the MS-DOS header") != 0x5A4D) {
    throw BadImage("no MZ at the start: not a Windows program");
  }
  const std::size_t signature = u32(file, 0x3C, "the MS-DOS header");
  const auto pe = slice(file, signature, 4, "the PE signature");
  if (!std::equal(pe.begin(), pe.end(), "PE\0\0")) {
    throw BadImage("no PE signature at " + hex(signature));
  }
  const auto header = slice(file, signature + 4, 20, "the file header");
  machine_ = u16(header, 0, "the file header");
  const std::size_t sectionCount = u16(header, 2, "the file header");
  const std::size_t optionalSize = u16(header, 16, "the file header");
  fileCharacteristics_ = u16(header, 18, "the file header");

  const std::size_t optionalStart = signature + 24;
  const auto optional = slice(file, optionalStart, optionalSize, "the optional header");
  const std::uint16_t magic = u16(optional, 0, "the optional header");
  if (magic != 0x10B && magic != 0x20B) {
    throw BadImage("the optional header is neither PE32 nor PE32+ (magic " + hex(magic) + ")");
  }
  pe32Plus_ = magic == 0x20B;
  subsystem_ = u16(optional, 68, "the optional header");
  dllCharacteristics_ = u16(optional, 70, "the optional header");
  // PE32+ widens the image base and the four stack and heap sizes, which moves the rest.
  const std::size_t directoriesAt = pe32Plus_ ? 112 : 96;
  const std::uint32_t directoryCount = u32(optional, directoriesAt - 4, "the optional header");
  for (std::size_t i = 0; i < directoryCount; ++i) {
    const auto entry = slice(optional, directoriesAt + 8 * i, 8, "the data directories");
    directories_.push_back({u32(entry, 0, "a data directory"), u32(entry, 4, "a data directory")});
  }

  for (std::size_t i = 0; i < sectionCount; ++i) {
    const auto entry = slice(file, optionalStart + optionalSize + 40 * i, 40, "the section table");
    const Section section{u32(entry, 12, "a section header"), u32(entry, 8, "a section header"),
                          u32(entry, 20, "a section header"), u32(entry, 16, "a section header")};
    slice(file, section.rawOffset, section.rawSize, "a section's data");
    sections_.push_back(section);
  }
}

PeImage::Directory PeImage::directory(std::size_t index) const {
  return index < directories_.size() ? directories_[index] : Directory{0, 0};
}

std::span<const std::uint8_t> PeImage::at(std::uint32_t rva, std::string_view what) const {
  for (const auto& section : sections_) {
    const std::uint32_t extent = section.virtualSize != 0 ? section.virtualSize : section.rawSize;
    if (rva < section.virtualAddress || rva - section.virtualAddress >= extent) continue;
    const std::uint32_t offset = rva - section.virtualAddress;
    if (offset >= section.rawSize) {
      throw BadImage(std::string(what) + " (RVA " + hex(rva) + ") lies past its section's data");
    }
    return Bytes(bytes_).subspan(std::size_t{section.rawOffset} + offset, section.rawSize - offset);
  }
  throw BadImage(std::string(what) + " (RVA " + hex(rva) + ") lies in no section");
}

std::set<std::string> PeImage::importedFunctions() const {
  std::set<std::string> names;
  const auto imports = directory(1);
  if (imports.rva == 0) return names;
  const auto descriptors = at(imports.rva, "the import directory");
  const std::size_t width = pe32Plus_ ? 8 : 4;
  const std::uint64_t byOrdinal = pe32Plus_ ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31;
  for (std::size_t offset = 0;; offset += 20) {
    const auto descriptor = slice(descriptors, offset, 20, "the import directory");
    const std::uint32_t nameRva = u32(descriptor, 12, "an import descriptor");
    if (nameRva == 0) break;
    std::string dll = cString(at(nameRva, "an imported DLL's name"), "an imported DLL's name");
    std::transform(dll.begin(), dll.end(), dll.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lookup table says what is imported; where a linker left it out, the address table
    // still says so in the file, until the loader overwrites it.
    const std::uint32_t lookup = u32(descriptor, 0, "an import descriptor");
    const auto thunks =
        at(lookup != 0 ? lookup : u32(descriptor, 16, "an import descriptor"), "an import table");
    for (std::size_t position = 0;; position += width) {
      const std::uint64_t thunk = pe32Plus_ ? u64(thunks, position, "an import table")
                                            : u32(thunks, position, "an import table");
      if (thunk == 0) break;
      if ((thunk & byOrdinal) != 0) {
        names.insert(dll + " #" + std::to_string(thunk & 0xFFFF));
      } else {
        // A two-byte hint comes before the name.
        const auto hintName =
            at(static_cast<std::uint32_t>(thunk & 0x7FFFFFFF), "an imported function's name");
        names.insert(dll + " " +
                     cString(tail(hintName, 2, "an imported function's name"),
                             "an imported function's name"));
      }
    }
  }
  return names;
}

std::optional<std::span<const std::uint8_t>> PeImage::resource(std::uint16_t type,
                                                               std::uint16_t id) const {
  const auto resources = directory(2);
  if (resources.rva == 0) return std::nullopt;
  const auto tree = at(resources.rva, "the resource directory");
  constexpr std::uint32_t kSubdirectory = 0x80000000;
  // One table per level (type, name, language), each offset from the tree's start. Entries
  // named by a string come first, then those numbered; nothing of ours is named.
  const auto find = [&](std::uint32_t table, std::optional<std::uint16_t> wanted,
                        bool wantSubdirectory) -> std::optional<std::uint32_t> {
    const auto header = slice(tree, table, 16, "a resource table");
    const std::size_t named = u16(header, 12, "a resource table");
    const std::size_t numbered = u16(header, 14, "a resource table");
    for (std::size_t i = 0; i < named + numbered; ++i) {
      const auto entry = slice(tree, table + 16 + 8 * i, 8, "a resource table");
      if (wanted && (i < named || u32(entry, 0, "a resource entry") != *wanted)) continue;
      const std::uint32_t target = u32(entry, 4, "a resource entry");
      if (((target & kSubdirectory) != 0) != wantSubdirectory) {
        throw BadImage("the resource tree does not have three levels");
      }
      return target & ~kSubdirectory;
    }
    return std::nullopt;
  };
  const auto names = find(0, type, true);
  if (!names) return std::nullopt;
  const auto languages = find(*names, id, true);
  if (!languages) return std::nullopt;
  const auto data = find(*languages, std::nullopt, false);
  if (!data) return std::nullopt;
  const auto entry = slice(tree, *data, 16, "a resource data entry");
  return slice(at(u32(entry, 0, "a resource data entry"), "a resource's data"), 0,
               u32(entry, 4, "a resource data entry"), "a resource's data");
}

namespace {

// One block of a version resource: a length, a key, a value, then blocks of its own, each
// starting on a multiple of four bytes from the resource's start.
struct VersionBlock {
  std::size_t length;
  std::uint16_t type;  // 1: the value is text
  std::u16string key;
  Bytes value;
  Bytes children;
};

std::size_t align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

VersionBlock readBlock(Bytes from, std::string_view what) {
  VersionBlock block{u16(from, 0, what), u16(from, 4, what), {}, {}, {}};
  if (block.length < 6) throw BadImage(std::string(what) + " is shorter than its own header");
  const auto bytes = slice(from, 0, block.length, what);
  const std::size_t valueLength = u16(bytes, 2, what);
  std::size_t offset = 6;
  for (; u16(bytes, offset, what) != 0; offset += 2) {
    block.key.push_back(static_cast<char16_t>(u16(bytes, offset, what)));
  }
  offset = align4(offset + 2);
  // A text value's length counts UTF-16 units, any other value's counts bytes.
  const std::size_t valueBytes = block.type == 1 ? valueLength * 2 : valueLength;
  if (valueBytes != 0) block.value = slice(bytes, offset, valueBytes, what);
  offset = align4(offset + valueBytes);
  if (offset < bytes.size()) block.children = bytes.subspan(offset);
  return block;
}

template <typename Visit>
void eachChild(const VersionBlock& parent, std::string_view what, Visit visit) {
  for (std::size_t offset = 0; offset < parent.children.size();) {
    const auto child = readBlock(parent.children.subspan(offset), what);
    visit(child);
    offset = align4(offset + child.length);
  }
}

std::u16string text(Bytes value) {
  std::u16string result;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const auto c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
    if (c == 0) break;
    result.push_back(c);
  }
  return result;
}

}  // namespace

std::map<std::string, std::string> versionStrings(std::span<const std::uint8_t> versionInfo,
                                                  std::string_view table) {
  std::map<std::string, std::string> strings;
  const auto root = readBlock(versionInfo, "the version resource");
  if (root.key != u"VS_VERSION_INFO") {
    throw BadImage("the version resource does not start with VS_VERSION_INFO");
  }
  eachChild(root, "the version resource", [&](const VersionBlock& fileInfo) {
    if (fileInfo.key != u"StringFileInfo") return;
    eachChild(fileInfo, "StringFileInfo", [&](const VersionBlock& stringTable) {
      if (forms::toUtf8(stringTable.key) != table) return;
      eachChild(stringTable, "a string table", [&](const VersionBlock& string) {
        strings[forms::toUtf8(string.key)] = forms::toUtf8(text(string.value));
      });
    });
  });
  return strings;
}

}  // namespace image_tests
