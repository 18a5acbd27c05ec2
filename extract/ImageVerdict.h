// Whether a file looks like a D88 image at all, judged by its first disk
// header. The command and the page read any file as far as it goes; a
// file whose first header cannot be that of a disk in it (a text file, a
// raw floppy image, a zip) is still read, but a person choosing files is
// told, so that an empty or odd listing does not pass for a damaged disk.
#ifndef DIMCUT_EXTRACT_IMAGEVERDICT_H_
#define DIMCUT_EXTRACT_IMAGEVERDICT_H_

#include <cstdint>

namespace dimcut {

class DiskImage;

struct ImageVerdict {
  enum class Kind {
    kLooksRight,          // the first header states a size the file can hold
    kShorterThanHeader,   // the file is shorter than one disk header
    kFirstDiskSizeWrong,  // the first header's size is below a header or past the file's end
  };
  Kind kind = Kind::kLooksRight;
  // The size the first header states (kFirstDiskSizeWrong), and the file's.
  int64_t statedSize = 0;
  int64_t fileSize = 0;
};

// Judges the `length` bytes at `bytes`, the start of the file.
ImageVerdict judgeImage(const unsigned char* bytes, int64_t length);

// A short fixed name of the verdict for scripts: "" for one that looks
// right, "shorter-than-header", "first-disk-size-wrong".
const char* imageVerdictName(ImageVerdict::Kind kind);

// The words for an image that gives nothing to unpack, for a person and
// a log alike.
constexpr char kNoDiskInImage[] = "no disk found in the image";
constexpr char kNotDiskImage[] = "not a D88 disk image";

// Why the open `image` gives nothing to unpack, in words for a person and
// a log: it is empty (kNoDiskInImage), shorter than one disk header, or
// its first header states a size no disk can have, below a header or
// beyond any floppy disk, as the start of a text file, an archive or a run
// of zeros does, and its track table leads to no track in the image (both
// kNotDiskImage). Null for an image whose disks are to be read: one cut
// short still is, as far as it goes, and so is one whose size field alone
// is damaged. Selects the first disk.
const char* unusableImageReason(DiskImage& image);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_IMAGEVERDICT_H_
