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
