#include "extract/ImageVerdict.h"

#include "image/ByteOrder.h"
#include "image/DiskImage.h"

namespace dimcut {

ImageVerdict judgeImage(const unsigned char* bytes, int64_t length) {
  ImageVerdict verdict;
  verdict.fileSize = length;
  if (length < kDiskHeaderSize) {
    verdict.kind = ImageVerdict::Kind::kShorterThanHeader;
    return verdict;
  }
  verdict.statedSize = readLe32(bytes + kDiskHeaderDiskSizeOffset);
  if (verdict.statedSize < kDiskHeaderSize || verdict.statedSize > length) {
    verdict.kind = ImageVerdict::Kind::kFirstDiskSizeWrong;
  }
  return verdict;
}

namespace {

// No floppy disk comes near this size: 164 tracks of 64 KiB each take 10.25
// MiB. The size field of a text file is four characters, 144 MiB or more.
constexpr int32_t kLargestDiskSize = 16 * 1024 * 1024;

}  // namespace

const char* unusableImageReason(DiskImage& image) {
  // A file shorter than one header is no image cut short but something else.
  if (image.diskCount() == 0) {
    return image.cutHeaderAt() == 0 ? kNotDiskImage : kNoDiskInImage;
  }
  if (!image.selectDisk(0)) return nullptr;
  int32_t size = image.diskSize();
  if (size >= kDiskHeaderSize && size <= kLargestDiskSize) return nullptr;
  // A size no disk can have is what the start of a text file, an archive or
  // a run of zeros gives; but where the track table still leads to a track
  // in the image, only the size field is damaged, and the disk is read.
  for (int t = 0; t < kMaxTracks; ++t) {
    if (image.trackPlace(t) == TrackPlace::kInDisk) return nullptr;
  }
  return kNotDiskImage;
}

const char* imageVerdictName(ImageVerdict::Kind kind) {
  switch (kind) {
    case ImageVerdict::Kind::kLooksRight:
      return "";
    case ImageVerdict::Kind::kShorterThanHeader:
      return "shorter-than-header";
    case ImageVerdict::Kind::kFirstDiskSizeWrong:
      return "first-disk-size-wrong";
  }
  return "";
}

}  // namespace dimcut
