// What a user reads on a terminal: names and messages in the terminal's
// character set, each byte that the locale cannot show as '?', control
// bytes of a name (C0, DEL and the C1 range, which 8-bit terminals obey)
// as '?', the columns kept. Files and pipes keep every byte (the other
// command-line tests); these run dimcut on a pseudo-terminal in several
// locales.
//
// A Windows build runs under Wine on the pseudo-terminal, where Wine's
// console host gives it a real console (in a UTF-8 locale, with a
// wineserver already running): what the console host draws is compared
// as the screen it leaves. Ctrl-C typed on that console while a file is
// created or written must leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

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

// Trailing blanks of each line are not drawn by a Windows console, so the
// expected text leaves them out too; its lines end as terminalScreen gives
// them.
std::string asConsoleScreen(const std::string& lines) {
  std::string out;
  for (char ch : lines) {
    if (ch == '\r') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      continue;
    }
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// True when the dimcut under test is a Windows build and the runner says
// that Wine gives it a console on a pseudo-terminal.
bool testingWineConsole() {
  const char* console = std::getenv("DIMCUT_TEST_WINE_CONSOLE");
  return testingWindowsHost() && console != nullptr && std::strcmp(console, "1") == 0;
}

// How often a run is tried again when Wine itself hangs, as it sometimes
// does when a console event arrives.
constexpr int kWineAttempts = 3;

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
      if (!testingWineConsole()) {
        GTEST_SKIP() << "not for this build: needs dimcut.exe under Wine with a wineserver running "
                        "(DIMCUT_TEST_WINE_CONSOLE=1)";
      }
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
  TerminalOptions options;
  options.environment = environment;
  options.timeoutSeconds = 90;
  RunResult r;
  for (int attempt = 0; attempt < kWineAttempts; ++attempt) {
    r = runInTerminal({input_.file("image.d88")}, cwd_.path(), options);
    if (!r.hung) break;
  }
  ASSERT_FALSE(r.hung) << "the run hung " << kWineAttempts << " times";
  EXPECT_EQ(r.status, 1);
  if (k.shown == Shown::kWindowsConsole) r.out = terminalScreen(r.out);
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
  if (k.shown == Shown::kWindowsConsole) expected = asConsoleScreen(expected);
  EXPECT_EQ(r.out, expected);
}

// The names and the write-failure message in UTF-8; the byte 0x80 after
// ﾟ, the lone lead byte before the point and the lead byte 0x9B before a
// byte that cannot end it start no character and show as U+FFFD, control
// characters as '?'.
const std::vector<std::string> kUtf8Names = {"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT",
                                             "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84",
                                             "\xef\xbe\x9f\xef\xbf\xbd\xef\xbf\xbd.BIN",
                                             "\xe3\x80\x80\xe6\xaa\x97\xe6\xbc\xbe\xe9\xab\x9c",
                                             "?[2J.???",
                                             "\xef\xbf\xbd"
                                             "2J",
                                             "\xe2\x91\xa0",
                                             "."};
// Why "." gets no file, as a terminal shows it after the message.
#define kNoFileName "the name gives no file name this host can use"
// ファイルを書き込めません, with what went wrong.
const char kUtf8WriteFailure[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe6\x9b\xb8"
    "\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.: .: " kNoFileName
    "\r\n";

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
                   std::string(24, '?') + ".: .: " kNoFileName "\r\n"},
        // Kanji in EUC-JP; ① is no character of it.
        LocaleCase{"euc_jp",
                   Shown::kPosixTerminal,
                   "ja_JP.EUC-JP",
                   true,
                   {"\xa5\xc6\xa5\xb9\xa5\xc8.TXT", "\x8e\xc3\x8e\xbd\x8e\xc4", "\x8e\xdf??.BIN",
                    "\xa1\xa1\xdd\xa1\xdf\xa1\x8f\xe9\xed", "?[2J.???", "?2J", "??", "."},
                   "\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb\xa4\xf2\xbd\xf1\xa4\xad\xb9\xfe\xa4\xe1"
                   "\xa4\xde\xa4\xbb\xa4\xf3.: .: " kNoFileName "\r\n"},
        // Through WriteConsoleW, the same characters.
        LocaleCase{"windows_console", Shown::kWindowsConsole, "C.UTF-8", false, kUtf8Names,
                   kUtf8WriteFailure}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.what); });

// --with-image on a terminal: the image's name as text, a control
// character in it as '?', so that a name cannot drive the terminal; the
// same name goes through a pipe as its bytes.
TEST(TerminalWithImage, ShowsTheImageAsText) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  Fat12Volume v;
  v.addFile("A", "TXT", toBytes("a\n"));
  ScratchDir cwd;
  const std::string name = "\x1b[2J\xe3\x82\xb2.d88";  // ESC [2J ゲ .d88
  cwd.write(name, buildImage({v.toDisk()}));
  const std::string line = ":01:A.TXT               2 1995/04/02 12:00:00 A    ";
  RunResult shown = runInTerminal({"--with-image", "-l", name}, cwd.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "?[2J\xe3\x82\xb2.d88" + line + "\r\n");
  RunResult piped = runDimcut({"--with-image", "-l", name}, cwd.path());
  EXPECT_EQ(piped.out, hostLines(name + line + "\n"));
}

// On a terminal a message goes on to say what went wrong and with what, as
// tar and cp say it; files and pipes get the message alone from the
// one-argument form (the reference tests compare those bytes), and with any
// option a line that names the file and the reason after it (MessageForms).
struct DetailCase {
  const char* what;
  std::vector<std::string> args;  // "CWD/" stands for the working directory
  const char* shown;              // after ファイルをオープンできません or alone
  bool openFailure;
};

void PrintTo(const DetailCase& k, std::ostream* os) { *os << k.what; }

class TerminalMessages : public ::testing::TestWithParam<DetailCase> {};

// ファイルをオープンできません
const char kUtf8OpenFailure[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
    "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93";

TEST_P(TerminalMessages, SayWhatWentWrong) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  const DetailCase& k = GetParam();
  ScratchDir cwd;
  std::vector<std::string> args;
  for (const std::string& arg : k.args) {
    args.push_back(arg.compare(0, 4, "CWD/") == 0 ? cwd.file(arg.substr(4)) : arg);
  }
  std::string shown = k.shown;
  std::size_t at = shown.find("CWD/");
  if (at != std::string::npos) shown.replace(at, 4, cwd.path() + "/");
  RunResult r = runInTerminal(args, cwd.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (k.openFailure ? std::string(kUtf8OpenFailure) : std::string()) + shown);
}

INSTANTIATE_TEST_SUITE_P(
    Details, TerminalMessages,
    ::testing::Values(DetailCase{"missing_image",
                                 {"CWD/missing.d88"},
                                 ": CWD/missing.d88: No such file or directory\r\n",
                                 true},
                      DetailCase{"folder_as_image", {"CWD/"}, ": CWD/: Is a directory\r\n", true},
                      DetailCase{"mistyped_option",
                                 {"-z", "image.d88"},
                                 "dimcut: invalid option -- 'z'\r\nUsage: dimcut image\r\n"
                                 "Try 'dimcut --help' for more information.\r\n",
                                 false},
                      DetailCase{"option_without_image",
                                 {"-l", "-r"},
                                 "Usage: dimcut image\r\n"
                                 "Try 'dimcut --help' for more information.\r\n",
                                 false},
                      DetailCase{"bytes_to_the_terminal",
                                 {"-p", "CWD/missing.d88"},
                                 "dimcut: -p writes the files' bytes into a file or a pipe, "
                                 "not to a terminal\r\n",
                                 false}),
    [](const ::testing::TestParamInfo<DetailCase>& info) { return std::string(info.param.what); });

// --- The forms of a failure message, through a pipe and on a terminal ---

struct FormCase {
  const char* what;
  // IMAGE: an image whose README.TXT a folder of that name holds back,
  // and whose DOCS directory a file of that name holds back under -r.
  std::vector<std::string> args;
  std::string piped;  // standard error through a pipe, byte for byte
  std::string shown;  // the line the terminal shows
};

void PrintTo(const FormCase& k, std::ostream* os) { *os << k.what; }

class MessageForms : public ::testing::TestWithParam<FormCase> {};

const char kUtf8WriteFailureWords[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe6\x9b\xb8"
    "\xe3\x81\x8d\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.";
const std::string kHeldBack = "the name is held by a folder or a file that may not be replaced";

// A failure to open or write names the file and the reason in English:
// on a terminal on the message's own line, as always; through a pipe the
// one-argument form gives the fixed words alone, and any option adds a
// line "dimcut: FILE: REASON" after them, for logs. Among many images the
// line alone names each image that cannot be opened.
TEST_P(MessageForms, NameTheFileAndTheReason) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  const FormCase& k = GetParam();
  ScratchDir images;
  Fat12Volume v;
  v.addFile("README", "TXT", toBytes("readme"));
  v.addSubdirectory(0, "DOCS", 100);
  v.addFileIn(100, "GUIDE", "TXT", toBytes("guide"));
  images.write("image.d88", buildImage({v.toDisk()}));
  std::vector<std::string> args;
  for (const std::string& arg : k.args)
    args.push_back(arg == "IMAGE" ? images.file("image.d88") : arg);
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    ScratchDir cwd;
    ASSERT_EQ(mkdir(cwd.file("README.TXT").c_str(), 0700), 0);
    cwd.write("DOCS", toBytes("a file"));
    RunResult r = terminal ? runInTerminal(args, cwd.path(), {"LC_ALL=C.UTF-8"})
                           : runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 1);
    if (terminal) {
      EXPECT_NE(r.out.find(k.shown + "\r\n"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.err, k.piped);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MessageForms,
    ::testing::Values(
        FormCase{"open_alone",
                 {"missing.d88"},
                 kOpenFailureText,
                 std::string(kUtf8OpenFailure) + ": missing.d88: No such file or directory"},
        FormCase{"open_with_an_option",
                 {"-l", "missing.d88"},
                 kOpenFailureText + "dimcut: missing.d88: No such file or directory\n",
                 std::string(kUtf8OpenFailure) + ": missing.d88: No such file or directory"},
        FormCase{"open_among_many",
                 {"--images", "-l", "missing.d88"},
                 "dimcut: missing.d88: No such file or directory\n"
                 "dimcut: 1 image, 0 files, 1 failure\n",
                 "dimcut: missing.d88: No such file or directory"},
        FormCase{"write_alone",
                 {"IMAGE"},
                 kWriteFailureText,
                 std::string(kUtf8WriteFailureWords) + ": README.TXT: " + kHeldBack},
        FormCase{"write_with_an_option",
                 {"-q", "IMAGE"},
                 kWriteFailureText + "dimcut: README.TXT: " + kHeldBack + "\n",
                 std::string(kUtf8WriteFailureWords) + ": README.TXT: " + kHeldBack},
        FormCase{"write_with_the_system_reason",
                 {"-qr", "IMAGE"},
                 kWriteFailureText + "dimcut: README.TXT: " + kHeldBack + "\n" + kWriteFailureText +
                     "dimcut: DOCS: Not a directory\n",
                 std::string(kUtf8WriteFailureWords) + ": DOCS: Not a directory"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.what); });

// --- Words at the end of a run ----------------------------------------------

// Files that came out damaged, and a disk that is: two of the first disk's
// files (a CRC error, a chain cut short) but not the third (only its date
// is wrong); the second disk's directory sector with a CRC error.
Bytes damagedImage() {
  Fat12Volume first;
  first.addFile("CRC", "TXT", toBytes("crc"), {2});
  first.addFile("CUT", "BIN", patternBytes(3000, 1), {3, 4, 5});
  first.setFat(4, 0);
  int dated = first.addFile("DATE", "TXT", toBytes("date"), {6});
  const uint16_t monthThirteen = (15 << 9) | (13 << 5) | 2;  // 1995/13/02
  first.entry(dated)[24] = static_cast<uint8_t>(monthThirteen);
  first.entry(dated)[25] = static_cast<uint8_t>(monthThirteen >> 8);
  DiskLayout one = first.toDisk();
  setSectorStatus(one, clusterPlace(2), 0xB0);
  Fat12Volume second;
  second.addFile("OK", "TXT", toBytes("ok"));
  DiskLayout two = second.toDisk();
  setSectorStatus(two, SectorPlace{2, 3}, 0xB0);
  return buildImage({one, two});
}

struct EndCase {
  const char* what;
  // IMAGE: damaged.d88, CLEAN: clean.d88, EMPTY: empty.d88, REPEATED:
  // repeated.d88
  std::vector<std::string> args;
  int status;
  std::string last;  // the run's last lines, as the terminal got them; empty: no word
};

void PrintTo(const EndCase& k, std::ostream* os) { *os << k.what; }

class WordsAtTheEnd : public ::testing::TestWithParam<EndCase> {};

// On a terminal a run ends with a word on what was not right: how many
// files came out damaged (and disks), files a later entry replaced, an
// image without disks, disks past the 64th; with --images a summary. With
// any option a file or a pipe gets the same lines on standard error, but
// a summary only where an image failed; the one-argument form gives them
// none of it (the reference tests compare its bytes).
TEST_P(WordsAtTheEnd, SayWhatWasNotRight) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  const EndCase& k = GetParam();
  ScratchDir images, cwd;
  images.write("damaged.d88", damagedImage());
  Fat12Volume clean;
  clean.addFile("CLEAN", "TXT", toBytes("clean"));
  images.write("clean.d88", buildImage({clean.toDisk()}));
  images.write("empty.d88", Bytes());
  // A.TXT twice on the first disk, and again on the second.
  Fat12Volume repeated;
  repeated.addFile("A", "TXT", toBytes("first"));
  repeated.addFile("A", "TXT", toBytes("second"));
  Fat12Volume again;
  again.addFile("A", "TXT", toBytes("third"));
  images.write("repeated.d88", buildImage({repeated.toDisk(), again.toDisk()}));
  if (std::find(k.args.begin(), k.args.end(), "MANY") != k.args.end()) {
    std::vector<std::string> names;
    for (int i = 1; i <= 65; ++i) names.push_back("D" + std::to_string(i));
    images.write("many.d88", buildImageOfNamedDisks(names));
  }
  std::vector<std::string> args;
  for (const std::string& arg : k.args) {
    args.push_back(arg == "IMAGE"      ? images.file("damaged.d88")
                   : arg == "REPEATED" ? images.file("repeated.d88")
                   : arg == "CLEAN"    ? images.file("clean.d88")
                   : arg == "EMPTY"    ? images.file("empty.d88")
                   : arg == "MANY"     ? images.file("many.d88")
                                       : arg);
  }
  RunResult r = runInTerminal(args, cwd.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, k.status) << r.out;
  std::string out = r.out;
  std::size_t at = out.find(images.path() + "/");
  while (at != std::string::npos) {
    out.erase(at, images.path().size() + 1);
    at = out.find(images.path() + "/");
  }
  if (k.last.empty()) {
    EXPECT_EQ(out.find("dimcut: "), std::string::npos) << out;
  } else {
    ASSERT_GE(out.size(), k.last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - k.last.size()), k.last) << out;
  }

  // The same run through pipes: its "dimcut: " lines are the terminal's.
  std::vector<std::string> expected, piped;
  std::size_t from = 0;
  bool plain = k.args.size() == 1;
  while (!plain && from < k.last.size()) {
    std::size_t end = k.last.find("\r\n", from);
    std::string line = k.last.substr(from, end - from);
    from = end + 2;
    bool quietSummary = line.size() > 11 && line.substr(line.size() - 11) == " 0 failures";
    if (line.rfind("dimcut: ", 0) == 0 && !quietSummary) expected.push_back(line);
  }
  RunResult p = runDimcut(args, cwd.path());
  EXPECT_EQ(p.status, k.status) << p.err;
  std::string err = p.err;
  for (at = err.find(images.path() + "/"); at != std::string::npos;
       at = err.find(images.path() + "/")) {
    err.erase(at, images.path().size() + 1);
  }
  from = 0;
  while (from < err.size()) {
    std::size_t end = err.find('\n', from);
    std::string line = err.substr(from, end - from);
    from = end + 1;
    if (line.rfind("dimcut: ", 0) == 0) piped.push_back(line);
  }
  EXPECT_EQ(piped, expected) << p.err;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WordsAtTheEnd,
    ::testing::Values(
        EndCase{"damaged_files_and_disk",
                {"IMAGE"},
                0,
                "OK.TXT              2 1995/04/02 12:00:00 A    \r\n"
                "dimcut: 2 files came out damaged and 1 disk is damaged; -t tells which\r\n"},
        EndCase{"only_the_files_taken",
                {"IMAGE", "c*"},
                0,
                "dimcut: 2 files came out damaged and 1 disk is damaged; -t tells which\r\n"},
        EndCase{"one_file",
                {"-D", "IMAGE", "crc.txt"},
                0,
                "dimcut: 1 file came out damaged and 1 disk is damaged; -t tells which\r\n"},
        EndCase{"a_wrong_date_is_no_damage",
                {"-v", "IMAGE", "date.txt"},
                0,
                "DATE.TXT            4 1995/13/02 12:00:00 A    \r\n"
                "disk 1 DATE.TXT: date 1995/13/02 is not a valid date\r\n"
                "disk 2: track 2 sector 3 (root directory) has a data CRC error\r\n"
                "dimcut: 1 disk is damaged; -t tells which\r\n"},
        EndCase{"clean", {"CLEAN"}, 0, ""},
        EndCase{"files_replaced",
                {"REPEATED"},
                0,
                "dimcut: 2 files were replaced by a later entry of the same name; -D keeps each "
                "disk's files apart, -n keeps the first of a name\r\n"},
        EndCase{"a_file_replaced_in_its_disk_folder",
                {"-D", "REPEATED"},
                0,
                "dimcut: 1 file was replaced by a later entry of the same name; -D keeps each "
                "disk's files apart, -n keeps the first of a name\r\n"},
        EndCase{"no_file_replaced", {"-n", "REPEATED"}, 0, ""},
        EndCase{"no_file_replaced_in_a_test",
                {"-tq", "REPEATED"},
                2,
                "disk 1 A.TXT: an earlier entry of its directory has the same name\r\n"},
        EndCase{"a_listing_writes_nothing", {"-l", "IMAGE"}, 0, ""},
        EndCase{"a_test_lists_the_faults",
                {"-tq", "IMAGE"},
                2,
                "disk 2: track 2 sector 3 (root directory) has a data CRC error\r\n"},
        EndCase{"no_disk", {"EMPTY"}, 0, "dimcut: empty.d88: no disk found in the image\r\n"},
        EndCase{"no_disk_listed",
                {"-l", "EMPTY"},
                1,
                "dimcut: empty.d88: no disk found in the image\r\n"},
        EndCase{"no_disk_tested", {"-t", "EMPTY"}, 2, "disk 1: the image holds no disk\r\n"},
        EndCase{"disks_past_the_64th",
                {"-l", "MANY"},
                0,
                "D64.TXT             3 1995/04/02 12:00:00 A    \r\n"
                "dimcut: many.d88: more disks than the 64 read\r\n"},
        EndCase{"collection",
                {"--images", "-q", "CLEAN", "EMPTY", "missing.d88", "IMAGE"},
                1,
                "dimcut: empty.d88: no disk found in the image\r\n"
                "dimcut: missing.d88: No such file or directory\r\n"
                "dimcut: 2 files came out damaged and 1 disk is damaged; -t tells which\r\n"
                "dimcut: 4 images, 5 files, 2 failures\r\n"},
        EndCase{"collection_tested",
                {"--images", "-tq", "CLEAN", "IMAGE", "EMPTY"},
                2,
                "empty.d88: disk 1: the image holds no disk\r\n"
                "dimcut: 3 images, 5 files, 6 faults, 0 failures\r\n"},
        EndCase{"collection_listed",
                {"--images", "-l", "CLEAN"},
                0,
                "CLEAN.TXT           5 1995/04/02 12:00:00 A    \r\n"
                "dimcut: 1 image, 1 file, 0 failures\r\n"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.what); });

// --- Ctrl-C on a Windows console ------------------------------------------

// What Windows gives a console program that Ctrl-C ends,
// STATUS_CONTROL_C_EXIT (0xC000013A); Wine ends the Linux process with its
// low byte.
constexpr int kControlCExitLowByte = 0x3A;

// Ctrl-C is typed while strace holds a system call of the run's process
// on README.TXT. Wine's server creates the file; the run's own process
// reads the new file's DOS attributes (fgetxattr) before CreateFileW
// returns, writes the data itself (write), and looks the name up through
// the drive Z: (newfstatat) before it creates a replacement and when it
// moves the finished replacement onto the name.
//
// Wine turns Ctrl-C into a signal to the main thread, which takes it only
// when strace lets the call end; the console handler's thread then races
// with the main thread. So every later such call is held too, and the
// writes after a creation: the handler meets the main thread held in the
// next one, with the file as yet unfinished.
struct CtrlCCase {
  const char* what;
  bool oldCopy;         // README.TXT holds an old copy before the run
  const char* syscall;  // the calls that are held, the first one counted
  bool throughDriveZ;   // they name the file through Wine's drive Z:
  int fromEnd;          // held from this call counted back from the last
                        // of a run (1 the last), 0 from the first
};

void PrintTo(const CtrlCCase& k, std::ostream* os) { *os << k.what; }

class CtrlC : public ::testing::TestWithParam<CtrlCCase> {
 protected:
  void SetUp() override {
    if (!testingWineConsole()) {
      GTEST_SKIP()
          << "not for this build: needs a Windows build under Wine with a wineserver running "
             "(DIMCUT_TEST_WINE_CONSOLE=1); POSIX hosts' signals are tested elsewhere";
    }
    strace_ = findTool("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
    input_.write("image.d88", readmeImage());
  }

  // README.TXT in four pieces, written by four calls.
  static Bytes readmeImage() {
    Fat12Volume v;
    v.addFile("README", "TXT", patternBytes(4 * kVolSectorSize, 1), {2, 4, 6, 8});
    v.addFile("NEXT", "TXT", toBytes("next"));
    return buildImage({v.toDisk()});
  }

  // The path under which the held call names README.TXT in `cwd`.
  std::string heldPath(const ScratchDir& cwd) const {
    if (!GetParam().throughDriveZ) return cwd.file("README.TXT");
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    std::string wine =
        prefix != nullptr && *prefix ? prefix : std::string(home ? home : "") + "/.wine";
    return wine + "/dosdevices/z:" + cwd.file("README.TXT");
  }

  TerminalOptions traced(const ScratchDir& cwd, const ScratchDir& log,
                         const std::string& injection) const {
    const CtrlCCase& k = GetParam();
    TerminalOptions options;
    options.environment = {"LC_ALL=C.UTF-8"};
    options.wrapper = {
        strace_, "-f",         "-o", log.file("calls"), "-e", std::string("trace=") + k.syscall,
        "-P",    heldPath(cwd)};
    if (!injection.empty()) {
      options.wrapper.push_back("-e");
      options.wrapper.push_back(std::string("inject=") + k.syscall + ":" + injection);
    }
    options.timeoutSeconds = 90;
    return options;
  }

  void prepare(const ScratchDir& cwd) const {
    if (GetParam().oldCopy) cwd.write("README.TXT", toBytes("old copy"));
  }

  // Which call (counted from 1) is the last one in a run without Ctrl-C.
  int lastCall() {
    ScratchDir cwd, log;
    prepare(cwd);
    RunResult r = runInTerminal({input_.file("image.d88")}, cwd.path(), traced(cwd, log, ""));
    if (r.hung) return 0;
    Bytes calls = readFile(log.file("calls"));
    std::string text(calls.begin(), calls.end());
    std::string syscall = GetParam().syscall;
    std::string call = syscall.substr(0, syscall.find(',')) + "(";
    int count = 0;
    for (std::size_t at = 0; (at = text.find(call, at)) != std::string::npos; ++at) ++count;
    return count;
  }

  ScratchDir input_;
  std::string strace_;
};

// The file being created or written goes, an old copy stays whole, and
// the run ends with the status of Ctrl-C.
TEST_P(CtrlC, LeavesNothingBehind) {
  const CtrlCCase& k = GetParam();
  int when = 1;
  if (k.fromEnd > 0) {
    int last = 0;
    for (int attempt = 0; attempt < kWineAttempts && (last = lastCall()) == 0; ++attempt) {
    }
    when = last + 1 - k.fromEnd;
    ASSERT_GT(when, 0) << "too few " << k.syscall << " on README.TXT in a run, or Wine hung";
  }
  for (int attempt = 1;; ++attempt) {
    ScratchDir cwd, log;
    prepare(cwd);
    TerminalOptions options =
        traced(cwd, log, "delay_exit=2000000:when=" + std::to_string(when) + "+");
    options.typed = "\x03";
    options.typeWhenFile = log.file("calls");
    options.typeWhenText = "(DELAYED)";
    RunResult r = runInTerminal({input_.file("image.d88")}, cwd.path(), options);
    if (r.hung && attempt < kWineAttempts) continue;
    ASSERT_FALSE(r.hung) << "Wine hung " << kWineAttempts << " times";
    EXPECT_EQ(r.status, kControlCExitLowByte);
    // Wine's server closes the handles of an ended process, and so deletes
    // the file, only once it sees the process gone.
    std::map<std::string, Bytes> files = cwd.files();
    for (int wait = 0; wait < 40 && files.size() > (k.oldCopy ? 1u : 0u); ++wait) {
      usleep(50000);
      files = cwd.files();
    }
    if (k.oldCopy) {
      EXPECT_EQ(files, (std::map<std::string, Bytes>{{"README.TXT", toBytes("old copy")}}));
    } else {
      EXPECT_TRUE(files.empty()) << files.begin()->first;
    }
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsConsole, CtrlC,
    ::testing::Values(CtrlCCase{"creation", false, "fgetxattr,write", false, 0},
                      CtrlCCase{"write", false, "write", false, 0},
                      CtrlCCase{"replacement", true, "newfstatat", true, 2}),
    [](const ::testing::TestParamInfo<CtrlCCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
