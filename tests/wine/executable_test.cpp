// Notice.exe as a file: it needs no DLL beyond the system's and asks Windows for the
// usual exploit mitigations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "notice_process.h"

namespace wine_tests {
namespace {

struct PortableExecutable {
  std::vector<char> bytes;
  const IMAGE_NT_HEADERS64* headers = nullptr;

  explicit PortableExecutable(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
  }

  // File offset of a relative virtual address, through the section table.
  const char* at(DWORD rva) const {
    const auto* section = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
      if (rva >= section->VirtualAddress &&
          rva < section->VirtualAddress + section->Misc.VirtualSize) {
        return bytes.data() + section->PointerToRawData + (rva - section->VirtualAddress);
      }
    }
    return nullptr;
  }

  std::set<std::string> importedDlls() const {
    std::set<std::string> names;
    const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* entry =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(directory.VirtualAddress));
    for (; entry && entry->Name; ++entry) {
      std::string name = at(entry->Name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      names.insert(name);
    }
    return names;
  }
};

TEST(Executable, ImportsOnlySystemDlls) {
  const PortableExecutable notice(builtNotice());
  ASSERT_EQ(notice.headers->Signature, IMAGE_NT_SIGNATURE);
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",   "gdi32.dll",
                                        "msvcrt.dll",   "advapi32.dll", "ntdll.dll"};
  const auto imported = notice.importedDlls();
  EXPECT_TRUE(imported.contains("user32.dll"));
  for (const auto& name : imported) EXPECT_TRUE(system.contains(name)) << name;
}

TEST(Executable, AsksForAslrDepAndHighEntropyAddresses) {
  const PortableExecutable notice(builtNotice());
  const WORD flags = notice.headers->OptionalHeader.DllCharacteristics;
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
  EXPECT_EQ(notice.headers->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(Executable, CarriesItsVersionAndFrenchDescription) {
  const std::wstring path = builtNotice().wstring();
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  const auto value = [&](const wchar_t* name) {
    void* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040C04B0\\") + name;
    return VerQueryValueW(info.data(), key.c_str(), &text, &length) && text
               ? std::wstring(static_cast<const wchar_t*>(text))
               : std::wstring(L"<none>");
  };
  EXPECT_EQ(value(L"FileDescription"), L"Visionneuse de notice");
  EXPECT_EQ(value(L"ProductName"), L"Notice");
  EXPECT_EQ(value(L"FileVersion"), NOTICE_VERSION);
}

TEST(Executable, StaysWithinItsSizeBudget) {
  EXPECT_LE(std::filesystem::file_size(builtNotice()), 256u * 1024);
}

}  // namespace
}  // namespace wine_tests
