#include "app/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace dimcut {

namespace {

// The values of the options that have no letter.
constexpr int kJson = 0x100;
constexpr int kImages = 0x101;
constexpr int kHelp = 0x102;
constexpr int kVersion = 0x103;
constexpr int kStrict = 0x104;
constexpr int kWithImage = 0x105;

const struct option kLongOptions[] = {
    {"list", no_argument, nullptr, 'l'},
    {"directory", required_argument, nullptr, 'C'},
    {"recursive", no_argument, nullptr, 'r'},
    {"disk-folders", no_argument, nullptr, 'D'},
    {"test", no_argument, nullptr, 't'},
    {"json", no_argument, nullptr, kJson},
    {"verbose", no_argument, nullptr, 'v'},
    {"images", no_argument, nullptr, kImages},
    {"include", required_argument, nullptr, 'i'},
    {"exclude", required_argument, nullptr, 'x'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"stdout", no_argument, nullptr, 'p'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"strict", no_argument, nullptr, kStrict},
    {"with-image", no_argument, nullptr, kWithImage},
    {"recursive-images", no_argument, nullptr, 'R'},
    {nullptr, 0, nullptr, 0},
};
const char kShortOptions[] = "lC:rDtvi:x:npqRh";

// True where the long option `name` (its first `length` bytes) is
// --recursive shortened or whole: those stood for --recursive before there
// was --recursive-images, and still do.
bool shortensRecursive(const char* name, std::size_t length) {
  return length >= 1 && length <= std::strlen("recursive") &&
         std::strncmp(name, "recursive", length) == 0;
}

// The long option `name` (its first `length` bytes) stands for: the one
// named exactly, or the only one it is a prefix of. Null where there is
// none; `ambiguous` is set where there are several.
const struct option* longOption(const char* name, std::size_t length, bool* ambiguous) {
  const struct option* found = nullptr;
  int prefixOf = 0;
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, name, length) != 0) continue;
    if (std::strlen(o->name) == length ||
        (shortensRecursive(name, length) && std::strcmp(o->name, "recursive") == 0)) {
      *ambiguous = false;
      return o;
    }
    found = o;
    ++prefixOf;
  }
  *ambiguous = prefixOf > 1;
  return prefixOf == 1 ? found : nullptr;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// What is wrong with the first option getopt_long refused, in the words
// of GNU getopt, whatever C library the build has (getopt_long's own
// messages differ between them and go straight to standard error). The
// arguments are walked as getopt_long walks them: an option's argument is
// the rest of its word or the next word, and "--" ends the options.
std::string firstProblem(int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (arg[0] != '-' || arg[1] == '\0') continue;
    if (arg[1] == '-') {
      const char* name = arg + 2;
      std::size_t length = std::strcspn(name, "=");
      bool hasValue = name[length] == '=';
      bool ambiguous = false;
      const struct option* o = longOption(name, length, &ambiguous);
      if (ambiguous) {
        std::string problem = "option " + quoted(arg) + " is ambiguous; possibilities:";
        for (const struct option* p = kLongOptions; p->name != nullptr; ++p) {
          if (std::strncmp(p->name, name, length) == 0)
            problem += " " + quoted("--" + std::string(p->name));
        }
        return problem;
      }
      if (o == nullptr) return "unrecognized option " + quoted(arg);
      std::string whole = "--" + std::string(o->name);
      if (o->has_arg == no_argument && hasValue) {
        return "option " + quoted(whole) + " doesn't allow an argument";
      }
      if (o->has_arg == required_argument && !hasValue && ++i >= argc) {
        return "option " + quoted(whole) + " requires an argument";
      }
      continue;
    }
    for (const char* c = arg + 1; *c != '\0'; ++c) {
      const char* known = *c == ':' ? nullptr : std::strchr(kShortOptions, *c);
      if (known == nullptr) return "invalid option -- " + quoted(std::string(1, *c));
      if (known[1] != ':') continue;
      // The rest of the word is the argument, or else the next word.
      if (c[1] == '\0' && ++i >= argc) {
        return "option requires an argument -- " + quoted(std::string(1, *c));
      }
      break;
    }
  }
  return std::string();
}

// The place on the command line of the argument `text` is, or lies in
// (an option's argument attached to it).
int positionOf(const char* text, int argc, const char* const argv[]) {
  std::less_equal<const char*> atOrBefore;
  for (int i = 0; i < argc; ++i) {
    if (atOrBefore(argv[i], text) && atOrBefore(text, argv[i] + std::strlen(argv[i]))) return i;
  }
  return argc;
}

}  // namespace

bool CommandLine::parse(int argc, const char* const argv[]) {
  if (argc == 2) {
    plain = true;
    helpAlone = std::strcmp(argv[1], "-h") == 0;
    help = helpAlone || std::strcmp(argv[1], "--help") == 0;
    version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) images.push_back(argv[1]);
    return true;
  }
  if (argc < 2) return false;

  // getopt_long reorders the pointers it is given, never the strings; its
  // state is global, so it is started afresh for every parse, and it stays
  // silent: what is wrong is worded here.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // --recursive shortened is written out for getopt_long, which would find
  // it ambiguous beside --recursive-images. An option's argument stays
  // untouched: it is the word after -C, -i or -x, or after their long forms
  // without "=".
  std::vector<std::string> spelledOut;
  spelledOut.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (arg[0] != '-' || arg[1] == '\0') continue;
    if (arg[1] != '-') {
      // A short option's argument is the rest of the word or the next word.
      for (const char* c = arg + 1; *c != '\0'; ++c) {
        const char* known = *c == ':' ? nullptr : std::strchr(kShortOptions, *c);
        if (known == nullptr || known[1] != ':') continue;
        if (c[1] == '\0') ++i;
        break;
      }
      continue;
    }
    const char* name = arg + 2;
    std::size_t length = std::strcspn(name, "=");
    if (shortensRecursive(name, length)) {
      spelledOut.push_back(std::string("--recursive") + (name + length));
      args[static_cast<std::size_t>(i)] = &spelledOut.back()[0];
      continue;
    }
    bool ambiguous = false;
    const struct option* o = longOption(name, length, &ambiguous);
    if (o != nullptr && o->has_arg == required_argument && name[length] != '=') ++i;
  }
  optind = 0;
  opterr = 0;
  std::vector<std::pair<int, const char*>> taken;
  int option;
  while ((option = getopt_long(argc, args.data(), kShortOptions, kLongOptions, nullptr)) != -1) {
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
      case kJson:
        json = true;
        break;
      case 'v':
        verbose = true;
        break;
      case kImages:
        manyImages = true;
        break;
      case kWithImage:
        withImage = true;
        break;
      case 'R':
        manyImages = true;
        walkFolders = true;
        break;
      case 'i':
        taken.emplace_back(positionOf(optarg, argc, argv), optarg);
        break;
      case 'x':
        exclusions.push_back(optarg);
        break;
      case 'n':
        noClobber = true;
        break;
      case 'p':
        toStandardOutput = true;
        break;
      case 'q':
        quiet = true;
        break;
      case kStrict:
        strict = true;
        break;
      case 'h':
      case kHelp:
      case kVersion:
        // --help and --version are only ever the one argument.
        return false;
      default:
        // An option unknown, ambiguous, without its argument or with one
        // it does not take.
        problem = firstProblem(argc, argv);
        return false;
    }
  }
  if (optind >= argc) return false;
  int operands = optind;
  if (manyImages) {
    for (int i = operands; i < argc; ++i) images.push_back(args[i]);
  } else {
    images.push_back(args[operands]);
    for (int i = operands + 1; i < argc; ++i) {
      taken.emplace_back(positionOf(args[i], argc, argv), args[i]);
    }
  }
  // Patterns in the order the user wrote them, however they were given.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const std::pair<int, const char*>& a, const std::pair<int, const char*>& b) {
                     return a.first < b.first;
                   });
  for (const auto& pattern : taken) patterns.push_back(pattern.second);

  // Standard output carries the files' bytes and nothing else: no listing,
  // no JSON, no test report; and no folder is written into.
  if (toStandardOutput) {
    const char* other = list          ? "-l"
                        : test        ? "-t"
                        : json        ? "--json"
                        : withImage   ? "--with-image"
                        : diskFolders ? "-D"
                        : directory   ? "-C"
                                      : nullptr;
    if (other != nullptr) {
      problem = std::string("-p cannot be combined with ") + other;
      return false;
    }
  }
  if (quiet && json) {
    problem = "-q cannot be combined with --json";
    return false;
  }
  return true;
}

}  // namespace dimcut
