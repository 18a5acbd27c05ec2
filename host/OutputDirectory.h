// The working directory as a run writes into it. It remembers which files no
// entry may replace (the image being read, and the files that standard
// output and standard error go to; told by their identity, so that any
// link to them counts) and which host names the run itself has given to
// files, each with the entry name it was given for.
#ifndef DIMCUT_HOST_OUTPUTDIRECTORY_H_
#define DIMCUT_HOST_OUTPUTDIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dimcut {

// Which file on the host something leads to: two equal valid ids are the
// same file, whatever links or names lie between.
struct FileId {
  bool valid = false;
  uint64_t device = 0;
  uint64_t file = 0;
};

bool sameFile(const FileId& a, const FileId& b);

class OutputDirectory {
 public:
  // No entry may replace or write to the file `id`; an invalid id is
  // ignored.
  void protect(const FileId& id);
  bool isProtected(const FileId& id) const;

  // The run created the file `id` under the host name whose key (as the
  // host compares names) is `nameKey`, for the entry named `entryName`.
  void claim(const std::string& nameKey, const FileId& id, const char* entryName);
  // True when the file `held` under the host name `nameKey` is one this run
  // created there for an entry name other than `entryName`: a host name
  // belongs to the first entry name that produced it, and a second entry
  // whose name comes out the same must not replace that file. The same
  // entry name (from a later disk) may. A file that someone else has put
  // under the name since is not the run's.
  bool claimedByAnotherEntry(const std::string& nameKey, const FileId& held,
                             const char* entryName) const;

 private:
  // One file the run created, kept small: a run of 64 full disks makes
  // thousands. The host name is kept as a hash; two different names whose
  // hashes agree would also have to lead to the same file to be taken for
  // one another.
  struct Claim {
    uint64_t nameHash;
    uint64_t device;
    uint64_t file;
    char entryName[13];  // at most "NAMENAME.EXT" and its NUL
  };

  std::vector<FileId> protected_;
  std::vector<Claim> claims_;
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_OUTPUTDIRECTORY_H_
