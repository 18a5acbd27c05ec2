#include "app/ImageFolders.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// A folder name the host keeps as it is, from `name` as found; "image"
// where nothing is left of it.
std::string usableName(std::string name) {
#ifdef _WIN32
  // Windows drops trailing points and spaces from a name it creates.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
#endif
  if (name.empty() || name == "." || name == "..") name = "image";
  return name;
}

}  // namespace

std::string ImageFolders::claim(const char* argument) {
  std::vector<std::string> path = claimPath(argument, {});
  return path.back();
}

std::vector<std::string> ImageFolders::claimPath(const char* argument,
                                                 const std::vector<std::string>& walked) {
  std::vector<std::string> path;
  std::string prefix;      // the folders handed out so far, each ending in '/'
  std::string foundUnder;  // the same folders as the walk found them
  for (const std::string& folder : walked) {
    std::string name = usableName(folder);
    foundUnder += folder + "/";
    std::string chosen = name;
    for (int n = 2;; ++n) {
      std::string key = folded(prefix + chosen);
      auto it = mirrored_.find(key);
      if (taken_.count(key) == 0 && (it == mirrored_.end() || it->second == foundUnder)) {
        mirrored_[key] = foundUnder;
        break;
      }
      chosen = name + "-" + std::to_string(n);
    }
    path.push_back(chosen);
    prefix += chosen + "/";
  }
  std::string name;
  if (std::strcmp(argument, "-") == 0) {
    name = "stdin";
  } else {
    name = lastName(argument);
    // The extension goes; a name that is all extension (".d88") stays.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    name = usableName(name);
  }
  std::string chosen = name;
  for (int n = 2;
       taken_.count(folded(prefix + chosen)) != 0 || mirrored_.count(folded(prefix + chosen)) != 0;
       ++n) {
    chosen = name + "-" + std::to_string(n);
  }
  taken_.insert(folded(prefix + chosen));
  path.push_back(chosen);
  return path;
}

}  // namespace dimcut
