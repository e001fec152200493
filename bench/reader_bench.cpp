// Reading and splitting a 64 MiB notice, beside two cases measured in the same run: a
// memchr scan for CR over the same bytes (the bare cost of finding the line ends) and a
// fill of fresh memory with a text as long as the reader's (the bare cost of keeping the
// whole text). Their rates move with the machine and its load, so the table printed at
// the end sets the reader beside them as ratios, all from this one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "notice/notice_reader.h"
#include "tests/support/latin1_decoder.h"

namespace {

constexpr std::size_t kNoticeBytes = std::size_t{64} * 1024 * 1024;

class MemorySource : public notice::ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(std::span<char> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size());
    std::memcpy(buffer.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }
  std::size_t sizeHint() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

using notice_testing::Latin1Decoder;

// French prose of varied line lengths, in the given encoding of é, è, à, ç, ô.
std::string makeNotice(bool utf8) {
  const char* const lines[] = {
      "Lire attentivement cette notice avant d'utiliser l'appareil.",
      "Conserver \xE9 l'abri de la chaleur, \xE0 une temp\xE9rature inf\xE9rieure \xE0 25 \xB0"
      "C.",
      "En cas de doute, demandez conseil \xE0 votre pharmacien ou \xE0 votre m\xE9"
      "decin.",
      "Ne pas d\xE9passer la dose recommand\xE9"
      "e.",
      "",
      "Fabriqu\xE9 en France \x96 le\xE7on n\xB0 3 : ce qu'il faut savoir avant de commencer, "
      "pendant le traitement et apr\xE8s, pour les enfants comme pour les adultes \xE2g\xE9s.",
      "Tenir hors de port\xE9"
      "e des enfants.",
  };
  std::string ansi;
  ansi.reserve(kNoticeBytes + 256);
  for (std::size_t i = 0; ansi.size() < kNoticeBytes; ++i) {
    ansi += lines[i % std::size(lines)];
    ansi += "\r\n";
  }
  if (!utf8) return ansi;
  std::string encoded;
  encoded.reserve(ansi.size() + ansi.size() / 16);
  for (char c : ansi) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      encoded += c;
    } else {
      // Latin-1 to UTF-8; 0x96 (a dash in Windows-1252) becomes U+0096, still two bytes.
      encoded += static_cast<char>(0xC0 | (b >> 6));
      encoded += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return encoded;
}

const std::string& notice(bool utf8) {
  static const std::string ansi = makeNotice(false);
  static const std::string encoded = makeNotice(true);
  return utf8 ? encoded : ansi;
}

void readNotice(benchmark::State& state, bool utf8) {
  const std::string& bytes = notice(utf8);
  const Latin1Decoder ansi;
  for (auto _ : state) {
    MemorySource source(bytes);
    notice::NoticeText result = notice::readNotice(source, ansi);
    benchmark::DoNotOptimize(result.text.data());
    if (result.encoding != (utf8 ? notice::NoticeEncoding::Utf8 : notice::NoticeEncoding::Ansi)) {
      state.SkipWithError("wrong encoding detected");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void scanForCr(benchmark::State& state, bool utf8) {
  const std::string& bytes = notice(utf8);
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(end - at))) {
      ++lines;
      at = static_cast<const char*>(cr) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The number of UTF-16 units the reader makes of the notice: what fillFreshText writes.
std::size_t textUnits(bool utf8) {
  static const auto units = [](bool encoded) {
    MemorySource source(notice(encoded));
    return notice::readNotice(source, Latin1Decoder{}).text.size();
  };
  static const std::size_t ansi = units(false);
  static const std::size_t encoded = units(true);
  return utf8 ? encoded : ansi;
}

// Writing a text as long as the reader's into fresh memory, 32 KiB at a time from a
// buffer in cache: the memory a loader that keeps the whole text must fill. Its rate is counted in
// bytes of the notice, like the reader's, so that the two compare directly. The reader
// also keeps a copy of the file's bytes, which this floor does not pay.
void fillFreshText(benchmark::State& state, bool utf8) {
  const std::string& bytes = notice(utf8);
  const std::size_t units = textUnits(utf8);
  const std::u16string step(std::size_t{32} * 1024, u'x');
  for (auto _ : state) {
    std::u16string text;
    text.reserve(units);
    while (text.size() + step.size() <= units) text.append(step);
    text.append(step, 0, units - text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The scan is over far sooner than the reading, so it runs more often to be timed as long.
BENCHMARK_CAPTURE(readNotice, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(scanForCr, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(128);
BENCHMARK_CAPTURE(fillFreshText, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(readNotice, utf8, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(scanForCr, utf8, true)->Unit(benchmark::kMillisecond)->Iterations(128);
BENCHMARK_CAPTURE(fillFreshText, utf8, true)->Unit(benchmark::kMillisecond)->Iterations(8);

// Google Benchmark 1.8 (Debian 13) replaced Run::error_occurred (1.7, Debian 12) with
// Run::skipped, which also counts a case skipped on purpose.
template <class Run>
bool didNotFinish(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return static_cast<bool>(run.skipped);
  } else {
    return run.error_occurred;
  }
}

// Shows every run as the library would, and keeps each case's byte rate for the table.
class SideBySide : public benchmark::BenchmarkReporter {
 public:
  explicit SideBySide(benchmark::BenchmarkReporter& shown) : shown_(shown) {}

  bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    shown_.ReportRuns(runs);
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (run.run_type != Run::RT_Iteration || didNotFinish(run) || rate == run.counters.end()) {
        continue;
      }
      // "readNotice/ansi/iterations:8" is kept as "readNotice/ansi".
      const std::string& name = run.run_name.function_name;
      rates_[name] = rate->second.value;
    }
  }
  void Finalize() override { shown_.Finalize(); }

  // Bytes of the notice per second of CPU time, or 0 when the case did not run.
  double rate(const std::string& name) const {
    const auto found = rates_.find(name);
    return found == rates_.end() ? 0 : found->second;
  }

 private:
  benchmark::BenchmarkReporter& shown_;
  std::map<std::string, double> rates_;
};

std::string throughput(double bytesPerSecond) {
  if (bytesPerSecond <= 0) return "-";
  char text[32];
  if (bytesPerSecond >= 1024.0 * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.2f GiB/s", bytesPerSecond / (1024.0 * 1024 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB/s", bytesPerSecond / (1024.0 * 1024));
  }
  return text;
}

std::string ratio(double part, double whole) {
  if (part <= 0 || whole <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", part / whole);
  return text;
}

// The reader beside the scan and the fill, each encoding's three cases measured one after
// the other in this run. Figures from different runs, let alone machines, do not compare.
void printSideBySide(const SideBySide& rates, std::FILE* out) {
  std::fprintf(out,
               "\nSide by side, this run only (bytes of the notice per second of CPU time):\n");
  std::fprintf(out, "%-6s %12s %12s %14s %18s %25s\n", "notice", "readNotice", "memchr",
               "fillFreshText", "readNotice/memchr", "readNotice/fillFreshText");
  for (const char* encoding : {"ansi", "utf8"}) {
    const std::string suffix = std::string("/") + encoding;
    const double reader = rates.rate("readNotice" + suffix);
    const double scan = rates.rate("scanForCr" + suffix);
    const double fill = rates.rate("fillFreshText" + suffix);
    std::fprintf(out, "%-6s %12s %12s %14s %18s %25s\n", encoding, throughput(reader).c_str(),
                 throughput(scan).c_str(), throughput(fill).c_str(), ratio(reader, scan).c_str(),
                 ratio(reader, fill).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::BenchmarkReporter& shown = *benchmark::CreateDefaultDisplayReporter();
  SideBySide reporter(shown);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // After a JSON or CSV report the table goes to stderr, so that stdout stays parseable.
  const bool console = dynamic_cast<benchmark::ConsoleReporter*>(&shown) != nullptr;
  printSideBySide(reporter, console ? stdout : stderr);
  benchmark::Shutdown();
  return 0;
}
