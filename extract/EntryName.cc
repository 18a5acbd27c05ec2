#include "extract/EntryName.h"

#include <cstring>

#include "extract/Cp932.h"

namespace dimcut {

namespace {

constexpr unsigned char kStandsForDeletedMark = 0x05;
constexpr unsigned char kDeletedMarkByte = 0xE5;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Decodes `length` bytes into characters; a byte that starts no character
// gives kNoCharacter. Where `entryName`, a first byte 0x05 is read as 0xE5.
std::u32string decode(const char* bytes, std::size_t length, bool entryName) {
  std::string own;
  if (entryName && length > 0 && static_cast<unsigned char>(bytes[0]) == kStandsForDeletedMark) {
    own.assign(bytes, length);
    own[0] = static_cast<char>(kDeletedMarkByte);
    bytes = own.data();
  }
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    uint32_t c = kNoCharacter;
    i += static_cast<std::size_t>(decodeCp932(p + i, length - i, &c));
    out += static_cast<char32_t>(c);
  }
  return out;
}

// True where every byte is a printable ASCII character (which also rules
// out a first byte 0x05): the name is its own text, and most names are.
bool isPlainAscii(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

std::string displayOf(const std::u32string& characters) {
  std::string out;
  for (char32_t c : characters) {
    if (c == kNoCharacter) {
      appendUtf8(out, kReplacementCharacter);
    } else if (isControl(c)) {
      out += '?';
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

bool equalsIgnoringAsciiCase(const std::u32string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t x = a[i];
    if (x >= U'a' && x <= U'z') x = x - U'a' + U'A';
    if (x != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// True where Windows takes `name` for a device rather than a file: the part
// before the first point, trailing spaces ignored, is a device's name, so
// "NUL", "nul.txt" and "Com1.DAT" all name devices.
bool isWindowsDeviceName(const std::u32string& name) {
  std::u32string base = name.substr(0, name.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (equalsIgnoringAsciiCase(base, device)) return true;
  }
  // COM and LPT ports take a digit, the superscripts 1 to 3 included.
  if (base.size() == 4 && (equalsIgnoringAsciiCase(base.substr(0, 3), "COM") ||
                           equalsIgnoringAsciiCase(base.substr(0, 3), "LPT"))) {
    char32_t digit = base[3];
    return (digit >= U'0' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' ||
           digit == U'\u00B3';
  }
  return false;
}

bool refusedBy(FileNameRules rules, char32_t c) {
  if (c == U'/') return true;
  switch (rules) {
    case FileNameRules::kPosix:
      return false;
    case FileNameRules::kWindows:
      return c < 0x80 && std::strchr("\\:*?\"<>|", static_cast<int>(c)) != nullptr;
    case FileNameRules::kArchive:
      return c == U'\\' || c == U':';
  }
  return false;
}

}  // namespace

std::string displayName(const char* entryName) {
  std::size_t length = std::strlen(entryName);
  if (isPlainAscii(entryName, length)) return std::string(entryName, length);
  return displayOf(decode(entryName, length, true));
}

std::string displayPath(const char* path) {
  std::string out;
  for (const char* name = path;;) {
    const char* end = std::strchr(name, '/');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - name) : std::strlen(name);
    if (isPlainAscii(name, length)) {
      out.append(name, length);
    } else {
      out += displayOf(decode(name, length, true));
    }
    if (end == nullptr) return out;
    out += '/';
    name = end + 1;
  }
}

std::string displayText(const char* bytes, std::size_t length) {
  if (isPlainAscii(bytes, length)) return std::string(bytes, length);
  return displayOf(decode(bytes, length, false));
}

std::string pathAsWritten(const char* path) {
  std::string written(path);
  for (std::size_t i = 0; i < written.size(); ++i) {
    bool first = i == 0 || written[i - 1] == '/';
    if (first && static_cast<unsigned char>(written[i]) == kStandsForDeletedMark) {
      written[i] = static_cast<char>(kDeletedMarkByte);
    }
  }
  return written;
}

std::string fileName(const char* entryName, FileNameRules rules) {
  std::size_t length = std::strlen(entryName);
  if (rules != FileNameRules::kWindows && isPlainAscii(entryName, length)) {
    // Most names: each byte is its character, and only the rules' own
    // characters change.
    std::string plain(entryName, length);
    for (char& c : plain) {
      if (refusedBy(rules, static_cast<unsigned char>(c))) c = '_';
    }
    if (plain.empty() || plain == "." || plain == "..") return std::string();
    return plain;
  }
  std::u32string name = decode(entryName, length, true);
  for (char32_t& c : name) {
    if (c == kNoCharacter || isControl(c) || refusedBy(rules, c)) c = U'_';
  }
  if (rules == FileNameRules::kWindows) {
    // Windows drops trailing points and spaces from a name as it creates
    // the file; dropping them here names the file that really appears.
    while (!name.empty() && (name.back() == U'.' || name.back() == U' ')) name.pop_back();
    if (isWindowsDeviceName(name)) return std::string();
  }
  if (name.empty() || name == U"." || name == U"..") return std::string();
  std::string out;
  for (char32_t c : name) appendUtf8(out, c);
  return out;
}

}  // namespace dimcut
