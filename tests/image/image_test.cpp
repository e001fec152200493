// Notice.exe as a file, for either build: it asks Windows for the usual exploit mitigations,
// stays small, needs nothing that Windows 7 SP1 lacks, and carries the manifest and version
// information of its own build. The file is read natively, so both builds are checked on
// every machine, including one where Wine cannot start a 32-bit program.
//   image_tests --image=Notice.exe --processor=x86_64|i686 --version=X.Y.Z
// Without them, only the reader's own tests can pass: --gtest_filter=-NoticeImage.*
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pe_image.h"

namespace image_tests {
namespace {

struct Options {
  std::filesystem::path image;
  std::string processor;  // as the toolchain names it: CMAKE_SYSTEM_PROCESSOR
  std::string version;    // the project's
};

Options& options() {
  static Options given;
  return given;
}

struct Flag {
  std::string_view name;
  bool inDllCharacteristics;  // else among the file header's characteristics
  std::uint16_t bit;
};
constexpr Flag kAslr{"DYNAMIC_BASE (ASLR)", true, pe::kDllDynamicBase};
constexpr Flag kDep{"NX_COMPAT (DEP)", true, pe::kDllNxCompat};
constexpr Flag kHighEntropy{"HIGH_ENTROPY_VA", true, pe::kDllHighEntropyVa};
// A 32-bit program may then use the whole 4 GiB on 64-bit Windows.
constexpr Flag kLargeAddressAware{"LARGE_ADDRESS_AWARE", false, pe::kFileLargeAddressAware};

// What each build must be, known here independently of the build's own settings.
struct Build {
  std::string_view processor;
  std::uint16_t machine;
  bool pe32Plus;
  std::string_view manifestProcessor;
  std::uintmax_t sizeBudget;
  std::array<Flag, 3> flags;
};
constexpr std::uintmax_t kKiB = 1024;
// Each Debian release's toolchain links its own runtime in: Debian 13's (GCC 14) makes the
// 32-bit program 301.5 KiB, Debian 12's 292.5 KiB.
constexpr Build kBuilds[] = {
    {"x86_64", pe::kMachineAmd64, true, "amd64", 256 * kKiB, {kAslr, kDep, kHighEntropy}},
    {"i686", pe::kMachineI386, false, "x86", 320 * kKiB, {kAslr, kDep, kLargeAddressAware}},
};

// The functions checked to exist in Windows 7 SP1's system DLLs, one "dll function" a line.
std::set<std::string> checkedForWindows7() {
  std::ifstream file(NOTICE_WINDOWS7_IMPORTS);
  std::set<std::string> names;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() != '#') names.insert(line);
  }
  return names;
}

class NoticeImage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(options().image.empty()) << "no --image=Notice.exe given";
    ASSERT_FALSE(options().version.empty()) << "no --version=X.Y.Z given";
    const auto found = std::find_if(std::begin(kBuilds), std::end(kBuilds), [](const Build& b) {
      return b.processor == options().processor;
    });
    ASSERT_NE(found, std::end(kBuilds))
        << "--processor=" << options().processor << " names no build: x86_64 or i686";
    build_ = &*found;
    image_.emplace(PeImage::load(options().image));
  }

  const Build* build_ = nullptr;
  std::optional<PeImage> image_;
};

TEST_F(NoticeImage, IsAWindowsProgramForItsOwnProcessor) {
  EXPECT_EQ(image_->machine(), build_->machine) << "0x8664 is AMD64, 0x14C is I386";
  EXPECT_EQ(image_->isPe32Plus(), build_->pe32Plus);
  EXPECT_EQ(image_->subsystem(), pe::kSubsystemWindowsGui);
}

TEST_F(NoticeImage, AsksForAslrDepAndTheWidestAddressSpace) {
  for (const auto& flag : build_->flags) {
    const std::uint16_t field =
        flag.inDllCharacteristics ? image_->dllCharacteristics() : image_->fileCharacteristics();
    EXPECT_NE(field & flag.bit, 0) << flag.name << " is not set";
  }
}

TEST_F(NoticeImage, StaysWithinItsSizeBudget) { EXPECT_LE(image_->fileSize(), build_->sizeBudget); }

TEST_F(NoticeImage, ImportsOnlySystemFunctionsThatWindows7Has) {
  const auto imported = image_->importedFunctions();
  EXPECT_TRUE(imported.contains("user32.dll CreateWindowExW"));
  const auto windows7 = checkedForWindows7();
  ASSERT_FALSE(windows7.empty()) << "the list of checked functions is missing: "
                                 << NOTICE_WINDOWS7_IMPORTS;
  for (const auto& function : imported) {
    EXPECT_TRUE(windows7.contains(function))
        << function << ": check that Windows 7 SP1 has it, then add it to windows7_imports.txt";
  }
}

// Wine's row manifest-not-checked in docs/wine-differences.md.
// Windows refuses to start a program whose manifest names another processor; Wine does not.
TEST_F(NoticeImage, ManifestNamesItsOwnProcessorAndVersion) {
  const auto found = image_->resource(pe::kResourceManifest, 1);
  ASSERT_TRUE(found) << "no manifest (RT_MANIFEST 1)";
  const std::string manifest(found->begin(), found->end());
  for (const std::string& attribute :
       {R"(processorArchitecture=")" + std::string(build_->manifestProcessor) + '"',
        R"(version=")" + options().version + R"(.0")"}) {
    EXPECT_NE(manifest.find(attribute), std::string::npos)
        << "no " << attribute << " in the manifest:\n"
        << manifest;
  }
}

// GDI scaling, which Windows 10 1703 and later read in the asm.v3 application's
// windowsSettings, in the 2017 namespace: an element in another place or namespace is not
// read at all. DPI awareness stays undeclared: the program is DPI-unaware by design.
TEST_F(NoticeImage, ManifestAsksForGdiScalingAndDeclaresNoDpiAwareness) {
  const auto found = image_->resource(pe::kResourceManifest, 1);
  ASSERT_TRUE(found) << "no manifest (RT_MANIFEST 1)";
  const std::string manifest(found->begin(), found->end());
  const auto inside = [&](std::string_view open, std::string_view close,
                          std::string_view text) -> std::optional<std::string_view> {
    const auto start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto end = text.find(close, start + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(start + open.size(), end - start - open.size());
  };
  const auto application = inside(R"(<application xmlns="urn:schemas-microsoft-com:asm.v3">)",
                                  "</application>", manifest);
  ASSERT_TRUE(application) << "no asm.v3 application element:\n" << manifest;
  const auto settings = inside("<windowsSettings>", "</windowsSettings>", *application);
  ASSERT_TRUE(settings) << "no windowsSettings in the asm.v3 application:\n" << manifest;
  EXPECT_NE(
      settings->find(
          R"(<gdiScaling xmlns="http://schemas.microsoft.com/SMI/2017/WindowsSettings">true</gdiScaling>)"),
      std::string_view::npos)
      << "no gdiScaling true in its namespace in windowsSettings:\n"
      << manifest;
  for (const char* awareness : {"<dpiAware", "<dpiAwareness"}) {
    EXPECT_EQ(manifest.find(awareness), std::string::npos)
        << awareness << " declared: the program is DPI-unaware by design\n"
        << manifest;
  }
}

TEST_F(NoticeImage, CarriesItsVersionAndFrenchDescription) {
  const auto found = image_->resource(pe::kResourceVersion, 1);
  ASSERT_TRUE(found) << "no version information (RT_VERSION 1)";
  const auto strings = versionStrings(*found, "040C04B0");
  const auto value = [&](const std::string& name) {
    const auto it = strings.find(name);
    return it != strings.end() ? it->second : std::string("<none>");
  };
  EXPECT_EQ(value("FileDescription"), "Visionneuse de notice");
  EXPECT_EQ(value("ProductName"), "Notice");
  EXPECT_EQ(value("FileVersion"), options().version);
}

}  // namespace
}  // namespace image_tests

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto& given = image_tests::options();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&](std::string_view option) -> std::optional<std::string> {
      if (!argument.starts_with(option)) return std::nullopt;
      return std::string(argument.substr(option.size()));
    };
    if (auto image = value("--image=")) {
      given.image = *image;
    } else if (auto processor = value("--processor=")) {
      given.processor = *processor;
    } else if (auto version = value("--version=")) {
      given.version = *version;
    } else {
      std::cerr << "image_tests: unknown argument " << argument << "\n"
                << "usage: image_tests [GoogleTest options] --image=Notice.exe"
                << " --processor=x86_64|i686 --version=X.Y.Z\n";
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
