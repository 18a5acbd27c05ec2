#include "extract/Cp932.h"

#include <cstdint>

namespace dimcut {

namespace {

#include "extract/Cp932Table.inc"

// The grid of kCp932Pairs: 31 lead bytes 0x81-0x9F, then 29 from 0xE0 to
// 0xFC; 63 trail bytes 0x40-0x7E, then 125 from 0x80 to 0xFC.
constexpr std::size_t kLowLeads = 0x9F - 0x81 + 1;
constexpr std::size_t kLeads = kLowLeads + (0xFC - 0xE0 + 1);
constexpr std::size_t kLowTrails = 0x7E - 0x40 + 1;
constexpr std::size_t kTrails = kLowTrails + (0xFC - 0x80 + 1);
constexpr std::size_t kCells = sizeof kCp932Pairs / sizeof kCp932Pairs[0];
constexpr std::size_t kEncoded = sizeof kCp932PairsByCharacter / sizeof kCp932PairsByCharacter[0];
static_assert(kCells == kLeads * kTrails, "the table's grid is 60 lead bytes by 188 trail bytes");

// Where nothing is found: no row, column or cell.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The single-byte katakana 0xA1-0xDF are U+FF61-U+FF9F, in order.
constexpr unsigned char kFirstKatakana = 0xA1;
constexpr unsigned char kLastKatakana = 0xDF;
constexpr std::uint32_t kFirstKatakanaCode = 0xFF61;
constexpr std::uint32_t kLastKatakanaCode = kFirstKatakanaCode + (kLastKatakana - kFirstKatakana);

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

std::size_t leadRow(unsigned char b) {
  if (b >= 0x81 && b <= 0x9F) return b - 0x81;
  if (b >= 0xE0 && b <= 0xFC) return kLowLeads + (b - 0xE0);
  return kNone;
}

std::size_t trailColumn(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E) return b - 0x40;
  if (b >= 0x80 && b <= 0xFC) return kLowTrails + (b - 0x80);
  return kNone;
}

// The two bytes of the pair in `cell` (below kCells), appended to `out`.
void appendPair(std::string& out, std::size_t cell) {
  std::size_t row = cell / kTrails;
  std::size_t column = cell % kTrails;
  out += static_cast<char>(row < kLowLeads ? 0x81 + row : 0xE0 + (row - kLowLeads));
  out += static_cast<char>(column < kLowTrails ? 0x40 + column : 0x80 + (column - kLowTrails));
}

// The cell of kCp932Pairs that encodes `codePoint`, or kNone.
std::size_t encodingCell(std::uint32_t codePoint) {
  std::size_t low = 0;
  std::size_t high = kEncoded;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::size_t cell = kCp932PairsByCharacter[middle];
    if (cell >= kCells) return kNone;
    std::uint32_t held = kCp932Pairs[cell];
    if (held == codePoint) return cell;
    if (held < codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return kNone;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes the UTF-8 character at `p`, of which `left` (at least 1) bytes may
// be read: returns its length and stores it, or returns 0 where the bytes
// are no valid UTF-8 (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a cut sequence).
std::size_t decodeUtf8(const unsigned char* p, std::size_t left, std::uint32_t* codePoint) {
  unsigned char b = p[0];
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  }
  // The lead byte's high bits give the length; the rest of it starts the
  // value, which must need that length.
  std::size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0) return 0;
  static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t value = b & (0x7F >> length);
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(p[i])) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *codePoint = value;
  return length;
}

}  // namespace

int decodeCp932(const unsigned char* p, std::size_t left, std::uint32_t* codePoint) {
  *codePoint = kNoCharacter;
  if (left == 0) return 0;
  unsigned char b = p[0];
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  }
  if (b >= kFirstKatakana && b <= kLastKatakana) {
    *codePoint = kFirstKatakanaCode + (b - kFirstKatakana);
    return 1;
  }
  std::size_t row = leadRow(b);
  if (row == kNone || left < 2) return 1;
  std::size_t column = trailColumn(p[1]);
  if (column == kNone) return 1;
  std::size_t cell = row * kTrails + column;
  if (cell >= kCells || kCp932Pairs[cell] == 0) return 1;
  *codePoint = kCp932Pairs[cell];
  return 2;
}

void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = kReplacementCharacter;
  }
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool cp932ToUtf8(const char* bytes, std::size_t length, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t codePoint;
    i += static_cast<std::size_t>(decodeCp932(p + i, length - i, &codePoint));
    if (codePoint == kNoCharacter) return false;
    appendUtf8(text, codePoint);
  }
  out.swap(text);
  return true;
}

std::string cp932ToUtf8Replacing(const char* bytes, std::size_t length, std::uint32_t replacement) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t codePoint;
    i += static_cast<std::size_t>(decodeCp932(p + i, length - i, &codePoint));
    appendUtf8(text, codePoint == kNoCharacter ? replacement : codePoint);
  }
  return text;
}

bool utf8ToCp932(const char* bytes, std::size_t length, std::string& out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t codePoint;
    std::size_t taken = decodeUtf8(p + i, length - i, &codePoint);
    if (taken == 0) return false;
    i += taken;
    if (codePoint < 0x80) {
      text += static_cast<char>(codePoint);
    } else if (codePoint >= kFirstKatakanaCode && codePoint <= kLastKatakanaCode) {
      text += static_cast<char>(kFirstKatakana + (codePoint - kFirstKatakanaCode));
    } else {
      std::size_t cell = encodingCell(codePoint);
      if (cell == kNone) return false;
      appendPair(text, cell);
    }
  }
  out.swap(text);
  return true;
}

}  // namespace dimcut
