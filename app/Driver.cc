#include "app/Driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/CommandLine.h"
#include "app/EntryReport.h"
#include "app/EntryWriter.h"
#include "app/Messages.h"
#include "extract/Cp932.h"
#include "extract/EntrySelection.h"
#include "extract/FaultWording.h"
#include "host/Confinement.h"
#include "host/FileClaims.h"
#include "host/ImageFile.h"
#include "host/SystemError.h"
#include "host/TextOutput.h"
#include "host/WorkingFolder.h"
#include "image/DiskImage.h"
#include "volume/Volume.h"
#include "volume/VolumePlanner.h"

namespace dimcut {

namespace {

const char kHelpText[] =
    "Usage: dimcut image\n"
    "   or: dimcut [OPTION]... IMAGE [PATTERN]...\n"
    "Unpacks the floppy disks of a D88 image file: lists the root directory\n"
    "of every disk on standard output and writes each file into the current\n"
    "directory. An image given as - is read from standard input.\n"
    "\n"
    "  -l, --list            list only; create nothing\n"
    "  -C, --directory=DIR   write into DIR, which must exist\n"
    "  -r, --recursive       enter subdirectories; each becomes a folder\n"
    "  -D, --disk-folders    put each disk's files into a folder 01, 02 ...\n"
    "  -t, --test            read every disk and file, write nothing, and report\n"
    "                        each fault found; status 2 when there is one\n"
    "      --json            give the listing as JSON Lines, one object a disk\n"
    "                        and one an entry\n"
    "  -v, --verbose         report the faults on standard error while extracting\n"
    "      --help            show this text\n"
    "      --version         show the version\n"
    "\n"
    "Only entries whose name (with -r, their path such as DOCS/README.TXT)\n"
    "matches a PATTERN are taken: * ? and [...] as in the shell, letters in\n"
    "either case; * also matches /. A directory that matches takes all it\n"
    "holds.\n"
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

// The form of the messages that name what the user gave: the tool's name,
// the thing named as it was given, and why.
void reportNamed(TextOutput& messages, const char* name, const char* reason) {
  messages.text("dimcut: ");
  messages.text(name);
  messages.text(": ");
  messages.text(reason);
  messages.text("\n");
}

// A disk that holds no volume the tool can read: nothing of it is listed
// or written. On a terminal the message goes on to say what the disk holds
// instead.
void reportNoVolume(TextOutput& messages, int disk, const VolumeLayout& layout) {
  messages.format("dimcut: disk %d: %s", disk, kNoVolumeWords);
  messages.hint((": " + evidenceWords(layout.evidence)).c_str());
  messages.text("\n");
}

// What a message about `subject` says on a terminal: the system's reason
// where one was given, else that the file could not be read.
MessageDetail failureWith(const char* subject, int systemError) {
  MessageDetail detail;
  detail.subject = subject;
  detail.systemError = systemError;
  if (systemError == 0) detail.reason = "cannot be read";
  return detail;
}

// Why the listing could not be written, taken right after its flush.
MessageDetail listingFailure(const ProcessState& process) {
  MessageDetail detail = failureWith("standard output", lastSystemError());
  if (process.outputWasClosed) {
    detail.systemError = 0;
    detail.reason = "closed when the run began";
  }
  return detail;
}

// A pattern as the entries' names hold it: text in UTF-8 (the user's bytes
// on POSIX hosts, where file names are UTF-8 whatever the locale, as dimcut
// writes them; the wide command line converted on Windows) that has a code
// page 932 form gets that form; anything else (plain ASCII, or bytes that
// already are CP932) is kept as it is.
std::string patternBytes(const char* argument) {
  std::string bytes;
  return utf8ToCp932(argument, std::strlen(argument), bytes) ? bytes : std::string(argument);
}

struct Run {
  const CommandLine& command;
  DiskImage& image;
  TextOutput& listing;
  TextOutput& messages;
  EntryWriter& writer;
  EntrySelection& selection;
  EntryReport& report;
};

// Walks the disks of the open image. Returns the exit status.
int walkDisks(Run& run) {
  // The volume's buffers (about 400 KiB, more for a larger layout) and
  // the planner's marks serve every disk in turn.
  std::unique_ptr<Volume> volume(new Volume);
  std::unique_ptr<VolumePlanner> planner(new VolumePlanner);
  WalkOptions options;
  options.recursive = run.command.recursive;
  options.selection = &run.selection;
  // Testing, the JSON listing and the verbose faults go through the
  // report; a plain run hands the entries straight to the writer.
  bool reporting = run.command.test || run.command.json || run.command.verbose;
  EntrySink& sink = reporting ? static_cast<EntrySink&>(run.report) : run.writer;
  int count = run.image.diskCount();
  bool unreadable = false;
  for (int disk = 0; disk < count; ++disk) {
    run.image.selectDisk(disk);
    // A disk whose reading failed holds zeros where its data should be;
    // listing it would pass them off as its files.
    if (!volume->load(run.image)) {
      int error = lastSystemError();
      run.listing.flush();
      run.messages.message(kOpenFailureMessage, failureWith(run.command.image, error));
      return 1;
    }
    bool readable = volume->layout().readable();
    if (!readable) {
      run.listing.flush();
      reportNoVolume(run.messages, disk + 1, volume->layout());
      unreadable = true;
    }
    if (reporting) run.report.beginDisk(disk + 1, run.image, *volume);
    if (!readable) continue;
    if (run.command.diskFolders) {
      char name[12];
      std::snprintf(name, sizeof name, "%02d", disk + 1);
      run.writer.beginDisk(name, run.selection.takesEverything());
    }
    bool complete = planner->walk(*volume, sink, options);
    if (run.command.diskFolders) run.writer.endDisk();
    if (!complete) return 1;
  }
  if (reporting) run.report.endImage(run.image);
  int status = 0;
  // A file that could not be created does not stop the others, but the run
  // must not look like a full success; nor may a disk that could not be
  // read as a volume, or a pattern that found nothing.
  if (run.writer.skippedAny() || unreadable) status = 1;
  for (int i = 0; i < run.selection.patternCount(); ++i) {
    if (run.selection.found(i)) continue;
    run.listing.flush();
    reportNamed(run.messages, run.command.patterns[static_cast<std::size_t>(i)],
                "not found in the image");
    status = 1;
  }
  // Damage has a status of its own, which a failure to run overrides.
  if (status == 0 && run.command.test && run.report.foundDamage()) status = 2;
  return status;
}

// Opens the image and the target folder, then walks the disks. Returns the
// exit status.
int extractImage(const CommandLine& command, TextOutput& listing, TextOutput& messages,
                 const ProcessState& process, bool confine) {
  // Before anything is opened: no entry may destroy the disks still to be
  // read (the file read, and what the path names where that is a copy),
  // nor the listing or the messages where they go to files.
  FileClaims files;
  FileId imageId, sourceId;
  DiskImage image;
  if (!image.openStream(openImageFile(command.image, process, &imageId, &sourceId))) {
    messages.message(kOpenFailureMessage, failureWith(command.image, lastSystemError()));
    return 1;
  }
  files.protect(imageId);
  files.protect(sourceId);
  files.protect(process.output);
  files.protect(process.error);

  // The one place where the folder the run writes into is opened: the run
  // moves into it, so that from here on the working directory is the
  // target folder, with or without -C.
  WorkingFolder folders;
  // A test writes nothing, as a listing does.
  bool listOnly = command.list || command.test;
  if (command.directory != nullptr && !listOnly) {
    std::string reason;
    if (!folders.open(command.directory, &reason)) {
      reportNamed(messages, command.directory, reason.c_str());
      return 1;
    }
  }
  EntrySelection selection;
  for (const char* pattern : command.patterns) selection.add(patternBytes(pattern));
  EntryWriter writer(listing, messages, files, folders, listOnly);
  writer.setPrintsLines(!command.json);
  ReportOptions reportOptions;
  reportOptions.test = command.test;
  reportOptions.json = command.json;
  reportOptions.verbose = command.verbose;
  reportOptions.extracting = !listOnly;
  reportOptions.recursive = command.recursive;
  EntryReport report(writer, listing, messages, reportOptions);

  if (confine) {
    // From here on the run may change files only in the target folder and
    // read none it has not opened yet. So everything it reads lazily is
    // read now:
    //   - the image, open and its disk headers scanned above (a stream
    //     copied into its temporary file already);
    //   - the listing and the messages: their TextOutput has looked at the
    //     terminal and its locale, and opened the converter to the
    //     terminal's character set;
    //   - the time zone, for dating the files;
    //   - the target folder, the working directory now, given to the
    //     confinement.
    loadTimeZone();
    confineProcess(".");
  }
  Run run{command, image, listing, messages, writer, selection, report};
  return walkDisks(run);
}

}  // namespace

int runDimcut(int argc, const char* const argv[], std::FILE* listingStream,
              std::FILE* messageStream, const ProcessState& process, bool confine) {
  TextOutput listing(listingStream);
  TextOutput messages(messageStream);
  CommandLine command;
  if (!command.parse(argc, argv)) {
    messages.text(kUsageMessage);
    messages.hint("Try 'dimcut --help' for more information.\n");
    return 1;
  }
  const char* answer = command.help ? kHelpText : command.version ? kVersionText : nullptr;
  if (answer != nullptr) {
    listing.text(answer);
    if (answer == kHelpText) listing.text(confinementBuiltIn() ? kConfinedText : kUnconfinedText);
    if (listing.flush() && !process.outputWasClosed) return 0;
    messages.message(kWriteFailureMessage, listingFailure(process));
    return 1;
  }
  int status;
  // The lower layers never throw; only the standard library does, when
  // memory runs out. The room a run needs is taken before its first file,
  // and a file open when memory runs out all the same is abandoned like
  // one whose write failed: a replacement goes, the old copy stays.
  try {
    status = extractImage(command, listing, messages, process, confine);
  } catch (const std::bad_alloc&) {
    listing.flush();
    MessageDetail detail;
    detail.reason = "out of memory";
    messages.message(kWriteFailureMessage, detail);
    return 1;
  }

  // The listing's reader never decides the extraction: a listing that could
  // not be written (a closed pipe, a full device, a closed descriptor) does
  // not stop the files, but the run does not end as a success.
  if (!listing.flush() || process.outputWasClosed) {
    messages.message(kWriteFailureMessage, listingFailure(process));
    status = 1;
  }
  return status;
}

}  // namespace dimcut
