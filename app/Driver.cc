#include "app/Driver.h"

#include <cstring>
#include <memory>

#include "app/EntryWriter.h"
#include "app/Messages.h"
#include "host/ImageFile.h"
#include "host/OutputDirectory.h"
#include "host/TextOutput.h"
#include "image/DiskImage.h"
#include "volume/Volume.h"
#include "volume/VolumePlanner.h"

namespace dimcut {

namespace {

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
const char kVersionText[] = "dimcut " DIMCUT_VERSION "\n";

// Walks the disks of the open image. Returns the exit status.
int extractDisks(DiskImage& image, TextOutput& listing, TextOutput& messages,
                 OutputDirectory& files) {
  // The volume's buffers (about 400 KiB) and the planner's marks serve
  // every disk in turn.
  std::unique_ptr<Volume> volume(new Volume);
  std::unique_ptr<VolumePlanner> planner(new VolumePlanner);
  EntryWriter writer(listing, messages, files, false);
  int count = image.diskCount();
  for (int disk = 0; disk < count; ++disk) {
    image.selectDisk(disk);
    // A disk whose reading failed holds zeros where its data should be;
    // listing it would pass them off as its files.
    if (!volume->load(image)) {
      listing.flush();
      messages.message(kOpenFailureMessage);
      return 1;
    }
    if (!planner->walk(*volume, writer)) return 1;
  }
  // A file that could not be created does not stop the others, but the run
  // must not look like a full success.
  return writer.skippedAny() ? 1 : 0;
}

}  // namespace

int runDimcut(int argc, const char* const argv[], std::FILE* listingStream,
              std::FILE* messageStream, const ProcessState& process) {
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
    if (listing.flush() && !process.outputWasClosed) return 0;
    messages.message(kWriteFailureMessage);
    return 1;
  }
  FileId imageId;
  DiskImage image;
  if (!image.openStream(openImageFile(argv[1], process, &imageId))) {
    messages.message(kOpenFailureMessage);
    return 1;
  }
  // No entry may destroy the disks still to be read, nor the listing or
  // the messages where they go to files.
  OutputDirectory files;
  files.protect(imageId);
  files.protect(process.output);
  files.protect(process.error);
  int status = extractDisks(image, listing, messages, files);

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
