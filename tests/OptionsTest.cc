// The command line's options, run on the built binary: what each lists,
// what it creates and where, alone and combined.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

namespace fs = std::filesystem;

// テスト.TXT in Shift_JIS, and as UTF-8 (how the user types it, and how
// the file is named on a POSIX host).
const std::string kKanaSjis = "\x83\x65\x83\x58\x83\x67";
const std::string kKanaUtf8 = "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88";

// Two disks. The first: a label, three files (one with a Shift_JIS name)
// and DOCS holding GUIDE.TXT and SUB, which holds DEEP.BIN. The second:
// README.TXT of other contents, and OTHER.DAT.
Bytes optionsImage() {
  Fat12Volume first;
  first.addLabel("FIRST");
  first.addFile("README", "TXT", toBytes("first readme\n"));
  first.addFile("NOTES", "TXT", toBytes("notes\n"));
  first.addFile(kKanaSjis, "TXT", toBytes("kana\n"));
  first.addSubdirectory(0, "DOCS", 100, 0x2143, 0x2000);  // 1996/10/03 04:00:00
  first.addFileIn(100, "GUIDE", "TXT", patternBytes(1500, 1));
  first.addSubdirectory(100, "SUB", 101, 0x2283, 0x3000);  // 1997/04/03 06:00:00
  first.addFileIn(101, "DEEP", "BIN", patternBytes(4000, 2));
  Fat12Volume second;
  second.addFile("README", "TXT", toBytes("second readme\n"));
  second.addFile("OTHER", "DAT", toBytes("other\n"));
  return buildImage({first.toDisk(), second.toDisk()});
}

// The names of the listing's lines: everything before the first space.
std::vector<std::string> listedNames(const std::string& out) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(line.substr(0, line.find(' ')));
    at = end + 1;
  }
  return names;
}

// Everything under `root`: folders as "NAME/", files as "NAME", links as
// "NAME@"; no link is followed.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string path = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      found.insert(path + "@");
    } else if (it->is_directory()) {
      found.insert(path + "/");
    } else {
      found.insert(path);
    }
  }
  return found;
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { images_.write("image.d88", optionsImage()); }
  // Runs dimcut in the scratch directory with `before` ahead of the image
  // and `after` behind it.
  RunResult run(const std::vector<std::string>& before,
                const std::vector<std::string>& after = {}) {
    std::vector<std::string> args = before;
    args.push_back(images_.file("image.d88"));
    args.insert(args.end(), after.begin(), after.end());
    return runDimcut(args, cwd_.path());
  }

  ScratchDir images_;
  ScratchDir cwd_;
};

const std::vector<std::string> kRootLines = {"FIRST", "README.TXT", "NOTES.TXT", kKanaSjis + ".TXT",
                                             "DOCS",  "README.TXT", "OTHER.DAT"};
const std::vector<std::string> kAllLines = {
    "FIRST",          "README.TXT", "NOTES.TXT",         kKanaSjis + ".TXT", "DOCS",
    "DOCS/GUIDE.TXT", "DOCS/SUB",   "DOCS/SUB/DEEP.BIN", "README.TXT",       "OTHER.DAT"};

struct OptionCase {
  const char* what;
  std::vector<std::string> before, after;
  std::vector<std::string> lines;
  std::set<std::string> files;  // under the working directory
  // The second disk's README.TXT replaced the first's in the one folder,
  // which a run with options says at its end.
  bool replaced = false;
};

const std::string kReplacedLine =
    "dimcut: 1 file was replaced by a later entry of the same name; -D keeps each disk's files "
    "apart, -n keeps the first of a name\n";

void PrintTo(const OptionCase& k, std::ostream* os) { *os << k.what; }

class OptionCases : public OptionsTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionCases, ListsAndWritesWhatIsAsked) {
  const OptionCase& k = GetParam();
  fs::create_directory(cwd_.file("out"));
  RunResult r = run(k.before, k.after);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, k.replaced ? hostLines(kReplacedLine) : "");
  EXPECT_EQ(listedNames(r.out), k.lines);
  std::set<std::string> files = k.files;
  files.insert("out/");
  EXPECT_EQ(tree(cwd_.path()), files);
}

const std::string kKana = kKanaUtf8 + ".TXT";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionCases,
    ::testing::Values(
        OptionCase{
            "no option", {}, {}, kRootLines, {"README.TXT", "NOTES.TXT", kKana, "OTHER.DAT"}},
        OptionCase{"-l", {"-l"}, {}, kRootLines, {}},
        OptionCase{"--list -r", {"--list", "-r"}, {}, kAllLines, {}},
        OptionCase{"-r",
                   {"-r"},
                   {},
                   kAllLines,
                   {"README.TXT", "NOTES.TXT", kKana, "OTHER.DAT", "DOCS/", "DOCS/GUIDE.TXT",
                    "DOCS/SUB/", "DOCS/SUB/DEEP.BIN"},
                   true},
        OptionCase{"-D",
                   {"-D"},
                   {},
                   kRootLines,
                   {"01/", "01/README.TXT", "01/NOTES.TXT", "01/" + kKana, "02/", "02/README.TXT",
                    "02/OTHER.DAT"}},
        OptionCase{
            "-rD after the image",
            {},
            {"-rD"},
            kAllLines,
            {"01/", "01/README.TXT", "01/NOTES.TXT", "01/" + kKana, "01/DOCS/", "01/DOCS/GUIDE.TXT",
             "01/DOCS/SUB/", "01/DOCS/SUB/DEEP.BIN", "02/", "02/README.TXT", "02/OTHER.DAT"}},
        OptionCase{"-C out",
                   {"-C", "out"},
                   {},
                   kRootLines,
                   {"out/README.TXT", "out/NOTES.TXT", "out/" + kKana, "out/OTHER.DAT"},
                   true},
        OptionCase{"-C DIR -D PATTERN",
                   {"--directory=out", "--disk-folders"},
                   {"*.txt"},
                   {"README.TXT", "NOTES.TXT", kKanaSjis + ".TXT", "README.TXT"},
                   {"out/01/", "out/01/README.TXT", "out/01/NOTES.TXT", "out/01/" + kKana,
                    "out/02/", "out/02/README.TXT"}},
        OptionCase{"-D with a pattern found on one disk only",
                   {"-D"},
                   {"other.*"},
                   {"OTHER.DAT"},
                   {"02/", "02/OTHER.DAT"}},
        OptionCase{"patterns in either case",
                   {},
                   {"readme.TXT", "Notes.txt"},
                   {"README.TXT", "NOTES.TXT", "README.TXT"},
                   {"README.TXT", "NOTES.TXT"},
                   true},
        OptionCase{"a Shift_JIS name typed in UTF-8",
                   {},
                   {kKanaUtf8 + ".txt"},
                   {kKanaSjis + ".TXT"},
                   {kKana}},
        OptionCase{
            "one ? for each double-byte character", {}, {"???.TXT"}, {kKanaSjis + ".TXT"}, {kKana}},
        OptionCase{"-r with a pattern deep inside",
                   {"-r"},
                   {"DOCS/SUB/*"},
                   {"DOCS/SUB/DEEP.BIN"},
                   {"DOCS/", "DOCS/SUB/", "DOCS/SUB/DEEP.BIN"}},
        OptionCase{"-r with * reaching into subdirectories",
                   {"-r"},
                   {"*.BIN"},
                   {"DOCS/SUB/DEEP.BIN"},
                   {"DOCS/", "DOCS/SUB/", "DOCS/SUB/DEEP.BIN"}},
        OptionCase{"-r with a directory's name",
                   {"-r", "-l"},
                   {"docs"},
                   {"DOCS", "DOCS/GUIDE.TXT", "DOCS/SUB", "DOCS/SUB/DEEP.BIN"},
                   {}},
        OptionCase{"-q lists nothing",
                   {"-q"},
                   {},
                   {},
                   {"README.TXT", "NOTES.TXT", kKana, "OTHER.DAT"},
                   true},
        OptionCase{"-q -l does nothing at all", {"--quiet", "-l"}, {}, {}, {}},
        OptionCase{"-x leaves out what matches",
                   {"-x", "*.txt"},
                   {},
                   {"FIRST", "DOCS", "OTHER.DAT"},
                   {"OTHER.DAT"}},
        OptionCase{"-x twice",
                   {"--exclude=readme.*", "-x", "OTHER.DAT"},
                   {},
                   {"FIRST", "NOTES.TXT", kKanaSjis + ".TXT", "DOCS"},
                   {"NOTES.TXT", kKana}},
        OptionCase{
            "-r -x a directory leaves out all it holds",
            {"-r", "-x", "docs"},
            {},
            {"FIRST", "README.TXT", "NOTES.TXT", kKanaSjis + ".TXT", "README.TXT", "OTHER.DAT"},
            {"README.TXT", "NOTES.TXT", kKana, "OTHER.DAT"},
            true},
        OptionCase{"-x wins inside a directory taken whole",
                   {"-r", "-x", "*/SUB"},
                   {"docs"},
                   {"DOCS", "DOCS/GUIDE.TXT"},
                   {"DOCS/", "DOCS/GUIDE.TXT"}},
        OptionCase{"-i beside patterns after the image",
                   {"-i", "notes.txt"},
                   {"other.dat"},
                   {"NOTES.TXT", "OTHER.DAT"},
                   {"NOTES.TXT", "OTHER.DAT"}},
        OptionCase{"-i with -x",
                   {"--include", "*.TXT", "-x", "readme.*"},
                   {},
                   {"NOTES.TXT", kKanaSjis + ".TXT"},
                   {"NOTES.TXT", kKana}},
        OptionCase{"-x in the user's character set",
                   {"-x", kKanaUtf8 + ".*", "-l"},
                   {"*.txt"},
                   {"README.TXT", "NOTES.TXT", "README.TXT"},
                   {}}));

TEST_F(OptionsTest, PatternThatFindsNothingIsNamedAfterTheRest) {
  RunResult r = run({}, {"NOPE.TXT", "readme.txt", "*.XYZ"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listedNames(r.out), (std::vector<std::string>{"README.TXT", "README.TXT"}));
  EXPECT_EQ(r.err, hostLines("dimcut: NOPE.TXT: not found in the image\n"
                             "dimcut: *.XYZ: not found in the image\n" +
                             kReplacedLine));
  EXPECT_EQ(tree(cwd_.path()), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ(readFile(cwd_.file("README.TXT")), toBytes("second readme\n"));

  // After "--" what looks like an option is a pattern.
  r = run({"-l", "--"}, {"-r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, hostLines("dimcut: -r: not found in the image\n"));

  // Patterns given with -i are named in the order of the command line,
  // among the others.
  r = run({"-l", "-i", "ONE"}, {"TWO", "--include=THREE", "FOUR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines("dimcut: ONE: not found in the image\n"
                             "dimcut: TWO: not found in the image\n"
                             "dimcut: THREE: not found in the image\n"
                             "dimcut: FOUR: not found in the image\n"));

  // A pattern that matches only what an exclusion leaves out found it.
  r = run({"-l", "-x", "*"}, {"readme.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// A command line that cannot be run gets the usage line, and before it,
// where one option is at fault, a line naming it in the words of GNU
// getopt, in files and pipes too (no one-argument form holds an option).
// Nothing else happens.
TEST_F(OptionsTest, WrongCommandLinesNameTheOptionAtFault) {
  const std::string image = images_.file("image.d88");
  struct Case {
    std::vector<std::string> args;
    std::string problem;  // the line before the usage line; empty: none
  };
  const Case cases[] = {
      {{}, ""},
      {{"-l", "-r"}, ""},
      {{"-x", image}, ""},  // -x takes the image as its pattern: no image is left
      {{"--images", "-l"}, ""},
      {{"-l", "--hel", image}, ""},  // --help, shortened, among other arguments
      {{"--help", image}, ""},
      {{"-l", "--version", image}, ""},
      {{"-z", image}, "dimcut: invalid option -- 'z'\n"},
      {{"-lrz", image}, "dimcut: invalid option -- 'z'\n"},
      {{image, "-:"}, "dimcut: invalid option -- ':'\n"},
      {{"-l", "-C"}, "dimcut: option requires an argument -- 'C'\n"},
      {{image, "-i"}, "dimcut: option requires an argument -- 'i'\n"},
      {{"-r", "--directory"}, "dimcut: option '--directory' requires an argument\n"},
      {{"-r", "--exc"}, "dimcut: option '--exclude' requires an argument\n"},
      {{"--list=yes", image}, "dimcut: option '--list' doesn't allow an argument\n"},
      {{"--li=yes", image}, "dimcut: option '--list' doesn't allow an argument\n"},
      {{"--lost", image}, "dimcut: unrecognized option '--lost'\n"},
      {{"--lost=x", image}, "dimcut: unrecognized option '--lost=x'\n"},
      {{"--ver", image},
       "dimcut: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n"},
      {{"--di=out", image},
       "dimcut: option '--di=out' is ambiguous; possibilities: '--directory' '--disk-folders'\n"},
      // The first of two faults is named; an option's argument is no option.
      {{"-C", "-z", "-y", image}, "dimcut: invalid option -- 'y'\n"},
      // Standard output carries the files' bytes and nothing else.
      {{"-p", "-l", image}, "dimcut: -p cannot be combined with -l\n"},
      {{"--stdout", "--test", image}, "dimcut: -p cannot be combined with -t\n"},
      {{"-p", "--json", image}, "dimcut: -p cannot be combined with --json\n"},
      {{"-pD", image}, "dimcut: -p cannot be combined with -D\n"},
      {{"-p", "-C", "out", image}, "dimcut: -p cannot be combined with -C\n"},
      {{"-q", "--json", "-l", image}, "dimcut: -q cannot be combined with --json\n"},
      {{"-p", "--with-image", image}, "dimcut: -p cannot be combined with --with-image\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + " " + c.args.back());
    RunResult r = runDimcut(c.args, cwd_.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, hostLines(c.problem + kUsageText));
    EXPECT_TRUE(tree(cwd_.path()).empty());
  }
}

// Long options may be shortened to any prefix that names one alone, as
// getopt_long takes them; the whole name and its shortest form do the same.
TEST_F(OptionsTest, LongOptionsMayBeShortened) {
  fs::create_directory(cwd_.file("out"));
  struct Case {
    std::vector<std::string> whole, shortest;
  };
  const Case cases[] = {
      {{"--list", "--recursive"}, {"--l", "--r"}},
      {{"--directory=out", "--disk-folders"}, {"--dir=out", "--dis"}},
      {{"--directory", "out", "--no-clobber", "--quiet"}, {"--dir", "out", "--n", "--q"}},
      {{"--test", "--verbose"}, {"--t", "--verb"}},
      {{"--list", "--json"}, {"--l", "--j"}},
      {{"--list", "--exclude=*.TXT", "--include=*"}, {"--l", "--ex=*.TXT", "--in=*"}},
      {{"--list", "--with-image"}, {"--l", "--wi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole[0]);
    RunResult whole = run(c.whole);
    std::set<std::string> wholeTree = tree(cwd_.path());
    fs::remove_all(cwd_.file("out"));
    fs::create_directory(cwd_.file("out"));
    RunResult shortest = run(c.shortest);
    EXPECT_EQ(shortest.status, whole.status);
    EXPECT_EQ(shortest.out, whole.out);
    EXPECT_EQ(shortest.err, whole.err);
    EXPECT_EQ(tree(cwd_.path()), wholeTree);
    fs::remove_all(cwd_.file("out"));
    fs::create_directory(cwd_.file("out"));
  }
}

// Checked by a listing as by an extraction, though a listing writes
// nothing there.
TEST_F(OptionsTest, TargetFolderMustBeAFolder) {
  if (testingWindowsHost()) GTEST_SKIP() << "POSIX links and error texts";
  cwd_.write("file", toBytes("x"));
  struct Case {
    const char* dir;
    std::string err;
  };
  for (const char* mode : {"-r", "-l", "-nq"}) {
    for (const Case& c : {Case{"missing", "dimcut: missing: No such file or directory\n"},
                          Case{"file", "dimcut: file: Not a directory\n"},
                          Case{"file/below", "dimcut: file/below: Not a directory\n"}}) {
      SCOPED_TRACE(std::string(mode) + " " + c.dir);
      RunResult r = run({mode, "-C", c.dir});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(tree(cwd_.path()), (std::set<std::string>{"file"}));
    }
  }
  // A listing into an existing folder leaves it as it was.
  fs::create_directory(cwd_.file("out"));
  RunResult r = run({"-l", "-C", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listedNames(r.out), kRootLines);
  EXPECT_EQ(tree(cwd_.path()), (std::set<std::string>{"file", "out/"}));
}

// The folder the user names is reached through a link; the run writes into
// where it leads, not beside it.
TEST_F(OptionsTest, TargetFolderLinkIsFollowed) {
  if (testingWindowsHost()) GTEST_SKIP() << "POSIX links and error texts";
  ScratchDir elsewhere;
  ASSERT_EQ(symlink(elsewhere.path().c_str(), cwd_.file("link").c_str()), 0);
  RunResult r = run({"-C", "link", "-D"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree(cwd_.path()), (std::set<std::string>{"link@"}));
  EXPECT_EQ(tree(elsewhere.path()),
            (std::set<std::string>{"01/", "01/README.TXT", "01/NOTES.TXT", "01/" + kKana, "02/",
                                   "02/README.TXT", "02/OTHER.DAT"}));
}

// Where a folder must go something else may stand: a real folder is
// entered and its other files kept; a link (to a folder or a file) is
// never followed and a file never replaced. The subtree's files are
// reported like files that cannot be created, once per folder, and the
// run ends with status 1 after everything else is done.
TEST_F(OptionsTest, WhatStandsWhereAFolderMustGo) {
  if (testingWindowsHost()) GTEST_SKIP() << "POSIX links and error texts";
  struct Case {
    const char* what;
    std::function<void(const ScratchDir& cwd, const ScratchDir& outside)> prepare;
    bool entered;
  };
  const Case cases[] = {
      {"a real folder",
       [](const ScratchDir& cwd, const ScratchDir&) {
         fs::create_directory(cwd.file("DOCS"));
         cwd.write("DOCS/KEEP.ME", toBytes("kept"));
       },
       true},
      {"a link to a folder",
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         ASSERT_EQ(symlink(outside.path().c_str(), cwd.file("DOCS").c_str()), 0);
       },
       false},
      {"a dangling link",
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         ASSERT_EQ(symlink(outside.file("nothing").c_str(), cwd.file("DOCS").c_str()), 0);
       },
       false},
      {"a file", [](const ScratchDir& cwd, const ScratchDir&) { cwd.write("DOCS", toBytes("f")); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir cwd;
    ScratchDir outside;
    c.prepare(cwd, outside);
    std::set<std::string> before = tree(cwd.path());
    RunResult r = runDimcut({"-r", images_.file("image.d88")}, cwd.path());
    EXPECT_EQ(listedNames(r.out), kAllLines);
    EXPECT_TRUE(tree(outside.path()).empty());
    std::set<std::string> after = tree(cwd.path());
    for (const char* name : {"README.TXT", "NOTES.TXT", "OTHER.DAT"})
      EXPECT_EQ(after.count(name), 1u);
    if (c.entered) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, kReplacedLine);
      EXPECT_EQ(after.count("DOCS/KEEP.ME"), 1u);
      EXPECT_EQ(after.count("DOCS/SUB/DEEP.BIN"), 1u);
    } else {
      EXPECT_EQ(r.status, 1);
      // With an option the fixed words are followed by the folder and why.
      EXPECT_EQ(r.err, kWriteFailureText + "dimcut: DOCS: Not a directory\n" + kReplacedLine);
      for (const std::string& name : before) EXPECT_EQ(after.count(name), 1u) << name;
      EXPECT_EQ(after.count("DOCS/GUIDE.TXT"), 0u);
      EXPECT_EQ(readFile(cwd.file("DOCS")),
                c.what == std::string("a file") ? toBytes("f") : Bytes());
    }
  }
}

// A disk's folder that cannot be made is named in the GNU form; that disk's
// files are skipped, the other disk's written.
TEST_F(OptionsTest, DiskFolderInTheWay) {
  if (testingWindowsHost()) GTEST_SKIP() << "POSIX links and error texts";
  ScratchDir outside;
  ASSERT_EQ(symlink(outside.path().c_str(), cwd_.file("01").c_str()), 0);
  RunResult r = run({"-D"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(listedNames(r.out), kRootLines);
  EXPECT_EQ(r.err.rfind("dimcut: 01: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_TRUE(tree(outside.path()).empty());
  EXPECT_EQ(tree(cwd_.path()),
            (std::set<std::string>{"01@", "02/", "02/README.TXT", "02/OTHER.DAT"}));
}

// A folder the host refuses to make (here a full disk, injected by strace
// on the folder's name): reported once, its files listed but not written,
// everything else written, status 1.
TEST_F(OptionsTest, FolderTheHostRefuses) {
  if (!testingNativeProcess()) GTEST_SKIP() << "dimcut runs under a wrapper strace cannot see into";
  std::string strace = findTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  struct Case {
    const char* folder;
    std::vector<std::string> options;
    std::string err;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"DOCS",
       {"-r"},
       kWriteFailureText + "dimcut: DOCS: No space left on device\n" + kReplacedLine,
       {"README.TXT", "NOTES.TXT", kKana, "OTHER.DAT"}},
      {"02",
       {"-D", "-r"},
       "dimcut: 02: No space left on device\n",
       {"01/", "01/README.TXT", "01/NOTES.TXT", "01/" + kKana, "01/DOCS/", "01/DOCS/GUIDE.TXT",
        "01/DOCS/SUB/", "01/DOCS/SUB/DEEP.BIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ScratchDir cwd;
    RunOptions options;
    options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    options.wrapper = {strace,
                       "-o",
                       "/dev/null",
                       "-e",
                       "trace=mkdir,mkdirat",
                       "-e",
                       "inject=mkdir,mkdirat:error=ENOSPC",
                       "-P",
                       c.folder};
    std::vector<std::string> args = c.options;
    args.push_back(images_.file("image.d88"));
    RunResult r = runDimcut(args, cwd.path(), options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listedNames(r.out), kAllLines);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree(cwd.path()), c.files);
  }
}

TEST_F(OptionsTest, FoldersGetTheirDirectoryDates) {
  ScopedTimeZone zone("UTC");
  RunResult r = run({"-r"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A path longer than the name column pushes the fields along.
  EXPECT_NE(r.out.find(hostLines("\nDOCS                0 1996/10/03 04:00:00 D    \n"
                                 "DOCS/GUIDE.TXT     1500 1995/04/02 12:00:00 A    \n"
                                 "DOCS/SUB            0 1997/04/03 06:00:00 D    \n"
                                 "DOCS/SUB/DEEP.BIN     4000 1995/04/02 12:00:00 A    \n")),
            std::string::npos)
      << r.out;
  struct stat st;
  ASSERT_EQ(stat(cwd_.file("DOCS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 844315200);  // 1996-10-03 04:00:00 UTC
  ASSERT_EQ(stat(cwd_.file("DOCS/SUB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 860047200);  // 1997-04-03 06:00:00 UTC
  EXPECT_EQ(readFile(cwd_.file("DOCS/SUB/DEEP.BIN")), patternBytes(4000, 2));
  EXPECT_EQ(readFile(cwd_.file("DOCS/GUIDE.TXT")), patternBytes(1500, 1));
}

TEST_F(OptionsTest, EverySixtyFourDisksGetsItsFolder) {
  std::vector<std::string> names;
  for (int i = 1; i <= 64; ++i) names.push_back("DISK" + std::to_string(i));
  images_.write("image.d88", buildImageOfNamedDisks(names));
  RunResult r = run({"-D"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> expected;
  for (int i = 1; i <= 64; ++i) {
    char folder[8];
    std::snprintf(folder, sizeof folder, "%02d", i);
    expected.insert(std::string(folder) + "/");
    expected.insert(std::string(folder) + "/" + names[i - 1] + ".TXT");
    EXPECT_EQ(readFile(cwd_.file(std::string(folder) + "/" + names[i - 1] + ".TXT")),
              toBytes(names[i - 1]));
  }
  EXPECT_EQ(tree(cwd_.path()), expected);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  const std::string end = hostLines("\n");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// --with-image starts every listing line with the image as given and the
// disk's number, "image.d88:02:README.TXT ...", the rest of the line as it
// was; in every face that lists (a listing, a test, an extraction, with
// -r and -D), for one image and for many (where no heading is needed).
// The fault lines of a test name the image as with --images, and JSON
// objects carry it.
TEST_F(OptionsTest, WithImageTellsWhereEachLineIsFrom) {
  const std::string kana = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.d88";  // ゲーム.d88
  ScratchDir input;
  input.write("one.d88", optionsImage());
  input.write(kana, optionsImage());
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {{"-l"}, {"one.d88"}},
      {{"-t"}, {"one.d88"}},
      {{"-C", "."}, {"one.d88"}},
      {{"-r", "-l"}, {"one.d88"}},
      {{"-r", "-D"}, {"one.d88"}},
      {{"--images", "-l"}, {"one.d88", kana}},
      {{"--images", "-t", "-r"}, {"one.d88", kana}},
      {{"--images", "-D"}, {"one.d88", kana}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "extraction" : c.options[0] + " " + c.options.back());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), c.images.begin(), c.images.end());
    RunResult plain = runDimcut(args, input.path());
    args.insert(args.begin(), "--with-image");
    RunResult prefixed = runDimcut(args, input.path());
    EXPECT_EQ(prefixed.status, plain.status);
    EXPECT_EQ(prefixed.err, plain.err);
    // The plain run's lines, headings and the blank lines between images
    // left out, each with the image and disk it belongs to.
    std::vector<std::string> expected;
    std::size_t image = 0;
    int disk = 0;
    std::string previous;
    for (const std::string& line : linesOf(plain.out)) {
      if (line.empty()) continue;
      if (line.rfind("==> ", 0) == 0) {
        image = static_cast<std::size_t>(
            std::find(c.images.begin(), c.images.end(), line.substr(4, line.size() - 8)) -
            c.images.begin());
        disk = 0;
        continue;
      }
      // Disk 2 begins with its README.TXT, after the root of disk 1.
      if (disk == 0 || (line.rfind("README.TXT", 0) == 0 && previous.rfind("FIRST", 0) != 0))
        ++disk;
      previous = line;
      expected.push_back(c.images[image] + ":0" + std::to_string(disk) + ":" + line);
    }
    bool recursive = std::find(c.options.begin(), c.options.end(), "-r") != c.options.end();
    EXPECT_EQ(expected.size(),
              (recursive ? kAllLines.size() : kRootLines.size()) * c.images.size());
    EXPECT_EQ(linesOf(prefixed.out), expected) << prefixed.out;
  }
}

// A test's fault lines name the image, one image or many, and its JSON
// objects carry it; the name goes out as its bytes through a pipe.
TEST(WithImage, FaultLinesAndJsonNameTheImage) {
  Fat12Volume v;
  v.addFile("HOLE", "BIN", patternBytes(3000, 5), {2, 3, 4});
  DiskLayout disk = v.toDisk("C");
  dropSector(disk, clusterPlace(3));
  ScratchDir cwd;
  const std::string kana = "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.d88";  // ゲーム.d88
  cwd.write(kana, buildImage({disk}));
  for (bool many : {false, true}) {
    SCOPED_TRACE(many);
    std::vector<std::string> args = {"--with-image", "-t"};
    if (many) args.push_back("--images");
    args.push_back(kana);
    RunResult r = runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, hostLines(kana + ":01:HOLE.BIN         3000 1995/04/02 12:00:00 A    \n" +
                               kana + ": disk 1 HOLE.BIN: track 2 sector 5 is missing\n"));
    args.push_back("--json");
    std::rotate(args.end() - 2, args.end() - 1, args.end());
    RunResult json = runDimcut(args, cwd.path());
    std::vector<std::string> lines = linesOf(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    for (const std::string& line : lines) {
      EXPECT_NE(line.find("\"image\":\"" + kana + "\""), std::string::npos) << line;
    }
  }
}

// Where a habit from other tools misleads, the message that says so is
// followed by a hint, through a pipe and on a terminal alike: an image
// named as a pattern of the one-image form, and a pattern named as an
// image among many. Names that are no such mistake get none.
TEST_F(OptionsTest, HintsWhereAHabitMisleads) {
  images_.write("b.d88", optionsImage());
  struct Case {
    std::vector<std::string> args;  // "IMAGE" stands for image.d88
    std::string messages;           // on standard error, in order
  };
  const char kSeveral[] = "dimcut: to unpack several images, use --images\n";
  const char kPatterns[] = "dimcut: patterns go with -i under --images\n";
  const Case cases[] = {
      {{"-l", "IMAGE", "b.d88"}, "dimcut: b.d88: not found in the image\n" + std::string(kSeveral)},
      {{"-l", "IMAGE", "-i", "b.d88"},
       "dimcut: b.d88: not found in the image\n" + std::string(kSeveral)},
      {{"-l", "IMAGE", "c.d88"}, "dimcut: c.d88: not found in the image\n"},
      {{"-l", "--images", "IMAGE", "*.BAS"},
       "dimcut: *.BAS: No such file or directory\n" + std::string(kPatterns)},
      {{"-l", "--images", "IMAGE", "GAME?.D88"},
       "dimcut: GAME?.D88: No such file or directory\n" + std::string(kPatterns)},
      {{"-l", "--images", "IMAGE", "c.d88"}, "dimcut: c.d88: No such file or directory\n"},
      {{"-l", "--images", "IMAGE", "-i", "*.BAS"}, "dimcut: *.BAS: not found in any image\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg == "IMAGE" ? "image.d88" : arg);
    SCOPED_TRACE(args.back());
    RunResult piped = runDimcut(args, images_.path());
    EXPECT_EQ(piped.status, 1);
    // Windows refuses * and ? in a file name before it looks for the file.
    std::string messages = c.messages;
    const std::string missing = "No such file or directory";
    if (testingWindowsHost() && args.back().find_first_of("*?") != std::string::npos &&
        messages.find(missing) != std::string::npos) {
      messages.replace(messages.find(missing), missing.size(), "Invalid argument");
    }
    // Among many images, one that failed also brings the run's summary.
    const std::string expected = hostLines(messages);
    EXPECT_EQ(piped.err.substr(0, expected.size()), expected);
    const std::string rest = piped.err.substr(std::min(expected.size(), piped.err.size()));
    EXPECT_TRUE(rest.empty() || rest == hostLines("dimcut: 2 images, 5 files, 1 failure\n"))
        << piped.err;
    if (!testingNativeProcess() || testingWindowsHost()) continue;
    RunResult shown = runInTerminal(args, images_.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(shown.status, 1);
    std::string onTerminal = c.messages;
    for (std::size_t at = 0; (at = onTerminal.find('\n', at)) != std::string::npos; at += 2) {
      onTerminal.replace(at, 1, "\r\n");
    }
    EXPECT_NE(shown.out.find(onTerminal), std::string::npos) << shown.out;
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
