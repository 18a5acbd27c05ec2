// Drives the host's own FAT tools, mkfs.fat and fsck.fat (dosfstools) and
// mtools, so that tests can check dimcut against volumes that a real FAT
// implementation wrote, and against its verdict on damaged ones. Every tool runs with TZ=UTC,
// standard input from /dev/null and a configuration file of its own, so nothing of the user's setup
// enters and no tool can stop to ask a question.
#ifndef DIMCUT_TESTS_SUPPORT_FATTOOLS_H_
#define DIMCUT_TESTS_SUPPORT_FATTOOLS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {

class FatTools {
 public:
  // Looks the tools up in PATH and in /usr/sbin and /sbin, where mkfs.fat
  // lives on Debian.
  FatTools();

  // The tools that were not found, as "mkfs.fat (dosfstools), mmd (mtools)";
  // empty when all are there.
  std::string missing() const;

  // Makes `image` a new volume of dimcut's geometry: 400 sectors of 1024
  // bytes, 2 heads of 5 sectors a track, one sector a cluster, 10 reserved
  // sectors, one FAT, 64 root entries. mkfs.fat chooses the FAT's size and
  // may align; the caller checks the layout it made.
  bool format(const std::string& image);
  // Makes `image` a new volume of `format`: its sectors, clusters, reserved
  // sectors, tables, root entries, tracks, heads and media byte.
  // mkfs.fat chooses the tables' size; the caller checks it.
  bool format(const std::string& image, const FatFormat& format);

  // Runs the mtools command `command` (mcopy, mdel, mmd, mlabel, mdir) on
  // the volume in `image`: `command -i image args...`.
  bool mtools(const std::string& command, const std::string& image,
              const std::vector<std::string>& args);

  // Runs fsck.fat -n on the volume in `image`: it checks and changes
  // nothing. Its verdict is in output(); the result is false where it found
  // faults, or could not run.
  bool check(const std::string& image);

  // The time, in seconds since 1970 UTC, that mtools stamps on what it dates
  // by the clock: new directories and volume labels.
  void setClock(int64_t seconds) { clock_ = seconds; }

  // What the last tool printed on its standard output and error, and its
  // command line, for reading results and for failure messages.
  const std::string& output() const { return output_; }
  const std::string& command() const { return command_; }

 private:
  bool run(const std::string& tool, const std::vector<std::string>& args);

  ScratchDir home_;  // the mtools configuration file and the tools' output
  std::map<std::string, std::string> paths_;
  int64_t clock_ = 0;
  std::string command_;
  std::string output_;
};

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTS_SUPPORT_FATTOOLS_H_
