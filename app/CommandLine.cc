#include "app/CommandLine.h"

#include <getopt.h>

#include <cstring>

namespace dimcut {

namespace {

const struct option kLongOptions[] = {
    {"list", no_argument, nullptr, 'l'},      {"directory", required_argument, nullptr, 'C'},
    {"recursive", no_argument, nullptr, 'r'}, {"disk-folders", no_argument, nullptr, 'D'},
    {"test", no_argument, nullptr, 't'},      {"json", no_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, 'v'},   {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},   {nullptr, 0, nullptr, 0}};

// getopt_long takes any unambiguous prefix of a long option; only whole
// names are taken here, so that a name such as "--ver" never changes
// meaning when an option is added.
bool longNamesAreWhole(int argc, const char* const argv[]) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--", 2) != 0) continue;
    std::size_t length = std::strcspn(arg + 2, "=");
    bool known = false;
    for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
      known =
          known || (std::strlen(o->name) == length && std::strncmp(o->name, arg + 2, length) == 0);
    }
    if (!known) return false;
  }
  return true;
}

}  // namespace

bool CommandLine::parse(int argc, const char* const argv[]) {
  if (argc == 2) {
    help = std::strcmp(argv[1], "--help") == 0;
    version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) image = argv[1];
    return true;
  }
  if (argc < 2 || !longNamesAreWhole(argc, argv)) return false;

  // getopt_long reorders the pointers it is given, never the strings; its
  // state is global, so it is started afresh for every parse, and it stays
  // silent: a wrong command line gets the usage line and nothing else.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  optind = 0;
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, args.data(), "lC:rDtv", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 'l':
        list = true;
        break;
      case 'C':
        directory = optarg;
        break;
      case 'r':
        recursive = true;
        break;
      case 'D':
        diskFolders = true;
        break;
      case 't':
        test = true;
        break;
      case 'j':
        json = true;
        break;
      case 'v':
        verbose = true;
        break;
      default:
        // --help and --version are only ever the one argument; anything
        // unknown, or an option without its argument.
        return false;
    }
  }
  if (optind >= argc) return false;
  image = args[optind];
  for (int i = optind + 1; i < argc; ++i) patterns.push_back(args[i]);
  return true;
}

}  // namespace dimcut
