// Reading and splitting a 64 MiB notice, beside a memchr scan for CR over the same
// bytes: the scan is the floor that no line splitter can beat, so the ratio of the
// two byte rates shows what the decoding and the line rules cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "notice/notice_reader.h"
#include "tests/support/latin1_decoder.h"

namespace {

constexpr std::size_t kNoticeBytes = 64 * 1024 * 1024;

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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Writing a text of the same length into fresh memory, 32 KiB at a time from a buffer
// in cache: the other floor, that of the memory any loader must fill. Where first
// touches of memory are slow (virtual machines), it dominates the reading.
void fillFreshText(benchmark::State& state, bool utf8) {
  const std::string& bytes = notice(utf8);
  const std::u16string step(32 * 1024, u'x');
  const std::size_t units = bytes.size() + bytes.size() / 32;
  for (auto _ : state) {
    std::u16string text;
    text.reserve(units);
    while (text.size() + step.size() <= units) text.append(step);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(readNotice, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(scanForCr, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(readNotice, utf8, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(scanForCr, utf8, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(fillFreshText, ansi, false)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
