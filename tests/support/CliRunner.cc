/*
 * Starts the dimcut command as a child process, on pipes, files or a pseudo-terminal, and gathers
 * what it writes and how it ends. Arguments and environment are built before the fork, so the
 * child merely arranges descriptors, signals and limits before it execs, while the parent feeds
 * and drains it against a deadline and then reaps it. Scratch directories hold input and output
 * and vanish with their objects, so results must be read while those objects live. Other helpers
 * interpret a capture: one replays terminal bytes onto a grid of cells, another finds the position
 * of a call in a strace log.
 */
#include "tests/support/CliRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

extern char** environ;

namespace dimcut {
namespace testing {

namespace {

// Works depth first, because rmdir takes only an empty directory. Errors are ignored, as this runs
// from a destructor; what cannot be removed stays behind.
void removeTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a link to a directory is unlinked itself and nothing
      // outside the tree is touched.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A directory left without read, write or search permission could not be listed or emptied
        // by its owner.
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

// A missing file and an empty one give the same result. runInTerminal relies on this when it polls
// a file that may not exist yet.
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
  // The loop also visits the terminating NUL, so that the last word is stored before the break.
  // Empty words are dropped: "a  b" gives "a" and "b". There is no quoting.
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
  // An unset TZ and an empty one mean different things, so the destructor needs to know which it
  // was.
  hadZone_ = old != nullptr;
  // The value is copied before setenv, which may invalidate the pointer that getenv returned.
  if (hadZone_) oldZone_ = old;
  setenv("TZ", zone, 1);
  // Changing the variable alone does not update the zone data the C library already holds.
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
  // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() { removeTree(path_); }

void ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  std::FILE* f = std::fopen(file(name).c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + file(name));
  // An empty vector may have a null data pointer. The file has been created by then, so it is
  // simply left empty.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Walks the tree with a list of folders still to visit instead of recursion. Folder names carry
// their trailing slash, so a plain join gives the relative path: "01/" and "A.TXT" become
// "01/A.TXT".
std::map<std::string, Bytes> ScratchDir::tree() const {
  std::map<std::string, Bytes> out;
  std::vector<std::string> folders = {""};
  while (!folders.empty()) {
    std::string folder = folders.back();
    folders.pop_back();
    DIR* dir = opendir((path_ + "/" + folder).c_str());
    if (dir == nullptr) continue;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string relative = folder + name;
      struct stat st;
      if (lstat(file(relative).c_str(), &st) != 0) continue;
      // A link to a directory is not a directory for lstat, so a cycle of links cannot trap the
      // walk. Links go to readFile, which does follow them.
      if (S_ISDIR(st.st_mode)) {
        out[relative + "/"] = Bytes();
        folders.push_back(relative + "/");
      } else {
        out[relative] = readFile(file(relative));
      }
    }
    closedir(dir);
  }
  return out;
}

// Looks at the top level alone, unlike tree(), and reports a link by its target's name instead of
// the contents behind it.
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
      // readlink adds no NUL, so its count sets the length; a failure (-1) gives empty contents.
      out[name] = Bytes(target, target + (n > 0 ? n : 0));
    } else if (S_ISREG(st.st_mode)) {
      out[name] = readFile(child);
    } else {
      // A folder, pipe or device gets a marker without being opened, so it still shows up in a
      // comparison and a pipe cannot block the test.
      out[name] = toBytes("<not a file>");
    }
  }
  closedir(dir);
  return out;
}

namespace {

[[noreturn]] void childFails(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  ssize_t ignored = write(2, what, std::strlen(what));
  (void)ignored;
  // Unlike exit, _exit runs no exit handlers and flushes none of the stdio buffers copied from the
  // test process. 127 is the status shells give for a command they cannot find.
  _exit(127);
}

// The test's environment with `first` put before it, as execvpe takes it;
// `storage` keeps the strings.
std::vector<char*> environmentWith(const std::vector<std::string>& first,
                                   std::vector<std::string>& storage) {
  // getenv returns the first match, which is why the overriding entries lead the list.
  storage = first;
  for (char** e = environ; *e != nullptr; ++e) storage.push_back(*e);
  std::vector<char*> envp;
  // Pointers are taken once `storage` is complete, since a push_back may move the strings. The
  // caller must keep `storage` alive and unchanged until the exec.
  for (std::string& v : storage) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  return envp;
}

// Puts `fd` on `target`, or closes `target` where `fd` is -1.
void placeDescriptor(int fd, int target) {
  // dup2 leaves close-on-exec off on the new descriptor, which is what lets the stream survive the
  // exec although the original was opened with O_CLOEXEC.
  if (fd < 0) {
    close(target);
  } else if (fd != target && dup2(fd, target) != target) {
    childFails("dup2 failed\n");
  }
}

}  // namespace

RunResult runDimcut(const std::vector<std::string>& args, const std::string& cwd,
                    const RunOptions& options) {
  // The order is wrapper, dimcut command, arguments, so a wrapper such as strace becomes the
  // program started and receives the rest as its own arguments.
  std::vector<std::string> words = options.wrapper;
  for (const std::string& w : dimcutCommand()) words.push_back(w);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  // This must happen before the fork: allocating memory in the child could deadlock if another
  // thread held the allocator's lock at that moment.
  std::vector<char*> envp = environmentWith(options.environment, variables);

  // The descriptor each standard stream gets in the child (-1: closed),
  // and the parent's ends of the captured pipes.
  int childFd[3] = {-1, -1, -1};
  int inWrite = -1, outRead = -1, errRead = -1;
  std::vector<int> closeAfterFork;
  const StreamSetup setups[3] = {options.input, options.output, options.error};
  for (int stream = 0; stream < 3; ++stream) {
    switch (setups[stream]) {
      case StreamSetup::kCaptured:
      case StreamSetup::kBrokenPipe: {
        int p[2];
        // Close-on-exec keeps the parent's ends out of dimcut. If it inherited the writing end of
        // its own standard input, it would never see the end of that input.
        if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // p[0] is the reading end of a pipe and p[1] the writing end, so the child's side depends
        // on the direction of the stream.
        bool childReads = stream == 0;
        childFd[stream] = childReads ? p[0] : p[1];
        int parentEnd = childReads ? p[1] : p[0];
        closeAfterFork.push_back(childFd[stream]);
        if (setups[stream] == StreamSetup::kBrokenPipe) {
          // Closed before the fork, so neither process holds it: a write by the child meets a
          // broken pipe, and a read from standard input meets the end at once.
          close(parentEnd);
        } else if (stream == 0) {
          inWrite = parentEnd;
        } else {
          (stream == 1 ? outRead : errRead) = parentEnd;
        }
        break;
      }
      case StreamSetup::kNull:
        childFd[stream] = open("/dev/null", O_RDWR | O_CLOEXEC);
        closeAfterFork.push_back(childFd[stream]);
        break;
      case StreamSetup::kFile: {
        const std::string& path = stream == 0 ? options.inputFile : options.outputFile;
        childFd[stream] = stream == 0
                              ? open(path.c_str(), O_RDONLY | O_CLOEXEC)
                              : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (childFd[stream] < 0) throw std::runtime_error("cannot open " + path);
        // The descriptor given to dimcut shares this one's position.
        if (stream == 0 && lseek(childFd[stream], options.inputOffset, SEEK_SET) < 0) {
          throw std::runtime_error("cannot seek in " + path);
        }
        closeAfterFork.push_back(childFd[stream]);
        break;
      }
      // The descriptor stays -1, which makes placeDescriptor close the stream in the child.
      case StreamSetup::kClosed:
        break;
    }
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Descriptors go high first, so that placing one cannot overwrite
    // another that is still to be placed.
    for (int stream = 0; stream < 3; ++stream) {
      if (childFd[stream] >= 0) childFd[stream] = fcntl(childFd[stream], F_DUPFD_CLOEXEC, 10);
    }
    for (int stream = 0; stream < 3; ++stream) placeDescriptor(childFd[stream], stream);
    // The parent has opened the redirected files already, so their relative paths refer to the
    // test's directory, not to `cwd`. Descriptors are in place too, so a failure message from here
    // on reaches the run's standard error.
    if (chdir(cwd.c_str()) != 0) childFails("cannot enter the working directory\n");
    if (options.fileSizeLimit != 0) {
      struct rlimit limit;
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("getrlimit failed\n");
      // Only the soft limit changes; the hard limit is kept, and a value above it makes setrlimit
      // fail.
      limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("setrlimit failed\n");
    }
    // An exec resets handlers but keeps ignored signals ignored, so each is set back explicitly.
    // The calls for SIGKILL and SIGSTOP fail without effect.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    // This has to follow the reset above. With the signal ignored, a write beyond the limit fails
    // with EFBIG instead of ending the process.
    if (options.fileSizeSignalIgnored) std::signal(SIGXFSZ, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask is inherited through exec as well, so a signal blocked in the test would
    // stay blocked in dimcut.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when the exec has failed.
    childFails("cannot start dimcut\n");
  }
  // While the parent held a writing end itself, the captured pipes would never report their end
  // and the loop below would wait for the deadline.
  for (int fd : closeAfterFork) close(fd);

  // A child that stops reading its input must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  RunResult result;
  std::size_t fed = 0;
  // A blocking write of a large input could wait for a child that is itself waiting for its output
  // to be read, and neither would go on.
  if (inWrite >= 0) fcntl(inWrite, F_SETFL, O_NONBLOCK);
  // poll skips entries with a negative descriptor, so -1 marks a stream that is not captured or is
  // already finished.
  pollfd fds[3] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}, {inWrite, POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // With nothing to deliver, closing at once gives the child an immediate end of input.
  if (inWrite >= 0 && options.inputBytes.empty()) {
    close(inWrite);
    fds[2].fd = -1;
  }
  const std::time_t deadline = std::time(nullptr) + options.timeoutSeconds;
  for (;;) {
    int open = 0;
    for (const pollfd& p : fds) open += p.fd >= 0;
    if (open == 0) break;
    // The timeout of one second lets the loop look at the deadline even when the child is silent.
    int ready = poll(fds, 3, 1000);
    if (ready < 0) break;
    if (ready == 0) {
      if (std::time(nullptr) < deadline) continue;
      result.hung = true;
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as well as data: read still returns what is left in the pipe, then 0,
      // which closes the stream below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // An event without POLLOUT means the child has closed its reading end; it is treated like a
      // failed write.
      ssize_t n = (fds[2].revents & POLLOUT) ? write(fds[2].fd, options.inputBytes.data() + fed,
                                                     options.inputBytes.size() - fed)
                                             : -1;
      // A pipe may take part of the data. If 65536 of 100000 bytes go in, the next round offers
      // the remaining 34464.
      if (n > 0) fed += static_cast<std::size_t>(n);
      // A reader that stops reading ends the feeding too.
      if (n < 0 || fed == options.inputBytes.size()) {
        // This close is what tells the child that its input is complete.
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  // Descriptors are still open here if the run was killed or poll failed.
  for (const pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  // With no stream left to watch, the run may still hang.
  int status = 0;
  // WNOHANG keeps the deadline in force for a child that closed its streams but goes on running.
  // After a kill the loop continues until the child is reaped; until then its pid cannot be
  // reused, so a repeated kill cannot hit another process.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::time(nullptr) >= deadline) {
      result.hung = true;
      kill(pid, SIGKILL);
    }
    usleep(10000);
  }
  // A run ended by SIGKILL (9) is reported as 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// forkpty makes the child a session leader with the terminal as its standard streams. Both outputs
// therefore arrive mixed in `out`, and `err` stays empty.
RunResult runInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const TerminalOptions& options) {
  std::vector<std::string> words = options.wrapper;
  for (const std::string& w : dimcutCommand()) words.push_back(w);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  std::vector<char*> envp = environmentWith(options.environment, variables);

  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) childFails("cannot enter the working directory\n");
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    childFails("cannot start dimcut\n");
  }
  RunResult result;
  bool toType = !options.typed.empty();
  const std::time_t deadline = std::time(nullptr) + options.timeoutSeconds;
  char buffer[4096];
  for (;;) {
    // Checked at the top of each round, so steady output does not postpone it.
    if (std::time(nullptr) >= deadline) {
      // The child leads a session of its own: everything it started on the
      // terminal goes with it.
      result.hung = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    if (toType) {
      // The whole file is read again each round until the text appears. An empty `typeWhenText` is
      // found at once, even in a missing file.
      Bytes seen = readFile(options.typeWhenFile);
      if (std::string(seen.begin(), seen.end()).find(options.typeWhenText) != std::string::npos) {
        // The terminal treats these bytes as keystrokes: in its default mode "\x03" sends SIGINT
        // to the foreground process group.
        ssize_t n = write(terminal, options.typed.data(), options.typed.size());
        (void)n;
        toType = false;
      }
    }
    pollfd p = {terminal, POLLIN, 0};
    // Growth of the watched file does not wake poll, so the wait is short until the text has been
    // typed; after that it just has to serve the deadline.
    int ready = poll(&p, 1, toType ? 20 : 500);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (ready < 0) break;
      continue;
    }
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended and closed the terminal
    }
  }
  // Closing this side hangs up the terminal before the wait for the child.
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Sets the environment alone; with `typed` left empty, nothing is typed.
RunResult runInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& environment) {
  TerminalOptions options;
  options.environment = environment;
  return runInTerminal(args, cwd, options);
}

namespace {

// The length of the UTF-8 sequence at `at`, and its code point; 0 where
// the bytes there are no UTF-8.
std::size_t decodeUtf8(const std::string& s, std::size_t at, unsigned long* point) {
  unsigned char lead = static_cast<unsigned char>(s[at]);
  // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would exceed U+10FFFF, so
  // none of them counts as a lead byte.
  std::size_t length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
  if (length == 0 || s.size() - at < length) return 0;
  // The mask drops the length bits of the lead byte. For E3 81 82 it is 0x0F, leaving 3; the next
  // two bytes add six bits each, giving 0xC1 and then 0x3042.
  unsigned long value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  *point = value;
  return length;
}

// The bounds are inclusive. U+FF21, a fullwidth letter, takes two columns, while halfwidth U+FF71
// lies outside the ranges and takes one.
bool isWide(unsigned long c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

}  // namespace

// Replays the bytes on a grid that grows as needed and has no right edge, so nothing wraps. A line
// feed keeps the column, because terminal output carries its own carriage returns.
std::string terminalScreen(const std::string& sent) {
  // Each cell holds the bytes of what it shows; the right half of a wide
  // character holds nothing.
  std::vector<std::vector<std::string>> lines(1);
  // `row` must stay below lines.size(), so each step that moves down adds the missing lines.
  // `column` may lie beyond the end of its line, which is padded only when a cell is touched.
  std::size_t row = 0, column = 0;
  auto cell = [&](std::size_t c) -> std::string& {
    // On a line of 2 cells, touching column 5 adds 4 blank cells.
    if (lines[row].size() <= c) lines[row].resize(c + 1, " ");
    return lines[row][c];
  };
  for (std::size_t at = 0; at < sent.size();) {
    char ch = sent[at];
    if (ch == '\r') {
      column = 0;
      ++at;
    } else if (ch == '\n') {
      if (++row == lines.size()) lines.emplace_back();
      ++at;
    } else if (ch == '\b') {
      if (column > 0) --column;
      ++at;
    } else if (ch == '\x1b' && at + 1 < sent.size() && sent[at + 1] == ']') {
      // A window title, up to BEL or ST.
      std::size_t end = sent.find_first_of("\a\x9c", at);
      std::size_t st = sent.find("\x1b\\", at);
      if (end == std::string::npos || (st != std::string::npos && st < end)) end = st + 1;
      at = end == std::string::npos ? sent.size() : end + 1;
    } else if (ch == '\x1b' && at + 1 < sent.size() && sent[at + 1] == '[') {
      // A control sequence runs up to its first byte from 0x40 to 0x7E, which selects the action.
      std::size_t end = at + 2;
      while (end < sent.size() && (sent[end] < 0x40 || sent[end] > 0x7E)) ++end;
      // A sequence cut off at the end of the data has no effect.
      if (end == sent.size()) break;
      std::string params = sent.substr(at + 2, end - at - 2);
      bool privateMode = !params.empty() && params[0] == '?';
      std::vector<std::size_t> numbers;
      if (!privateMode) {
        std::size_t value = 0;
        bool any = false;
        // "12;5" gives 12 and 5, ";5" gives 0 and 5, and no parameters give a single 0. The list
        // is therefore never empty outside private mode, so the cases below may read numbers[0].
        for (char p : params) {
          if (p == ';') {
            numbers.push_back(any ? value : 0);
            value = 0;
            any = false;
          } else if (p >= '0' && p <= '9') {
            value = value * 10 + static_cast<std::size_t>(p - '0');
            any = true;
          }
        }
        numbers.push_back(any ? value : 0);
      }
      // For movements a missing or zero count means 1. The erasing commands K and J give 0 a
      // meaning of its own and read numbers[0] instead.
      std::size_t n = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
      // Private sequences are mapped to NUL so that they reach the default case whatever their
      // final byte.
      switch (privateMode ? '\0' : sent[end]) {
        case 'C':
          column += n;
          break;
        case 'D':
          // The column is unsigned, so moving past the left edge is clamped to 0.
          column = column > n ? column - n : 0;
          break;
        case 'G':
          column = n - 1;
          break;
        case 'H': {
          // Positions count from 1: "3;10" leads to row 2, column 9 of the grid.
          row = n - 1;
          column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] - 1 : 0;
          if (lines.size() <= row) lines.resize(row + 1);
          break;
        }
        case 'K':
          // Cutting the line equals blanking it to the end, since trailing blanks are dropped from
          // the result.
          if (numbers[0] == 0 && lines[row].size() > column) lines[row].resize(column);
          if (numbers[0] == 2) lines[row].clear();
          break;
        case 'J':
          if (numbers[0] == 2) {
            // The lines are emptied but kept, so `row` remains valid and the cursor does not move.
            for (auto& line : lines) line.clear();
          }
          break;
        case 'X':
          // Overwrites n cells with blanks and leaves the cursor where it is.
          for (std::size_t i = 0; i < n; ++i) cell(column + i) = " ";
          break;
        default:
          break;  // colours, the cursor's visibility
      }
      at = end + 1;
    } else {
      unsigned long point = 0;
      std::size_t length = decodeUtf8(sent, at, &point);
      if (length == 0) length = 1;
      cell(column) = sent.substr(at, length);
      if (length > 1 && isWide(point)) {
        // The empty right half keeps columns aligned without adding a blank to the text: after a
        // wide character at column 0, the next one goes to column 2.
        cell(++column) = std::string();
      }
      ++column;
      at += length;
    }
  }
  std::string screen;
  for (auto& line : lines) {
    std::string text;
    for (const std::string& c : line) text += c;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    screen += text + "\n";
  }
  while (screen.size() >= 2 && screen.compare(screen.size() - 2, 2, "\n\n") == 0) screen.pop_back();
  // A blank screen has been reduced to one line end by now and is returned as an empty string.
  if (screen == "\n") screen.clear();
  return screen;
}

bool testingNativeProcess() {
  const char* command = std::getenv("DIMCUT_TEST_COMMAND");
  return command == nullptr || std::strchr(command, ' ') == nullptr;
}

bool testingThisBuild() { return std::getenv("DIMCUT_TEST_COMMAND") == nullptr; }

// Does a real trial run, so whatever dimcut writes in `cwd` stays there. The log lives in a
// directory of its own and does not mix with those files.
int callOnFile(const std::string& strace, const std::vector<std::string>& args,
               const std::string& cwd, const std::string& syscall, const std::string& name,
               int nth) {
  ScratchDir log;
  RunOptions options;
  // Leak detection does not work under ptrace, which strace uses, so it is turned off for builds
  // with AddressSanitizer.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  // -y prints the path behind each descriptor in angle brackets, which the search below depends
  // on; -o keeps the log out of dimcut's standard error.
  options.wrapper = {strace, "-y", "-o", log.file("calls"), "-e", "trace=" + syscall};
  runDimcut(args, cwd, options);
  Bytes calls = readFile(log.file("calls"));
  std::string text(calls.begin(), calls.end());
  // A line of the log: "write(4</dir/NAME>, ...) = 1024".
  std::string head = syscall + "(";
  int count = 0, found = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, head.size(), head) != 0) continue;
    // Calls on other files count too. If the log holds writes to B, A and A, the second one on A
    // gives 3.
    ++count;
    // The first argument must be digits followed directly by '<', that is, a descriptor with its
    // path. `name` is sought only between the brackets, not in the data written, and `found` grows
    // only when all of that holds.
    std::size_t open = line.find('<'), close = line.find('>');
    if (open != std::string::npos && close != std::string::npos && open < close &&
        line.find_first_not_of("0123456789", head.size()) == open &&
        line.substr(open, close - open).find(name) != std::string::npos && ++found == nth) {
      return count;
    }
  }
  return 0;
}

std::string findTool(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // For "/usr/bin:/bin" the starts are 0 and 9; the last entry ends at 13, so start becomes 14 and
  // the loop stops.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// The image lies outside `cwd`, so it does not appear among the files the run leaves there.
RunResult runOnImage(const Bytes& image, const ScratchDir& cwd) {
  ScratchDir input;
  input.write("image.d88", image);
  return runDimcut({input.file("image.d88")}, cwd.path());
}

ExtractRun extractImage(const Bytes& image) {
  ScratchDir output;
  ExtractRun r;
  r.run = runOnImage(image, output);
  // Must be read before `output` goes out of scope, which deletes the directory.
  r.files = output.files();
  return r;
}

std::string hostLines(const std::string& text) {
  const char* crlf = std::getenv("DIMCUT_TEST_CRLF");
  // Only the exact value "1" turns the conversion on; then "a\n" becomes "a\r\n".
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
