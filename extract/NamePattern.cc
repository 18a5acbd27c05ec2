#include "extract/NamePattern.h"

#include <cstring>

#include "extract/Cp932.h"

namespace dimcut {

namespace {

// The length in bytes of the character at `s` (1 or 2). A lead byte and
// a byte that may end a double-byte character (0x40-0x7E, 0x80-0xFC) are
// one character; a lead byte before any other byte, the end of the text or
// a '/' between two names of a path is a character of its own.
int characterLength(const char* s) {
  unsigned char second = static_cast<unsigned char>(s[1]);
  bool pairs = isCp932LeadByte(static_cast<unsigned char>(s[0])) &&
               ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFC));
  return pairs ? 2 : 1;
}

// The character at `s` as a number: its byte, or lead * 256 + trail.
unsigned characterCode(const char* s) {
  unsigned first = static_cast<unsigned char>(s[0]);
  if (characterLength(s) == 1) return first;
  return first << 8 | static_cast<unsigned char>(s[1]);
}

unsigned upper(unsigned c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
unsigned lower(unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool inRange(unsigned c, unsigned low, unsigned high) {
  return (c >= low && c <= high) || (upper(c) >= low && upper(c) <= high) ||
         (lower(c) >= low && lower(c) <= high);
}

// Matches the set that starts at `p` (just after its '[') against the
// character `c`. Returns false where the set is never closed; otherwise sets
// `end` to the byte after its ']' and `member` to the answer.
bool matchSet(const char* p, unsigned c, const char** end, bool* member) {
  bool negated = *p == '!' || *p == '^';
  if (negated) ++p;
  bool found = false;
  bool first = true;
  while (*p != '\0' && (*p != ']' || first)) {
    first = false;
    if (*p == '\\' && p[1] != '\0') ++p;
    unsigned low = characterCode(p);
    p += characterLength(p);
    unsigned high = low;
    if (*p == '-' && p[1] != ']' && p[1] != '\0') {
      ++p;
      if (*p == '\\' && p[1] != '\0') ++p;
      high = characterCode(p);
      p += characterLength(p);
    }
    if (inRange(c, low, high)) found = true;
  }
  if (*p != ']') return false;
  *end = p + 1;
  *member = found != negated;
  return true;
}

// Matches one pattern element other than '*' at `p` against the character
// at `s`. On a match sets `next` to the element after it.
bool matchOne(const char* p, const char* s, const char** next) {
  unsigned c = characterCode(s);
  if (*p == '?') {
    *next = p + 1;
    return true;
  }
  if (*p == '[') {
    bool member = false;
    if (matchSet(p + 1, c, next, &member)) return member;
  } else if (*p == '\\' && p[1] != '\0') {
    ++p;
  }
  *next = p + characterLength(p);
  return upper(characterCode(p)) == upper(c);
}

}  // namespace

bool matchesPattern(const char* pattern, const char* name) {
  // After a '*' the rest of the pattern is tried at every character of the
  // name in turn; only the latest '*' needs retrying, so the cost stays
  // within the product of the two lengths.
  const char* p = pattern;
  const char* s = name;
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*s != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      starPattern = p;
      starName = s;
      continue;
    }
    const char* next = nullptr;
    if (*p != '\0' && matchOne(p, s, &next)) {
      p = next;
      s += characterLength(s);
      continue;
    }
    if (starPattern == nullptr) return false;
    starName += characterLength(starName);
    s = starName;
    p = starPattern;
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

std::string patternFromText(const char* text) {
  std::string bytes;
  return utf8ToCp932(text, std::strlen(text), bytes) ? bytes : std::string(text);
}

}  // namespace dimcut
