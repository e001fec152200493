// Notice.exe as a file: it needs no DLL beyond the system's, nothing that Windows 7 lacks,
// and asks Windows for the usual exploit mitigations. The test is built for the same
// architecture as the program, so the native image headers describe it.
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
  const IMAGE_NT_HEADERS* headers = nullptr;

  explicit PortableExecutable(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew);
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

  // "dll function" for every function imported by name, the DLL in lower case.
  std::set<std::string> importedFunctions() const {
    std::set<std::string> names;
    const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const auto* entry =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at(directory.VirtualAddress));
    for (; entry && entry->Name; ++entry) {
      std::string dll = at(entry->Name);
      std::transform(dll.begin(), dll.end(), dll.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(
          at(entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk));
      for (; thunk && thunk->u1.AddressOfData; ++thunk) {
        if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
          names.insert(dll + " #" + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal)));
        } else {
          const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
              at(static_cast<DWORD>(thunk->u1.AddressOfData)));
          names.insert(dll + " " + reinterpret_cast<const char*>(byName->Name));
        }
      }
    }
    return names;
  }
};

// The functions checked to exist in Windows 7 SP1's system DLLs, one "dll function" a line.
std::set<std::string> checkedForWindows7() {
  std::ifstream file(std::filesystem::path(NOTICE_SOURCE_DIR) / "tests/wine/windows7_imports.txt");
  std::set<std::string> names;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() != '#') names.insert(line);
  }
  return names;
}

TEST(Executable, ImportsOnlySystemFunctionsThatWindows7Has) {
  const PortableExecutable notice(builtNotice());
  ASSERT_EQ(notice.headers->Signature, IMAGE_NT_SIGNATURE);
  const auto imported = notice.importedFunctions();
  EXPECT_TRUE(imported.contains("user32.dll CreateWindowExW"));
  const auto windows7 = checkedForWindows7();
  ASSERT_FALSE(windows7.empty()) << "the list of checked functions is missing";
  for (const auto& function : imported) {
    EXPECT_TRUE(windows7.contains(function))
        << function << ": check that Windows 7 SP1 has it, then add it to windows7_imports.txt";
  }
}

TEST(Executable, AsksForAslrAndDep) {
  const PortableExecutable notice(builtNotice());
  const WORD flags = notice.headers->OptionalHeader.DllCharacteristics;
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
  EXPECT_EQ(notice.headers->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
#ifdef _WIN64
  EXPECT_EQ(notice.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
#else
  EXPECT_EQ(notice.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_TRUE(notice.headers->FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE)
      << "a 32-bit program may use 4 GiB on 64-bit Windows";
#endif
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

// Windows refuses to start a program whose manifest names another processor; Wine does not.
TEST(Executable, ManifestNamesItsOwnProcessorAndVersion) {
  const HMODULE image =
      LoadLibraryExW(builtNotice().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
  ASSERT_NE(image, nullptr);
  const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))),
                             SizeofResource(image, found));
  FreeLibrary(image);
#ifdef _WIN64
  EXPECT_NE(manifest.find(R"(processorArchitecture="amd64")"), std::string::npos) << manifest;
#else
  EXPECT_NE(manifest.find(R"(processorArchitecture="x86")"), std::string::npos) << manifest;
#endif
  const std::wstring version = NOTICE_VERSION L".0";
  EXPECT_NE(manifest.find(R"(version=")" + std::string(version.begin(), version.end()) + '"'),
            std::string::npos)
      << manifest;
}

TEST(Executable, StaysWithinItsSizeBudget) {
#ifdef _WIN64
  constexpr std::uintmax_t budget = 256 * 1024;
#else
  constexpr std::uintmax_t budget = 300 * 1024;
#endif
  EXPECT_LE(std::filesystem::file_size(builtNotice()), budget);
}

}  // namespace
}  // namespace wine_tests
