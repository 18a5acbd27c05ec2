#include "extract/NameClaims.h"

#include <cstdint>

#include "extract/Cp932.h"

namespace dimcut {

namespace {

// The upper case of the letters code page 932 holds in both cases.
uint32_t upperOf(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 0xFF21;      // full-width Latin
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20;  // Greek
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;                 // Cyrillic
  if (c == 0x0451) return 0x0401;                                  // Cyrillic yo
  if (c >= 0x2170 && c <= 0x217F) return c - 0x10;                 // small Roman numerals
  return c;
}

// Decodes one character of UTF-8 at `i`; text the program made itself is
// valid UTF-8, and anything else passes as single bytes.
uint32_t nextCharacter(const std::string& s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return b;
  }
  uint32_t c = b & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k)
    c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += 1 + extra;
  return c;
}

}  // namespace

std::string foldCase(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    uint32_t c = nextCharacter(text, i);
    uint32_t upper = upperOf(c);
    if (upper == c) {
      out.append(text, start, i - start);
    } else {
      appendUtf8(out, upper);
    }
  }
  return out;
}

std::string NameClaims::keyOf(const std::string& folder, const std::string& name) const {
  // NUL never occurs in a host name, so folder and name cannot run into
  // each other.
  std::string key = folder + '\0' + name;
  return ignoreCase_ ? foldCase(key) : key;
}

const NameClaims::Holder* NameClaims::claim(const std::string& folder, const std::string& name,
                                            const char* entryName, Kind kind, const char* path,
                                            int tag) {
  auto found = claims_.emplace(keyOf(folder, name), Holder{entryName, kind, path, tag});
  if (found.second) return nullptr;
  Holder& held = found.first->second;
  if (held.kind != kind || held.entryName != entryName) return &held;
  held.path = path;
  held.tag = tag;
  return nullptr;
}

const NameClaims::Holder* NameClaims::holder(const std::string& folder,
                                             const std::string& name) const {
  auto found = claims_.find(keyOf(folder, name));
  return found == claims_.end() ? nullptr : &found->second;
}

}  // namespace dimcut
