#include "testkit/NameTable.h"

#include <fstream>
#include <sstream>

namespace dimcut {
namespace testing {

namespace {

std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

}  // namespace

std::vector<NameCase> readNameTable(const std::string& path) {
  std::vector<NameCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    std::string field;
    while (std::getline(columns, field, '\t')) fields.push_back(field);
    // An empty last column is lost by getline.
    while (fields.size() < 6) fields.emplace_back();
    cases.push_back({fields[0], fromHex(fields[1]), fields[2], fields[3], fields[4], fields[5]});
  }
  return cases;
}

bool splitEntryName(const std::string& name, std::string* base, std::string* extension) {
  if (name.empty() || name.find(' ') != std::string::npos || name.find('\0') != std::string::npos) {
    return false;
  }
  // The point before an extension is the last one, with one to three bytes
  // after it; a name ending in a point keeps it in its base.
  std::size_t point = name.rfind('.');
  if (point != std::string::npos && point > 0 && point + 1 < name.size() &&
      name.size() - point - 1 <= 3) {
    *base = name.substr(0, point);
    *extension = name.substr(point + 1);
  } else {
    *base = name;
    extension->clear();
  }
  return base->size() <= 8 && !base->empty();
}

Bytes nameTableImage(const std::vector<NameCase>& cases, std::vector<int>* disks) {
  std::vector<DiskLayout> layouts;
  disks->clear();
  for (const NameCase& k : cases) {
    std::string base, extension;
    if (!splitEntryName(k.bytes, &base, &extension)) {
      disks->push_back(0);
      continue;
    }
    Fat12Volume v;
    v.addFile(base, extension, Bytes(k.what.begin(), k.what.end()));
    layouts.push_back(v.toDisk());
    disks->push_back(static_cast<int>(layouts.size()));
  }
  return buildImage(layouts);
}

}  // namespace testing
}  // namespace dimcut
