// The explorer's hand: drives one Notice.exe at a time from outside, as the shell, another
// program or the user would, one action a line on standard input, and answers each with what
// it sees once Notice has settled, as one line of JSON on standard output. Run as
// "hand --wine", it tells what this Wine does unlike Windows instead, and ends:
// "keyboardMoveOutlastsAMessage" (null where it could not tell).
//
//   start MODE NOTICE FRONT   MODE: -1 (no show mode given) or 0-11; NOTICE: present,
//                             large (8 MiB, whose text is reported as its length, its line
//                             count and its first and last lines), missing, held (open for
//                             writing by the hand) or slow (in the
//                             folder made by the last prepare, where the explorer has put a
//                             pipe that it feeds slowly); FRONT: 0 or 1, whether a window of
//                             the user's own is in front
//   prepare                   ends the last program and makes the next one's folder: its
//                             Unix path is the answer's "folder"
//   show app|form|box SW      ShowWindow from another program
//   pos app|form|box CHANGE   SetWindowPos from another program, without activation:
//                             hide, show, move, size, topmost, notopmost
//   thumbnail                 another program asks the application window for its taskbar
//                             thumbnail and its live preview (WM_DWMSENDICONICTHUMBNAIL,
//                             WM_DWMSENDICONICLIVEPREVIEWBITMAP): "thumbnailWait" is the
//                             longer wait, ms, "thumbnailAnswered" whether both came back
//   ownedpopups 0|1           ShowOwnedPopups on the application window
//   close form|box            WM_CLOSE posted from another program
//   foreground app|form|popup SetForegroundWindow (popup: the button window's last active
//                             pop-up, where the shell's switches go)
//   syscommand app|form SC    WM_SYSCOMMAND posted, SC one of minimize restore maximize close
//   taskbar | alttab          the shell's taskbar-button click, Alt+Tab to the program
//   barclick                  a real click on the program's button on the taskbar of Wine's
//                             desktop, whatever Wine's shell makes of it ("covered": by
//                             what, whether topmost, whether it is in front and fills the
//                             screen, whether the work area takes in the bar)
//   user                      the user's own window takes the foreground; "userTook" says
//                             whether Windows gave it
//   click | pressout | rightclick | keys | altf4 | enter | okclick   the user's hand
//   release                   the left button released in the text with no press there, as
//                             the user's that was pressed elsewhere and came into the text
//   okmessage                 the error box's OK pressed by a message (WM_COMMAND IDOK)
//   type                      keys that would change a text: all selected, a character,
//                             Delete, Backspace, Ctrl+V, Ctrl+X, Shift+Insert (with a text on
//                             the clipboard to paste)
//   drag | resize | captiondouble | altspace   the user's hand on the form: its caption
//                             dragged, its corner dragged, its caption double-clicked, its
//                             system menu opened by Alt+Space and closed by Escape
//   sysmenu | keymove | keysize   another program opens the form's system menu (SC_KEYMENU
//                             with a space), its keyboard move (SC_MOVE) or size (SC_SIZE),
//                             posted, and leaves the loop open until the user's next step
//   escape                    the user's Escape: a system menu opened from the keyboard
//                             closes into the bare menu mode, a move or size is given up
//   burst A;B[;C]             actions back to back, settled only after the last
//   endsession [0]            Windows asks every window of the program whether the session
//                             may end and ends it (0: another program said no: it does not)
//   rewrite | delete          the notice file changes under the program
//   observe | waitexit MS | finish
// Every answer after a step tells the longest the program kept the hand's thread that asks
// it for an answer every 50 ms waiting since the last answer ("longestWait", ms), and
// whether a call went unanswered.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json_text.h"
#include "mouse.h"
#include "notice_process.h"
#include "user_loops.h"
#include "window_in_front.h"

using namespace wine_tests;

namespace {

// Under qemu's emulation the 32-bit program runs several times slower.
int slowness() {
  const char* factor = std::getenv("NOTICE_EXPLORE_SLOWNESS");
  const int value = factor ? std::atoi(factor) : 1;
  return value > 0 ? value : 1;
}

// Names on standard error (the explorer's hand.log) a part of a step that has not returned
// for half a minute, so that a hand stuck in a call can be told from a slow program.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }

  // A step begins (a command line), or ends (empty).
  void step(std::string line) {
    const std::lock_guard lock(mutex_);
    step_ = std::move(line);
    part_ = "its action";
    since_ = std::chrono::steady_clock::now();
    told_ = false;
  }
  void doing(const char* part) {
    const std::lock_guard lock(mutex_);
    part_ = part;
    since_ = std::chrono::steady_clock::now();
    told_ = false;
  }

 private:
  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const std::lock_guard lock(mutex_);
      const auto stuck = std::chrono::steady_clock::now() - since_;
      if (!told_ && !step_.empty() && stuck > std::chrono::seconds(30)) {
        std::fprintf(stderr, "hand: step '%s': %s has not returned for 30 s\n", step_.c_str(),
                     part_);
        std::fflush(stderr);
        told_ = true;
      }
    }
  }

  std::mutex mutex_;
  std::string step_;
  const char* part_ = "";
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  bool told_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is made
};

Watchdog watchdog;

// Asks the program's application window for an answer every 50 ms from a thread of its own,
// while steps run and between them, as any other program's call waits on it, and keeps the
// longest wait until it is told. A call that came back unanswered from a window that still
// exists is told too: SMTO_ABORTIFHUNG returns at once from a program Windows takes for hung.
class AnswerWatch {
 public:
  AnswerWatch() : thread_([this] { watch(); }) {}
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;
  ~AnswerWatch() {
    stop_ = true;
    thread_.join();
  }

  // The window to ask from now on; null between programs. The longest wait starts anew.
  void ask(HWND window) {
    const std::lock_guard lock(mutex_);
    window_ = window;
    longest_ = 0;
    unanswered_ = false;
  }
  // The longest wait since the last time told, in milliseconds, for the answer's JSON.
  std::string told() {
    const std::lock_guard lock(mutex_);
    std::string facts = ",\"longestWait\":" + std::to_string(longest_) +
                        ",\"unanswered\":" + (unanswered_ ? "true" : "false");
    longest_ = 0;
    unanswered_ = false;
    return facts;
  }

 private:
  void watch() {
    while (!stop_) {
      HWND window = nullptr;
      {
        const std::lock_guard lock(mutex_);
        window = window_;
      }
      if (window) {
        const auto began = std::chrono::steady_clock::now();
        DWORD_PTR ignored = 0;
        const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                                  10000, &ignored) != 0;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - began).count();
        const std::lock_guard lock(mutex_);
        if (window == window_ && IsWindow(window)) {
          longest_ = std::max<long long>(longest_, waited);
          if (!answered) unanswered_ = true;
        }
      }
      Sleep(50);
    }
  }

  std::mutex mutex_;
  HWND window_ = nullptr;
  long long longest_ = 0;
  bool unanswered_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts once the rest is made
};

AnswerWatch answers;

std::string noticeText(int version) {
  return "Notice, version " + std::to_string(version) + "\r\nDeuxi\xE8me ligne\r\n";
}

// The large notice: 262144 lines of 30 characters and a CR LF, 8 MiB.
constexpr int largeLines = 262144;
constexpr int largeLineLength = 30;
std::string largeNoticeText(int version) {
  std::string text;
  text.reserve(static_cast<std::size_t>(largeLines) * (largeLineLength + 2));
  for (int line = 1; line <= largeLines; ++line) {
    char start[64];
    std::snprintf(start, sizeof start, "Ligne %07d, version %d", line, version);
    std::string row(start);
    row.resize(largeLineLength, '.');
    text += row + "\r\n";
  }
  return text;
}

// Beyond this many characters a text box's text is not read whole across processes (Wine
// never answers a WM_GETTEXT of a million characters or more): its length, line count and
// first and last lines stand for it (wine-differences: cross-process-gettext-unanswered).
constexpr std::size_t wholeTextLimit = 65536;

std::wstring textSummary(HWND textBox, std::size_t length) {
  DWORD_PTR lines = 0;
  SendMessageTimeoutW(textBox, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 10000, &lines);
  if (lines < 2) return L"[" + std::to_wstring(length) + L" characters, no lines]";
  return L"[" + std::to_wstring(length) + L" characters, " + std::to_wstring(lines) +
         L" lines, first: " + lineAt(textBox, 0) + L", last: " + lineAt(textBox, lines - 2) +
         L" / " + lineAt(textBox, lines - 1) + L"]";
}

// How long the program may take to take a call or to settle, in seconds (times the
// slowness): longer while it runs with the large notice, whose one WM_SETTEXT holds its
// thread for seconds.
int patience = 10;

// ShowWindow and SetForegroundWindow on another program's window wait for that program's
// thread to take the request. Made from a thread of their own, they cannot stop the hand
// when the program stops answering: false when the call has not returned within the limit.
// The thread is left to return once the program answers or ends.
bool returnsInTime(std::function<void()> call) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([call = std::move(call), done] {
    call();
    done->store(true);
  }).detach();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(patience * slowness());
  while (!done->load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

class Hand {
 public:
  std::string perform(const std::string& line);

 private:
  // One action, unsettled: its own part of the answer, or an error's answer.
  std::string act(const std::string& line);
  // False where the program has not made both its windows within the time allowed.
  bool start(int mode, const std::string& notice, bool front);
  std::string prepare();
  void finish();
  void writeNotice();
  void releaseHold();
  // Whether Windows let the user's window take the foreground.
  bool userInFront();
  void noteOthersButtons();
  std::optional<HWND> programsButton() const;
  void sendKeys(std::initializer_list<std::pair<WORD, bool>> keys);
  HWND target(const std::string& name) const;
  void show(HWND window, int command);
  void bringForward(HWND window);
  void endUsersLoop();
  std::string nameOf(HWND window) const;
  std::string observe(const std::string& extra = {}) const;
  std::string userOverForm() const;
  std::string rectangles() const;
  void setWindowPos(HWND window, const std::string& change);
  void endSession(bool ends, std::string& extra);
  std::string settle(const std::string& extra = {}) const;
  HWND application() const { return process_ ? findTopLevel(process_->id(), L"TApplication", false) : nullptr; }
  HWND form() const { return process_ ? findTopLevel(process_->id(), L"TForm1", false) : nullptr; }
  HWND memo() const { const HWND f = form(); return f ? FindWindowExW(f, nullptr, L"TMemo", nullptr) : nullptr; }
  HWND box() const { return process_ ? findTopLevel(process_->id(), L"#32770", true) : nullptr; }

  std::unique_ptr<ScratchFolder> folder_;
  bool prepared_ = false;  // folder_ is made for the next start
  std::unique_ptr<NoticeProcess> process_;
  std::unique_ptr<WindowInFront> user_;
  HANDLE hold_ = INVALID_HANDLE_VALUE;
  int version_ = 0;
  const char* stuck_ = nullptr;  // the call into the program of this step that did not return
  FILETIME actionAt_{};  // when the last step's action began
  // The buttons on the taskbar of Wine's desktop that are not the program's. They carry no
  // text, and their order is the order their windows came into sight: the program's is
  // told apart as the one that came after every button noted here.
  std::set<HWND> othersButtons_;
};

// The monitor the window stands on, or the nearest one.
std::optional<MONITORINFO> monitorOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return std::nullopt;
  }
  return monitor;
}

// Where the user clicks a window's text: the middle of the part of it in sight on its
// monitor, clear of the taskbar. A keyboard move that follows the pointer may leave the form
// partly below the screen's edge, where the middle of the whole text is no place to click.
POINT visibleCentreOf(HWND window) {
  RECT area = clientRectOnScreen(window);
  RECT seen{};
  if (const auto monitor = monitorOf(window);
      monitor && IntersectRect(&seen, &area, &monitor->rcWork)) {
    area = seen;
  }
  return centreOf(area);
}

// Whether the window covers the whole of its monitor, as a full-screen window does.
bool fillsItsMonitor(HWND window) {
  RECT frame{};
  const auto monitor = monitorOf(window);
  if (!GetWindowRect(window, &frame) || !monitor) return false;
  const RECT& screen = monitor->rcMonitor;
  return frame.left <= screen.left && frame.top <= screen.top && frame.right >= screen.right &&
         frame.bottom >= screen.bottom;
}

struct TaskbarSearch {
  HWND bar;
  std::vector<HWND> buttons;
  bool failed = false;
};

// Called by Windows: nothing may leave it by an exception.
BOOL CALLBACK noteTaskbarButton(HWND child, LPARAM search) noexcept {
  auto& into = *reinterpret_cast<TaskbarSearch*>(search);
  wchar_t name[16] = {};
  if (GetAncestor(child, GA_PARENT) != into.bar || !GetClassNameW(child, name, 16) ||
      lstrcmpiW(name, L"Button") != 0) {
    return TRUE;
  }
  try {
    into.buttons.push_back(child);
    return TRUE;
  } catch (...) {
    into.failed = true;
    return FALSE;
  }
}

// The windows' buttons on the taskbar of Wine's desktop, in sight or not. The first button
// the taskbar made is Start.
// Listed in one call, not walked one FindWindowEx after another: Wine 10's server never
// returns from a FindWindowEx that starts after a button the taskbar is destroying (it
// walks the list of windows being destroyed, which has no end), and its taskbar destroys
// a window's button as the window goes out of sight
// (wine-differences: findwindowex-hangs-after-destroyed-button).
std::vector<HWND> taskbarButtons() {
  TaskbarSearch search{FindWindowW(L"Shell_TrayWnd", nullptr), {}};
  if (!search.bar) return {};
  EnumChildWindows(search.bar, noteTaskbarButton, reinterpret_cast<LPARAM>(&search));
  if (search.failed) throw std::bad_alloc();
  if (!search.buttons.empty()) search.buttons.erase(search.buttons.begin());  // Start
  return search.buttons;
}

std::string windowState(HWND window) {
  if (!window || !IsWindow(window)) return "null";
  std::ostringstream out;
  out << "{\"visible\":" << (IsWindowVisible(window) ? "true" : "false")
      << ",\"iconic\":" << (IsIconic(window) ? "true" : "false")
      << ",\"zoomed\":" << (IsZoomed(window) ? "true" : "false")
      << ",\"enabled\":" << (IsWindowEnabled(window) ? "true" : "false") << "}";
  return out.str();
}

std::string rectJson(const RECT& rect);

// What Windows' taskbar asks of a window to give it a button: a visible window with no
// owner that is no tool window, or one with WS_EX_APPWINDOW whatever its owner.
std::string buttonFacts(HWND window) {
  if (!window || !IsWindow(window)) return "null";
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  std::ostringstream out;
  out << "{\"owned\":" << (GetWindow(window, GW_OWNER) ? "true" : "false")
      << ",\"toolWindow\":" << ((exStyle & WS_EX_TOOLWINDOW) ? "true" : "false")
      << ",\"appWindow\":" << ((exStyle & WS_EX_APPWINDOW) ? "true" : "false") << "}";
  return out.str();
}

std::string Hand::nameOf(HWND window) const {
  if (!window) return "none";
  if (user_ && window == user_->handle()) return "user";
  if (window == application()) return "app";
  if (window == form()) return "form";
  if (window == memo()) return "memo";
  if (const HWND up = box(); up && (window == up || IsChild(up, window))) return "box";
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (process_ && owner == process_->id()) return "notice-other";
  return "other";
}

std::string Hand::observe(const std::string& extra) const {
  std::ostringstream out;
  out << "{";
  if (!process_) {
    out << "\"running\":false,\"exit\":null";
  } else if (const auto code = process_->waitForExit(0ms)) {
    out << "\"running\":false,\"exit\":" << *code;
    // How long after the last step's action began the program ended, in ms.
    if (const auto ended = process_->exitTime()) {
      const auto since = [](const FILETIME& time) {
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
      };
      out << ",\"endedAfter\":" << (since(*ended) - since(actionAt_)) / 10000;
    }
  } else {
    const HWND app = application();
    const HWND up = box();
    const GUITHREADINFO keyboard = app ? keyboardOf(app) : GUITHREADINFO{};
    out << "\"running\":true,\"exit\":null,\"app\":" << windowState(app)
        << ",\"appButton\":" << buttonFacts(app)
        << ",\"appRect\":" << (app ? rectJson(windowRect(app)) : "null")
        << ",\"form\":" << windowState(form()) << ",\"text\":";
    const HWND textBox = memo();
    if (textBox) {
      const std::size_t length = textLength(textBox);
      out << jsonString(length > wholeTextLimit ? textSummary(textBox, length)
                                                : windowText(textBox));
    } else {
      out << "null";
    }
    // A box that another program hid is still up: the program waits in it.
    const HWND anyBox = up ? up : findTopLevel(process_->id(), L"#32770", false);
    out << ",\"box\":";
    if (anyBox) {
      out << jsonString(messageBoxText(anyBox));
      out << ",\"boxHidden\":" << (up ? "false" : "true");
    } else {
      out << "null";
    }
    out << ",\"popup\":\"" << nameOf(app ? GetLastActivePopup(app) : nullptr) << "\"";
    // The user's loops the program's thread is in: a menu in sight, or a move or size. The
    // bare menu mode that Escape leaves behind a closed menu shows nothing, and the user
    // works no menu there: it ends as the activation moves on.
    const bool menuMode =
        keyboard.flags & (GUI_INMENUMODE | GUI_SYSTEMMENUMODE | GUI_POPUPMENUMODE);
    out << ",\"inMenu\":"
        << (menuMode && menuInSight(process_->id()) ? "true" : "false")
        << ",\"inMoveSize\":" << ((keyboard.flags & GUI_INMOVESIZE) ? "true" : "false");
    out << ",\"active\":\"" << nameOf(keyboard.hwndActive) << "\",\"focus\":\""
        << nameOf(keyboard.hwndFocus) << "\"" << rectangles();
  }
  out << ",\"foreground\":\"" << nameOf(GetForegroundWindow()) << "\"";
  out << ",\"userOverForm\":" << userOverForm();
  out << ",\"version\":" << version_ << extra << "}";
  return out.str();
}

std::string rectJson(const RECT& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

// The form's frame, its client area and the text box, all on the screen: the text box
// fills the client area exactly when the last two are equal.
std::string Hand::rectangles() const {
  const HWND notice = form();
  const HWND text = memo();
  if (!notice || !text) return {};
  return ",\"formRect\":" + rectJson(windowRect(notice)) +
         ",\"clientRect\":" + rectJson(clientRectOnScreen(notice)) +
         ",\"memoRect\":" + rectJson(windowRect(text));
}

std::string Hand::userOverForm() const {
  // Whether the user's window stands over the form in the Z order, which hidden windows keep
  // their places in too: where the text would be seen, and where the user's click lands.
  const HWND notice = process_ ? form() : nullptr;
  if (!notice || !user_) return "null";
  for (HWND above = GetWindow(notice, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    if (above == user_->handle()) return "true";
  }
  return "false";
}

// Settled: the program has taken every message its windows were sent, and what the hand
// sees has not changed for a while. A message sent to the application window returns only
// once the program's thread takes messages again, its modal loops included; posted
// messages and Wine's own round trips through the desktop may come after it, hence the
// quiet time.
std::string Hand::settle(const std::string& extra) const {
  const int slow = slowness();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(patience * slow);
  std::string last = observe(extra);
  int unchanged = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // A program that has not answered is busy, not settled, however still it looks: its
    // windows change only once it takes messages again.
    bool answered = true;
    if (const HWND app = application()) {
      DWORD_PTR ignored = 0;
      watchdog.doing("settling: WM_NULL to the program");
      answered = SendMessageTimeoutW(app, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0 ||
                 !IsWindow(app);
    }
    watchdog.doing("settling: looking");
    Sleep(static_cast<DWORD>(60 * slow));
    std::string now = observe(extra);
    if (!answered) {
      unchanged = 0;
      last = std::move(now);
    } else if (now == last) {
      if (++unchanged >= 4) return now;
    } else {
      unchanged = 0;
      last = std::move(now);
    }
  }
  return last.substr(0, last.size() - 1) + ",\"unsettled\":true,\"patience\":" +
         std::to_string(patience * slow) + "}";
}

void Hand::writeNotice() {
  ++version_;
  // A new file, not the old one written over: the old one may be the explorer's pipe.
  std::error_code ignored;
  std::filesystem::remove(folder_->path() / L"contenu.txt", ignored);
  folder_->write(L"contenu.txt", noticeText(version_));
}

// Wine's own function: the Unix name of a Windows path, for the explorer on the Unix side.
std::string unixPathOf(const std::filesystem::path& path) {
  using Function = char*(CDECL*)(const wchar_t*);
  const FARPROC found =
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
  if (!found) throw std::runtime_error("not under Wine: no wine_get_unix_file_name");
  char* name = reinterpret_cast<Function>(reinterpret_cast<void*>(found))(path.c_str());
  if (!name) throw std::runtime_error("no Unix name for the folder");
  std::string unix(name);
  HeapFree(GetProcessHeap(), 0, name);
  return unix;
}

std::string Hand::prepare() {
  finish();
  folder_ = std::make_unique<ScratchFolder>();
  prepared_ = true;
  std::ostringstream out;
  out << "{\"folder\":";
  std::wstring unix;
  for (const char c : unixPathOf(folder_->path())) unix += static_cast<wchar_t>(c);
  out << jsonString(unix);
  out << "}";
  return out.str();
}

void Hand::releaseHold() {
  if (hold_ != INVALID_HANDLE_VALUE) CloseHandle(hold_);
  hold_ = INVALID_HANDLE_VALUE;
}

void Hand::noteOthersButtons() {
  for (const HWND button : taskbarButtons()) othersButtons_.insert(button);
}

std::optional<HWND> Hand::programsButton() const {
  // Wine's shell keeps a button for a window it hides; Windows' taskbar has none
  // (wine-differences: shell-keeps-button-of-hidden-window).
  const HWND app = application();
  if (!app || !IsWindowVisible(app)) return nullptr;
  HWND found = nullptr;
  for (const HWND button : taskbarButtons()) {
    if (!IsWindowVisible(button) || othersButtons_.contains(button)) continue;
    if (found) return std::nullopt;  // the user's window came at the same moment
    found = button;
  }
  return found;
}

bool Hand::userInFront() {
  if (!user_) {
    const std::vector<HWND> before = taskbarButtons();
    user_ = std::make_unique<WindowInFront>();
    // Wine's shell adds the window's button in a process of its own, a moment later.
    std::vector<HWND> now;
    eventually([&] { return (now = taskbarButtons()).size() > before.size(); }, 2s);
    for (const HWND button : now) {
      if (std::ranges::find(before, button) == before.end()) othersButtons_.insert(button);
    }
  }
  const bool taken = SetForegroundWindow(user_->handle()) != FALSE;
  return eventually([&] { return GetForegroundWindow() == user_->handle(); }, 2s) && taken;
}

void Hand::finish() {
  answers.ask(nullptr);
  process_.reset();  // ends a Notice still running
  releaseHold();
  folder_.reset();
  version_ = 0;
}

bool Hand::start(int mode, const std::string& notice, bool front) {
  watchdog.doing("start: ending the last program");
  if (notice == "slow") {
    if (!prepared_) throw std::runtime_error("a slow notice needs a prepare first");
    ++version_;  // the explorer feeds the notice of the first version
  } else {
    finish();
    folder_ = std::make_unique<ScratchFolder>();
    if (notice == "large") {
      ++version_;
      folder_->write(L"contenu.txt", largeNoticeText(version_));
    } else if (notice != "missing") {
      writeNotice();
    }
  }
  prepared_ = false;
  patience = notice == "large" ? 60 : 10;
  if (notice == "held") {
    // Open for writing, as an editor saving it would: the program's reader is refused.
    const std::wstring path = (folder_->path() / L"contenu.txt").wstring();
    hold_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (front) {
    watchdog.doing("start: the user's window in front");
    userInFront();
  } else {
    watchdog.doing("start: closing the user's window");
    user_.reset();
  }
  watchdog.doing("start: starting Notice");
  noteOthersButtons();
  StartOptions options{.folder = folder_->path()};
  if (mode >= 0) options.showMode = static_cast<WORD>(mode);
  answers.ask(nullptr);
  process_ = std::make_unique<NoticeProcess>(options);
  // Both windows, whatever the show mode: a step that found the form not made yet would
  // take another course than the same step run again. The program is asked for answers
  // from its first window on.
  const bool made =
      process_->waitForTopLevel(L"TApplication", false, std::chrono::seconds(20 * slowness())) &&
      (answers.ask(application()),
       process_->waitForTopLevel(L"TForm1", false, std::chrono::seconds(20 * slowness())));
  // Wine's shell adds the program's taskbar button a moment later, in a process of its own:
  // waited for, so that a window of the user's made next is not taken for the program's.
  eventually([&] {
    const std::optional<HWND> button = programsButton();
    return !button || *button || !IsWindowVisible(application());
  }, std::chrono::milliseconds(2000 * slowness()));
  return made;
}

void Hand::sendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  for (const auto& [key, down] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
    Sleep(20);
  }
}

HWND Hand::target(const std::string& name) const {
  if (name == "app") return application();
  if (name == "form") return form();
  if (name == "popup") return GetLastActivePopup(application());
  // The error box, in sight or hidden by another program.
  if (name == "box") return process_ ? findTopLevel(process_->id(), L"#32770", false) : nullptr;
  return nullptr;
}

void Hand::show(HWND window, int command) {
  if (!returnsInTime([window, command] { ShowWindow(window, command); })) stuck_ = "ShowWindow";
}

// A click or a switch of the user's elsewhere ends the menu or the move the program's
// thread has open, as it does on the screen: the steps that stand for them without a real
// click end it first. A menu ends at the WM_CANCELMODE of the window working it. A move or
// size ends at Escape, as the user gives it up: under Wine 8 WM_CANCELMODE clears the
// thread's move flag but leaves a keyboard move's loop running, holding the pointer, until
// Escape, Enter or a click comes, and the user's next click in the program moved the form
// instead of reaching the text (a one-window program of the tests' own does the same;
// wine-differences: keyboard-move-survives-cancelmode).
void Hand::endUsersLoop() {
  const HWND app = application();
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (!app || !GetGUIThreadInfo(GetWindowThreadProcessId(app, nullptr), &gui)) return;
  const HWND owner = gui.hwndMoveSize ? gui.hwndMoveSize : gui.hwndMenuOwner;
  if (!owner) return;
  const auto ended = [&] {
    GUITHREADINFO now{};
    now.cbSize = sizeof now;
    return !GetGUIThreadInfo(GetWindowThreadProcessId(app, nullptr), &now) ||
           !(now.flags & (GUI_INMENUMODE | GUI_INMOVESIZE));
  };
  const HWND front = GetForegroundWindow();
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(front, &foregroundProcess);
  const bool programInFront = process_ && foregroundProcess == process_->id();
  if (gui.flags & GUI_INMOVESIZE) {
    if (programInFront) {
      pressEscape();
    } else {
      // The keys go to the window in front, another program's: the loop takes the Escape
      // from its own queue instead. As the move ends, Wine 8 activates the window moved;
      // the window that was in front gets the foreground back, as the user's switch keeps it
      // (wine-differences: move-end-activates-moved-window).
      PostMessageW(gui.hwndMoveSize, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      PostMessageW(gui.hwndMoveSize, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
    const bool endedByEscape = eventually(ended, std::chrono::milliseconds(2000 * slowness()));
    if (!programInFront && front && GetForegroundWindow() != front) bringForward(front);
    if (endedByEscape) return;
  }
  PostMessageW(owner, WM_CANCELMODE, 0, 0);
  if (eventually(ended, std::chrono::milliseconds(2000 * slowness()))) return;
  // Wine 8's menu loop no longer ends at WM_CANCELMODE once another program has posted its
  // window a move or a size while the menu was open (the same one-window program shows it);
  // Escape still ends it, as the user would, where the program is in front
  // (wine-differences: menu-ignores-cancelmode-after-posted-move).
  if (!programInFront) return;
  for (int press = 0; press < 2 && !ended(); ++press) {
    pressEscape();
    eventually(ended, std::chrono::milliseconds(1000 * slowness()));
  }
}

void Hand::bringForward(HWND window) {
  if (!returnsInTime([window] { SetForegroundWindow(window); })) stuck_ = "SetForegroundWindow";
}

void Hand::setWindowPos(HWND window, const std::string& change) {
  const RECT now = windowRect(window);
  // Moved and sized by a step back or forth, whichever keeps it on the screen.
  const int dx = now.left > 100 ? -40 : 40;
  const int dy = now.top > 100 ? -30 : 30;
  UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
  HWND after = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  if (change == "hide") {
    flags |= SWP_HIDEWINDOW;
  } else if (change == "show") {
    flags |= SWP_SHOWWINDOW;
  } else if (change == "move") {
    flags &= ~static_cast<UINT>(SWP_NOMOVE);
    x = now.left + dx;
    y = now.top + dy;
  } else if (change == "size") {
    flags &= ~static_cast<UINT>(SWP_NOSIZE);
    // A window of no size is made bigger, never of a negative size.
    width = std::abs(now.right - now.left + dx);
    height = std::abs(now.bottom - now.top + dy);
  } else {
    flags &= ~static_cast<UINT>(SWP_NOZORDER);
    after = change == "topmost" ? HWND_TOPMOST : HWND_NOTOPMOST;
  }
  if (!returnsInTime([=] { SetWindowPos(window, after, x, y, width, height, flags); })) {
    stuck_ = "SetWindowPos";
  }
}

// The session's end as Windows tells it: WM_QUERYENDSESSION to every top-level window of
// the program, whose answers are reported, then WM_ENDSESSION.
void Hand::endSession(bool ends, std::string& extra) {
  extra = ",\"answers\":[";
  bool first = true;
  const std::vector<HWND> windows{application(), form()};
  for (const HWND window : windows) {
    DWORD_PTR answer = 0;
    if (!window || !SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                        SMTO_ABORTIFHUNG, 5000, &answer)) {
      answer = 0xDEAD;  // no answer at all
    }
    extra += (first ? "" : ",") + std::to_string(answer);
    first = false;
  }
  extra += "]";
  for (const HWND window : windows) {
    DWORD_PTR ignored = 0;
    if (window && IsWindow(window)) {
      SendMessageTimeoutW(window, WM_ENDSESSION, ends, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000,
                          &ignored);
    }
    if (ends) break;  // the program ends on the first: the other windows go with it
  }
}

// A text on the clipboard, as a paste would bring it.
void putOnClipboard(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) {
    throw std::runtime_error("OpenClipboard failed: " + std::to_string(GetLastError()));
  }
  EmptyClipboard();
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* place = memory ? GlobalLock(memory) : nullptr;
  bool given = false;
  if (place) {
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(place));
    GlobalUnlock(memory);
    given = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  }
  const DWORD error = GetLastError();
  if (!given && memory) GlobalFree(memory);  // the clipboard owns it once given
  CloseClipboard();
  if (!given) throw std::runtime_error("SetClipboardData failed: " + std::to_string(error));
}

int systemCommand(const std::string& name) {
  if (name == "minimize") return SC_MINIMIZE;
  if (name == "restore") return SC_RESTORE;
  if (name == "maximize") return SC_MAXIMIZE;
  if (name == "close") return SC_CLOSE;
  return 0;
}

// Who was in front, change by change, while a step of the user's runs and settles: the
// foreground window, the active window of the program's thread and that of the user's
// window's thread. Where the foreground ends with no window at all, the trail shows whose it
// was last and how it went.
class ForegroundTrail {
 public:
  ForegroundTrail(HWND application, HWND user)
      : programThread_(application ? GetWindowThreadProcessId(application, nullptr) : 0),
        userThread_(user ? GetWindowThreadProcessId(user, nullptr) : 0),
        sampler_([this](const std::stop_token& stop) { follow(stop); }) {}

  // The changes seen, each named by the hand: "foreground/program's active/user's active".
  std::string told(const std::function<std::string(HWND)>& nameOf) {
    sampler_.request_stop();
    sampler_.join();
    std::string text;
    for (const Seen& seen : seen_) {
      if (!text.empty()) text += " > ";
      text += nameOf(seen.foreground) + "/" + nameOf(seen.programsActive) + "/" +
              nameOf(seen.usersActive);
    }
    return text;
  }

 private:
  struct Seen {
    HWND foreground;
    HWND programsActive;
    HWND usersActive;
    bool operator==(const Seen&) const = default;
  };

  static HWND activeOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return thread && GetGUIThreadInfo(thread, &info) ? info.hwndActive : nullptr;
  }

  void follow(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      const Seen now{GetForegroundWindow(), activeOf(programThread_), activeOf(userThread_)};
      if (seen_.empty() || !(seen_.back() == now)) seen_.push_back(now);
      Sleep(1);
    }
  }

  DWORD programThread_;
  DWORD userThread_;
  std::vector<Seen> seen_;
  std::jthread sampler_;
};

std::string Hand::perform(const std::string& line) {
  stuck_ = nullptr;
  if (!line.starts_with("waitexit") && !line.starts_with("observe")) {
    GetSystemTimeAsFileTime(&actionAt_);
  }
  std::string verb = line.substr(0, line.find(' '));
  std::string extra;
  std::optional<ForegroundTrail> trail;
  if (verb == "user") trail.emplace(application(), user_ ? user_->handle() : nullptr);
  if (verb == "burst") {
    std::istringstream actions(line.substr(verb.size()));
    for (std::string action; std::getline(actions, action, ';');) {
      action.erase(0, action.find_first_not_of(' '));
      if (action.empty()) continue;
      extra = act(action);
      if (stuck_ || extra.starts_with("{")) break;
    }
  } else {
    extra = act(line);
  }
  if (extra.starts_with("{")) return extra;  // a whole answer: an error, or no settling
  // A program that did not take another program's call has stopped answering: told at once.
  if (stuck_) {
    return observe(extra + ",\"stuck\":\"" + stuck_ + "\",\"patience\":" +
                   std::to_string(patience * slowness()) + answers.told());
  }
  const std::string settled = settle(extra);
  std::string told = answers.told();
  if (trail && settled.find("\"foreground\":\"none\"") != std::string::npos) {
    // The names are the hand's own, plain letters: no escaping needed.
    told += ",\"foregroundTrail\":\"" +
            trail->told([this](HWND window) { return nameOf(window); }) + "\"";
  }
  return settled.substr(0, settled.size() - 1) + told + "}";
}

std::string Hand::act(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  std::string extra;
  if (verb == "start") {
    int mode = -1;
    std::string notice;
    int front = 0;
    words >> mode >> notice >> front;
    if (!start(mode, notice, front != 0)) extra = ",\"windowsLate\":true";
  } else if (verb == "finish") {
    finish();
    return observe();
  } else if (verb == "prepare") {
    return prepare();
  } else if (!process_) {
    return "{\"error\":\"no program started\"}";
  } else if (verb == "show") {
    std::string name;
    int command = 0;
    words >> name >> command;
    show(target(name), command);
    // Where the call itself left the form: Windows, or Wine, may move a window's owned
    // windows with it inside that call, before the program does anything of its own
    // (wine-differences: show-raises-owned-window-inside-the-call).
    extra = ",\"userOverFormAtCall\":" + userOverForm();
  } else if (verb == "pos") {
    std::string name, change;
    words >> name >> change;
    setWindowPos(target(name), change);
  } else if (verb == "ownedpopups") {
    int show = 0;
    words >> show;
    const HWND app = application();
    if (!returnsInTime([app, show] { ShowOwnedPopups(app, show != 0); })) {
      stuck_ = "ShowOwnedPopups";
    }
  } else if (verb == "close") {
    std::string name;
    words >> name;
    const HWND window =
        name == "box" ? findTopLevel(process_->id(), L"#32770", false) : form();
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (verb == "foreground") {
    std::string name;
    words >> name;
    bringForward(target(name));
  } else if (verb == "syscommand") {
    std::string name, command;
    words >> name >> command;
    PostMessageW(target(name), WM_SYSCOMMAND, static_cast<WPARAM>(systemCommand(command)), 0);
  } else if (verb == "sysmenu" || verb == "keymove" || verb == "keysize") {
    const WPARAM command = verb == "sysmenu" ? SC_KEYMENU : verb == "keymove" ? SC_MOVE : SC_SIZE;
    PostMessageW(form(), WM_SYSCOMMAND, command, verb == "sysmenu" ? ' ' : 0);
  } else if (verb == "thumbnail") {
    // As the taskbar asks a window that draws its own: lParam's high word is the width,
    // its low word the height.
    const HWND app = application();
    long long longest = 0;
    bool answered = true;
    for (const UINT message : {0x0323u, 0x0326u}) {
      const auto began = std::chrono::steady_clock::now();
      DWORD_PTR ignored = 0;
      answered = SendMessageTimeoutW(app, message, 0, MAKELPARAM(120, 200), SMTO_ABORTIFHUNG,
                                     10000, &ignored) != 0 && answered;
      longest = std::max<long long>(
          longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - began).count());
    }
    extra = ",\"thumbnailWait\":" + std::to_string(longest) +
            ",\"thumbnailAnswered\":" + (answered ? "true" : "false");
  } else if (verb == "taskbar") {
    endUsersLoop();
    // The taskbar button's click: a minimised button window is restored; the program in
    // front is minimised; any other is switched to, which goes to its last active pop-up.
    // Windows' taskbar has a button only for a visible window with no owner.
    const HWND app = application();
    const HWND popup = GetLastActivePopup(app);
    const HWND foreground = GetForegroundWindow();
    if (!IsWindowVisible(app)) {
      extra = ",\"did\":\"nobutton\"";
    } else if (IsIconic(app)) {
      PostMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
      bringForward(app);
      extra = ",\"did\":\"restore\"";
    } else if (foreground && (foreground == app || foreground == popup ||
                              GetWindow(foreground, GW_OWNER) == app)) {
      PostMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      extra = ",\"did\":\"minimize\"";
    } else {
      bringForward(popup);
      extra = ",\"did\":\"switch\"";
    }
  } else if (verb == "barclick") {
    const std::optional<HWND> button = programsButton();
    const POINT at = button && *button ? centreOf(windowRect(*button)) : POINT{};
    if (!button) {
      extra = ",\"did\":\"unclear\"";
    } else if (!*button) {
      extra = ",\"did\":\"nobutton\"";
    } else if (const HWND over = WindowFromPoint(at); over != *button) {
      // Who covers the button, and whether it is topmost: Wine keeps its taskbar in the Z
      // order of the other windows (wine-differences: taskbar-in-window-z-order).
      const HWND cover = GetAncestor(over, GA_ROOT);
      const bool topmost = (GetWindowLongW(cover, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      extra = ",\"did\":\"covered\",\"coveredBy\":\"" + nameOf(over) +
              "\",\"coveredByTopmost\":" + (topmost ? "true" : "false") +
              ",\"coverFillsMonitorInFront\":" +
              (cover == GetForegroundWindow() && fillsItsMonitor(cover) ? "true" : "false") +
              ",\"barInWorkArea\":" + (taskbarInWorkArea() ? "true" : "false");
    } else {
      clickLeft(at);
      extra = ",\"did\":\"click\"";
    }
  } else if (verb == "alttab") {
    endUsersLoop();
    const HWND popup = GetLastActivePopup(application());
    if (IsIconic(popup)) PostMessageW(popup, WM_SYSCOMMAND, SC_RESTORE, 0);
    bringForward(popup);
  } else if (verb == "user") {
    endUsersLoop();
    // Whether the user's window had the foreground once the call returned: what the
    // program does after that is its own.
    extra = std::string(",\"userTook\":") + (userInFront() ? "true" : "false");
  } else if (verb == "click" || verb == "pressout" || verb == "rightclick" ||
             verb == "release") {
    const HWND textBox = memo();
    const POINT at = visibleCentreOf(textBox);
    extra = ",\"hit\":\"" + nameOf(WindowFromPoint(at)) + "\"";
    if (verb == "click") {
      clickLeft(at);
    } else if (verb == "pressout") {
      pressLeft(at);
      // Outside the text box: the form's caption, or the screen's corner if it has none.
      const RECT frame = windowRect(form());
      releaseLeft({frame.left + 8, frame.top + 4});
    } else if (verb == "release") {
      releaseLeft(at);
    } else {
      clickRight(at);
      Sleep(static_cast<DWORD>(200 * slowness()));
      sendKeys({{VK_ESCAPE, true}, {VK_ESCAPE, false}});
    }
  } else if (verb == "drag" || verb == "resize" || verb == "captiondouble") {
    const RECT frame = windowRect(form());
    const RECT client = clientRectOnScreen(form());
    // The caption: between the frame's top and the client area, clear of the buttons.
    const POINT caption{frame.left + (frame.right - frame.left) / 3, (frame.top + client.top) / 2};
    const POINT corner{frame.right - 2, frame.bottom - 2};
    const POINT at = verb == "resize" ? corner : caption;
    extra = ",\"hit\":\"" + nameOf(WindowFromPoint(at)) + "\"";
    // The pointer goes there first: Wine's move loop, which a press on the caption starts,
    // may still see it where an earlier step left it, and move the form there
    // (wine-differences: move-loop-starts-at-stale-pointer).
    moveMouse(at);
    Sleep(static_cast<DWORD>(100 * slowness()));
    if (verb == "captiondouble") {
      doubleClickLeft(at);
    } else {
      pressLeft(at);
      const int dx = frame.left > 100 ? -40 : 40;
      const int dy = frame.top > 100 ? -30 : 30;
      moveMouse({at.x + dx / 2, at.y + dy / 2});
      moveMouse({at.x + dx, at.y + dy});
      releaseLeft({at.x + dx, at.y + dy});
    }
  } else if (verb == "altspace") {
    sendKeys({{VK_MENU, true}, {VK_SPACE, true}, {VK_SPACE, false}, {VK_MENU, false}});
    Sleep(static_cast<DWORD>(200 * slowness()));
    sendKeys({{VK_ESCAPE, true}, {VK_ESCAPE, false}});
  } else if (verb == "escape") {
    sendKeys({{VK_ESCAPE, true}, {VK_ESCAPE, false}});
  } else if (verb == "keys") {
    sendKeys({{VK_DOWN, true}, {VK_DOWN, false}, {VK_RIGHT, true}, {VK_RIGHT, false},
              {VK_CONTROL, true}, {'A', true}, {'A', false}, {'C', true}, {'C', false},
              {VK_CONTROL, false}});
  } else if (verb == "type") {
    putOnClipboard(L"coll\u00e9 ");
    sendKeys({{VK_CONTROL, true}, {'A', true}, {'A', false}, {VK_CONTROL, false},
              {'Q', true}, {'Q', false}, {VK_DELETE, true}, {VK_DELETE, false},
              {VK_BACK, true}, {VK_BACK, false},
              {VK_CONTROL, true}, {'V', true}, {'V', false}, {VK_CONTROL, false},
              {VK_CONTROL, true}, {'A', true}, {'A', false}, {'X', true}, {'X', false},
              {VK_CONTROL, false},
              {VK_SHIFT, true}, {VK_INSERT, true}, {VK_INSERT, false}, {VK_SHIFT, false}});
  } else if (verb == "altf4") {
    sendKeys({{VK_MENU, true}, {VK_F4, true}, {VK_F4, false}, {VK_MENU, false}});
  } else if (verb == "enter") {
    sendKeys({{VK_RETURN, true}, {VK_RETURN, false}});
  } else if (verb == "okclick") {
    const HWND up = box();
    const HWND ok = up ? GetDlgItem(up, IDOK) : nullptr;
    if (ok) {
      const POINT at = centreOf(windowRect(ok));
      extra = ",\"hit\":\"" + nameOf(WindowFromPoint(at)) + "\"";
      clickLeft(at);
    } else {
      extra = ",\"hit\":\"none\"";
    }
  } else if (verb == "okmessage") {
    // OK pressed by a message, as an accessibility tool or another program presses it,
    // with no click that would bring the box in front first.
    if (const HWND up = box()) PostMessageW(up, WM_COMMAND, IDOK, 0);
  } else if (verb == "endsession") {
    int ends = 1;
    words >> ends;
    endSession(ends != 0, extra);
  } else if (verb == "rewrite") {
    releaseHold();
    writeNotice();
  } else if (verb == "delete") {
    releaseHold();
    std::error_code ignored;
    std::filesystem::remove(folder_->path() / L"contenu.txt", ignored);
    ++version_;
  } else if (verb == "waitexit") {
    int milliseconds = 5000;
    words >> milliseconds;
    process_->waitForExit(std::chrono::milliseconds(milliseconds * slowness()));
    return observe();
  } else if (verb != "observe") {
    return "{\"error\":\"unknown command\"}";
  }
  return extra;
}

}  // namespace

// What this Wine does unlike Windows, as one line of JSON. Asked by a run of its own, in a
// Wine that ends with it: the probe's window and its move leave nothing in the Wine that
// the explorer's sequences then use. keyboardMoveOutlastsAMessage: false under Wine 10
// (wine-differences: keyboard-move-ends-at-first-message).
std::string wineFacts() {
  const std::optional<bool> outlasts = keyboardMoveOutlastsAMessage();
  return std::string("{\"keyboardMoveOutlastsAMessage\":") +
         (!outlasts ? "null" : *outlasts ? "true" : "false") + "}";
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--wine") {
    std::cout << wineFacts() << std::endl;
    return 0;
  }
  Hand hand;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string answer;
    try {
      watchdog.step(line);
      answer = hand.perform(line);
    } catch (const std::exception& error) {
      answer = std::string("{\"error\":\"") + error.what() + "\"}";
    }
    watchdog.step({});
    std::cout << answer << std::endl;
  }
  return 0;
}
