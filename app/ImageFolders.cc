#include "app/ImageFolders.h"

#include <cstring>

namespace dimcut {

namespace {

// The last name of `path`: after its last separator ('/'; on Windows also
// '\' and the ':' of a drive).
std::string lastName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
#ifdef _WIN32
    if (*p == '\\' || *p == ':') name = p + 1;
#endif
    if (*p == '/') name = p + 1;
  }
  return name;
}

std::string folded(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string ImageFolders::claim(const char* argument) {
  std::string name;
  if (std::strcmp(argument, "-") == 0) {
    name = "stdin";
  } else {
    name = lastName(argument);
    // The extension goes; a name that is all extension (".d88") stays.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
#ifdef _WIN32
    // Windows drops trailing points and spaces from a name it creates.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
#endif
    if (name.empty() || name == "." || name == "..") name = "image";
  }
  std::string chosen = name;
  for (int n = 2; taken_.count(folded(chosen)) != 0; ++n) chosen = name + "-" + std::to_string(n);
  taken_.insert(folded(chosen));
  return chosen;
}

}  // namespace dimcut
