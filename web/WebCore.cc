// The core of the browser front end: the same image reader and volume walk
// as the command line, over an image held in memory, with C functions that
// the page's script calls through WebAssembly. Nothing here touches a host:
// the script decides how names are shown and where bytes go.
//
// One image is open at a time. Loading a disk walks its directory once and
// keeps what each entry is; a file's bytes are gathered on request from the
// loaded volume, so the memory held is the image, one volume and one file.
// A disk of no layout the tool reads loads with no entries, as the command
// lists none for it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "extract/FaultWording.h"
#include "extract/ListingText.h"
#include "image/DiskImage.h"
#include "volume/Volume.h"
#include "volume/VolumePlanner.h"

namespace dimcut {
namespace {

// The facts of one entry, in the order the script reads them as 32-bit
// integers (see entryFacts).
enum Fact {
  kFactKind,  // 0 file, 1 directory, 2 other (volume label)
  kFactDepth,
  kFactAttributes,
  kFactYear,
  kFactMonth,
  kFactDay,
  kFactHour,
  kFactMinute,
  kFactSecond,
  kFactSize,      // as the entry states it
  kFactFileSize,  // the bytes the file gets
  kFactFirstCluster,
  kFactCount
};

struct Listed {
  int32_t facts[kFactCount];
  char name[kEntryNameBufferSize];
  std::string path;
  char fields[kListingFieldsBufferSize];
  int firstRun;
  int runCount;
};

// Keeps every entry of a walk, with a copy of its runs: the plan itself is
// valid only during the call.
class Collector : public EntrySink {
 public:
  Collector(std::vector<Listed>& entries, std::vector<DataRun>& runs)
      : entries_(entries), runs_(runs) {}

  SinkAnswer entry(const EntryPlan& plan) override {
    Listed listed;
    const DirectoryEntry& e = plan.entry;
    int kind = plan.kind == EntryKind::kFile ? 0 : plan.kind == EntryKind::kDirectory ? 1 : 2;
    int32_t facts[kFactCount] = {kind,   plan.depth,      static_cast<int32_t>(e.attributes),
                                 e.year, e.month,         e.day,
                                 e.hour, e.minute,        e.second,
                                 e.size, plan.fileSize(), static_cast<int32_t>(e.firstCluster)};
    std::memcpy(listed.facts, facts, sizeof facts);
    std::memcpy(listed.name, e.name, sizeof listed.name);
    listed.path = plan.path;
    formatListingFields(e, listed.fields);
    listed.firstRun = static_cast<int>(runs_.size());
    listed.runCount = plan.runCount;
    runs_.insert(runs_.end(), plan.runs, plan.runs + plan.runCount);
    entries_.push_back(std::move(listed));
    return SinkAnswer::kGoOn;
  }

 private:
  std::vector<Listed>& entries_;
  std::vector<DataRun>& runs_;
};

struct Core {
  DiskImage image;
  unsigned char* bytes = nullptr;  // malloc'ed, so that a lack of memory is a result
  int32_t size = 0;
  Volume volume;
  VolumePlanner planner;
  std::vector<Listed> entries;
  std::vector<DataRun> runs;
  // Room for one file: no file gets more than the data area of its volume,
  // so it grows with the largest one loaded. malloc'ed, as the image is.
  unsigned char* file = nullptr;
  int fileRoom = 0;
  std::string layout;  // the loaded disk's layout, as a person reads it
};

Core* core() {
  // Made once, on first use: the volume and the planner are large and
  // serve every image and disk of the page's life.
  static Core* made = new (std::nothrow) Core;
  return made;
}

const Listed* listedAt(int index) {
  Core* c = core();
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->entries.size())) return nullptr;
  return &c->entries[static_cast<std::size_t>(index)];
}

}  // namespace
}  // namespace dimcut

using dimcut::core;
using dimcut::Core;
using dimcut::Listed;

extern "C" {

// Room for an image of `size` bytes, which the script fills before
// dimcut_open; null where the memory cannot be had. An image open before is
// closed.
unsigned char* dimcut_image_buffer(int32_t size) {
  Core* c = core();
  if (c == nullptr) return nullptr;
  c->image.openBytes(nullptr, 0);
  c->entries.clear();
  c->runs.clear();
  std::free(c->bytes);
  c->bytes = nullptr;
  c->size = 0;
  if (size < 0) return nullptr;
  // One byte at least, so that an empty file gets a buffer too.
  c->bytes =
      static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
  c->size = c->bytes != nullptr ? size : 0;
  return c->bytes;
}

// Opens the image in the first `size` bytes of the buffer (fewer than it
// holds where the file turned out shorter than it said); returns the number
// of disks found, or -1.
int32_t dimcut_open(int32_t size) {
  Core* c = core();
  if (c == nullptr || c->bytes == nullptr || size < 0 || size > c->size) return -1;
  c->size = size;
  if (!c->image.openBytes(c->bytes, c->size)) return -1;
  return c->image.diskCount();
}

// Loads disk `index` and walks it (into subdirectories where `recursive` is
// not 0). Returns the number of entries listed (none for a disk of no
// layout the tool reads), or -1 for a disk that cannot be selected, or
// where the room for its files cannot be had.
int32_t dimcut_load_disk(int32_t index, int32_t recursive) {
  Core* c = core();
  if (c == nullptr) return -1;
  c->entries.clear();
  c->runs.clear();
  c->layout.clear();
  if (!c->image.selectDisk(index)) return -1;
  // Bytes in memory cannot fail to be read; what a damaged disk lacks
  // reads as zeros.
  if (!c->volume.load(c->image)) return -1;
  c->layout = dimcut::layoutText(c->volume.layout());
  int room = c->volume.dataBytes();
  if (room > c->fileRoom) {
    std::free(c->file);
    c->file = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(room)));
    c->fileRoom = c->file != nullptr ? room : 0;
    if (c->file == nullptr) return -1;
  }
  if (!c->volume.layout().readable()) return 0;
  dimcut::Collector collector(c->entries, c->runs);
  dimcut::WalkOptions options;
  options.recursive = recursive != 0;
  c->planner.walk(c->volume, collector, options);
  return static_cast<int32_t>(c->entries.size());
}

// The loaded disk's header name (up to 16 bytes, NUL-terminated).
const char* dimcut_disk_name() {
  Core* c = core();
  return c == nullptr ? "" : c->image.diskName();
}

int32_t dimcut_disk_write_protect() {
  Core* c = core();
  if (c == nullptr || c->image.diskOffset() < 0) return -1;
  return c->image.writeProtected() ? dimcut::kDiskWriteProtected : 0;
}

int32_t dimcut_disk_media_type() {
  Core* c = core();
  return c == nullptr ? -1 : c->image.mediaType();
}

// The loaded disk's layout as a person reads it (ASCII, NUL-terminated):
// "1024-byte sectors, 8 a track, 77 cylinders of 2 heads, from the
// parameter block", or why the disk holds no volume the tool reads.
const char* dimcut_disk_layout() {
  Core* c = core();
  return c == nullptr ? "" : c->layout.c_str();
}

// The facts of entry `index` of the loaded disk (dimcut::Fact order), or
// null.
const int32_t* dimcut_entry_facts(int32_t index) {
  const Listed* l = dimcut::listedAt(index);
  return l == nullptr ? nullptr : l->facts;
}

// The entry's own name, as listed (code page 932, NUL-terminated).
const char* dimcut_entry_name(int32_t index) {
  const Listed* l = dimcut::listedAt(index);
  return l == nullptr ? nullptr : l->name;
}

// The entry's path as the disk holds it (code page 932, NUL-terminated).
const char* dimcut_entry_path(int32_t index) {
  const Listed* l = dimcut::listedAt(index);
  return l == nullptr ? nullptr : l->path.c_str();
}

// The part of its listing line after the name, as the command prints it.
const char* dimcut_entry_fields(int32_t index) {
  const Listed* l = dimcut::listedAt(index);
  return l == nullptr ? nullptr : l->fields;
}

// Gathers the bytes of file `index` of the loaded disk; their number is the
// entry's kFactFileSize. Valid until the next call. Null for an entry that
// is no file.
const unsigned char* dimcut_file_bytes(int32_t index) {
  const Listed* l = dimcut::listedAt(index);
  if (l == nullptr || l->facts[dimcut::kFactKind] != 0) return nullptr;
  Core* c = core();
  // The runs are bounded by the data area together, so they fit the room
  // taken when the disk was loaded.
  int done = 0;
  for (int i = 0; i < l->runCount; ++i) {
    const dimcut::DataRun& run = c->runs[static_cast<std::size_t>(l->firstRun + i)];
    std::memcpy(c->file + done, c->volume.data + run.offset, static_cast<std::size_t>(run.length));
    done += run.length;
  }
  return c->file;
}

}  // extern "C"
