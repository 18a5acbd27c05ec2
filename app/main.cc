#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "app/Messages.h"
#include "host/Process.h"

namespace {

// The run catches the one exception the standard library throws, when
// memory runs out. Where even that cannot be thrown (no memory is left for
// the exception itself, as when a memory limit leaves a process hardly
// more than it takes to start), the run still ends as a failure with its
// message, never by an abort: no file is open that early.
[[noreturn]] void endWithoutMemory() {
  std::fputs(dimcut::kWriteFailureMessage.bytes, stderr);
  std::_Exit(1);
}

}  // namespace

#ifdef _WIN32
#include "host/WindowsSupport.h"

// Windows hands the command line over in UTF-16; the run takes it in UTF-8,
// so an image path with characters outside the system's code page opens.
int wmain(int argc, wchar_t* argv[]) {
  std::set_terminate(endWithoutMemory);
  dimcut::ProcessState process = dimcut::prepareProcess();
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(dimcut::toUtf8(argv[i]));
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  args.push_back(nullptr);
  return dimcut::runDimcut(argc, args.data(), stdout, stderr, process, /*confine=*/true);
}
#else
int main(int argc, char* argv[]) {
  std::set_terminate(endWithoutMemory);
  // Before anything is opened, so no file can take a standard descriptor.
  dimcut::ProcessState process = dimcut::prepareProcess();
  // The run confines the process once its inputs are open; a process that
  // runs the tool many times (the fuzz target) never asks for that.
  return dimcut::runDimcut(argc, argv, stdout, stderr, process, /*confine=*/true);
}
#endif
