// The file name a POSIX host gives an entry, worked out in-process by the
// same function the tool uses; the command-line tests run the names through
// dimcut itself, and tests/WindowsHostTest.cc holds the Windows rules.
#include <gtest/gtest.h>

#include <string>

#include "host/OutputFile.h"

namespace dimcut {
namespace testing {
namespace {

// An entry's name as the listing shows it, and the host file name it must
// give (empty: the entry gets no file).
struct FileNameCase {
  const char* what;
  std::string entry;
  std::string file;
};

void PrintTo(const FileNameCase& k, std::ostream* os) { *os << k.what; }

class HostFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(HostFileName, IsTheEntryNameMadeSafe) {
  const FileNameCase& k = GetParam();
  EXPECT_EQ(hostFileName(k.entry.c_str()), k.file);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, HostFileName,
    ::testing::Values(
        // Shift_JIS becomes UTF-8, whatever the locale.
        FileNameCase{"katakana", "\x83\x65\x83\x58\x83\x67.TXT",
                     "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT"},
        FileNameCase{"second_byte_5c", "\x95\x5c", "\xe8\xa1\xa8"},
        FileNameCase{"half_width_katakana", "\xc3\xbd\xc4", "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84"},
        // Not valid CP932: the bytes stay as they are.
        FileNameCase{"lone_lead_byte", "\x81.BIN", "\x81.BIN"},
        // A first byte 0x05 stands for 0xE5, here the lead byte of the
        // kanji 0xE5 0x41.
        FileNameCase{"first_byte_05",
                     "\x05"
                     "ABC.TXT",
                     "\xe8\x98\x82"
                     "BC.TXT"},
        FileNameCase{"plain_ascii", "AB.TXT", "AB.TXT"},
        // A slash never makes the name a path.
        FileNameCase{"dots_and_slash", ".../X", "..._X"},
        FileNameCase{"slash_inside", "A/B", "A_B"}, FileNameCase{"slash_alone", "/", "_"},
        // Control bytes never reach a file name: both ends of the range and
        // DEL.
        FileNameCase{"escape_sequence", "\x1b[2J.TXT", "_[2J.TXT"},
        FileNameCase{"newline_and_del", "A\nB.\x7f", "A_B._"},
        FileNameCase{"ends_of_the_control_range", "\x01Z\x1f", "_Z_"},
        // Names that are no file.
        FileNameCase{"empty", "", ""}, FileNameCase{"dot", ".", ""},
        FileNameCase{"dot_dot", "..", ""}),
    [](const ::testing::TestParamInfo<FileNameCase>& info) {
      return std::string(info.param.what);
    });

}  // namespace
}  // namespace testing
}  // namespace dimcut
