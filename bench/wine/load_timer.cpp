// How long the user waits for a notice: the time from CreateProcess until the whole text
// is in the text box, for Notice.exe, for the floor (notice_floor.exe: the same text box
// given the same text in one WM_SETTEXT, which no loader can beat) and for Wine's own
// notepad.exe opening the same file, on synthetic notices of 256 KiB, 1 MiB and 8 MiB.
// The runs are interleaved so that a slow spell of the machine hits every program alike;
// the medians, their ratios and the peak working sets are printed, and beside the load
// time the longest the program kept another program waiting for an answer meanwhile (the
// text box's length is asked about every millisecond): the time its window does not answer. Figures only: nothing
// here passes or fails on time.
//
//   load_timer.exe [RUNS]     RUNS per program and size, 5 unless given (at most 3 for 8 MiB)
#include <windows.h>
// psapi.h needs the types windows.h declares.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// A program under test and how to find its text box.
struct Program {
  const char* name;
  std::wstring application;  // empty: found on the search path from the command line
  std::wstring commandLine;
  const wchar_t* windowClass;   // its main window; null for any top-level window
  const wchar_t* textBoxClass;  // the EDIT-like child that shows the notice
  // Notepad may count the text differently; it is done when the length stops growing.
  bool exactLength;
};

struct Notice {
  const char* label;
  std::size_t bytes;
  int runs;
  std::filesystem::path folder;
  std::wstring text;  // what the text box must end up showing
};

struct Sample {
  double boxMs = 0;    // until the text box exists
  double fullMs = 0;   // until it holds the whole text
  double peakMiB = 0;  // the process's peak working set, just before it is ended
  double stallMs = 0;  // the longest wait for an answer while the text was loading
};

struct Outcome {
  std::optional<Sample> sample;
  std::string problem;  // why there is no sample, or what differed
};

constexpr auto kTimeout = std::chrono::seconds(180);
// A text box whose length has not changed for this long has its whole text.
constexpr auto kSettled = std::chrono::seconds(2);

// A path the build gives in Unix form, as Wine shows it: the Unix root is drive Z:.
std::wstring windowsPath(const char* unixPath) {
  std::wstring path = std::filesystem::path(unixPath).wstring();
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path.starts_with(L"\\") ? L"Z:" + path : path;
}

// French prose in plain ASCII, lines of varied lengths ending in CR LF, exactly `bytes`
// long. Plain ASCII keeps the floor honest: a straight decode gives the same text as
// Notice.exe's reader.
std::string makeNoticeBytes(std::size_t bytes) {
  static const char* const lines[] = {
      "NOTICE D'UTILISATION",
      "",
      "Lire attentivement cette notice avant d'utiliser l'appareil pour la premiere fois.",
      "Conserver a l'abri de la chaleur et de l'humidite, a une temperature inferieure a 25 C.",
      "En cas de doute, demandez conseil a votre revendeur ou au service apres-vente.",
      "Ne pas depasser la dose recommandee.",
      "Avant chaque utilisation, verifiez que le cordon d'alimentation n'est pas endommage, "
      "que l'appareil est pose sur une surface plane, stable et seche, loin de toute source "
      "de chaleur, et que les orifices de ventilation ne sont pas obstrues ; en cas d'anomalie, "
      "debranchez-le immediatement et adressez-vous a un reparateur agree.",
      "Tenir hors de portee des enfants.",
      "   - nettoyer le filtre apres chaque usage ;",
      "   - ne jamais plonger le bloc moteur dans l'eau.",
      "",
  };
  constexpr std::size_t kLineEnd = 2;
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = 0;; ++i) {
    const std::string_view line = lines[i % std::size(lines)];
    // Always leave room for a last line and its end, so the size comes out exact.
    if (text.size() + line.size() + kLineEnd > bytes - kLineEnd) break;
    text += line;
    text += "\r\n";
  }
  const std::string_view filler = "Fin de la notice. ";
  while (text.size() < bytes - kLineEnd) {
    text += filler.substr(0, std::min(filler.size(), bytes - kLineEnd - text.size()));
  }
  text += "\r\n";
  return text;
}

Notice prepareNotice(const char* label, std::size_t bytes, int runs) {
  Notice notice{label, bytes, runs, {}, {}};
  notice.folder =
      std::filesystem::temp_directory_path() /
      (L"notice-bench-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(bytes));
  std::filesystem::create_directories(notice.folder);
  const std::string content = makeNoticeBytes(bytes);
  std::ofstream file(notice.folder / L"contenu.txt", std::ios::binary);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) {
    std::fprintf(stderr, "cannot write the %s notice\n", label);
    std::exit(1);
  }
  notice.text.assign(content.begin(), content.end());  // ASCII: one unit per byte
  return notice;
}

struct WindowSearch {
  DWORD processId;
  const wchar_t* windowClass;
  const wchar_t* textBoxClass;
  HWND textBox;
};

BOOL CALLBACK findTextBox(HWND window, LPARAM parameter) noexcept {
  auto& search = *reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search.processId) return TRUE;
  if (search.windowClass) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, search.windowClass) != 0) return TRUE;
  }
  search.textBox = FindWindowExW(window, nullptr, search.textBoxClass, nullptr);
  return search.textBox ? FALSE : TRUE;
}

std::optional<std::size_t> textLength(HWND textBox) {
  DWORD_PTR length = 0;
  // The target answers once its current message is handled: a reply that waited for a
  // WM_SETTEXT comes right after the text is in.
  if (!SendMessageTimeoutW(textBox, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30000, &length)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(length);
}

std::wstring textOf(HWND textBox, std::size_t length) {
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(textBox, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, 60000, &copied);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

double peakWorkingSetMiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

double since(Clock::time_point start) { return Milliseconds(Clock::now() - start).count(); }

// One start of `program` on `notice`. With `check`, the text box's text is also compared
// with the notice once it is complete (outside the timing).
Outcome runOnce(const Program& program, const Notice& notice, bool check) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = program.commandLine;
  const std::wstring folder = notice.folder.wstring();

  const auto start = Clock::now();
  if (!CreateProcessW(program.application.empty() ? nullptr : program.application.c_str(),
                      commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    return {std::nullopt, "CreateProcess failed, error " + std::to_string(GetLastError())};
  }
  CloseHandle(process.hThread);

  Outcome outcome;
  Sample sample;
  WindowSearch search{process.dwProcessId, program.windowClass, program.textBoxClass, nullptr};
  std::size_t lastLength = 0;
  auto lastChange = Clock::now();
  for (;;) {
    if (!search.textBox) {
      EnumWindows(findTextBox, reinterpret_cast<LPARAM>(&search));
      if (search.textBox) sample.boxMs = since(start);
    }
    if (search.textBox) {
      const auto asked = Clock::now();
      if (const auto length = textLength(search.textBox)) {
        const auto now = Clock::now();
        sample.stallMs = std::max(sample.stallMs, Milliseconds(now - asked).count());
        if (*length == notice.text.size()) {
          sample.fullMs = Milliseconds(now - start).count();
          break;
        }
        if (*length != lastLength) {
          lastLength = *length;
          lastChange = now;
          sample.fullMs = Milliseconds(now - start).count();
        } else if (!program.exactLength && lastLength > 0 && now - lastChange > kSettled) {
          outcome.problem = "settled at " + std::to_string(lastLength) + " characters, not " +
                            std::to_string(notice.text.size());
          break;
        }
      }
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      CloseHandle(process.hProcess);
      return {std::nullopt, "ended early with exit code " + std::to_string(code)};
    }
    if (Clock::now() - start > kTimeout) {
      outcome.problem = "timed out with " + std::to_string(lastLength) + " characters";
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 10000);
      CloseHandle(process.hProcess);
      return outcome;
    }
    Sleep(1);
  }

  if (check && outcome.problem.empty() &&
      textOf(search.textBox, notice.text.size()) != notice.text) {
    outcome.problem = "the text box's text differs from the notice";
  }
  sample.peakMiB = peakWorkingSetMiB(process.hProcess);
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  outcome.sample = sample;
  return outcome;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Samples of one program on one notice.
struct Series {
  std::vector<double> box, full, load, peak, stall;
  std::vector<std::optional<double>> fullByRound;  // for ratios within one round
  int failures = 0;
  void add(const std::optional<Sample>& sample) {
    fullByRound.push_back(sample ? std::optional(sample->fullMs) : std::nullopt);
    if (!sample) {
      ++failures;
      return;
    }
    box.push_back(sample->boxMs);
    full.push_back(sample->fullMs);
    load.push_back(sample->fullMs - sample->boxMs);
    peak.push_back(sample->peakMiB);
    stall.push_back(sample->stallMs);
  }
};

// The median of the ratios of two programs' times within each round. The machine's speed
// drifts over a run; within a round both programs see nearly the same machine.
double medianRoundRatio(const Series& numerator, const Series& denominator) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < numerator.fullByRound.size(); ++i) {
    const auto& top = numerator.fullByRound[i];
    const auto& bottom = denominator.fullByRound[i];
    if (top && bottom && *bottom > 0) ratios.push_back(*top / *bottom);
  }
  return median(ratios);
}

std::string ratioText(double ratio) {
  if (ratio <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ratio);
  return text;
}

std::string ratio(double numerator, double denominator) {
  return numerator > 0 && denominator > 0 ? ratioText(numerator / denominator) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  const std::vector<Program> programs = {
      {"Notice", windowsPath(NOTICE_EXE), L"\"" + windowsPath(NOTICE_EXE) + L"\"", L"TForm1",
       L"TMemo", true},
      {"floor", windowsPath(FLOOR_EXE), L"\"" + windowsPath(FLOOR_EXE) + L"\"", L"NoticeFloor",
       L"Edit", true},
      {"notepad", L"", L"notepad.exe contenu.txt", nullptr, L"Edit", false},
  };
  std::vector<Notice> notices = {
      prepareNotice("256 KiB", 256 * 1024, runs),
      prepareNotice("1 MiB", 1024 * 1024, runs),
      prepareNotice("8 MiB", 8 * 1024 * 1024, std::min(runs, 3)),
  };

  std::printf(
      "Loading a notice under Wine: from CreateProcess until the whole text is in the"
      " text box.\n\n");
  // The first start of a program pays for loading it and Wine's DLLs from disk; a user
  // who opens notices does not, so one untimed start of each comes first.
  for (const Program& program : programs) {
    const Outcome warmUp = runOnce(program, notices.front(), false);
    if (!warmUp.sample) {
      std::printf("  %-8s failed to start: %s\n", program.name, warmUp.problem.c_str());
    }
    Sleep(200);
  }

  std::vector<std::vector<Series>> results(notices.size(), std::vector<Series>(programs.size()));
  for (std::size_t n = 0; n < notices.size(); ++n) {
    const Notice& notice = notices[n];
    std::printf("%s (%zu bytes, %d runs each):\n", notice.label, notice.bytes, notice.runs);
    for (int run = 0; run < notice.runs; ++run) {
      // Each round starts with another program, so none always follows the same one.
      for (std::size_t k = 0; k < programs.size(); ++k) {
        const std::size_t p = (k + static_cast<std::size_t>(run)) % programs.size();
        const Outcome outcome = runOnce(programs[p], notice, run == 0);
        results[n][p].add(outcome.sample);
        if (outcome.sample) {
          std::printf("  %-8s %9.1f ms  (text box after %7.1f ms, peak %6.1f MiB)%s%s\n",
                      programs[p].name, outcome.sample->fullMs, outcome.sample->boxMs,
                      outcome.sample->peakMiB, outcome.problem.empty() ? "" : "  ",
                      outcome.problem.c_str());
        } else {
          std::printf("  %-8s failed: %s\n", programs[p].name, outcome.problem.c_str());
        }
        std::fflush(stdout);
        // Let Wine finish tearing the last process down before the next one is timed.
        Sleep(200);
      }
    }
  }

  const auto printTimes = [&](const char* title, std::vector<double> Series::*times) {
    std::printf("\n%s\n", title);
    std::printf("  %-8s %10s %10s %10s %14s %16s\n", "notice", "Notice", "floor", "notepad",
                "Notice/floor", "Notice/notepad");
    for (std::size_t n = 0; n < notices.size(); ++n) {
      const double notice = median(results[n][0].*times);
      const double floor = median(results[n][1].*times);
      const double notepad = median(results[n][2].*times);
      std::printf("  %-8s %10.1f %10.1f %10.1f %14s %16s\n", notices[n].label, notice, floor,
                  notepad, ratio(notice, floor).c_str(), ratio(notice, notepad).c_str());
    }
  };
  printTimes("Median time until the whole text is shown (ms):", &Series::full);

  std::printf(
      "\nMedian of the ratios within each round (less sensitive to the machine's drift):\n");
  std::printf("  %-8s %14s %16s\n", "notice", "Notice/floor", "Notice/notepad");
  for (std::size_t n = 0; n < notices.size(); ++n) {
    std::printf("  %-8s %14s %16s\n", notices[n].label,
                ratioText(medianRoundRatio(results[n][0], results[n][1])).c_str(),
                ratioText(medianRoundRatio(results[n][0], results[n][2])).c_str());
  }

  std::printf("\nMedian time until the text box exists, i.e. start-up (ms):\n");
  std::printf("  %-8s %10s %10s %10s\n", "notice", "Notice", "floor", "notepad");
  for (std::size_t n = 0; n < notices.size(); ++n) {
    std::printf("  %-8s %10.1f %10.1f %10.1f\n", notices[n].label, median(results[n][0].box),
                median(results[n][1].box), median(results[n][2].box));
  }

  printTimes(
      "Median time from the text box's creation to the whole text, i.e. start-up left out (ms):",
      &Series::load);

  std::printf(
      "\nMedian load time beside the longest wait for an answer meanwhile, the time the window"
      " does not answer (ms):\n");
  std::printf("  %-8s %10s %10s %10s %10s %10s %10s\n", "notice", "Notice", "answers",
              "floor", "answers", "notepad", "answers");
  for (std::size_t n = 0; n < notices.size(); ++n) {
    std::printf("  %-8s", notices[n].label);
    for (std::size_t p = 0; p < programs.size(); ++p) {
      std::printf(" %10.1f %10.1f", median(results[n][p].load), median(results[n][p].stall));
    }
    std::printf("\n");
  }

  std::printf("\nMedian peak working set (MiB):\n");
  std::printf("  %-8s %10s %10s %10s\n", "notice", "Notice", "floor", "notepad");
  for (std::size_t n = 0; n < notices.size(); ++n) {
    std::printf("  %-8s %10.1f %10.1f %10.1f\n", notices[n].label, median(results[n][0].peak),
                median(results[n][1].peak), median(results[n][2].peak));
  }

  int failures = 0;
  for (const auto& row : results) {
    for (const auto& series : row) failures += series.failures;
  }
  for (const auto& notice : notices) {
    std::error_code ignored;
    std::filesystem::remove_all(notice.folder, ignored);
  }
  if (failures) std::printf("\n%d run(s) failed; their figures are left out.\n", failures);
  return failures ? 1 : 0;
}
