// What the real program gives the DWM on a composed desktop, read where it arrives: Wine
// composes nothing, so the system folder's dwmapi.dll is replaced by a stand-in
// (stand_in_dwmapi/) that says the desktop is composed and writes down every call it takes.
// Every process of that Wine that loads dwmapi.dll gets the stand-in, so the test runs in a
// Wine of its own (ctest's wine.dwm: NOTICE_WINE_LANE=dwm, and dwmapi=n among its Wine's DLL
// overrides, so that a missing stand-in is no dwmapi.dll at all, never Wine's); the system
// folder's own dwmapi.dll is put back at each test's end.
#include <dwmapi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "notice_process.h"

namespace wine_tests {
namespace {

// A Unix path from the environment in the Windows form Wine shows it, on drive Z:.
std::filesystem::path fromUnix(const wchar_t* path) {
  std::wstring text = path;
  for (auto& c : text) {
    if (c == L'/') c = L'\\';
  }
  return L"Z:" + text;
}

std::optional<std::wstring> variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  if (!value || !*value) return std::nullopt;
  return value;
}

// The system folder's dwmapi.dll, the one the program loads, swapped for the stand-in while
// the owner lives. The test and the program are of one kind, so the folder the test names is
// the one the program reads: system32, or syswow64 for a 32-bit program on a 64-bit Wine.
class StandInDwmapi {
 public:
  explicit StandInDwmapi(const std::filesystem::path& standIn) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    installed_ = std::filesystem::path(folder) / L"dwmapi.dll";
    saved_ = std::filesystem::path(folder) / L"dwmapi.dll.notice-test-saved";
    // A run that ended without putting it back left Wine's own here.
    if (!std::filesystem::exists(saved_) &&
        !MoveFileExW(installed_.c_str(), saved_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      error_ = "cannot set the system folder's dwmapi.dll aside: " + std::to_string(GetLastError());
      return;
    }
    error_ =
        CopyFileW(standIn.c_str(), installed_.c_str(), FALSE)
            ? ""
            : "cannot copy the stand-in into the system folder: " + std::to_string(GetLastError());
  }
  StandInDwmapi(const StandInDwmapi&) = delete;
  StandInDwmapi& operator=(const StandInDwmapi&) = delete;
  ~StandInDwmapi() {
    if (!saved_.empty() && std::filesystem::exists(saved_)) {
      MoveFileExW(saved_.c_str(), installed_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path installed_;
  std::filesystem::path saved_;
  std::string error_ = "no system folder";
};

// One line of the stand-in's log: the function, then its NAME=value fields.
struct Call {
  std::string function;
  std::map<std::string, std::string> fields;
  long long number(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? -1 : std::atoll(found->second.c_str());
  }
};

std::string windowNumber(HWND window) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
}

class DwmCalls : public testing::Test {
 protected:
  void SetUp() override {
    const auto standIn = variable(L"NOTICE_STAND_IN_DWMAPI");
    const auto lane = variable(L"NOTICE_WINE_LANE");
    ASSERT_TRUE(standIn && lane)
        << "DwmCalls swaps the system folder's dwmapi.dll: it runs only as ctest's wine.dwm, "
           "in a Wine of its own (NOTICE_WINE_LANE) with the stand-in named "
           "(NOTICE_STAND_IN_DWMAPI)";
    swapped_.emplace(fromUnix(standIn->c_str()));
    ASSERT_EQ(swapped_->error(), "");
    log_ = folder_.path() / L"dwm-calls.log";
  }

  // Starts the program on this notice (none: no contenu.txt at all) with the stand-in.
  void start(const std::optional<std::wstring>& notice) {
    if (notice) folder_.write(L"contenu.txt", utf8(*notice));
    process_.emplace(StartOptions{.folder = folder_.path(),
                                  .environment = {{L"NOTICE_DWM_LOG", log_.wstring()}}});
    application_ = process_->applicationWindow();
    ASSERT_NE(application_, nullptr) << "the program's application window never came";
    form_ = process_->waitForTopLevel(L"TForm1", false);
    ASSERT_NE(form_, nullptr);
    ASSERT_TRUE(eventually([&] { return !calls().empty(); }))
        << "the stand-in dwmapi.dll wrote no log: it was not loaded (" << log_.string() << ")";
    ASSERT_EQ(calls().front().function, "loaded");
  }

  static std::string utf8(const std::wstring& text) {
    std::string bytes(text.size() * 4, '\0');
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
  }

  std::vector<Call> calls() const {
    std::vector<Call> found;
    std::ifstream file(log_, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
      std::istringstream words(line);
      Call call;
      words >> call.function;
      for (std::string word; words >> word;) {
        const auto equals = word.find('=');
        if (equals != std::string::npos)
          call.fields[word.substr(0, equals)] = word.substr(equals + 1);
      }
      found.push_back(std::move(call));
    }
    return found;
  }

  // The calls to `function` on the application window from the `from`th call of the log on.
  std::vector<Call> callsTo(const std::string& function, std::size_t from = 0) const {
    std::vector<Call> found;
    const std::vector<Call> all = calls();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].function == function && all[i].fields.contains("window") &&
          all[i].fields.at("window") == windowNumber(application_)) {
        found.push_back(all[i]);
      }
    }
    return found;
  }

  // The invalidations from the `from`th call on, as the stand-in wrote them, for a failure.
  std::string told(std::size_t from) const {
    std::string text;
    for (const Call& call : callsTo("DwmInvalidateIconicBitmaps", from)) {
      text += " ";
      for (const auto& [name, value] : call.fields) text += " " + name + "=" + value;
      text += "\n";
    }
    return text.empty() ? "  nothing\n" : text;
  }

  bool sent(UINT message, LPARAM lParam) const {
    DWORD_PTR result = 1;
    return SendMessageTimeoutW(application_, message, 0, lParam, SMTO_ABORTIFHUNG, 5000, &result) !=
           0;
  }

  ScratchFolder folder_;
  std::optional<StandInDwmapi> swapped_;
  std::filesystem::path log_;
  std::optional<NoticeProcess> process_;
  HWND application_ = nullptr;
  HWND form_ = nullptr;
};

constexpr wchar_t noticeText[] = L"Premi\u00E8re ligne de la notice\r\nDeuxi\u00E8me ligne\r\n";

struct Attribute {
  const char* name;
  DWORD attribute;
};

// The application window carries the taskbar button: it gives its pictures itself and
// allows no Peek, whose picture may be no larger than its client area, which has no size.
constexpr Attribute attributes[] = {
    {"DWMWA_FORCE_ICONIC_REPRESENTATION", DWMWA_FORCE_ICONIC_REPRESENTATION},
    {"DWMWA_HAS_ICONIC_BITMAP", DWMWA_HAS_ICONIC_BITMAP},
    {"DWMWA_DISALLOW_PEEK", DWMWA_DISALLOW_PEEK},
};

// Each attribute set TRUE on the application window from the `from`th call on.
std::string missingAttributes(const std::vector<Call>& set) {
  std::string missing;
  for (const Attribute& wanted : attributes) {
    bool found = false;
    for (const Call& call : set) {
      found |= call.number("attribute") == wanted.attribute && call.number("value") == TRUE &&
               call.number("size") == sizeof(BOOL);
    }
    if (!found) missing += std::string(wanted.name) + " ";
  }
  return missing;
}

TEST_F(DwmCalls, TheApplicationWindowGivesItsPicturesAndAllowsNoPeekAgainAfterComposition) {
  ASSERT_NO_FATAL_FAILURE(start(noticeText));
  std::string missing;
  EXPECT_TRUE(eventually([&] {
    return (missing = missingAttributes(callsTo("DwmSetWindowAttribute"))).empty();
  })) << "not set TRUE on the application window at start: "
      << missing;

  // Windows tells every top-level window when composition stops or starts again.
  const std::size_t mark = calls().size();
  ASSERT_TRUE(sent(WM_DWMCOMPOSITIONCHANGED, 0));
  EXPECT_TRUE(eventually([&] {
    return (missing = missingAttributes(callsTo("DwmSetWindowAttribute", mark))).empty();
  })) << "not set TRUE again once composition came back: "
      << missing;

  // Asked for a Peek picture all the same, the program gives none.
  ASSERT_TRUE(sent(WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0));
  ASSERT_TRUE(sent(WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(100, 100)));
  ASSERT_TRUE(eventually([&] { return !callsTo("DwmSetIconicThumbnail", mark).empty(); }));
  for (const Call& call : calls()) {
    EXPECT_NE(call.function, "DwmSetIconicLivePreviewBitmap")
        << "a live preview was given, " << call.number("width") << "x" << call.number("height");
  }
}

struct Largest {
  int width, height;
};
// Wider than high and higher than wide, each smaller than the notice window both ways, so
// that one side of the picture meets its limit; a limit read the wrong way round overflows
// the other.
constexpr Largest largestSizes[] = {{200, 120}, {120, 200}, {300, 90}, {90, 300}, {160, 160}};

TEST_F(DwmCalls, TheThumbnailFitsTheLargestWidthAndHeightWindowsAsksFor) {
  ASSERT_NO_FATAL_FAILURE(start(noticeText));
  RECT bounds{};
  GetWindowRect(form_, &bounds);
  for (const Largest& largest : largestSizes) {
    const std::string asked = std::to_string(largest.width) + "x" + std::to_string(largest.height);
    ASSERT_GT(bounds.right - bounds.left, largest.width) << asked;
    ASSERT_GT(bounds.bottom - bounds.top, largest.height) << asked;
    const std::size_t mark = calls().size();
    // The largest width in the high word, the largest height in the low word.
    ASSERT_TRUE(sent(WM_DWMSENDICONICTHUMBNAIL, MAKELPARAM(largest.height, largest.width)))
        << asked;
    std::vector<Call> given;
    ASSERT_TRUE(eventually([&] {
      return !(given = callsTo("DwmSetIconicThumbnail", mark)).empty();
    })) << "no thumbnail given for "
        << asked;
    const long long width = given.front().number("width");
    const long long height = given.front().number("height");
    const std::string got = std::to_string(width) + "x" + std::to_string(height);
    EXPECT_EQ(given.size(), 1u) << asked;
    EXPECT_LE(width, largest.width) << "asked at most " << asked << ", given " << got;
    EXPECT_LE(height, largest.height) << "asked at most " << asked << ", given " << got;
    EXPECT_TRUE(width == largest.width || height == largest.height)
        << "asked at most " << asked << ", given " << got << ": smaller than it could be";
    EXPECT_EQ(given.front().number("bits"), 32) << asked;
  }
}

// What the picture shows changes, and Windows is told to ask for it again: an invalidation
// of the application window's pictures that comes after the change.
struct Change {
  const char* name;
  bool withNotice;
  // Makes the change, once the program stands; returns false if it could not.
  bool (*make)(NoticeProcess&, HWND form);
  // What the invalidation must have seen, as the stand-in wrote it.
  bool (*seen)(const Call&, HWND form);
};

bool nothingMore(NoticeProcess&, HWND) { return true; }

bool holdsTheNotice(const Call& call, HWND) {
  return call.number("text") == static_cast<long long>(std::wcslen(noticeText));
}

// The box disables the application window, its owner, while it stands. Whether the box is
// there yet at that moment is not asked: Wine disables the owner before it makes the box.
bool boxStands(const Call& call, HWND) { return call.number("enabled") == 0; }

bool closeTheBox(NoticeProcess& process, HWND) {
  const HWND box = process.messageBox();
  if (!box) return false;
  pressOk(box);
  return eventually([&] { return !IsWindow(box); });
}

bool ownerEnabledAgain(const Call& call, HWND) { return call.number("enabled") == 1; }

constexpr int widthChange = -40, heightChange = -30;

bool resizeTheForm(NoticeProcess&, HWND form) {
  RECT bounds{};
  GetWindowRect(form, &bounds);
  return SetWindowPos(form, nullptr, 0, 0, bounds.right - bounds.left + widthChange,
                      bounds.bottom - bounds.top + heightChange,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool hasTheNewSize(const Call& call, HWND form) {
  RECT bounds{};
  GetWindowRect(form, &bounds);
  return call.fields.contains("form") &&
         call.fields.at("form") == std::to_string(bounds.right - bounds.left) + "x" +
                                       std::to_string(bounds.bottom - bounds.top);
}

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class PictureInvalidation : public DwmCalls, public testing::WithParamInterface<Change> {};

TEST_P(PictureInvalidation, FollowsTheChange) {
  const Change& change = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      start(change.withNotice ? std::optional<std::wstring>(noticeText) : std::nullopt));
  ASSERT_NE(process_->form(), nullptr) << "the notice window never came in sight";
  if (change.withNotice) {
    ASSERT_TRUE(eventually([&] { return windowText(process_->memo()) == noticeText; }));
  } else {
    ASSERT_NE(process_->messageBox(), nullptr) << "no error box for the missing notice";
  }
  const std::size_t mark = change.make == nothingMore ? 0 : calls().size();
  RECT before{};
  GetWindowRect(form_, &before);
  ASSERT_TRUE(change.make(*process_, form_)) << change.name << ": the change could not be made";
  if (change.make == resizeTheForm) {
    RECT after{};
    GetWindowRect(form_, &after);
    ASSERT_EQ(after.right - after.left, before.right - before.left + widthChange);
    ASSERT_EQ(after.bottom - after.top, before.bottom - before.top + heightChange);
  }
  EXPECT_TRUE(eventually([&] {
    for (const Call& call : callsTo("DwmInvalidateIconicBitmaps", mark)) {
      if (change.seen(call, form_)) return true;
    }
    return false;
  })) << change.name
      << ": Windows was not told to ask for the picture again; told:\n"
      << told(mark);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PictureInvalidation,
    testing::Values(Change{"TheNoticesTextIsSet", true, nothingMore, holdsTheNotice},
                    Change{"TheErrorBoxComes", false, nothingMore, boxStands},
                    Change{"TheErrorBoxGoes", false, closeTheBox, ownerEnabledAgain},
                    Change{"TheSizeChanges", true, resizeTheForm, hasTheNewSize}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wine_tests
