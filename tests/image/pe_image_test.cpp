// The PE reader on small programs made here: both header forms read alike, and a file cut
// short or pointing outside itself fails with BadImage rather than reading past its bytes
// (the sanitizer build runs these too).
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace image_tests {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, value & 0xFFFF);
  put16(bytes, at + 2, value >> 16);
}
void putText(Bytes& bytes, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes firstBytes(const Bytes& whole, std::size_t length) {
  return {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)};
}

constexpr std::string_view kManifest = "<assembly/>";
// The program's one section: at this file offset, loaded at this address.
constexpr std::uint32_t kSectionFile = 0x200;
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::size_t inSection(std::uint32_t offset) { return kSectionFile + offset; }

struct Crafted {
  Bytes bytes;
  std::size_t directories;   // file offset of the data directories
  std::size_t sectionTable;  // file offset of the one section header
};

// Laid out as a linker would: headers, then one section holding an import table (a function
// by name, another by ordinal) and a resource tree with one manifest.
Crafted craftedProgram(bool pe32Plus) {
  Bytes b(0x400);
  putText(b, 0, "MZ");
  put32(b, 0x3C, 0x40);
  putText(b, 0x40, "PE");
  put16(b, 0x44, pe32Plus ? pe::kMachineAmd64 : pe::kMachineI386);
  put16(b, 0x46, 1);
  const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
  put16(b, 0x54, optionalSize);
  put16(b, 0x56, 0x0002 | pe::kFileLargeAddressAware);  // executable
  constexpr std::size_t optional = 0x58;
  put16(b, optional, pe32Plus ? 0x20B : 0x10B);
  put16(b, optional + 68, pe::kSubsystemWindowsGui);
  put16(b, optional + 70, pe::kDllDynamicBase | pe::kDllNxCompat);
  const std::size_t directories = optional + (pe32Plus ? 112 : 96);
  put32(b, directories - 4, 16);
  put32(b, directories + 8, kSectionRva);  // imports
  put32(b, directories + 12, 40);
  put32(b, directories + 16, kSectionRva + 0x100);  // resources
  put32(b, directories + 20, 0x70);
  const std::size_t section = optional + optionalSize;
  putText(b, section, ".data");
  put32(b, section + 8, 0x200);
  put32(b, section + 12, kSectionRva);
  put32(b, section + 16, 0x200);
  put32(b, section + 20, kSectionFile);

  // One DLL, whose lookup and address tables each hold "Sleep" by name and #7 by ordinal.
  put32(b, inSection(0x00), kSectionRva + 0x40);
  put32(b, inSection(0x0C), kSectionRva + 0x80);
  put32(b, inSection(0x10), kSectionRva + 0x60);
  const std::size_t width = pe32Plus ? 8 : 4;
  for (const std::uint32_t table : {0x40u, 0x60u}) {
    put32(b, inSection(table), kSectionRva + 0x90);
    put32(b, inSection(table) + width, 7);
    b.at(inSection(table) + 2 * width - 1) = 0x80;  // the ordinal flag: the entry's top bit
  }
  putText(b, inSection(0x80), "KERNEL32.dll");
  putText(b, inSection(0x92), "Sleep");  // after a two-byte hint

  // Type 24, id 1, language 0x409, then the data's place and size.
  put16(b, inSection(0x100 + 14), 1);
  put32(b, inSection(0x110), 24);
  put32(b, inSection(0x114), 0x80000018);
  put16(b, inSection(0x118 + 14), 1);
  put32(b, inSection(0x128), 1);
  put32(b, inSection(0x12C), 0x80000030);
  put16(b, inSection(0x130 + 14), 1);
  put32(b, inSection(0x140), 0x409);
  put32(b, inSection(0x144), 0x48);
  put32(b, inSection(0x148), kSectionRva + 0x160);
  put32(b, inSection(0x14C), static_cast<std::uint32_t>(kManifest.size()));
  putText(b, inSection(0x160), kManifest);
  return {b, directories, section};
}

void readEverything(Bytes bytes) {
  const PeImage image(std::move(bytes));
  image.importedFunctions();
  image.resource(pe::kResourceManifest, 1);
}

class CraftedProgram : public testing::TestWithParam<bool> {};

TEST_P(CraftedProgram, ReadsAsMade) {
  const bool pe32Plus = GetParam();
  const PeImage image(craftedProgram(pe32Plus).bytes);
  EXPECT_EQ(image.machine(), pe32Plus ? pe::kMachineAmd64 : pe::kMachineI386);
  EXPECT_EQ(image.isPe32Plus(), pe32Plus);
  EXPECT_EQ(image.subsystem(), pe::kSubsystemWindowsGui);
  EXPECT_EQ(image.dllCharacteristics(), pe::kDllDynamicBase | pe::kDllNxCompat);
  EXPECT_NE(image.fileCharacteristics() & pe::kFileLargeAddressAware, 0);
  EXPECT_EQ(image.importedFunctions(),
            (std::set<std::string>{"kernel32.dll #7", "kernel32.dll Sleep"}));
  const auto manifest = image.resource(pe::kResourceManifest, 1);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(std::string(manifest->begin(), manifest->end()), kManifest);
  EXPECT_FALSE(image.resource(pe::kResourceVersion, 1));
}

TEST_P(CraftedProgram, CutShortAnywhereIsRefused) {
  const Bytes whole = craftedProgram(GetParam()).bytes;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_THROW(readEverything(firstBytes(whole, length)), BadImage)
        << "cut to " << length << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(HeaderForms, CraftedProgram, testing::Values(false, true),
                         [](const auto& form) { return form.param ? "Pe32Plus" : "Pe32"; });

struct Fault {
  std::string_view planted;
  std::function<void(Crafted&)> plant;
};

// Offsets near the top of their range also catch a bounds check that adds and wraps.
TEST(PeReader, RefusesOffsetsOutsideTheFile) {
  const Fault faults[] = {
      {"PE header past the end", [](Crafted& c) { put32(c.bytes, 0x3C, 0xFFFFFFF0); }},
      {"section data past the end",
       [](Crafted& c) { put32(c.bytes, c.sectionTable + 20, 0xFFFFFF00); }},
      {"import directory in no section",
       [](Crafted& c) { put32(c.bytes, c.directories + 8, 0x5000); }},
      {"DLL name without its NUL",
       [](Crafted& c) {
         put32(c.bytes, inSection(0x0C), kSectionRva + 0x1FC);
         putText(c.bytes, inSection(0x1FC), "ABCD");
       }},
      {"DLL name where the section has no data in the file",
       [](Crafted& c) {
         put32(c.bytes, c.sectionTable + 8, 0x1000);
         put32(c.bytes, inSection(0x0C), kSectionRva + 0x800);
       }},
      {"import table running off its section",
       [](Crafted& c) { put32(c.bytes, inSection(0x00), kSectionRva + 0x1FC); }},
      {"resource table past the tree",
       [](Crafted& c) { put32(c.bytes, inSection(0x114), 0x80000FF0); }},
      {"resource data longer than its section",
       [](Crafted& c) { put32(c.bytes, inSection(0x14C), 0xFFFFFFF0); }},
  };
  for (const auto& fault : faults) {
    Crafted crafted = craftedProgram(true);
    fault.plant(crafted);
    EXPECT_THROW(readEverything(crafted.bytes), BadImage) << fault.planted;
  }
}

// A version block as the resource compiler lays one out: header, key, value, children, each
// piece starting on a multiple of four bytes.
Bytes versionBlock(std::u16string_view key, bool text, const Bytes& value,
                   const std::vector<Bytes>& children) {
  Bytes b(6);
  const auto align = [&b] { b.resize((b.size() + 3) & ~std::size_t{3}); };
  for (const char16_t c : key) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  b.insert(b.end(), {0, 0});
  align();
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    align();
    b.insert(b.end(), child.begin(), child.end());
  }
  put16(b, 0, static_cast<std::uint32_t>(b.size()));
  put16(b, 2, static_cast<std::uint32_t>(text ? value.size() / 2 : value.size()));
  put16(b, 4, text ? 1 : 0);
  return b;
}

Bytes utf16WithNul(std::u16string_view text) {
  Bytes b;
  for (const char16_t c : text) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
  b.insert(b.end(), {0, 0});
  return b;
}

TEST(PeReader, RefusesAVersionBlockCutShort) {
  const Bytes whole = versionBlock(
      u"VS_VERSION_INFO", false, Bytes(52),
      {versionBlock(
          u"StringFileInfo", true, {},
          {versionBlock(u"040C04B0", true, {},
                        {versionBlock(u"FileVersion", true, utf16WithNul(u"1.1.0"), {}),
                         versionBlock(u"ProductName", true, utf16WithNul(u"Notice"), {})})})});
  ASSERT_EQ(
      versionStrings(whole, "040C04B0"),
      (std::map<std::string, std::string>{{"FileVersion", "1.1.0"}, {"ProductName", "Notice"}}));
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_THROW(versionStrings(firstBytes(whole, length), "040C04B0"), BadImage)
        << "cut to " << length << " bytes";
  }
}

}  // namespace
}  // namespace image_tests
