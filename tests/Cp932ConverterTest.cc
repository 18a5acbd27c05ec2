// The names come out the same where the C library has no CP932 converter
// (its module missing or unreadable, no memory to load it, as in a
// container or a static build): the run needs none. The C library's
// loading of its converters is failed with strace's syscall fault
// injection, and the run over the whole table of names must give what it
// gives without.
#include <gtest/gtest.h>
#include <iconv.h>
#include <link.h>

#include <cstring>
#include <string>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/NameTable.h"

namespace dimcut {
namespace testing {
namespace {

// The file of the CP932 module the C library loads, as this process loads
// it too; empty where the converter needs no module of its own.
std::string cp932ModulePath() {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const char* name = info->dlpi_name;
        std::size_t length = name != nullptr ? std::strlen(name) : 0;
        const char kModule[] = "/CP932.so";
        if (length >= sizeof kModule - 1 &&
            std::strcmp(name + length - (sizeof kModule - 1), kModule) == 0) {
          *static_cast<std::string*>(data) = name;
          return 1;
        }
        return 0;
      },
      &found);
  iconv_close(converter);
  return found;
}

struct RefusalCase {
  const char* what;
  const char* syscall;    // the call on the module's file that fails
  const char* injection;  // how it fails
};

void PrintTo(const RefusalCase& k, std::ostream* os) { *os << k.what; }

class ConverterRefused : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override {
    if (!testingNativeProcess() || testingWindowsHost()) {
      GTEST_SKIP() << "needs dimcut as a program of this host, whose C library strace can see";
    }
    if (!testingThisBuild()) {
      GTEST_SKIP() << "not for this build: the module refused is the one this host's own build "
                      "loads";
    }
    strace_ = findTool("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
    module_ = cp932ModulePath();
    if (module_.empty()) GTEST_SKIP() << "the C library converts CP932 without a module to refuse";
  }

  std::string strace_, module_;
};

TEST_P(ConverterRefused, ChangesNothing) {
  const RefusalCase& k = GetParam();
  std::vector<int> disks;
  ScratchDir input, with, without;
  input.write("names.d88", nameTableImage(readNameTable(), &disks));
  std::vector<std::string> args = {"-D", input.file("names.d88")};
  RunResult plain = runDimcut(args, with.path());
  // Every file of the C library's converters, so that none can be loaded.
  std::string folder = module_.substr(0, module_.rfind('/') + 1);
  RunOptions options;
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  options.wrapper = {strace_,
                     "-o",
                     "/dev/null",
                     "-e",
                     std::string("trace=") + k.syscall,
                     "-e",
                     std::string("inject=") + k.syscall + ":" + k.injection,
                     "-P",
                     module_,
                     "-P",
                     folder + "gconv-modules.cache",
                     "-P",
                     folder + "gconv-modules"};
  RunResult refused = runDimcut(args, without.path(), options);
  EXPECT_EQ(refused.status, plain.status);
  EXPECT_EQ(refused.out, plain.out);
  EXPECT_EQ(refused.err, plain.err);
  std::map<std::string, Bytes> files = with.tree();
  EXPECT_EQ(without.tree(), files);
  // The Japanese names are among them.
  EXPECT_EQ(files.count("03/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Host, ConverterRefused,
    ::testing::Values(RefusalCase{"module_missing", "openat", "error=ENOENT"},
                      RefusalCase{"module_unreadable", "openat", "error=EACCES"},
                      // No memory to map the module into.
                      RefusalCase{"no_memory_for_the_module", "mmap", "error=ENOMEM"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
