// Code page 932 (Shift_JIS as Windows extends it), the character set of the
// names in a disk's directory, decoded and encoded by the project's own
// table, with no converter of the C library or the system.
//
// The table (extract/Cp932Table.inc) is generated from Python's cp932 codec
// by tools/make_cp932_table.py: ASCII 0x00-0x7F, the single-byte katakana
// 0xA1-0xDF (U+FF61-U+FF9F), JIS X 0208, NEC row 13 (0x87xx), the
// NEC-selected IBM extensions (0xED, 0xEE), the IBM extensions (0xFA-0xFC)
// and the user-defined area 0xF0-0xF9 (U+E000-U+E757). The single bytes
// 0x80, 0xA0 and 0xFD-0xFF start no character, as in Microsoft's published
// table and in glibc's converter.
//
// Decoding: a byte below 0x80 or from 0xA1 to 0xDF is a character by
// itself. A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one
// character where the table defines that pair. Any other byte, and a lead
// byte whose next byte ends no defined pair (or that is the last byte),
// starts no character and is invalid alone: decoding goes on at the very
// next byte, so a broken pair costs one byte and never swallows the
// character after it (a second byte 0x5C, for instance, stays a
// backslash). Within a defined pair the second byte is part of the
// character, whatever ASCII character it looks like (0x95 0x5C is one
// kanji, no backslash).
//
#ifndef DIMCUT_EXTRACT_CP932_H_
#define DIMCUT_EXTRACT_CP932_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace dimcut {

// True for a byte that starts a double-byte character.
inline bool isCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// What decodeCp932 stores for a byte that starts no character.
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;

// Decodes the character that starts at `p`, of which `left` bytes may be
// read. Returns the number of bytes it takes (1 or 2) and stores its code
// point in `*codePoint`, or kNoCharacter and 1 where the byte at `p`
// starts no character. Returns 0 (and stores kNoCharacter) only where
// `left` is 0.
int decodeCp932(const unsigned char* p, std::size_t left, std::uint32_t* codePoint);

// Appends `codePoint` to `out` in UTF-8; a value that is no Unicode scalar
// value (a surrogate, or past U+10FFFF) appends U+FFFD.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Converts a whole text from code page 932 to UTF-8 into `out`. Returns
// false, leaving `out` unchanged, where any byte starts no character.
bool cp932ToUtf8(const char* bytes, std::size_t length, std::string& out);

// Converts a whole text from code page 932 to UTF-8, each byte that starts
// no character becoming `replacement` (appended as appendUtf8 does).
std::string cp932ToUtf8Replacing(const char* bytes, std::size_t length, std::uint32_t replacement);

// Converts a whole text from UTF-8 to code page 932 into `out`. Returns
// false, leaving `out` unchanged, where the text is not valid UTF-8
// (overlong forms, surrogates and cut sequences included) or holds a
// character with no form in code page 932. A character with several forms
// gets the one Windows' and glibc's encoders give (Cp932Table.inc); a character that code page 932
// only resembles (U+00A2 CENT SIGN, next to U+FFE0 FULLWIDTH CENT SIGN) has no form.
bool utf8ToCp932(const char* bytes, std::size_t length, std::string& out);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_CP932_H_
