#include "tests/support/CliRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

extern char** environ;

namespace dimcut {
namespace testing {

namespace {

void removeTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(child.c_str(), 0700);
        removeTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

Bytes readFile(const std::string& path) {
  Bytes out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out.insert(out.end(), buffer, buffer + n);
  std::fclose(f);
  return out;
}

namespace {

// The command that runs dimcut: DIMCUT_TEST_COMMAND (words split at
// spaces, the path of dimcut last) where set, else the built executable.
std::vector<std::string> dimcutCommand() {
  const char* command = std::getenv("DIMCUT_TEST_COMMAND");
  if (command == nullptr || *command == '\0') return {DIMCUT_EXE};
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

}  // namespace

const std::string kUsageText = "Usage: dimcut image\n";
const std::string kOpenFailureText =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";
const std::string kWriteFailureText =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1. \n";

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  const char* old = std::getenv("TZ");
  hadZone_ = old != nullptr;
  if (hadZone_) oldZone_ = old;
  setenv("TZ", zone, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (hadZone_) {
    setenv("TZ", oldZone_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/dimcut-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() { removeTree(path_); }

void ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::FILE* f = std::fopen(file(name).c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + file(name));
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::map<std::string, Bytes> ScratchDir::files() const {
  std::map<std::string, Bytes> out;
  DIR* dir = opendir(path_.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string child = file(name);
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(child.c_str(), target, sizeof target);
      out[name] = Bytes(target, target + (n > 0 ? n : 0));
    } else if (S_ISREG(st.st_mode)) {
      out[name] = readFile(child);
    } else {
      out[name] = toBytes("<not a file>");
    }
  }
  closedir(dir);
  return out;
}

RunResult runDimcut(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> words = dimcutCommand();
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  posix_spawn_file_actions_addclose(&actions, outPipe[1]);
  posix_spawn_file_actions_addclose(&actions, errPipe[1]);

  // posix_spawn has no portable way to set the working directory, so the
  // child's directory is set around the spawn.
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr || chdir(cwd.c_str()) != 0) {
    throw std::runtime_error("cannot enter " + cwd);
  }
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (chdir(previous) != 0) throw std::runtime_error("cannot return to the test directory");
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + words[0]);

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult runOnImage(const Bytes& image, const ScratchDir& cwd) {
  ScratchDir input;
  input.write("image.d88", image);
  return runDimcut({input.file("image.d88")}, cwd.path());
}

ExtractRun extractImage(const Bytes& image) {
  ScratchDir output;
  ExtractRun r;
  r.run = runOnImage(image, output);
  r.files = output.files();
  return r;
}

std::string hostLines(const std::string& text) {
  const char* crlf = std::getenv("DIMCUT_TEST_CRLF");
  if (crlf == nullptr || std::strcmp(crlf, "1") != 0) return text;
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

bool testingWindowsHost() {
  const char* host = std::getenv("DIMCUT_TEST_HOST");
  return host != nullptr && std::strcmp(host, "windows") == 0;
}

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace testing
}  // namespace dimcut
