// Creating, writing and dating the files that extraction produces. This is
// the one place where the host's file API and file-name rules enter; every
// host provides its own implementation of this interface.
#ifndef DIMCUT_HOST_OUTPUTFILE_H_
#define DIMCUT_HOST_OUTPUTFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace dimcut {

// A local date and time as a directory entry records it.
struct FileTime {
  int year, month, day;
  int hour, minute, second;

  // True when the fields name a real moment: month 1-12, a day that exists
  // in that month, hour 0-23, minute and second 0-59.
  bool isValid() const;
};

// Which file on the host a path leads to: two paths with equal ids lead to
// the same file, whatever links or names lie between.
struct FileId {
  bool valid = false;
  uint64_t device = 0;
  uint64_t file = 0;
};

// The id of the existing file at `path`; not valid where there is none.
FileId fileIdOf(const char* path);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes a file still open, without reporting
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates, or truncates, the file for a directory entry's name bytes
  // (code page 932) in the current working directory. False when the name
  // maps to no usable host name, the host refuses the file, or the name
  // leads to the file `keep` identifies (the image being read), which is
  // then left as it is.
  bool create(const char* entryName, const FileId& keep = FileId{});

  // Writes all `length` bytes; false on any failure.
  // Where `written` is given, it receives the number of bytes the host took
  // (all of them on success, fewer before a failure).
  bool write(const unsigned char* data, std::size_t length, std::size_t* written = nullptr);

  // Gives the file `time` as its modification time where that is a valid
  // date; otherwise, or where the host refuses, the file keeps the time of
  // its writing. Call after the last write.
  void setModifiedTime(const FileTime& time);

  // Closes the file; false when the host reports a failure.
  bool close();

 private:
  intptr_t handle_ = -1;
};

// The host file name under which an entry named `entryName` is created, or
// an empty string when the entry gets no file. POSIX hosts give the name's
// bytes (UTF-8 where the entry is valid CP932); Windows gives the UTF-8
// form of the UTF-16 name.
std::string hostFileName(const char* entryName);

}  // namespace dimcut

#endif  // DIMCUT_HOST_OUTPUTFILE_H_
