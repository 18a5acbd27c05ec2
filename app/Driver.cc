#include "app/Driver.h"

#include <cstring>
#include <new>

#include "host/Confinement.h"
#include "host/Cp932.h"
#include "host/ImageFile.h"
#include "host/OutputDirectory.h"
#include "host/TextOutput.h"
#include "image/DiskImage.h"
#include "volume/Extractor.h"
#include "volume/Geometry.h"
#include "volume/Volume.h"

namespace dimcut {

namespace {

const char kUsageMessage[] = "Usage: dimcut image\n";
const char kHelpText[] =
    "Usage: dimcut image\n"
    "Unpacks the floppy disks of a D88 image file: lists the root directory\n"
    "of every disk on standard output and writes each file into the current\n"
    "directory. An image given as - is read from standard input.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "A file named -, --help or --version is reached as ./-, ./--help or\n"
    "./--version. See dimcut(1) for the listing, the messages and how names\n"
    "and times reach the host.\n";
#ifdef _WIN32
const char kConfinedText[] =
    "\n"
    "This build forbids itself to start programs once the image is open.\n";
#else
const char kConfinedText[] =
    "\n"
    "This build confines each run, as far as the kernel allows, once the image\n"
    "is open: it then changes files only in the target folder and starts no\n"
    "program.\n";
#endif
const char kUnconfinedText[] =
    "\n"
    "This build does not confine itself.\n";
const char kVersionText[] = "dimcut " DIMCUT_VERSION "\n";
// "ファイルをオープンできません\n" in code page 932.
const char kOpenFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76"
    "\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// The volume buffers exist once for the process and serve every disk.
Volume volume;

// Walks the disks of the open image. Returns the exit status.
int extractDisks(DiskImage& image, TextOutput& listing, TextOutput& messages,
                 OutputDirectory& directory) {
  Extractor extractor(listing, messages, directory);
  int status = 0;
  int count = image.diskCount();
  for (int disk = 0; disk < count; ++disk) {
    image.selectDisk(disk);
    image.setSectorRange(kFirstSectorNumber, kLastSectorNumber);
    volume.load(image);
    // A disk whose reading failed holds zeros where its data should be;
    // listing it would pass them off as its files.
    if (image.readFailed()) {
      listing.flush();
      messages.message(kOpenFailureMessage);
      return 1;
    }
    ExtractResult result = extractor.extract(volume);
    if (result == ExtractResult::kWriteFailed) return 1;
    // A file that could not be created does not stop the others, but the
    // run must not look like a full success.
    if (result == ExtractResult::kEntrySkipped) status = 1;
  }
  return status;
}

// Opens the image and extracts its disks. Returns the exit status.
int extractImage(const char* path, TextOutput& listing, TextOutput& messages,
                 const ProcessState& process, bool confine) {
  // Before anything is opened: no entry may destroy the disks still to be
  // read (the file read, and what the path names where that is a copy),
  // nor the listing or the messages where they go to files.
  OutputDirectory directory;
  FileId imageId, sourceId;
  DiskImage image;
  if (!image.openStream(openImageFile(path, process, &imageId, &sourceId))) {
    messages.message(kOpenFailureMessage);
    return 1;
  }
  directory.protect(imageId);
  directory.protect(sourceId);
  directory.protect(process.output);
  directory.protect(process.error);

  if (confine) {
    // From here on the run may change files only in the target folder and
    // read none it has not opened yet. So everything it reads lazily is
    // read now:
    //   - the image, open and its disk headers scanned above (a stream
    //     copied into its temporary file already);
    //   - the listing and the messages: their TextOutput has looked at the
    //     terminal and its locale, and opened the converter to the
    //     terminal's character set;
    //   - the CP932 converter for the host names (the C library's gconv
    //     module), loaded before the image was opened;
    //   - the time zone, for dating the files;
    //   - the target folder, given to the confinement.
    loadTimeZone();
    confineProcess(".");
  }
  return extractDisks(image, listing, messages, directory);
}

}  // namespace

int runDimcut(int argc, const char* const argv[], std::FILE* listingStream,
              std::FILE* messageStream, const ProcessState& process, bool confine) {
  TextOutput listing(listingStream);
  TextOutput messages(messageStream);
  if (argc != 2) {
    messages.text(kUsageMessage);
    return 1;
  }
  // The usual options, only as the single argument.
  const char* answer = std::strcmp(argv[1], "--help") == 0      ? kHelpText
                       : std::strcmp(argv[1], "--version") == 0 ? kVersionText
                                                                : nullptr;
  if (answer != nullptr) {
    listing.text(answer);
    if (answer == kHelpText) listing.text(confinementBuiltIn() ? kConfinedText : kUnconfinedText);
    if (listing.flush() && !process.outputWasClosed) return 0;
    messages.message(kWriteFailureMessage);
    return 1;
  }
  // Names are converted from CP932 as files are created; a run that could
  // not convert them would name files wrongly, so it stops before the
  // first disk, like a run that cannot read its image.
  if (!loadCp932Converter()) {
    messages.message(kOpenFailureMessage);
    return 1;
  }
  int status;
  // The lower layers never throw; only the standard library does, when
  // memory runs out. The room a run needs is taken before its first file,
  // and a file open when memory runs out all the same is abandoned like
  // one whose write failed: a replacement goes, the old copy stays.
  try {
    status = extractImage(argv[1], listing, messages, process, confine);
  } catch (const std::bad_alloc&) {
    listing.flush();
    messages.message(kWriteFailureMessage);
    return 1;
  }

  // The listing's reader never decides the extraction: a listing that could
  // not be written (a closed pipe, a full device, a closed descriptor) does
  // not stop the files, but the run does not end as a success.
  if (!listing.flush() || process.outputWasClosed) {
    messages.message(kWriteFailureMessage);
    status = 1;
  }
  return status;
}

}  // namespace dimcut
