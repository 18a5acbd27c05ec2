// make_images: writes the images the project makes with its image builder,
// one kind a subcommand (the generators are in testkit/ImageMakers.h).
//
//   make_images sample FILE                      the sample image
//   make_images bench DIR DISKS [FILL_PERCENT [LAYOUT]]
//                                                the benchmark's input
//   make_images seeds DIR                        the fuzz target's seed corpus
//   make_images web-cases DIR [NAME_TABLE]       the browser front end's cases
//
// DIR is made where it is missing; files of the same names in it are
// replaced, other files are left. Exit status 0 when every file was
// written, 1 when one could not be (with a message), 2 on wrong arguments.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "testkit/ImageMakers.h"

namespace dimcut {
namespace testing {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

namespace {

constexpr int kWrongArguments = 2;

bool writeFile(const std::string& path, const Bytes& bytes) {
  if (writeBytes(path, bytes)) return true;
  std::perror(path.c_str());
  return false;
}

int writeFiles(const std::string& dir, const std::vector<MadeFile>& files) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  for (const MadeFile& file : files) {
    if (!writeFile(dir + "/" + file.name, file.bytes)) return 1;
  }
  return 0;
}

// The whole decimal number `s` if it lies in [least, most], else -1.
int numberIn(const std::string& s, int least, int most) {
  if (s.empty() || s.size() > 3) return -1;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n >= least && n <= most ? n : -1;
}

int makeSample(const std::vector<std::string>& operands) {
  return writeFile(operands[0], sampleImage()) ? 0 : 1;
}

int makeBench(const std::vector<std::string>& operands) {
  int disks = numberIn(operands[1], 1, 64);
  int fill = operands.size() > 2 ? numberIn(operands[2], 0, 100) : 100;
  std::string layout = operands.size() > 3 ? operands[3] : "fixed";
  if (disks < 0 || fill < 0 || (layout != "fixed" && layout != "2hd")) {
    std::fputs(
        "make_images bench: DISKS must be 1-64, FILL_PERCENT 0-100 and LAYOUT fixed or 2hd\n",
        stderr);
    return kWrongArguments;
  }
  FatFormat format = layout == "2hd" ? FatFormat::twoHD() : FatFormat::fixedLayout();
  std::string summary;
  std::vector<MadeFile> files = benchImages(disks, fill, format, &summary);
  int status = writeFiles(operands[0], files);
  if (status == 0) std::printf("%s\n", summary.c_str());
  return status;
}

int makeSeeds(const std::vector<std::string>& operands) {
  return writeFiles(operands[0], fuzzSeeds());
}

int makeWebCases(const std::vector<std::string>& operands) {
  return writeFiles(operands[0], webCases(operands.size() > 1 ? operands[1] : std::string()));
}

struct Subcommand {
  const char* name;
  const char* operands;  // as the usage shows them
  std::size_t least, most;
  int (*run)(const std::vector<std::string>& operands);
};

const Subcommand kSubcommands[] = {
    {"sample", "FILE", 1, 1, makeSample},
    {"bench", "DIR DISKS [FILL_PERCENT [LAYOUT]]", 2, 4, makeBench},
    {"seeds", "DIR", 1, 1, makeSeeds},
    {"web-cases", "DIR [NAME_TABLE]", 1, 2, makeWebCases},
};

int usage() {
  const char* lead = "usage:";
  for (const Subcommand& s : kSubcommands) {
    std::fprintf(stderr, "%-6s make_images %s %s\n", lead, s.name, s.operands);
    lead = "";
  }
  return kWrongArguments;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  std::vector<std::string> operands(args.begin() + 1, args.end());
  for (const Subcommand& s : kSubcommands) {
    if (args[0] != s.name) continue;
    if (operands.size() < s.least || operands.size() > s.most) return usage();
    return s.run(operands);
  }
  return usage();
}

}  // namespace
}  // namespace testing
}  // namespace dimcut

int main(int argc, char* argv[]) {
  return dimcut::testing::run(std::vector<std::string>(argv + 1, argv + argc));
}
