// What a run claims of the files around it. It remembers which files no
// entry may replace (the image being read, and the files that standard
// output and standard error go to; told by their identity, so that any
// link to them counts) and which files and folders the run itself has
// created or entered, each with the entry name it was made for.
#ifndef DIMCUT_HOST_FILECLAIMS_H_
#define DIMCUT_HOST_FILECLAIMS_H_

#include <cstddef>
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

class FileClaims {
 public:
  // Takes at once room for the files of the root directories of 64 disks
  // of the fixed layout (64 entries each), so that a run short of memory
  // fails here, before any file exists; makeRoom grows it, before a file is
  // created, for the larger root directories of other layouts and for
  // subdirectories.
  FileClaims();

  // No entry may replace or write to the file `id`; an invalid id is
  // ignored.
  void protect(const FileId& id);
  bool isProtected(const FileId& id) const;

  // Makes sure that the next claim is recorded without allocating; called
  // before a file is created, so that a run short of memory fails before
  // the file exists. The room taken at the start holds the files of the
  // root directories of 64 disks of the fixed layout; larger root
  // directories and a run into subdirectories can make more.
  void makeRoom();

  // The run created the file `id` under the host name `hostName` for the
  // entry named `entryName`.
  void claim(const FileId& id, const std::string& hostName, const char* entryName);
  // Where `held`, the file that holds the name an entry named `entryName`
  // maps to, is one this run created for another entry name: the host name
  // it was created under; otherwise null. A host name belongs to the first
  // entry name that produced it, and a second entry whose name comes out
  // the same must not replace that file; the same entry name (from a later
  // disk) may. The file's identity decides, not the name's bytes, so names
  // that the host takes for one (a file system that ignores case, or
  // normalises Unicode) count as one. The caller confirms that the name
  // returned still leads to `held`: a file the run made may have been
  // replaced by another program since, and the host may give its number to
  // a new file.
  const char* claimant(const FileId& held, const char* entryName) const;
  // For hosts that give each name of a file a number of its own (some FUSE
  // file systems): the host name of the latest file this run created for
  // an entry name other than `entryName` under a host name that equals
  // `hostName` but for the case of its ASCII letters; otherwise null.
  const char* claimantIgnoringCase(const std::string& hostName, const char* entryName) const;

 private:
  // One file the run created, kept small: a run of 64 full disks makes
  // thousands.
  struct Claim {
    uint64_t device;
    uint64_t file;
    char entryName[13];  // at most "NAMENAME.EXT" and its NUL
    // The host name: UTF-8 of at most 12 CP932 bytes, each at most three
    // bytes long.
    char hostName[40];
  };

  static constexpr std::size_t kMostClaims = 64 * 64;
  static constexpr std::size_t kMostProtected = 4;

  std::vector<FileId> protected_;
  std::vector<Claim> claims_;
};

// True when `held`, found under `name` in the working directory, is a file
// or folder this run created or entered for an entry name other than
// `entryName` and still lies under the name it was claimed with: the
// identity tells, so a host that takes two names for one (a file system
// that ignores case) is caught too.
bool heldByAnotherEntry(const FileClaims& claims, const std::string& name, const FileId& held,
                        const char* entryName);

}  // namespace dimcut

#endif  // DIMCUT_HOST_FILECLAIMS_H_
