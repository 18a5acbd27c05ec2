/*
 * Creates, changes and checks FAT volumes in image files by running the dosfstools and mtools
 * programs. Their paths are looked up once at construction, and the operations all go through one
 * function that starts the tool, waits for it and keeps its command line and output for the
 * caller. A fixed time zone, date source, mtools configuration and volume ID keep the caller's
 * surroundings from changing the images.
 */
#include "tests/support/FatTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dimcut {
namespace testing {

namespace {

// A tool has to be listed here to be usable, since run() knows only the paths found for this
// table. The package name serves the message from missing().
const struct {
  const char* tool;
  const char* package;
} kTools[] = {{"mkfs.fat", "dosfstools"}, {"fsck.fat", "dosfstools"}, {"mcopy", "mtools"},
              {"mdel", "mtools"},         {"mmd", "mtools"},          {"mlabel", "mtools"},
              {"mdir", "mtools"}};

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // mkfs.fat and fsck.fat often live in the sbin directories, which an ordinary user's PATH may
  // lack.
  std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    // An empty entry, such as the one before the colon when PATH is unset, is passed over.
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// The variables that would let the caller's environment change what the
// tools write.
bool isOverridden(const char* entry) {
  // Names ending in '=' match one variable exactly, so "TZ=" leaves TZDIR alone; "MTOOLS_" covers
  // the whole family with that prefix.
  for (const char* name : {"TZ=", "MTOOLSRC=", "SOURCE_DATE_EPOCH=", "MTOOLS_"}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

}  // namespace

FatTools::FatTools() {
  for (const auto& t : kTools) {
    std::string path = findProgram(t.tool);
    // A missing tool is no error here; missing() reports it, and run() refuses to start it.
    if (!path.empty()) paths_[t.tool] = path;
  }
  // Without the check mtools would refuse volumes whose geometry fields
  // it finds unusual, and it would read the user's own drive setup.
  home_.write("mtoolsrc", toBytes("mtools_skip_check=1\nmtools_lower_case=0\n"));
}

// Returns an empty string when all tools were found, else a list such as "mcopy (mtools), mdel
// (mtools)".
std::string FatTools::missing() const {
  std::string out;
  for (const auto& t : kTools) {
    if (paths_.count(t.tool) != 0) continue;
    if (!out.empty()) out += ", ";
    out += std::string(t.tool) + " (" + t.package + ")";
  }
  return out;
}

bool FatTools::format(const std::string& image) {
  // With -C mkfs.fat creates the file itself and refuses one that exists. A failure because there
  // is nothing to remove does not matter.
  unlink(image.c_str());
  // -a keeps mkfs.fat from moving the FAT for alignment; the volume ID is
  // fixed so that runs do not differ by it.
  return run("mkfs.fat", {"-C", "-a", "-F", "12", "-S", "1024", "-s", "1",        "-R",  "10",
                          "-f", "1",  "-r", "64", "-g", "2/5",  "-i", "1234ABCD", image, "400"});
}

bool FatTools::format(const std::string& image, const FatFormat& f) {
  unlink(image.c_str());
  char media[8];
  std::snprintf(media, sizeof media, "0x%02X", static_cast<unsigned>(f.media));
  // The size is counted in blocks of 1024 bytes.
  std::string blocks = std::to_string(static_cast<long>(f.totalSectors()) * f.sectorSize / 1024);
  // The product is taken before the division, as 512 / 1024 alone would be 0: 720 sectors of 512
  // bytes give 360 blocks.
  return run("mkfs.fat", {"-C",  "-a",
                          "-F",  "12",
                          "-S",  std::to_string(f.sectorSize),
                          "-s",  std::to_string(f.sectorsPerCluster),
                          "-R",  std::to_string(f.reservedSectors),
                          "-f",  std::to_string(f.tableCount),
                          "-r",  std::to_string(f.rootEntries),
                          "-g",  std::to_string(f.heads) + "/" + std::to_string(f.sectorsPerTrack),
                          "-M",  media,
                          "-i",  "1234ABCD",
                          image, blocks});
}

// -n makes fsck.fat check without changing the image; errors it finds give a nonzero exit status
// and so false.
bool FatTools::check(const std::string& image) { return run("fsck.fat", {"-n", image}); }

bool FatTools::mtools(const std::string& command, const std::string& image,
                      const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-i", image};
  all.insert(all.end(), args.begin(), args.end());
  return run(command, all);
}

bool FatTools::run(const std::string& tool, const std::vector<std::string>& args) {
  // Set before anything can fail, so the command is known for a tool that never started as well.
  command_ = tool;
  for (const std::string& a : args) command_ += " " + a;
  output_.clear();
  auto found = paths_.find(tool);
  if (found == paths_.end()) {
    output_ = tool + " not found\n";
    return false;
  }

  // posix_spawn does not search PATH, so the first word is the full path found earlier.
  std::vector<std::string> words = {found->second};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  std::vector<std::string> variables = {"TZ=UTC", "MTOOLSRC=" + home_.file("mtoolsrc"),
                                        "SOURCE_DATE_EPOCH=" + std::to_string(clock_)};
  for (char** e = environ; *e != nullptr; ++e) {
    // The caller's versions are left out, so the fixed values above are the only ones a tool can
    // see.
    if (!isOverridden(*e)) variables.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);

  std::string log = home_.file("output");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in order: standard error becomes a copy of the log descriptor opened just
  // before. Sharing one file position, the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so any nonzero value is a failure and there is no
  // child to wait for.
  if (spawned != 0) {
    output_ = "cannot start " + found->second + "\n";
    return false;
  }
  int status = 0;
  // A signal may interrupt the wait before the child has ended; without the repeat, `status` would
  // still be 0 and look like success.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  std::FILE* f = std::fopen(log.c_str(), "rb");
  if (f != nullptr) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) output_.append(buffer, n);
    std::fclose(f);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // The reason follows the tool's own output, for example "exit status 1" as the last line.
  output_ += WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) + "\n"
                               : "killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
  return false;
}

}  // namespace testing
}  // namespace dimcut
