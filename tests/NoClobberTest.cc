// -n (--no-clobber): a file whose name something holds already is not
// written, and what holds the name stays as it was, whatever it is; the
// entry is skipped without a failure, and -v names it. Without -n the
// replacement stays as it always was (SurroundingsTest).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// README.TXT and NOTES.TXT on the first disk, README.TXT again on the
// second.
Bytes twoDiskImage() {
  Fat12Volume first;
  first.addFile("README", "TXT", toBytes("first readme\n"));
  first.addFile("NOTES", "TXT", toBytes("notes\n"));
  Fat12Volume second;
  second.addFile("README", "TXT", toBytes("second readme\n"));
  return buildImage({first.toDisk(), second.toDisk()});
}

const std::string kKeptFirst = "disk 1 README.TXT: not replacing the file that is there\n";
const std::string kKeptSecond = "disk 2 README.TXT: not replacing the file that is there\n";

// What stands under README.TXT before the run stays, byte for byte and
// kind for kind; NOTES.TXT is written beside it.
TEST(NoClobber, WhateverHoldsTheNameStays) {
  if (testingWindowsHost()) GTEST_SKIP() << "POSIX links, FIFOs and hard links";
  struct Case {
    const char* what;
    std::function<void(const ScratchDir& cwd, const ScratchDir& outside)> prepare;
    std::function<void(const ScratchDir& cwd, const ScratchDir& outside)> check;
  };
  const Case cases[] = {
      {"an old file",
       [](const ScratchDir& cwd, const ScratchDir&) { cwd.write("README.TXT", toBytes("old")); },
       [](const ScratchDir& cwd, const ScratchDir&) {
         EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("old"));
       }},
      {"a link to a file outside",
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         outside.write("target", toBytes("target"));
         ASSERT_EQ(symlink(outside.file("target").c_str(), cwd.file("README.TXT").c_str()), 0);
       },
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         struct stat st;
         ASSERT_EQ(lstat(cwd.file("README.TXT").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_EQ(readFile(outside.file("target")), toBytes("target"));
       }},
      {"a dangling link",
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         ASSERT_EQ(symlink(outside.file("none").c_str(), cwd.file("README.TXT").c_str()), 0);
       },
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         struct stat st;
         ASSERT_EQ(lstat(cwd.file("README.TXT").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_NE(access(outside.file("none").c_str(), F_OK), 0);
       }},
      {"a FIFO",
       [](const ScratchDir& cwd, const ScratchDir&) {
         ASSERT_EQ(mkfifo(cwd.file("README.TXT").c_str(), 0600), 0);
       },
       [](const ScratchDir& cwd, const ScratchDir&) {
         struct stat st;
         ASSERT_EQ(lstat(cwd.file("README.TXT").c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
       }},
      {"a hard link",
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         outside.write("other", toBytes("other name"));
         ASSERT_EQ(link(outside.file("other").c_str(), cwd.file("README.TXT").c_str()), 0);
       },
       [](const ScratchDir& cwd, const ScratchDir& outside) {
         EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("other name"));
         struct stat st;
         ASSERT_EQ(stat(outside.file("other").c_str(), &st), 0);
         EXPECT_EQ(st.st_nlink, 2u);
       }},
  };
  ScratchDir images;
  images.write("image.d88", twoDiskImage());
  for (const Case& c : cases) {
    for (const char* form : {"-n", "--no-clobber"}) {
      SCOPED_TRACE(std::string(c.what) + " " + form);
      ScratchDir cwd, outside;
      c.prepare(cwd, outside);
      RunResult r = runDimcut({form, "-D", images.file("image.d88")}, cwd.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      RunResult flat = runDimcut({form, "-v", images.file("image.d88")}, cwd.path());
      EXPECT_EQ(flat.status, 0);
      EXPECT_EQ(flat.err, hostLines(kKeptFirst + kKeptSecond));
      c.check(cwd, outside);
      EXPECT_EQ(readFile(cwd.file("NOTES.TXT")), toBytes("notes\n"));
      EXPECT_EQ(readFile(cwd.file("01/README.TXT")), toBytes("first readme\n"));
      EXPECT_EQ(readFile(cwd.file("02/README.TXT")), toBytes("second readme\n"));
    }
  }
}

// The name is only ever taken by a file created new under it (O_EXCL):
// a run with -n renames, removes and truncates nothing, so nothing that
// comes to hold a name while it runs can be replaced either.
TEST(NoClobber, NothingIsEverRenamedOrRemoved) {
  if (!testingNativeProcess()) GTEST_SKIP() << "dimcut runs under a wrapper strace cannot see into";
  std::string strace = findTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  ScratchDir images, cwd, logs;
  images.write("image.d88", twoDiskImage());
  cwd.write("README.TXT", toBytes("old"));
  RunOptions options;
  options.wrapper = {strace, "-f",
                     "-o",   logs.file("calls"),
                     "-e",   "trace=rename,renameat,renameat2,unlink,unlinkat,truncate,ftruncate"};
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  RunResult r = runDimcut({"-n", images.file("image.d88")}, cwd.path(), options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string calls;
  for (uint8_t b : readFile(logs.file("calls"))) calls += static_cast<char>(b);
  for (const char* call : {"rename", "unlink", "truncate"}) {
    EXPECT_EQ(calls.find(call), std::string::npos) << calls;
  }
  EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("old"));

  // Without -n the same run replaces the old file, through a rename.
  r = runDimcut({images.file("image.d88")}, cwd.path(), options);
  EXPECT_EQ(r.status, 0) << r.err;
  calls.clear();
  for (uint8_t b : readFile(logs.file("calls"))) calls += static_cast<char>(b);
  EXPECT_NE(calls.find("rename"), std::string::npos) << calls;
}

// Within one run too: the first disk's file is kept, the same name on a
// later disk is not written over it (without -n it would be).
TEST(NoClobber, TheFirstOfOneNameIsKept) {
  ScratchDir images;
  images.write("image.d88", twoDiskImage());
  ScratchDir cwd;
  RunResult r = runDimcut({"-n", images.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("first readme\n"));

  // A second run keeps all of it; -v names each file kept after its line.
  cwd.write("NOTES.TXT", toBytes("edited"));
  r = runDimcut({"-nv", images.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            hostLines(kKeptFirst + "disk 1 NOTES.TXT: not replacing the file that is there\n" +
                      kKeptSecond));
  EXPECT_EQ(readFile(cwd.file("NOTES.TXT")), toBytes("edited"));
  EXPECT_EQ(cwd.files().size(), 2u);

  // The listing is the listing of any extraction.
  RunResult plain = runDimcut({"-l", images.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.out, plain.out);
}

// What gives an entry no file without -n gives it none with -n either, and
// is still a failure: a directory under its name. The image itself, which
// is never replaced, is kept like any file that is there.
TEST(NoClobber, WhatIsNoFileToKeep) {
  ScratchDir cwd;
  Fat12Volume v;
  v.addFile("IMAGE", "D88", toBytes("inside"));
  v.addFile("README", "TXT", toBytes("readme"));
  cwd.write("IMAGE.D88", buildImage({v.toDisk()}));
  ASSERT_EQ(mkdir(cwd.file("README.TXT").c_str(), 0700), 0);
  RunResult r = runDimcut({"-n", "IMAGE.D88"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText +
                             "dimcut: README.TXT: the name is held by a folder or a file that "
                             "may not be replaced\n"));
  struct stat st;
  ASSERT_EQ(stat(cwd.file("README.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_NE(readFile(cwd.file("IMAGE.D88")), toBytes("inside"));

  ASSERT_EQ(rmdir(cwd.file("README.TXT").c_str()), 0);
  r = runDimcut({"-n", "IMAGE.D88"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(cwd.file("IMAGE.D88")), toBytes("inside"));
  EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("readme"));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
