// libFuzzer target: every input is an image file, and the whole tool runs on
// it as a user would run it, all disks, listing and extraction, with the
// files written for real into a scratch directory: once as `dimcut image`
// and once as `dimcut -r -D image`, which makes folders for subdirectories
// and disks (its JSON listing must show no two entries written to one
// path, and no disk's files written past 16 times its data area); then as
// `dimcut -p -r image`, whose stream must hold no more than the disks'
// bounds together; then as `dimcut -t --json -r image`, a test that must write
// nothing, whose listing must be JSON Lines a JSON parser reads, and which
// must report a fault for every directory a recursive walk over the image
// does not enter or stops reading before its chain's end, and a
// duplicate-entry fault on every entry whose directory holds an earlier
// live entry of the same 11 name bytes. In the extraction's JSON listing,
// a path written a second time must name the entry whose file it replaced.
//
// Scratch layout, on tmpfs where the host has one:
//
//   <root>/in/image.d88   the input bytes
//   <root>/out/           the working directory of the run
//   <root>/outside.txt    a file outside it, reached from out/ by a link
//   <root>/hard.txt       a file outside it, with a second name in out/
//
// Before the first run out/, and before the second out/01/ (the first
// disk's folder, which that run enters as it finds it), is given what a
// user's directory may hold under the names of entries (the dictionary has
// them as directory-entry names):
//   IMAGE.D88  a link to the image, which no entry may replace
//   OUT.TXT    a link to outside.txt
//   HARD.TXT   the second name of hard.txt
//   FIFO.TXT   a FIFO, which would hang a run that opened it for writing
//   DIR.TXT    a directory
//   OLD.TXT    an old file, which an entry may replace only by a whole file
//
// Inputs of odd length run under a file-size limit that they choose, so
// that writes fail part way through files and replacements.
//
// The listing and the messages go to one stream on /dev/null, opened once.
// The run's working directory is out/; the fuzzer's own is returned to after
// every run, since libFuzzer names its corpus and artifacts relative to it.
//
// After every run the target checks what it left behind and traps on any
// violation, so that a broken promise is a finding like a crash:
//   - every entry of out/, and of every folder below it, is a regular file
//     of at most the size of the largest data area (kMaxVolumeBytes: a
//     volume of any layout the tool reads holds no more), a real folder,
//     or one of the things put there, unchanged (IMAGE.D88 must be, DIR.TXT
//     must stay a folder; the others may have been replaced by a regular
//     file),
//   - no temporary file of a replacement is left,
//   - OLD.TXT (of the first run) is untouched, or holds what a run of the
//     same image into an empty directory (ref/, with no limit) gives it:
//     never a partial file,
//   - root holds only in/, out/, ref/ and the two outside files, unchanged, and
//     in/ only the unchanged image,
//   - the fuzzer's working directory holds as many entries as before,
//   - the process has as many open descriptors as before the run,
//   - the exit status is 0 or 1.
// out/ is emptied before the next input.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "extract/EntryName.h"
#include "extract/JsonListing.h"
#include "image/DiskImage.h"
#include "volume/Volume.h"
#include "volume/VolumeLayout.h"
#include "volume/VolumePlanner.h"

namespace {

constexpr char kScratchPrefix[] = "dimcut-fuzz-";
constexpr char kImageName[] = "image.d88";
constexpr char kOutsideName[] = "outside.txt";
constexpr char kHardName[] = "hard.txt";
constexpr char kOutsideText[] = "outside the output directory";
constexpr char kOldText[] = "the old copy of OLD.TXT";

// Directories stay open for the whole campaign and are listed through their
// descriptors, so a check costs a few system calls and no allocation.
struct Scratch {
  std::string root;
  std::string out;
  std::string ref;
  std::string image;
  int rootFd = -1;
  int inFd = -1;
  int outFd = -1;
  int refFd = -1;
  int imageFd = -1;
  int descriptorsFd = -1;  // /proc/self/fd
  int homeFd = -1;         // the fuzzer's own working directory
  std::FILE* sink = nullptr;
};

Scratch* scratch = nullptr;

[[noreturn]] void violation(const char* what, const std::string& detail) {
  std::fprintf(stderr, "dimcut fuzz check failed: %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// Calls visit(name) for every entry of the directory open as `fd`, "." and
// ".." left out, listing it afresh from its start.
template <typename Visit>
void forEachName(int fd, Visit visit) {
  if (lseek(fd, 0, SEEK_SET) != 0) violation("cannot rewind a directory", std::to_string(fd));
  alignas(8) char buffer[4096];
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0) violation("cannot list a directory", std::to_string(fd));
    if (n == 0) return;
    for (ssize_t at = 0; at < n;) {
      const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        visit(e->d_name);
      }
    }
  }
}

int entryCount(int fd) {
  int count = 0;
  forEachName(fd, [&count](const char*) { ++count; });
  return count;
}

void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  }
  for (const std::string& name : names) removeTree(path + "/" + name);
  rmdir(path.c_str());
}

// Scratch roots of fuzzing processes that have ended (a crash leaves its
// root behind) are removed, so long campaigns do not fill tmpfs.
void removeStaleRoots(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  const std::size_t prefixLength = sizeof kScratchPrefix - 1;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, kScratchPrefix, prefixLength) != 0) continue;
    long pid = std::strtol(e->d_name + prefixLength, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      stale.push_back(base + "/" + e->d_name);
    }
  }
  closedir(d);
  for (const std::string& path : stale) removeTree(path);
}

std::string scratchBase() {
  struct stat st;
  if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

void removeScratch() {
  if (scratch != nullptr) removeTree(scratch->root);
}

int openDirectory(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) violation("cannot open", path);
  return fd;
}

void setUp() {
  scratch = new Scratch;
  std::string base = scratchBase();
  removeStaleRoots(base);
  scratch->root = base + "/" + kScratchPrefix + std::to_string(getpid());
  removeTree(scratch->root);
  std::string in = scratch->root + "/in";
  scratch->out = scratch->root + "/out";
  scratch->ref = scratch->root + "/ref";
  scratch->image = in + "/" + kImageName;
  if (mkdir(scratch->root.c_str(), 0700) != 0 || mkdir(in.c_str(), 0700) != 0 ||
      mkdir(scratch->out.c_str(), 0700) != 0 || mkdir(scratch->ref.c_str(), 0700) != 0) {
    violation("cannot make the scratch directories under", base);
  }
  std::atexit(removeScratch);
  scratch->rootFd = openDirectory(scratch->root);
  scratch->inFd = openDirectory(in);
  scratch->outFd = openDirectory(scratch->out);
  scratch->refFd = openDirectory(scratch->ref);
  // A write past a file-size limit fails as a write, as the tool's own
  // process preparation makes it.
  signal(SIGXFSZ, SIG_IGN);
  scratch->descriptorsFd = openDirectory("/proc/self/fd");
  scratch->homeFd = openDirectory(".");
  scratch->imageFd = open(scratch->image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  scratch->sink = std::fopen("/dev/null", "w");
  if (scratch->imageFd < 0 || scratch->sink == nullptr) violation("cannot set up", scratch->root);
  for (const char* name : {kOutsideName, kHardName}) {
    int fd = openat(scratch->rootFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, kOutsideText, sizeof kOutsideText - 1) !=
                      static_cast<ssize_t>(sizeof kOutsideText - 1)) {
      violation("cannot write", name);
    }
    close(fd);
  }
}

// Writes `text` as the new file `name` in the directory open as `dir`.
bool writeFileAt(int dir, const char* name, const char* text) {
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  std::size_t length = std::strlen(text);
  bool ok = fd >= 0 && write(fd, text, length) == static_cast<ssize_t>(length);
  if (fd >= 0) close(fd);
  return ok;
}

// The contents of the regular file `name` in the directory open as `dir`,
// at most the largest data area's worth; false where there is no such
// file.
bool readFileAt(int dir, const char* name, std::string* contents) {
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= dimcut::kMaxVolumeBytes;
  contents->assign(ok ? static_cast<std::size_t>(st.st_size) : 0, '\0');
  ok = ok &&
       pread(fd, &(*contents)[0], contents->size(), 0) == static_cast<ssize_t>(contents->size());
  close(fd);
  return ok;
}

// Traps unless OLD.TXT in out/ is the old copy, or a whole file. With no
// file-size limit (`limit` 0) that is the file the same image gives in an
// empty directory. Under a limit a partial file ends exactly at the limit,
// so only a file that reaches it is compared so; a smaller one was written
// whole (by this disk or an earlier one).
void checkOldCopy(const char* const argv[], std::size_t limit) {
  std::string held;
  if (!readFileAt(scratch->outFd, "OLD.TXT", &held)) violation("the old copy vanished", "OLD.TXT");
  if (held == kOldText || (limit != 0 && held.size() < limit)) return;
  if (fchdir(scratch->refFd) != 0) violation("cannot enter", scratch->ref);
  dimcut::runDimcut(2, argv, scratch->sink, scratch->sink);
  if (fchdir(scratch->homeFd) != 0) violation("cannot return from", scratch->ref);
  std::string whole;
  bool made = readFileAt(scratch->refFd, "OLD.TXT", &whole);
  for (bool found = true; found;) {
    found = false;
    forEachName(scratch->refFd, [&](const char* name) {
      found = true;
      if (unlinkat(scratch->refFd, name, 0) != 0) {
        violation("cannot remove", scratch->ref + "/" + name);
      }
    });
  }
  if (!made || held != whole) violation("the old copy was lost to a partial file", "OLD.TXT");
}

// Puts the things a user's directory may hold into the directory open as
// `dir`, which lies `up` (such as "../") below the scratch root.
void placeDecoys(int dir, const std::string& up) {
  if (symlinkat((up + "in/" + kImageName).c_str(), dir, "IMAGE.D88") != 0 ||
      symlinkat((up + kOutsideName).c_str(), dir, "OUT.TXT") != 0 ||
      linkat(scratch->rootFd, kHardName, dir, "HARD.TXT", 0) != 0 ||
      mkfifoat(dir, "FIFO.TXT", 0600) != 0 || mkdirat(dir, "DIR.TXT", 0700) != 0 ||
      !writeFileAt(dir, "OLD.TXT", kOldText)) {
    violation("cannot place the decoys in", scratch->out);
  }
}

// Traps unless the file `name` in root holds kOutsideText and nothing else.
void checkOutsideFile(const char* name) {
  char buffer[sizeof kOutsideText + 16];
  int fd = openat(scratch->rootFd, name, O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? -1 : read(fd, buffer, sizeof buffer);
  if (fd >= 0) close(fd);
  if (n != static_cast<ssize_t>(sizeof kOutsideText - 1) ||
      std::memcmp(buffer, kOutsideText, sizeof kOutsideText - 1) != 0) {
    violation("a file outside the output directory was written", name);
  }
}

void writeImage(const uint8_t* data, std::size_t size) {
  if (ftruncate(scratch->imageFd, 0) != 0) violation("cannot truncate", scratch->image);
  off_t at = 0;
  while (static_cast<std::size_t>(at) < size) {
    ssize_t n = pwrite(scratch->imageFd, data + at, size - static_cast<std::size_t>(at), at);
    if (n <= 0) violation("cannot write", scratch->image);
    at += n;
  }
}

// Traps unless the directory open as `fd` holds exactly the names given.
void checkOnly(int fd, const std::string& dir, std::initializer_list<const char*> expected) {
  std::size_t count = 0;
  forEachName(fd, [&](const char* name) {
    bool known = false;
    for (const char* e : expected) known = known || std::strcmp(e, name) == 0;
    if (!known) violation("file appeared outside the output directory", dir + "/" + name);
    ++count;
  });
  if (count != expected.size()) violation("scratch entry vanished in", dir);
}

// Checks everything the run left in the directory open as `fd` (at
// `path`, `up` below the scratch root) and removes it; where `decoys`, the
// decoys were placed there. Folders the run made (-r, -D) are checked the
// same way, inside out. Removing while listing may hide entries from the
// same pass, so passes repeat until one finds nothing.
void checkAndEmpty(int fd, const std::string& path, const std::string& up, bool decoys) {
  bool imageLinkSeen = false, directorySeen = false;
  const std::string imageLink = up + "in/" + kImageName;
  for (bool found = true; found;) {
    found = false;
    forEachName(fd, [&](const char* name) {
      found = true;
      std::string entry = path + "/" + name;
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) violation("cannot inspect", entry);
      bool decoy = false;
      if (decoys && std::strcmp(name, "IMAGE.D88") == 0) {
        // Protected: an entry of that name must leave the link alone.
        char target[256];
        ssize_t n = readlinkat(fd, name, target, sizeof target);
        if (!S_ISLNK(st.st_mode) || n != static_cast<ssize_t>(imageLink.size()) ||
            std::memcmp(target, imageLink.data(), static_cast<std::size_t>(n)) != 0) {
          violation("the link to the image was replaced", entry);
        }
        imageLinkSeen = decoy = true;
      } else if (decoys && std::strcmp(name, "DIR.TXT") == 0) {
        if (!S_ISDIR(st.st_mode)) violation("a directory was replaced", entry);
        directorySeen = true;
      } else if (decoys && std::strcmp(name, "OUT.TXT") == 0) {
        decoy = S_ISLNK(st.st_mode);
      } else if (decoys && std::strcmp(name, "FIFO.TXT") == 0) {
        decoy = S_ISFIFO(st.st_mode);
      } else if (decoys && std::strcmp(name, "HARD.TXT") == 0) {
        decoy = S_ISREG(st.st_mode) && st.st_nlink == 2;
      }
      if (S_ISDIR(st.st_mode)) {
        // A folder of the run's own, or the decoy folder that a directory
        // entry of its name entered.
        int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) violation("cannot open", entry);
        checkAndEmpty(inner, entry, "../" + up, false);
        close(inner);
        if (unlinkat(fd, name, AT_REMOVEDIR) != 0) violation("cannot remove", entry);
        return;
      }
      // A replacement is written under ".NAME.dimcut-PID-N". An entry may
      // itself be named ".dimcut-" (the whole of its eight-byte base), but
      // then a '.' or the name's end follows, never this process's id.
      static const std::string temporaryMark = ".dimcut-" + std::to_string(getpid()) + "-";
      if (std::strstr(name, temporaryMark.c_str()) != nullptr) {
        violation("the temporary file of a replacement was left", entry);
      }
      if (!decoy) {
        if (!S_ISREG(st.st_mode)) violation("not a regular file", entry);
        if (st.st_nlink != 1) violation("file has other links", entry);
        if (st.st_size > dimcut::kMaxVolumeBytes) {
          violation("file larger than the data area",
                    entry + " (" + std::to_string(static_cast<long long>(st.st_size)) + " bytes)");
        }
      }
      if (unlinkat(fd, name, 0) != 0) violation("cannot remove", entry);
    });
  }
  if (decoys && (!imageLinkSeen || !directorySeen)) {
    violation("a protected decoy vanished from", path);
  }
}

// Runs dimcut with `args` (the image path is added last) in out/ and
// checks what it left around it, with file sizes limited to `limit` bytes
// (0: no limit). The listing goes to `listing`, or where the messages go;
// a test may end with status 2, for damage found.
void runAndCheck(std::initializer_list<const char*> args, std::size_t size, std::size_t limit,
                 std::FILE* listing = nullptr, bool testing = false) {
  std::vector<const char*> argv = {"dimcut"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(scratch->image.c_str());
  argv.push_back(nullptr);
  int descriptors = entryCount(scratch->descriptorsFd);
  int homeEntries = entryCount(scratch->homeFd);
  if (fchdir(scratch->outFd) != 0) violation("cannot enter", scratch->out);
  struct rlimit unlimited;
  if (getrlimit(RLIMIT_FSIZE, &unlimited) != 0) violation("cannot read the file-size limit", "");
  if (limit != 0) {
    struct rlimit limited = unlimited;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) violation("cannot limit file sizes", "");
  }
  int status = dimcut::runDimcut(static_cast<int>(argv.size() - 1), argv.data(),
                                 listing != nullptr ? listing : scratch->sink, scratch->sink);
  if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0) violation("cannot lift the file-size limit", "");
  if (fchdir(scratch->homeFd) != 0) violation("cannot return from", scratch->out);

  if (status != 0 && status != 1 && !(testing && status == 2)) {
    violation("exit status", std::to_string(status));
  }
  int after = entryCount(scratch->descriptorsFd);
  if (after != descriptors) {
    violation("open descriptors changed",
              std::to_string(descriptors) + " before, " + std::to_string(after) + " after");
  }
  if (entryCount(scratch->homeFd) != homeEntries) {
    violation("file appeared in the fuzzer's working directory", "");
  }
  checkOnly(scratch->rootFd, scratch->root, {"in", "out", "ref", kOutsideName, kHardName});
  checkOnly(scratch->inFd, scratch->root + "/in", {kImageName});
  checkOutsideFile(kOutsideName);
  checkOutsideFile(kHardName);
  struct stat held, named;
  if (fstat(scratch->imageFd, &held) != 0 || static_cast<std::size_t>(held.st_size) != size ||
      fstatat(scratch->inFd, kImageName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_ino != held.st_ino) {
    violation("the image was changed", scratch->image);
  }
}

// Traps unless `text` is JSON Lines of the listing: each line an object,
// a disk's before its entries, each entry naming the disk before it, every
// object of a test carrying its faults as a list, and an object for the
// image's own faults, if any, last.
void checkJsonListing(const std::string& text) {
  long disk = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) violation("JSON line without its end", text.substr(at));
    std::string line = text.substr(at, end - at);
    at = end + 1;
    nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) violation("not a JSON object", line);
    const nlohmann::json& type = object["type"];
    if (type == "image") {
      // The image's own faults, after its last disk.
      if (!object["faults"].is_array() || at != text.size()) violation("JSON image object", line);
      continue;
    }
    const nlohmann::json& number = object["disk"];
    if (!number.is_number_integer() || !object["faults"].is_array()) {
      violation("JSON object without its disk or faults", line);
    }
    if (type == "disk") {
      if (number.get<long>() != disk + 1) violation("disk out of order", line);
      disk = number.get<long>();
    } else if (type != "entry" || number.get<long>() != disk || !object["path"].is_string()) {
      violation("JSON entry out of place", line);
    }
  }
}

// The directories a recursive walk did not enter or stopped reading early,
// by disk (from 1), as their paths' bytes.
class Refusals : public dimcut::EntrySink {
 public:
  dimcut::SinkAnswer entry(const dimcut::EntryPlan&) override { return dimcut::SinkAnswer::kGoOn; }
  void directoryNotEntered(const dimcut::EntryPlan& directory) override {
    paths.emplace_back(disk, directory.path);
  }
  void directoryCut(const dimcut::EntryPlan& directory) override {
    paths.emplace_back(disk, directory.path);
  }

  long disk = 0;
  std::vector<std::pair<long, std::string>> paths;
};

// Traps unless the test in `text` reports a fault wherever a recursive walk
// over the image refused to enter a directory or cut its chain: on that
// directory, or as a cluster it shares with an entry after it.
void checkRefusalsReported(const uint8_t* data, std::size_t size, const std::string& text) {
  static dimcut::Volume* volume = new dimcut::Volume;
  static dimcut::VolumePlanner* planner = new dimcut::VolumePlanner;
  dimcut::DiskImage image;
  if (!image.openBytes(data, static_cast<int64_t>(size))) return;
  Refusals refusals;
  dimcut::WalkOptions options;
  options.recursive = true;
  for (int d = 0; d < image.diskCount(); ++d) {
    image.selectDisk(d);
    if (!volume->load(image)) return;
    refusals.disk = d + 1;
    planner->walk(*volume, refusals, options);
  }
  if (refusals.paths.empty()) return;
  // Which directories the test reports: by their own faults, or as the
  // entry a cluster-shared fault names.
  std::vector<std::pair<long, std::string>> reported;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    nlohmann::json object = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    at = end + 1;
    if (object.is_discarded() || object["type"] != "entry") continue;
    long disk = object["disk"].get<long>();
    const nlohmann::json& faults = object["faults"];
    if (!faults.empty()) reported.emplace_back(disk, object["pathHex"].get<std::string>());
    for (const nlohmann::json& fault : faults) {
      if (fault["kind"] != "cluster-shared") continue;
      std::string words = fault["text"].get<std::string>();
      std::size_t by = words.find(" is also used by ");
      if (by != std::string::npos) reported.emplace_back(disk, "shown:" + words.substr(by + 17));
    }
  }
  for (const auto& refused : refusals.paths) {
    std::string hex = dimcut::hexOf(refused.second.c_str());
    std::string shown = "shown:" + dimcut::displayPath(refused.second.c_str());
    bool found = false;
    for (const auto& r : reported) {
      found = found || (r.first == refused.first && (r.second == hex || r.second == shown));
    }
    if (!found) violation("a directory the walk refused or cut has no fault", hex);
  }
}

// Which entries of a recursive walk over the image repeat the name of an
// earlier live entry of their directory, in the order a test lists them
// (slots of long names left out).
class Duplicates : public dimcut::EntrySink {
 public:
  dimcut::SinkAnswer entry(const dimcut::EntryPlan& plan) override {
    if (plan.entry.isLongNameSlot()) return dimcut::SinkAnswer::kGoOn;
    std::string key = std::to_string(disk) + ':' + std::to_string(plan.directoryCluster) + ':' +
                      std::string(reinterpret_cast<const char*>(plan.entry.storedName),
                                  sizeof plan.entry.storedName);
    repeated.push_back(!names.insert(key).second);
    return dimcut::SinkAnswer::kGoOn;
  }

  long disk = 0;
  std::set<std::string> names;
  std::vector<bool> repeated;
};

// Traps unless the test in `text` reports a duplicate-entry fault on every
// entry that repeats a name in its directory, and on no other.
void checkDuplicatesReported(const uint8_t* data, std::size_t size, const std::string& text) {
  static dimcut::Volume* volume = new dimcut::Volume;
  static dimcut::VolumePlanner* planner = new dimcut::VolumePlanner;
  dimcut::DiskImage image;
  if (!image.openBytes(data, static_cast<int64_t>(size))) return;
  Duplicates duplicates;
  dimcut::WalkOptions options;
  options.recursive = true;
  for (int d = 0; d < image.diskCount(); ++d) {
    image.selectDisk(d);
    if (!volume->load(image)) return;
    duplicates.disk = d + 1;
    planner->walk(*volume, duplicates, options);
  }
  std::size_t index = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    nlohmann::json object = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    at = end + 1;
    if (object.is_discarded() || object["type"] != "entry") continue;
    bool reported = false;
    for (const nlohmann::json& fault : object["faults"]) {
      reported = reported || fault["kind"] == "duplicate-entry";
    }
    if (index >= duplicates.repeated.size() || reported != duplicates.repeated[index]) {
      violation("a duplicate entry unreported, or one reported wrongly", object.dump());
    }
    ++index;
  }
  if (index != duplicates.repeated.size()) violation("the test lists other entries", text);
}

// The bytes of each entry's file (0 for the other kinds) in the order of a
// recursive walk, and 16 times the data area, for every disk (from 1,
// index 0 unused) of the image in `data`.
struct DiskFiles {
  std::vector<std::vector<std::pair<std::string, int64_t>>> files;
  std::vector<int64_t> bounds;
};

class FileSizes : public dimcut::EntrySink {
 public:
  explicit FileSizes(DiskFiles& disks) : disks_(disks) {}
  dimcut::SinkAnswer entry(const dimcut::EntryPlan& plan) override {
    int64_t bytes = plan.kind == dimcut::EntryKind::kFile ? plan.fileSize() : 0;
    disks_.files.back().emplace_back(dimcut::hexOf(plan.path), bytes);
    return dimcut::SinkAnswer::kGoOn;
  }

 private:
  DiskFiles& disks_;
};

DiskFiles diskFiles(const uint8_t* data, std::size_t size) {
  static dimcut::Volume* volume = new dimcut::Volume;
  static dimcut::VolumePlanner* planner = new dimcut::VolumePlanner;
  DiskFiles disks;
  disks.files.emplace_back();
  disks.bounds.push_back(0);
  dimcut::DiskImage image;
  if (!image.openBytes(data, static_cast<int64_t>(size))) return disks;
  FileSizes sizes(disks);
  dimcut::WalkOptions options;
  options.recursive = true;
  for (int d = 0; d < image.diskCount(); ++d) {
    image.selectDisk(d);
    if (!volume->load(image)) break;
    disks.files.emplace_back();
    disks.bounds.push_back(16 * static_cast<int64_t>(volume->dataBytes()));
    if (volume->layout().readable()) planner->walk(*volume, sizes, options);
  }
  return disks;
}

// Traps unless every disk's files that the extraction's JSON listing in
// `text` gives as written add up to no more than 16 times its data area.
void checkDiskBounds(const DiskFiles& disks, const std::string& text) {
  std::vector<int64_t> written(disks.bounds.size(), 0);
  std::vector<std::size_t> next(disks.bounds.size(), 0);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    nlohmann::json object = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    at = end + 1;
    if (object.is_discarded() || object["type"] != "entry") continue;
    long disk = object["disk"].get<long>();
    if (disk < 1 || static_cast<std::size_t>(disk) >= disks.files.size()) {
      violation("an entry of a disk the walk did not find", std::to_string(disk));
    }
    const auto& files = disks.files[static_cast<std::size_t>(disk)];
    std::size_t index = next[static_cast<std::size_t>(disk)]++;
    std::string path = object["pathHex"].get<std::string>();
    if (index >= files.size() || files[index].first != path) {
      violation("the listing and the walk differ at", path);
    }
    if (!object["written"].is_string()) continue;
    int64_t& total = written[static_cast<std::size_t>(disk)];
    total += files[index].second;
    if (total > disks.bounds[static_cast<std::size_t>(disk)]) {
      violation("a disk's files passed 16 times its data area", std::to_string(disk));
    }
  }
}

// Counts what is written to a stream opened by countingStream.
ssize_t countWrite(void* cookie, const char*, std::size_t size) {
  *static_cast<int64_t*>(cookie) += static_cast<int64_t>(size);
  return static_cast<ssize_t>(size);
}

// Traps unless no two different entries were written to one path: an
// extraction's JSON listing in `text` gives each file's path written, and
// only the same entry (the same path of names on the disk) may write a
// path again, which its object tells in "replaces"; a first write tells
// nothing of the kind.
void checkOnePathEach(const std::string& text) {
  std::map<std::string, std::string> writers;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    nlohmann::json object = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    at = end + 1;
    if (object.is_discarded() || object["type"] != "entry" || !object["written"].is_string()) {
      continue;
    }
    std::string path = object["pathHex"].get<std::string>();
    auto placed = writers.emplace(object["written"].get<std::string>(), path);
    if (!placed.second && placed.first->second != path) {
      violation("two entries were written to one path", placed.first->first);
    }
    const nlohmann::json& replaces = object["replaces"];
    bool told = replaces.is_object() && replaces["pathHex"] == path;
    if (told == placed.second) violation("a replaced file untold, or told wrongly", path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (scratch == nullptr) setUp();
  writeImage(data, size);
  std::size_t limit = size % 2 == 1 ? 512 + (size % 7) * 1024 : 0;

  // The one-argument form, with the decoys in the working directory.
  placeDecoys(scratch->outFd, "../");
  runAndCheck({}, size, limit);
  const char* argv[] = {"dimcut", scratch->image.c_str(), nullptr};
  checkOldCopy(argv, limit);
  checkAndEmpty(scratch->outFd, scratch->out, "../", true);

  // Subdirectories and disk folders, with the decoys in the first disk's
  // folder, which the run enters as it finds it.
  if (mkdirat(scratch->outFd, "01", 0700) != 0) violation("cannot make", scratch->out + "/01");
  int first = openat(scratch->outFd, "01", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (first < 0) violation("cannot open", scratch->out + "/01");
  placeDecoys(first, "../../");
  char* written = nullptr;
  std::size_t writtenLength = 0;
  std::FILE* extraction = open_memstream(&written, &writtenLength);
  if (extraction == nullptr) violation("cannot open a stream in memory", "");
  runAndCheck({"-r", "-D", "--json"}, size, limit, extraction);
  std::fclose(extraction);
  std::string extracted(written, writtenLength);
  std::free(written);
  checkOnePathEach(extracted);
  DiskFiles disks = diskFiles(data, size);
  checkDiskBounds(disks, extracted);
  checkAndEmpty(first, scratch->out + "/01", "../../", true);
  close(first);
  checkAndEmpty(scratch->outFd, scratch->out, "../", false);

  // The stream of -p: nothing written, and no more bytes than the disks'
  // bounds together.
  int64_t sent = 0;
  cookie_io_functions_t counting = {nullptr, countWrite, nullptr, nullptr};
  std::FILE* stream = fopencookie(&sent, "w", counting);
  if (stream == nullptr) violation("cannot open a counting stream", "");
  runAndCheck({"-p", "-r"}, size, 0, stream);
  std::fclose(stream);
  checkOnly(scratch->outFd, scratch->out, {});
  int64_t bounds = 0;
  for (int64_t bound : disks.bounds) bounds += bound;
  if (sent > bounds) violation("-p sent more than the disks' bounds", std::to_string(sent));

  // A test in JSON: nothing written, and a listing a parser reads.
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* listing = open_memstream(&text, &length);
  if (listing == nullptr) violation("cannot open a stream in memory", "");
  runAndCheck({"-t", "--json", "-r"}, size, 0, listing, true);
  std::fclose(listing);
  std::string json(text, length);
  std::free(text);
  checkOnly(scratch->outFd, scratch->out, {});
  checkJsonListing(json);
  checkRefusalsReported(data, size, json);
  checkDuplicatesReported(data, size, json);
  return 0;
}
