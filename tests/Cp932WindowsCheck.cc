// Code page 932 by the project's table (extract/Cp932.h) against Windows'
// own converter, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS), over every
// single byte and every lead byte 0x81-0xFC before every byte. Built by the
// Windows build only, run under Wine by .ci/steps/30-windows.sh.
//
// Windows tells only whether a whole sequence converts, so each sequence
// is compared whole: the same characters, or both refuse it. Differences
// are printed by class with a few examples; the program exits 1 where a
// difference belongs to no class listed below as expected.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "extract/Cp932.h"

namespace {

using Characters = std::vector<std::uint32_t>;

// The characters of `bytes`, or false where Windows refuses them. Every
// character of code page 932 is one UTF-16 unit.
bool decodeByWindows(const std::string& bytes, Characters& out) {
  wchar_t units[8];
  int count = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                  static_cast<int>(bytes.size()), units, 8);
  if (count <= 0) return false;
  out.assign(units, units + count);
  return true;
}

std::string show(const std::string& bytes) {
  std::string s;
  char part[8];
  for (unsigned char b : bytes) {
    std::snprintf(part, sizeof part, s.empty() ? "%02X" : " %02X", b);
    s += part;
  }
  return s;
}

// The characters of `bytes` by the table, or false where a byte starts none.
// Given `windowsSingles`, the five single bytes the table leaves undefined
// are read as Python's codec reads them, which follows Windows, and each
// one so read is added to `*windowsSingles`.
bool decodeByTable(const std::string& bytes, std::string* windowsSingles, Characters& out) {
  out.clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t codePoint;
    int taken = dimcut::decodeCp932(p + i, bytes.size() - i, &codePoint);
    if (codePoint == dimcut::kNoCharacter && windowsSingles != nullptr) {
      static const struct {
        unsigned char byte;
        std::uint32_t codePoint;
      } kSingles[] = {
          {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};
      for (const auto& single : kSingles) {
        if (p[i] != single.byte) continue;
        codePoint = single.codePoint;
        *windowsSingles += show(std::string(1, static_cast<char>(p[i]))) + " ";
      }
    }
    if (codePoint == dimcut::kNoCharacter) return false;
    out.push_back(codePoint);
    i += static_cast<std::size_t>(taken);
  }
  return true;
}

std::string show(bool decoded, const Characters& characters) {
  if (!decoded) return "refused";
  std::string s;
  char part[16];
  for (std::uint32_t c : characters) {
    std::snprintf(part, sizeof part, s.empty() ? "U+%04X" : " U+%04X", static_cast<unsigned>(c));
    s += part;
  }
  return s;
}

// Why the one expected class of difference is expected.
const char kWindowsSingles[] =
    "Windows' converter reads some of the single bytes 0x80, 0xA0, 0xFD, 0xFE, 0xFF as "
    "characters (Python's codec, which follows it, reads all five: U+0080, U+F8F0-U+F8F3; Wine "
    "reads 0x80 alone); Microsoft's published table and glibc leave them undefined, and so does "
    "the table, so that no name turns into text that another converter cannot turn back";

struct Class {
  int count = 0;
  std::vector<std::string> examples;
};

}  // namespace

int main() {
  std::vector<std::string> sequences;
  for (int b = 0; b < 256; ++b) sequences.push_back(std::string(1, static_cast<char>(b)));
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int second = 0; second < 256; ++second) {
      sequences.push_back({static_cast<char>(lead), static_cast<char>(second)});
    }
  }

  std::map<std::string, Class> expected, unexpected;
  int same = 0;
  for (const std::string& bytes : sequences) {
    Characters windows, ours, oursWithSingles;
    bool windowsDecoded = decodeByWindows(bytes, windows);
    bool oursDecoded = decodeByTable(bytes, nullptr, ours);
    if (windowsDecoded == oursDecoded && (!oursDecoded || windows == ours)) {
      ++same;
      continue;
    }
    std::string example = show(bytes) + ": Windows " + show(windowsDecoded, windows) + ", table " +
                          show(oursDecoded, ours);
    Class* into;
    std::string singles;
    if (windowsDecoded && decodeByTable(bytes, &singles, oursWithSingles) &&
        oursWithSingles == windows) {
      into = &expected["expected: Windows reads the single byte " + singles + "as a character"];
    } else {
      std::string kind = std::to_string(bytes.size()) + " bytes, Windows " +
                         (windowsDecoded ? "decodes" : "refuses") + ", table " +
                         (oursDecoded ? "decodes" : "refuses");
      if (windowsDecoded && oursDecoded) kind += " other characters";
      into = &unexpected["unexpected: " + kind];
    }
    ++into->count;
    if (into->examples.size() < 8) into->examples.push_back(example);
  }

  std::printf("%zu sequences compared, %d the same\n", sequences.size(), same);
  for (const auto* classes : {&expected, &unexpected}) {
    for (const auto& c : *classes) {
      std::printf("%d sequences differ, %s\n", c.second.count, c.first.c_str());
      for (const std::string& e : c.second.examples) std::printf("  %s\n", e.c_str());
    }
  }
  if (!expected.empty()) std::printf("expected, as %s\n", kWindowsSingles);
  if (!unexpected.empty()) {
    std::printf("code page 932: the table differs from Windows beyond the expected\n");
    return 1;
  }
  std::printf("code page 932: the table agrees with Windows but where expected\n");
  return 0;
}
