// Starts Notice.exe in a folder whose notice arrives slowly (a pipe that the test feeds a
// line at a time), asks its application window for an answer every 50 ms while the notice
// arrives, and, unless told to wait for the whole notice, ends it in the middle of the read
// the way the user or Windows would. Prints one line of JSON: the longest wait for an
// answer, the text shown, the exit code (null if it still runs 5 s after the ending), and
// how long the program took to end once asked to.
//
//   slow_notice_probe.exe FOLDER read|click|close|endsession|minimise SECONDS
//     read: waits until the text box holds the notice whole, or SECONDS have passed;
//     the others act SECONDS into the read; minimise minimises and restores the program
//     and then waits for the notice like read.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json_text.h"
#include "mouse.h"
#include "notice_process.h"

using namespace wine_tests;
using Clock = std::chrono::steady_clock;

namespace {

// Asks the program for an answer until `until` says stop, and keeps the longest wait.
template <class Until>
void askUntil(HWND application, double& longestMs, Until until, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!until() && Clock::now() < deadline) {
    const auto asked = Clock::now();
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(application, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
    longestMs = std::max(longestMs,
                         std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    Sleep(50);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: slow_notice_probe FOLDER read|click|close|endsession|minimise SECONDS\n");
    return 2;
  }
  const std::wstring how = argv[2];
  const auto seconds = std::chrono::seconds(std::wcstol(argv[3], nullptr, 10));
  NoticeProcess notice({.folder = argv[1]});
  const HWND application = notice.applicationWindow();
  const HWND form = notice.form(30s);
  const HWND text = notice.memo(30s);
  if (!application || !form || !text) {
    std::printf("{\"error\":\"the notice window did not come\"}\n");
    return 1;
  }
  double longestMs = 0;
  const auto neverStop = [] { return false; };
  auto endAsked = Clock::now();
  if (how == L"read" || how == L"minimise") {
    if (how == L"minimise") {
      askUntil(application, longestMs, neverStop, 2s);
      PostMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      askUntil(application, longestMs, neverStop, 1s);
      PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    }
    // The last line has come: the pipe's writer ends every notice with "Fin".
    askUntil(
        application, longestMs,
        [&] { return windowText(text).find(L"Fin\r\n") != std::wstring::npos; }, seconds);
  } else {
    askUntil(application, longestMs, neverStop, seconds);
    endAsked = Clock::now();
    if (how == L"click") {
      clickLeft(centreOf(clientRectOnScreen(text)));
    } else if (how == L"close") {
      PostMessageW(form, WM_CLOSE, 0, 0);
    } else {
      DWORD_PTR answer = 0;
      SendMessageTimeoutW(application, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                          &answer);
      SendMessageTimeoutW(application, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                          &answer);
    }
  }
  std::wstring shown;
  if (how == L"read" || how == L"minimise") {
    shown = windowText(text);
    endAsked = Clock::now();
    PostMessageW(form, WM_CLOSE, 0, 0);
  }
  const auto code = notice.waitForExit(5s);
  const double endingMs =
      std::chrono::duration<double, std::milli>(Clock::now() - endAsked).count();
  std::printf("{\"longestWaitMs\":%.0f,\"text\":%s,\"exit\":%s,\"endingMs\":%.0f}\n", longestMs,
              jsonString(shown).c_str(), code ? std::to_string(*code).c_str() : "null", endingMs);
  return 0;
}
