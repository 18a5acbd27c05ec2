// What a user reads on a terminal: names and messages in the terminal's
// character set, each byte that the locale cannot show as '?', control
// bytes of a name (C0, DEL and the C1 range, which 8-bit terminals obey)
// as '?', the columns kept. Files and pipes keep every byte (the other
// command-line tests); these run dimcut on a pseudo-terminal in several
// locales.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CliRunner.h"
#include "tests/support/ImageBuilder.h"

namespace dimcut {
namespace testing {
namespace {

// テスト.TXT in CP932, half-width ﾃｽﾄ, a half-width ﾟ (a single byte, no
// lead byte) before 0x80 (no CP932 character, a C1 control on an 8-bit
// terminal) and a lone lead byte, a name of characters whose first bytes
// are the edges of the double-byte ranges (0x81, 0x9F, 0xE0, 0xFC; the last
// one is outside JIS X 0208), a name that would clear the screen (with the
// control bytes 0x01, 0x1F and 0x7F in its extension), the same through the
// 8-bit CSI 0x9B, a circled digit ① (a CP932 character that EUC-JP lacks),
// and "." which gets no file (so the write-failure message shows too).
Bytes japaneseImage() {
  Fat12Volume v;
  v.addFile("\x83\x65\x83\x58\x83\x67", "TXT", toBytes("katakana"));
  v.addFile("\xc3\xbd\xc4", "", toBytes("half width"));
  v.addFile("\xdf\x80\x81", "BIN", toBytes("lone lead byte"));
  v.addFile("\x81\x40\x9f\x40\xe0\x40\xfc\x40", "", toBytes("edges"));
  v.addFile("\x1b[2J", "\x01\x1f\x7f", toBytes("escape"));
  v.addFile("\x9b\x32J", "", toBytes("csi"));
  v.addFile("\x87\x40", "", toBytes("circled"));
  v.addFile(".", "", toBytes("dot"));
  return buildImage({v.toDisk()});
}

const char kTimeAndAttributes[] = " 1995/04/02 12:00:00 A    \r\n";

// A locale with a character set other than UTF-8 that shows Japanese:
// built once with localedef into a directory of its own (LOCPATH), as few
// systems have one installed. Empty where localedef is missing or fails.
const std::string& eucJpLocaleDirectory() {
  static std::unique_ptr<ScratchDir> dir;
  static std::string path;
  if (dir == nullptr) {
    dir.reset(new ScratchDir);
    if (!findTool("localedef").empty()) {
      std::string target = dir->file("ja_JP.EUC-JP");
      std::string command = "localedef -i ja_JP -f EUC-JP " + target + " >/dev/null 2>&1";
      struct stat st;
      if (std::system(command.c_str()) != -1 && stat((target + "/LC_CTYPE").c_str(), &st) == 0) {
        path = dir->path();
      }
    }
  }
  return path;
}

// What a Windows console under Wine sends to its pseudo-terminal, as the
// text of the screen: Wine's console draws each piece of text, then erases
// the rest of the line (ESC [K) and moves the cursor over the blank cells
// (ESC [nC), hiding the cursor meanwhile (ESC [?25l, ESC [?25h), and ends
// lines with "\r\r\n". Anything else stays as it came, so that a control
// character from a name would show. Blanks at the end of a line are not
// drawn (so the last line, with no cursor moved past them, loses them) and
// are left out.
std::string withoutTrailingBlanks(const std::string& lines) {
  std::string out;
  for (char ch : lines) {
    if (ch == '\r') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out += ch;
  }
  return out;
}

std::string consoleScreen(const std::string& sent) {
  std::string screen;
  for (std::size_t i = 0; i < sent.size();) {
    if (sent.compare(i, 3, "\r\r\n") == 0) {
      screen += "\r\n";
      i += 3;
      continue;
    }
    if (sent.compare(i, 2, "\x1b[") == 0) {
      std::size_t end = sent.find_first_not_of("0123456789?", i + 2);
      if (end != std::string::npos) {
        std::string argument = sent.substr(i + 2, end - i - 2);
        char command = sent[end];
        if (command == 'C' && argument.find('?') == std::string::npos) {
          screen.append(argument.empty() ? 1 : std::stoul(argument), ' ');
          i = end + 1;
          continue;
        }
        if ((command == 'K' && argument.empty()) ||
            (argument == "?25" && (command == 'l' || command == 'h'))) {
          i = end + 1;
          continue;
        }
      }
    }
    screen += sent[i++];
  }
  return withoutTrailingBlanks(screen);
}

enum class Shown {
  kPosixTerminal,   // dimcut of this host on a pseudo-terminal
  kWindowsConsole,  // dimcut.exe in a Wine console on a pseudo-terminal
};

struct LocaleCase {
  const char* what;
  Shown shown;
  const char* locale;              // LC_ALL
  bool builtLocale;                // the EUC-JP locale from eucJpLocaleDirectory()
  std::vector<std::string> names;  // as shown, in the order of japaneseImage()
  std::string message;             // the write-failure message as shown
};

void PrintTo(const LocaleCase& k, std::ostream* os) { *os << k.what; }

class Terminal : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    if (GetParam().shown == Shown::kWindowsConsole) {
      // Wine gives a program on a pseudo-terminal a console in a UTF-8
      // locale once its wineserver runs (the Windows CI step starts one).
      if (!testingWindowsHost()) GTEST_SKIP() << "needs dimcut.exe (DIMCUT_TEST_HOST=windows)";
    } else if (!testingNativeProcess() || testingWindowsHost()) {
      GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
    }
  }

  ScratchDir input_, cwd_;
};

// Each name is padded by its CP932 byte count: テスト.TXT takes 10 columns
// whatever the terminal's character set, and so does ??????.TXT.
TEST_P(Terminal, ShowsWhatTheLocaleCanShowAndKeepsTheColumns) {
  const LocaleCase& k = GetParam();
  std::vector<std::string> environment = {std::string("LC_ALL=") + k.locale};
  if (k.builtLocale) {
    if (eucJpLocaleDirectory().empty()) {
      GTEST_SKIP() << "localedef cannot build an EUC-JP locale (Debian: locales)";
    }
    environment.push_back("LOCPATH=" + eucJpLocaleDirectory());
  }
  input_.write("image.d88", japaneseImage());
  RunResult r = runInTerminal({input_.file("image.d88")}, cwd_.path(), environment);
  EXPECT_EQ(r.status, 1);
  if (k.shown == Shown::kWindowsConsole) r.out = consoleScreen(r.out);
  // The names' CP932 byte counts, by which they are padded to 12 columns,
  // and the files' sizes.
  const int widths[8] = {10, 3, 7, 8, 8, 3, 2, 1};
  const int sizes[8] = {8, 10, 14, 5, 6, 3, 7, 3};
  std::string expected;
  ASSERT_EQ(k.names.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    char size[16];
    std::snprintf(size, sizeof size, " %8d", sizes[i]);
    expected += k.names[i] + std::string(static_cast<std::size_t>(12 - widths[i]), ' ') + size +
                kTimeAndAttributes;
  }
  expected += k.message;
  if (k.shown == Shown::kWindowsConsole) expected = withoutTrailingBlanks(expected);
  EXPECT_EQ(r.out, expected);
}

// The names and the write-failure message in UTF-8; the byte 0x80 after
// ﾟ and the lone lead byte before the point show as '?'.
const std::vector<std::string> kUtf8Names = {"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT",
                                             "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84",
                                             "\xef\xbe\x9f??.BIN",
                                             "\xe3\x80\x80\xe6\xaa\x97\xe6\xbc\xbe\xe9\xab\x9c",
                                             "?[2J.???",
                                             "?2J",
                                             "\xe2\x91\xa0",
                                             "."};
// ファイルを書き込めません.
const char kUtf8WriteFailure[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe6\x9b\xb8"
    "\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93. \r\n";

INSTANTIATE_TEST_SUITE_P(
    Locales, Terminal,
    ::testing::Values(
        LocaleCase{"utf8", Shown::kPosixTerminal, "C.UTF-8", false, kUtf8Names, kUtf8WriteFailure},
        // ASCII alone: every byte from 0x80 up, in names and messages.
        LocaleCase{"c",
                   Shown::kPosixTerminal,
                   "C",
                   false,
                   {"??????.TXT", "???", "???.BIN", "????????", "?[2J.???", "?2J", "??", "."},
                   std::string(24, '?') + ". \r\n"},
        // Kanji in EUC-JP; ① is no character of it.
        LocaleCase{"euc_jp",
                   Shown::kPosixTerminal,
                   "ja_JP.EUC-JP",
                   true,
                   {"\xa5\xc6\xa5\xb9\xa5\xc8.TXT", "\x8e\xc3\x8e\xbd\x8e\xc4", "\x8e\xdf??.BIN",
                    "\xa1\xa1\xdd\xa1\xdf\xa1\x8f\xe9\xed", "?[2J.???", "?2J", "??", "."},
                   "\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb\xa4\xf2\xbd\xf1\xa4\xad\xb9\xfe\xa4\xe1"
                   "\xa4\xde\xa4\xbb\xa4\xf3. \r\n"},
        // Through WriteConsoleW, the same characters; Windows decodes 0x80
        // as the C1 control U+0080, which shows as '?' too.
        LocaleCase{"windows_console", Shown::kWindowsConsole, "C.UTF-8", false, kUtf8Names,
                   kUtf8WriteFailure}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.what); });

TEST(TerminalMessages, OpenFailureMessageInUtf8) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  ScratchDir cwd;
  RunResult r = runInTerminal({cwd.file("missing.d88")}, cwd.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 1);
  // ファイルをオープンできません
  EXPECT_EQ(r.out,
            "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
            "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
            "\r\n");
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
