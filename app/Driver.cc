#include "app/Driver.h"

#include "host/OutputFile.h"
#include "image/DiskImage.h"
#include "volume/Extractor.h"
#include "volume/Geometry.h"
#include "volume/Volume.h"

namespace dimcut {

namespace {

const char kUsageMessage[] = "Usage: dimcut image\n";
// "ファイルをオープンできません\n" in code page 932.
const char kOpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// The volume buffers exist once for the process and serve every disk.
Volume volume;

}  // namespace

int runDimcut(int argc, const char* const argv[], std::FILE* listing, std::FILE* messages) {
  if (argc != 2) {
    std::fputs(kUsageMessage, messages);
    return 1;
  }
  DiskImage image;
  if (!image.open(argv[1])) {
    std::fputs(kOpenFailureMessage, messages);
    return 1;
  }
  // An entry named like the image, extracted where the image lies, must not
  // destroy the disks still to be read.
  Extractor extractor(listing, messages, fileIdOf(argv[1]));
  int status = 0;
  int count = image.diskCount();
  for (int disk = 0; disk < count; ++disk) {
    image.selectDisk(disk);
    image.setSectorRange(kFirstSectorNumber, kLastSectorNumber);
    volume.load(image);
    ExtractResult result = extractor.extract(volume);
    if (result == ExtractResult::kWriteFailed) return 1;
    // A file that could not be created does not stop the others, but the
    // run must not look like a full success.
    if (result == ExtractResult::kEntrySkipped) status = 1;
  }
  return status;
}

}  // namespace dimcut
