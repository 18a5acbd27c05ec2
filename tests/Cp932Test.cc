// Code page 932 by the project's own table (extract/Cp932.h): every one- and
// two-byte sequence against glibc's converter, the characters that matter
// for disk names, and the way back from UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extract/Cp932.h"

namespace dimcut {
namespace testing {
namespace {

// How a whole sequence decodes: the UTF-8 of the characters before the first
// byte that starts none, and that byte's offset (-1 where there is none).
struct Outcome {
  std::string text;
  int invalidAt = -1;

  bool operator==(const Outcome& o) const { return text == o.text && invalidAt == o.invalidAt; }
};

std::string hex(const std::string& bytes) {
  std::ostringstream s;
  const char* digits = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    s << (i ? " " : "") << digits[b >> 4] << digits[b & 15];
  }
  return s.str();
}

std::string describe(const Outcome& o) {
  std::string s = o.text.empty() ? "nothing" : "\"" + o.text + "\" (" + hex(o.text) + ")";
  if (o.invalidAt >= 0) s += ", then byte " + std::to_string(o.invalidAt) + " starts no character";
  return s;
}

Outcome decodeByTable(const std::string& bytes) {
  Outcome o;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t codePoint;
    int taken = decodeCp932(p + i, bytes.size() - i, &codePoint);
    if (codePoint == kNoCharacter) {
      o.invalidAt = static_cast<int>(i);
      break;
    }
    appendUtf8(o.text, codePoint);
    i += static_cast<std::size_t>(taken);
  }
  return o;
}

// glibc stops at the first byte it cannot convert (EILSEQ), or at a lead
// byte that ends the input (EINVAL); what it wrote before stands.
Outcome decodeByIconv(iconv_t converter, const std::string& bytes) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char buffer[64];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  Outcome o;
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
    o.invalidAt = static_cast<int>(in - bytes.data());
  }
  o.text.assign(buffer, static_cast<std::size_t>(out - buffer));
  return o;
}

// Every single byte, and every lead byte 0x81-0xFC before every byte, reach
// the same characters, or fail at the same byte, by the table and by glibc.
// glibc's CP932 module holds the same pairs as Python's cp932 codec, and
// leaves undefined the five single bytes the table leaves undefined (0x80,
// 0xA0, 0xFD-0xFF), so there is no exception to list: a difference is a
// fault of the table or of the decoder. Differences are gathered by class
// (glibc's answer against ours, shape of the sequence) to read at a glance.
TEST(Cp932, DecodesEveryShortSequenceAsGlibcDoes) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "the C library has no CP932 converter to compare with (glibc: its gconv "
                    "module CP932)";
  }
  std::vector<std::string> sequences;
  for (int b = 0; b < 256; ++b) sequences.push_back(std::string(1, static_cast<char>(b)));
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int second = 0; second < 256; ++second) {
      sequences.push_back({static_cast<char>(lead), static_cast<char>(second)});
    }
  }
  std::map<std::string, std::vector<std::string>> differences;
  int whole = 0;
  for (const std::string& bytes : sequences) {
    Outcome glibc = decodeByIconv(converter, bytes);
    Outcome ours = decodeByTable(bytes);
    if (glibc.invalidAt < 0) ++whole;
    if (glibc == ours) continue;
    std::string kind =
        std::to_string(bytes.size()) + " bytes, glibc " +
        (glibc.invalidAt < 0 ? "decodes" : "stops at " + std::to_string(glibc.invalidAt)) +
        ", table " +
        (ours.invalidAt < 0 ? "decodes" : "stops at " + std::to_string(ours.invalidAt));
    differences[kind].push_back(hex(bytes) + ": glibc " + describe(glibc) + "; table " +
                                describe(ours));
  }
  iconv_close(converter);
  for (const auto& kind : differences) {
    std::string examples;
    for (std::size_t i = 0; i < kind.second.size() && i < 5; ++i) {
      examples += "\n  " + kind.second[i];
    }
    ADD_FAILURE() << kind.second.size() << " sequences of " << kind.first << examples;
  }
  // 9604 pairs, 128 ASCII bytes, 63 katakana, and the two-byte sequences of
  // a lead byte 0xA1-0xDF (a katakana) before ASCII or another katakana.
  EXPECT_EQ(whole, 9604 + 128 + 63 + 63 * (128 + 63)) << "sequences glibc decodes whole";
}

struct SpotCase {
  const char* what;
  std::string bytes;
  std::string text;  // UTF-8, U+FFFD for each byte that starts no character
};

void PrintTo(const SpotCase& k, std::ostream* os) { *os << k.what; }

class Cp932Spot : public ::testing::TestWithParam<SpotCase> {};

// The replacing decoder gives `text`; the strict one gives it too where it
// holds no U+FFFD and otherwise fails, leaving its output alone.
TEST_P(Cp932Spot, Decodes) {
  const SpotCase& k = GetParam();
  EXPECT_EQ(cp932ToUtf8Replacing(k.bytes.data(), k.bytes.size(), 0xFFFD), k.text);
  std::string out = "unchanged";
  bool whole = k.text.find("\xEF\xBF\xBD") == std::string::npos;
  EXPECT_EQ(cp932ToUtf8(k.bytes.data(), k.bytes.size(), out), whole);
  EXPECT_EQ(out, whole ? k.text : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(
    NameCharacters, Cp932Spot,
    ::testing::Values(
        // A second byte 0x80 or 0x5C is part of the character.
        SpotCase{"katakana_mu_second_byte_80", "\x83\x80", "ム"},
        SpotCase{"division_sign_second_byte_80", "\x81\x80", "÷"},
        SpotCase{"kanji_hyou_second_byte_5C_is_no_backslash", "\x95\x5C", "表"},
        SpotCase{"kanji_then_backslash", "\x95\x5C\x5C", "表\\"},
        SpotCase{"single_byte_katakana", "\xB1\xDF", "ｱﾟ"},
        SpotCase{"user_defined_first", "\xF0\x40", "\xEE\x80\x80"},  // U+E000
        SpotCase{"user_defined_last", "\xF9\xFC", "\xEE\x9D\x97"},   // U+E757
        SpotCase{"nec_row_13", "\x87\x40", "①"}, SpotCase{"ibm_extension", "\xFA\x40", "ⅰ"},
        SpotCase{"nec_selected_ibm_extension", "\xED\x40", "纊"},
        SpotCase{"name_with_extension", "\x83\x65\x83\x58\x83\x67.TXT", "テスト.TXT"},
        // A lead byte before a byte that ends no pair is invalid alone; the
        // byte after it is read afresh.
        SpotCase{"lead_before_space", "\x81\x20", "\xEF\xBF\xBD "},
        SpotCase{"lead_before_7F", "\x81\x7F", "\xEF\xBF\xBD\x7F"},
        SpotCase{"lead_before_FD", "\x81\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        SpotCase{"lead_of_an_empty_row_keeps_the_backslash", "\x85\x5C", "\xEF\xBF\xBD\\"},
        SpotCase{"undefined_pair_then_a_pair", "\xEA\xA5\x95\x5C", "\xEF\xBF\xBD\xEF\xBD\xA5表"},
        SpotCase{"lone_lead_at_the_end", "A\x81", "A\xEF\xBF\xBD"},
        SpotCase{"undefined_single_bytes", "\x80\xA0\xFD\xFE\xFF",
                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        SpotCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<SpotCase>& info) { return info.param.what; });

// What decodeCp932 tells a caller that walks a name: the bytes taken, and
// kNoCharacter for a byte that starts none.
TEST(Cp932, DecodeTellsBytesTaken) {
  const unsigned char pair[] = {0x95, 0x5C};
  std::uint32_t codePoint = 0;
  EXPECT_EQ(decodeCp932(pair, 2, &codePoint), 2);
  EXPECT_EQ(codePoint, 0x8868u);
  EXPECT_EQ(decodeCp932(pair, 1, &codePoint), 1);  // the lead byte is the last
  EXPECT_EQ(codePoint, kNoCharacter);
  EXPECT_EQ(decodeCp932(pair + 1, 1, &codePoint), 1);
  EXPECT_EQ(codePoint, 0x5Cu);
  EXPECT_EQ(decodeCp932(pair, 0, &codePoint), 0);
  EXPECT_EQ(codePoint, kNoCharacter);
  // A replacement that is no character still gives valid UTF-8.
  EXPECT_EQ(cp932ToUtf8Replacing("\x80", 1, 0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(cp932ToUtf8Replacing("\x80", 1, '_'), "_");
}

// Every character the table decodes encodes to bytes that decode to that
// character again: to its own bytes, except for the 398 pairs that repeat a
// character held elsewhere, which get the form Windows' encoder chooses.
TEST(Cp932, EveryCharacterEncodesBack) {
  int characters = 0, otherForm = 0;
  std::vector<std::string> faults;
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string bytes(1, static_cast<char>(first));
      if (second >= 0) bytes += static_cast<char>(second);
      std::uint32_t codePoint;
      int taken = decodeCp932(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                              &codePoint);
      if (codePoint == kNoCharacter || taken != static_cast<int>(bytes.size())) continue;
      ++characters;
      std::string text, encoded;
      appendUtf8(text, codePoint);
      std::uint32_t back = kNoCharacter;
      if (!utf8ToCp932(text.data(), text.size(), encoded) || encoded.empty() ||
          decodeCp932(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(),
                      &back) != static_cast<int>(encoded.size()) ||
          back != codePoint) {
        faults.push_back(hex(bytes) + " -> " + hex(encoded));
      } else if (encoded != bytes) {
        ++otherForm;
      }
    }
  }
  if (!faults.empty()) ADD_FAILURE() << faults.size() << " faults, the first: " << faults[0];
  EXPECT_EQ(characters, 9604 + 128 + 63);
  EXPECT_EQ(otherForm, 398);
}

// Where a character has several forms, the one Windows' and glibc's
// encoders choose: JIS X 0208 first, then NEC row 13, then the IBM
// extensions before the NEC-selected rows that repeat them.
TEST(Cp932, EncodesTheChosenForm) {
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"纊", "\xFA\x5C"},  // also ED 40
      {"∵", "\x81\xE6"},   // also 87 9A, FA 5B
      {"Ⅰ", "\x87\x54"},   // also FA 4A
      {"￢", "\x81\xCA"},  // U+FFE2; also EE F9, FA 54
      {"ｱﾞ表\\~", "\xB1\xDE\x95\x5C\\~"},
      {"", ""},
  };
  for (const auto& k : cases) {
    std::string out = "unchanged";
    EXPECT_TRUE(utf8ToCp932(k.text, std::string(k.text).size(), out)) << k.text;
    EXPECT_EQ(hex(out), hex(k.bytes)) << k.text;
  }
}

// Text that is no UTF-8, and characters with no form in code page 932, fail
// and leave the output alone.
TEST(Cp932, RefusesWhatItCannotEncode) {
  const std::string refused[] = {
      "\x80",              // a stray continuation byte
      "A\xC0\xAF",         // '/' in an overlong form
      "\xE0\x80\xAF",      // the same in three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xE3\x81",          // a cut sequence
      "\xFF",
      "\xC2\x80",      // U+0080: the codec's 0x80, undefined here
      "\xEF\xA3\xB0",  // U+F8F0: the codec's 0xA0
      "¢",             // U+00A2: only its fullwidth form is in code page 932
      "¬",             // U+00AC: the same
      "〜",            // U+301C WAVE DASH: 81 60 is U+FF5E FULLWIDTH TILDE
      "€",
      "한",
      "\xEE\x9D\x98",      // U+E758, just past the user-defined area
      "\xF0\x9F\x98\x80",  // an emoji
  };
  for (const std::string& text : refused) {
    std::string out = "unchanged";
    EXPECT_FALSE(utf8ToCp932(text.data(), text.size(), out)) << hex(text);
    EXPECT_EQ(out, "unchanged") << hex(text);
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
