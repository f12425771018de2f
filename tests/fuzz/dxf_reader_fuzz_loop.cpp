// A mutation loop for compilers without libFuzzer: every corpus drawing is cut off at random
// points, has bytes flipped, lines dropped, duplicated and swapped, and numbers replaced, and each
// result goes through the reader. Seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_paths.h"

// Feeds damaged copies of the corpus drawings, then short random byte strings, to the fuzz entry
// point declared here, inside the test process. One generator with a fixed seed drives the choices
// in sequence, so adding or removing a draw changes the inputs after it. Nothing is expected of
// the results: an exception other than DxfError escapes to the test framework, and a crash ends
// the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

class Rng {
 public:
  // The shifts and xors in next() would keep a zero state at zero for good, so the lowest bit is
  // forced on. Seeds 6 and 7 therefore give the same sequence.
  explicit Rng(std::uint64_t seed) : s_(seed | 1) {}
  std::uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // Gives 0 to n - 1. For n of 0 it returns 0 without drawing, which avoids a division by zero.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t s_;
};

// Pieces keep their newline, so joining them restores the input: "a\nb" becomes "a\n" and "b".
std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      out.push_back(s.substr(b, i - b + 1));
      b = i + 1;
    }
  }
  if (b < s.size()) out.push_back(s.substr(b));
  return out;
}

std::string mutate(const std::string& in, Rng& rng) {
  std::string s = in;
  const int kind = static_cast<int>(rng.below(6));
  if (s.empty()) return s;
  switch (kind) {
    case 0:  // cut off anywhere
      s.resize(rng.below(s.size()));
      break;
    case 1:  // flip some bytes
      for (int k = 0; k < 1 + static_cast<int>(rng.below(16)); ++k) s[rng.below(s.size())] = static_cast<char>(rng.next());
      break;
    default: {
      std::vector<std::string> lines = split_lines(s);
      if (lines.size() < 2) break;
      for (int k = 0; k < 1 + static_cast<int>(rng.below(8)); ++k) {
        const std::size_t i = rng.below(lines.size());
        const std::size_t j = rng.below(lines.size());
        // Dropping stops at two lines: from there kind 2 falls through to the last branch and
        // replaces a line instead, so the list never runs empty.
        if (kind == 2 && lines.size() > 2) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        else if (kind == 3) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[j]);
        else if (kind == 4) std::swap(lines[i], lines[j]);
        else {
          static const char* kValues[] = {"-1\n", "2147483647\n", "99999999999999999999\n", "nan\n", "1e308\n",
                                          "-32768\n", "0\n", "\n", "SECTION\n", "ENDSEC\n", "EOF\n", "{\n"};
          lines[i] = kValues[rng.below(sizeof kValues / sizeof kValues[0])];
        }
        if (lines.empty()) break;
      }
      s.clear();
      for (const auto& l : lines) s += l;
      break;
    }
  }
  return s;
}

TEST(DxfReaderFuzzLoop, MutatedCorpusNeverCrashes) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(velkora::test::corpus_dir())) {
    if (entry.path().extension() == ".dxf") seeds.push_back(velkora::test::read_file(entry.path()));
  }
  ASSERT_FALSE(seeds.empty());
  Rng rng(20261221);
  // About 3000 inputs: seconds, not minutes, on the small corpus files.
  for (int round = 0; round < 100; ++round) {
    for (const auto& seed : seeds) {
      const std::string input = mutate(seed, rng);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
  }
  // Pure noise and tiny inputs as well.
  for (int i = 0; i < 500; ++i) {
    std::string noise(rng.below(64), '\0');
    for (char& c : noise) c = static_cast<char>(rng.next());
    if (i % 3 == 0) noise = "  0\nSECTION\n  2\nENTITIES\n" + noise;
    // The length is given because the marker ends in a NUL that a plain C string would lose: 18
    // characters of text, CR, LF, 0x1A and NUL make 22.
    if (i % 5 == 0) noise = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + noise;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(noise.data()), noise.size());
  }
}

}  // namespace
