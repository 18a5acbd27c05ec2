#include "app/Driver.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/EntryReport.h"
#include "app/EntryWriter.h"
#include "app/ImageCollection.h"
#include "app/ImageFolders.h"
#include "app/Messages.h"
#include "app/RunTally.h"
#include "app/StreamWriter.h"
#include "extract/EntrySelection.h"
#include "extract/FaultWording.h"
#include "extract/ImageVerdict.h"
#include "extract/NamePattern.h"
#include "host/Confinement.h"
#include "host/FileClaims.h"
#include "host/FolderListing.h"
#include "host/ImageFile.h"
#include "host/Process.h"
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
    "   or: dimcut --images [OPTION]... IMAGE...\n"
    "Unpacks the floppy disks of a D88 image file: lists the root directory\n"
    "of every disk on standard output and writes each file into the current\n"
    "directory. An image given as - is read from standard input.\n"
    "\n"
    "  -l, --list            list only; create nothing\n"
    "  -C, --directory=DIR   write into DIR, which must exist\n"
    "  -r, --recursive       enter subdirectories; each becomes a folder\n"
    "  -D, --disk-folders    put each disk's files into a folder 01, 02 ...\n"
    "  -n, --no-clobber      never replace a file that is there; skip the entry\n"
    "  -p, --stdout          write the files' bytes, one after another, to\n"
    "                        standard output, and nothing else there\n"
    "  -q, --quiet           no listing\n"
    "  -i, --include=PATTERN take the entries that match (as PATTERN does)\n"
    "  -x, --exclude=PATTERN leave out the entries that match, and all a\n"
    "                        directory that matches holds\n"
    "  -t, --test            read every disk and file, write nothing, and report\n"
    "                        each fault found; status 2 when there is one\n"
    "      --json            give the listing as JSON Lines, one object a disk\n"
    "                        and one an entry\n"
    "  -v, --verbose         report the faults on standard error while extracting\n"
    "      --strict          status 2 when a file written came out damaged\n"
    "      --images          every operand is an image: a heading line before\n"
    "                        each one's listing, its name on every fault line\n"
    "                        and JSON object, with -D a folder of its own\n"
    "  -R, --recursive-images  as --images, and a folder stands for the image\n"
    "                        files in it and below it (.d88, .hdm, .img ...),\n"
    "                        in byte order; with -D their folders mirror it\n"
    "      --with-image      start every listing line with the image and the\n"
    "                        disk, as games.d88:01:README.TXT, for grep\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n"
    "\n"
    "Only entries whose name (with -r, their path such as DOCS/README.TXT)\n"
    "matches a PATTERN are taken: * ? and [...] as in the shell, letters in\n"
    "either case; * also matches /. A directory that matches takes all it\n"
    "holds. Long options may be shortened where that names one alone.\n"
    "\n"
    "Exit status: 0 when all went well, 1 when anything failed, 2 when -t\n"
    "found damage or --strict a damaged file (1 wins). The run ends with a\n"
    "word on damage it found in the files written, and with --images a\n"
    "summary: on a terminal, and with any option in files and pipes too\n"
    "(the summary there where an image failed).\n"
    "\n"
    "A file named -, -h, --help or --version is reached as ./-, ./-h, ./--help\n"
    "or ./--version. See dimcut(1) for the listing, the messages and how names\n"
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

// The images named on the command line, each opened before the run
// confines itself: a confined run may open no file.
class OpenedImages {
 public:
  struct Image {
    const char* name;
    std::FILE* stream;  // null where it could not be opened, or once handed on
    int error;          // why it could not be opened
    // Where a walk found it: the folders of its path (ImageCollection.h).
    const std::vector<std::string>* walked;
    bool unreadFolder;  // no image: a folder of the walk that could not be read
    // Nothing is there, and the name has the marks of a name pattern.
    bool looksLikePattern;
  };
  ~OpenedImages() {
    for (Image& image : images_) {
      if (image.stream != nullptr) std::fclose(image.stream);
    }
  }
  std::vector<Image>& images() { return images_; }

 private:
  std::vector<Image> images_;
};

// What a whole run counts, for the lines that end it on a terminal.
struct Totals {
  int images = 0;
  int files = 0;
  int faults = 0;
  int failures = 0;  // images whose run failed
  int damagedFiles = 0;
  int damagedDisks = 0;
  int replacedFiles = 0;  // files a later entry of the same name wrote over
};

// The worse of two statuses: a failure (1) over damage (2) over success.
int worse(int a, int b) {
  if (a == 1 || b == 1) return 1;
  return a > b ? a : b;
}

// "1 file", "2 files".
std::string counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The parts of a run that all its images share.
struct Run {
  const CommandLine& command;
  TextOutput& listing;
  TextOutput& messages;
  FileClaims& files;
  WorkingFolder& folders;
  EntrySelection& selection;
  Volume& volume;
  VolumePlanner& planner;
  DiskImage& image;
  bool many;             // --images
  bool listOnly;         // -l or -t: nothing is written
  bool examining;        // damage is looked for, to be told of at the end
  bool headings;         // each image's listing starts with a heading line
  bool headed = false;   // a heading has been written
  bool stopped = false;  // a write failed: the run ends
  // The files written so far, and which entry wrote each: a later image
  // may write over an earlier one's.
  EntryWriter::WrittenFiles written{};
};

// An image that cannot be opened or read. One image alone keeps the
// message it always had; among many, each is named in the GNU form.
void reportImageFailure(Run& run, const char* name, int error) {
  run.listing.flush();
  if (!run.many) {
    failureMessage(run.messages, kOpenFailureMessage, failureWith(name, error), !run.command.plain);
    return;
  }
  std::string reason = error != 0 ? systemReason(error) : "cannot be read";
  reportNamed(run.messages, name, reason.c_str());
}

// The line of an image the run gives nothing of ("dimcut: NAME: words"),
// also in the JSON listing, for scripts that read only that.
void reportSkipped(Run& run, const char* name, const std::string& words) {
  if (run.command.json) writeSkippedImage(run.listing, run.many ? name : "", words);
  run.listing.flush();
  run.messages.text("dimcut: ");
  run.messages.name(name, name, 0);
  run.messages.text(": ");
  run.messages.text(words.c_str());
  run.messages.text("\n");
}

// A line on what came of an image, "dimcut: NAME: words": on a terminal,
// and with any option in files and pipes too; the one-argument form keeps
// what it always wrote there.
void tellOfImage(Run& run, const char* name, const char* words) {
  if (!run.messages.isTerminal() && run.command.plain) return;
  run.listing.flush();
  run.messages.text("dimcut: ");
  run.messages.name(name, name, 0);
  run.messages.text(": ");
  run.messages.text(words);
  run.messages.text("\n");
}

// A disk that holds no volume the tool can read: nothing of it is listed
// or written. Among many images the message names the image first. On a
// terminal it goes on to say what the disk holds instead.
void reportNoVolume(Run& run, const char* name, int disk) {
  run.messages.text("dimcut: ");
  if (run.many) {
    run.messages.name(name, name, 0);
    run.messages.text(": ");
  }
  run.messages.format("disk %d: %s", disk, kNoVolumeWords);
  run.messages.hint((": " + evidenceWords(run.volume.layout().evidence)).c_str());
  run.messages.text("\n");
}

// Walks the disks of the open image `name`, whose files go into the
// current folder. Returns its status.
int walkDisks(Run& run, const char* name, const std::vector<std::string>& path, Totals& totals) {
  const CommandLine& command = run.command;
  std::string folder;
  for (const std::string& level : path) folder += (folder.empty() ? "" : "/") + level;
  std::unique_ptr<EntryWriter> writer;
  StreamWriter* stream = nullptr;
  if (command.toStandardOutput) {
    stream = new StreamWriter(run.listing, run.messages, run.files, run.folders);
    writer.reset(stream);
  } else {
    writer.reset(new EntryWriter(run.listing, run.messages, run.files, run.folders, run.listOnly));
    writer->setPrintsLines(!command.json && !command.quiet);
    writer->setKeepsExisting(command.noClobber);
    writer->setNamesFailures(!command.plain);
    writer->shareWrittenFiles(&run.written, folder.empty() ? std::string() : folder + "/",
                              run.many ? name : "");
  }
  if (run.many) writer->setImageName(name);
  if (command.withImage) writer->setLineImage(name);
  writer->beginImage(path);
  ReportOptions reportOptions;
  reportOptions.test = command.test;
  reportOptions.json = command.json;
  reportOptions.verbose = command.verbose;
  reportOptions.extracting = !run.listOnly;
  reportOptions.recursive = command.recursive;
  // Each fault line and JSON object names its image where many are read,
  // or where the lines are to name it.
  if (run.many || command.withImage) reportOptions.image = name;
  if (!folder.empty()) reportOptions.writtenFolder = folder + "/";
  EntryReport report(*writer, run.listing, run.messages, reportOptions);
  // Testing, the JSON listing and the verbose faults go through the
  // report; a plain run hands the entries straight to the writer.
  bool reporting = command.test || command.json || command.verbose;
  EntrySink& sink = reporting ? static_cast<EntrySink&>(report) : *writer;
  TallyOptions tallyOptions;
  tallyOptions.counted = run.listOnly               ? TallyOptions::Counted::kEveryFile
                         : command.toStandardOutput ? TallyOptions::Counted::kSentFile
                                                    : TallyOptions::Counted::kWrittenFile;
  tallyOptions.examine = run.examining;
  tallyOptions.namesKept = command.noClobber && command.verbose;
  if (run.many) tallyOptions.image = name;
  RunTally tally(sink, *writer, stream, run.listing, run.messages, tallyOptions);

  WalkOptions options;
  options.recursive = command.recursive;
  options.selection = &run.selection;
  int status = 0;
  int count = run.image.diskCount();
  bool unreadable = false;
  for (int disk = 0; disk < count && status == 0; ++disk) {
    run.image.selectDisk(disk);
    // A disk whose reading failed holds zeros where its data should be;
    // listing it would pass them off as its files.
    if (!run.volume.load(run.image)) {
      reportImageFailure(run, name, lastSystemError());
      // One image ends the run there; among many, the next one is read.
      if (!run.many) run.stopped = true;
      status = 1;
      break;
    }
    // A disk that holds no volume the tool can read gives nothing; the
    // others go on.
    bool readable = run.volume.layout().readable();
    if (!readable) {
      run.listing.flush();
      reportNoVolume(run, name, disk + 1);
      unreadable = true;
    }
    if (reporting) report.beginDisk(disk + 1, run.image, run.volume);
    tally.beginDisk(disk + 1, run.image, run.volume);
    if (!readable) continue;
    char diskName[12];
    std::snprintf(diskName, sizeof diskName, "%02d", disk + 1);
    writer->beginDisk(command.diskFolders ? diskName : nullptr, run.selection.takesEverything(),
                      disk + 1, run.volume.dataBytes());
    bool complete = run.planner.walk(run.volume, tally, options);
    writer->endDisk();
    if (!complete) {
      run.stopped = true;
      status = 1;
    }
  }
  if (status == 0) {
    if (reporting) report.endImage(run.image);
    tally.endImage(run.image);
    // A file that could not be created does not stop the others, but the
    // run must not look like a full success; nor may a disk that could not
    // be read as a volume.
    if (writer->skippedAny() || unreadable) status = 1;
    // Damage has a status of its own, which a failure to run overrides.
    if (status == 0 && command.test && report.foundDamage()) status = 2;
    // What a test reports as faults of the image, a person is told of on
    // a terminal.
    if (!command.test && count == 0) tellOfImage(run, name, kNoDiskInImage);
    if (!command.test && run.image.hasMoreDisks()) {
      tellOfImage(run, name, "more disks than the 64 read");
    }
  }
  writer->endImage();
  totals.files += tally.files();
  totals.faults += report.faultCount();
  totals.damagedFiles += tally.damagedFiles();
  totals.damagedDisks += tally.damagedDisks();
  totals.replacedFiles += writer->replacedFiles();
  return status;
}

// An image among many that could not be opened or read at all: it is
// skipped, and said so.
void reportOpenFailure(Run& run, const char* name, int error) {
  reportImageFailure(run, name, error);
  if (run.command.json) {
    writeSkippedImage(run.listing, name, error != 0 ? systemReason(error) : "cannot be read");
  }
}

// With any option but -t (which reports these as faults of the image), an
// image that is no disk image or holds no disk is skipped as a failure:
// an empty listing or no files must not pass for a success. True where it
// was.
bool skipsUnusable(Run& run, const char* name) {
  if (run.command.plain || run.command.test) return false;
  const char* reason = unusableImageReason(run.image);
  if (reason == nullptr) return false;
  reportSkipped(run, name, reason);
  run.image.open(nullptr);
  return true;
}

// Runs the image `opened`: opens it where many are read, makes its
// folder where it has one, and walks its disks. Returns its status.
int runImage(Run& run, OpenedImages::Image& opened, ImageFolders& imageFolders, Totals& totals) {
  const char* name = opened.name;
  if (run.many) {
    std::FILE* stream = opened.stream;
    opened.stream = nullptr;
    if (opened.unreadFolder) {
      run.listing.flush();
      reportNamed(run.messages, name, systemReason(opened.error).c_str());
      return 1;
    }
    if (stream == nullptr) {
      reportOpenFailure(run, name, opened.error);
      // Among many images every operand is one: a pattern there is a habit
      // of the one-image form.
      if (opened.looksLikePattern)
        run.messages.text("dimcut: patterns go with -i under --images\n");
      return 1;
    }
    if (!run.image.openStream(stream)) {
      reportOpenFailure(run, name, lastSystemError());
      return 1;
    }
    if (skipsUnusable(run, name)) return 1;
    // As head(1) and tail(1) introduce each file; an image that cannot be
    // opened has no listing to introduce.
    if (run.headings) {
      run.listing.text(run.headed ? "\n==> " : "==> ");
      run.listing.name(name, name, 0);
      run.listing.text(" <==\n");
      run.headed = true;
    }
  } else if (skipsUnusable(run, name)) {
    return 1;
  }
  // With --images -D, the image's disk folders go into a folder of its
  // own (below folders that mirror where a walk found it); the writer makes
  // them with the first disk folder, so an image without disks, or of which
  // nothing is taken, gets none.
  std::vector<std::string> path;
  if (run.many && run.command.diskFolders && !run.listOnly && run.image.diskCount() > 0) {
    static const std::vector<std::string> kNotWalked;
    path = imageFolders.claimPath(name, opened.walked != nullptr ? *opened.walked : kNotWalked);
  }
  int status = walkDisks(run, name, path, totals);
  // The image is closed once read, so that a run over many holds one at a
  // time.
  run.image.open(nullptr);
  return status;
}

// The words that end a run for a person: how many files came out damaged
// or were replaced by a later entry of the same name, and for many images,
// how the run went. Each line ends with its line end.
std::vector<std::string> closingWords(const Run& run, const Totals& totals) {
  std::vector<std::string> lines;
  if (run.examining && (totals.damagedFiles > 0 || totals.damagedDisks > 0)) {
    std::string line = "dimcut: ";
    if (totals.damagedFiles > 0) {
      line += counted(totals.damagedFiles, "file", "files") + " came out damaged";
      if (totals.damagedDisks > 0) line += " and ";
    }
    if (totals.damagedDisks > 0) {
      line += counted(totals.damagedDisks, "disk is", "disks are") + " damaged";
    }
    lines.push_back(line + "; -t tells which\n");
  }
  if (totals.replacedFiles > 0) {
    lines.push_back("dimcut: " + counted(totals.replacedFiles, "file was", "files were") +
                    " replaced by a later entry of the same name; -D keeps each disk's files "
                    "apart, -n keeps the first of a name\n");
  }
  // Off a terminal the summary is said where an image failed: a run that
  // went well stays silent there, as the GNU tools do.
  if (run.many && (run.messages.isTerminal() || totals.failures > 0)) {
    std::string line = "dimcut: " + counted(totals.images, "image", "images") + ", " +
                       counted(totals.files, "file", "files");
    if (run.command.test) line += ", " + counted(totals.faults, "fault", "faults");
    line += ", " + counted(totals.failures, "failure", "failures") + "\n";
    lines.push_back(line);
  }
  return lines;
}

// The closing words: on a terminal, and with any option in files and
// pipes too, where a script or a log reads them; what the one-argument
// form writes there stays as it always was.
void closingLines(Run& run, const Totals& totals) {
  bool terminal = run.messages.isTerminal();
  if (!terminal && run.command.plain) return;
  run.listing.flush();
  for (const std::string& line : closingWords(run, totals)) {
    if (terminal) {
      run.messages.hint(line.c_str());
    } else {
      run.messages.text(line.c_str());
    }
  }
}

// With --strict, a file written that came out damaged makes the run end
// with status 2, as damage found by -t does; a failure (1) still wins.
int strictStatus(const Run& run, const Totals& totals, int status) {
  if (!run.command.strict || totals.damagedFiles == 0) return status;
  return worse(status, 2);
}

// Opens the images and the target folder, then runs each image. Returns
// the exit status.
int extractImages(const CommandLine& command, TextOutput& listing, TextOutput& messages,
                  const ProcessState& process, bool confine) {
  bool many = command.manyImages;
  // Before anything is opened: no entry may destroy the disks still to be
  // read (the files read, and what the paths name where those are copies),
  // nor the listing or the messages where they go to files.
  FileClaims files;
  if (many) allowManyOpenFiles();
  // The folders named under -R are walked now, before the run confines
  // itself: it then reads no folder.
  std::vector<CollectedImage> collected = collectImages(command.images, command.walkFolders);
  OpenedImages opened;
  for (const CollectedImage& each : collected) {
    const char* name = each.path.c_str();
    if (each.folderError != 0) {
      opened.images().push_back(
          OpenedImages::Image{name, nullptr, each.folderError, nullptr, true, false});
      continue;
    }
    FileId imageId, sourceId;
    std::FILE* stream = openImageFile(name, process, &imageId, &sourceId);
    int error = stream == nullptr ? lastSystemError() : 0;
    bool pattern = stream == nullptr && std::strpbrk(name, "*?[") != nullptr && !pathExists(name);
    opened.images().push_back(OpenedImages::Image{
        name, stream, error, each.folders.empty() ? nullptr : &each.folders, false, pattern});
    files.protect(imageId);
    files.protect(sourceId);
  }
  files.protect(process.output);
  files.protect(process.error);
  // A pattern of the one-image form that names a file beside it: the user
  // may have meant several images. Looked at now, before the target folder
  // becomes the working directory and the run confines itself.
  std::vector<bool> patternIsFile;
  if (!many) {
    for (const char* pattern : command.patterns) patternIsFile.push_back(pathExists(pattern));
  }
  DiskImage image;
  if (!many) {
    OpenedImages::Image& only = opened.images().front();
    std::FILE* stream = only.stream;
    only.stream = nullptr;
    if (!image.openStream(stream)) {
      int error = stream == nullptr ? only.error : lastSystemError();
      failureMessage(messages, kOpenFailureMessage, failureWith(only.name, error), !command.plain);
      if (command.json) {
        writeSkippedImage(listing, "", error != 0 ? systemReason(error) : "cannot be read");
      }
      return 1;
    }
  }

  // The one place where the folder the run writes into is opened: the run
  // moves into it, so that from here on the working directory is the
  // target folder, with or without -C. A listing checks it as an
  // extraction does, though it writes nothing there; a test does not use
  // it.
  WorkingFolder folders;
  if (command.directory != nullptr && !command.test) {
    std::string reason;
    if (!folders.open(command.directory, &reason)) {
      reportNamed(messages, command.directory, reason.c_str());
      return 1;
    }
  }
  EntrySelection selection;
  for (const char* pattern : command.patterns) selection.add(patternFromText(pattern));
  for (const char* pattern : command.exclusions) selection.exclude(patternFromText(pattern));

  if (confine) {
    // From here on the run may change files only in the target folder and
    // read none it has not opened yet. So everything it reads lazily is
    // read now:
    //   - the images, open, and a single image's disk headers scanned
    //     above (a stream copied into its temporary file already);
    //   - the listing and the messages: their TextOutput has looked at the
    //     terminal and its locale, and opened the converter to the
    //     terminal's character set;
    //   - the time zone, for dating the files;
    //   - the target folder, the working directory now, given to the
    //     confinement.
    loadTimeZone();
    confineProcess(".");
  }
  // The volume's buffers (about 400 KiB for the fixed layout, grown for a
  // larger one) and the planner's marks serve every disk of every image in
  // turn.
  std::unique_ptr<Volume> volume(new Volume);
  std::unique_ptr<VolumePlanner> planner(new VolumePlanner);
  bool listOnly = command.list || command.test;
  // Where a person watches standard error, or the run was given options
  // (a script or a log may read the closing words, --strict decides the
  // status by them), the files that come out are looked at for damage, to
  // be told of at the end.
  bool examining = !listOnly && (messages.isTerminal() || !command.plain);
  // With --with-image every line names its image, and no heading is needed.
  bool headings =
      many && !command.json && !command.quiet && !command.toStandardOutput && !command.withImage;
  Run run{command,  listing, messages, files,    folders,   selection, *volume,
          *planner, image,   many,     listOnly, examining, headings};
  ImageFolders imageFolders;
  Totals totals;
  int status = 0;
  for (OpenedImages::Image& each : opened.images()) {
    ++totals.images;
    int imageStatus = runImage(run, each, imageFolders, totals);
    if (imageStatus == 1) ++totals.failures;
    status = worse(status, imageStatus);
    if (run.stopped) break;
  }
  if (!run.stopped) {
    // A pattern that found nothing anywhere makes the run fail.
    for (int i = 0; i < selection.patternCount(); ++i) {
      if (selection.found(i)) continue;
      listing.flush();
      std::size_t index = static_cast<std::size_t>(i);
      reportNamed(messages, command.patterns[index],
                  many ? "not found in any image" : "not found in the image");
      if (!many && patternIsFile[index]) {
        messages.text("dimcut: to unpack several images, use --images\n");
      }
      status = 1;
    }
  }
  closingLines(run, totals);
  return strictStatus(run, totals, status);
}

}  // namespace

int runDimcut(int argc, const char* const argv[], std::FILE* listingStream,
              std::FILE* messageStream, const ProcessState& process, bool confine) {
  TextOutput listing(listingStream);
  TextOutput messages(messageStream);
  CommandLine command;
  if (!command.parse(argc, argv)) {
    // What is wrong, where one thing is: the user's own words, shown on a
    // terminal without their control characters.
    if (!command.problem.empty()) {
      messages.text("dimcut: ");
      messages.name(command.problem.c_str(), command.problem, 0);
      messages.text("\n");
    }
    messages.text(kUsageMessage);
    messages.hint("Try 'dimcut --help' for more information.\n");
    return 1;
  }
  if (command.helpAlone && pathExists(argv[1])) {
    command.help = false;
    command.images.push_back(argv[1]);
  }
  const char* answer = command.help ? kHelpText : command.version ? kVersionText : nullptr;
  if (answer != nullptr) {
    listing.text(answer);
    if (answer == kHelpText) listing.text(confinementBuiltIn() ? kConfinedText : kUnconfinedText);
    if (listing.flush() && !process.outputWasClosed) return 0;
    messages.message(kWriteFailureMessage, listingFailure(process));
    return 1;
  }
  // The files' bytes are no text a terminal could be trusted with: they
  // would reach it unchecked, control characters and all.
  if (command.toStandardOutput && listing.isTerminal()) {
    messages.text("dimcut: -p writes the files' bytes into a file or a pipe, not to a terminal\n");
    return 1;
  }
  int status;
  // The lower layers never throw; only the standard library does, when
  // memory runs out. The room a run needs is taken before its first file,
  // and a file open when memory runs out all the same is abandoned like
  // one whose write failed: a replacement goes, the old copy stays.
  try {
    status = extractImages(command, listing, messages, process, confine);
  } catch (const std::bad_alloc&) {
    listing.flush();
    MessageDetail detail;
    detail.reason = "out of memory";
    failureMessage(messages, kWriteFailureMessage, detail, !command.plain);
    return 1;
  }

  // The listing's reader never decides the extraction: a listing that could
  // not be written (a closed pipe, a full device, a closed descriptor) does
  // not stop the files, but the run does not end as a success.
  if (!listing.flush() || process.outputWasClosed) {
    failureMessage(messages, kWriteFailureMessage, listingFailure(process), !command.plain);
    status = 1;
  }
  return status;
}

}  // namespace dimcut
