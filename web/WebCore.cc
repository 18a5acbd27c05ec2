// The core of the browser front end: the same image reader, volume walk and
// portable rules (extract/) as the command, over an image held in memory,
// with C functions that the page's script calls through WebAssembly.
// Everything the page shows of a disk or puts into a file comes from here:
// names in their display form, listing texts, the file name of each entry
// or why it gets none, the faults `dimcut -t` finds, where each file goes in
// the zip, which entries a pattern takes, and the preview of a file. The
// page only lays them out and writes the zip's bytes.
//
// Answers that are more than a number are text the core keeps until the
// next call that answers with text: JSON Lines of the objects the command
// writes with `--json` (extract/JsonListing.h), and a "page" object on each
// entry with what only the page needs. One image is open at a time; a
// file's bytes are gathered on request from the disk walked last, so the
// memory held is the image, one volume and one file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "extract/ArchivePlan.h"
#include "extract/EntryName.h"
#include "extract/EntrySelection.h"
#include "extract/FaultWording.h"
#include "extract/FilePreview.h"
#include "extract/ImageVerdict.h"
#include "extract/JsonListing.h"
#include "extract/ListingText.h"
#include "extract/NamePattern.h"
#include "image/DiskImage.h"
#include "volume/Volume.h"
#include "volume/VolumeCheck.h"
#include "volume/VolumePlanner.h"

namespace dimcut {
namespace {

// One entry of the disk walked last, with a copy of its runs: the plan
// itself is valid only during the call.
struct Listed {
  EntryKind kind;
  DirectoryEntry entry;
  std::string path;
  int firstRun;
  int runCount;
  int fileSize;
};

struct Core {
  DiskImage image;
  unsigned char* bytes = nullptr;  // malloc'ed, so that a lack of memory is a result
  int32_t room = 0;                // the bytes reserved
  int32_t size = 0;                // of those, the image's
  Volume volume;
  VolumePlanner planner;
  VolumeCheck check;
  std::vector<Listed> entries;
  std::vector<DataRun> runs;
  EntrySelection selection;
  std::vector<std::string> typed;  // the patterns as typed, UTF-8
  std::vector<unsigned char> taken;
  std::string answer;  // the text handed out last
  // Room for one file: no file gets more than the data area of its volume,
  // so it grows with the largest one gathered from. malloc'ed, as the image is.
  unsigned char* file = nullptr;
  int fileRoom = 0;
};

Core* core() {
  // Made once, on first use: the volume and the planner are large and
  // serve every image and disk of the page's life.
  static Core* made = new (std::nothrow) Core;
  return made;
}

// Keeps every entry of a walk.
class Collector : public EntrySink {
 public:
  explicit Collector(Core& c) : c_(c) {}

  SinkAnswer entry(const EntryPlan& plan) override {
    Listed listed{plan.kind,     plan.entry,     plan.path, static_cast<int>(c_.runs.size()),
                  plan.runCount, plan.fileSize()};
    c_.runs.insert(c_.runs.end(), plan.runs, plan.runs + plan.runCount);
    c_.entries.push_back(std::move(listed));
    return SinkAnswer::kGoOn;
  }

 private:
  Core& c_;
};

// Hands every call of a walk to two sinks, in turn.
class BothSinks : public EntrySink {
 public:
  BothSinks(EntrySink& first, EntrySink& second) : first_(first), second_(second) {}

  SinkAnswer entry(const EntryPlan& plan) override {
    first_.entry(plan);
    return second_.entry(plan);
  }
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override {
    first_.enterDirectory(directory, selected);
    return second_.enterDirectory(directory, selected);
  }
  SinkAnswer leaveDirectory(const EntryPlan& directory) override {
    first_.leaveDirectory(directory);
    return second_.leaveDirectory(directory);
  }

 private:
  EntrySink& first_;
  EntrySink& second_;
};

// The entry objects of a walk, as `dimcut -t --json` writes them, with the
// page's own fields beside.
class JsonCollector : public EntrySink {
 public:
  JsonCollector(Core& c, int disk, bool recursive) : c_(c), disk_(disk), recursive_(recursive) {}

  SinkAnswer entry(const EntryPlan& plan) override {
    faults_.clear();
    c_.check.examineEntry(c_.volume, plan, recursive_, faults_);
    Json object = entryObject(disk_, plan, c_.volume.clusters);
    object["faults"] = faultList(faults_, &plan.entry);
    Json page;
    page["index"] = objects.size();
    page["depth"] = plan.depth;
    page["date"] = dateText(plan.entry);
    page["clock"] = clockText(plan.entry);
    page["letters"] = attributeLetters(plan.entry.attributes, " ");
    page["bytes"] = plan.kind == EntryKind::kFile ? plan.fileSize() : 0;
    // A slot of a long name is part of the entry after it, which a test
    // lists without it; the page shows no row for it.
    if (plan.entry.isLongNameSlot()) page["longNameSlot"] = true;
    // Filled in once the walk has placed the entry.
    page["file"] = nullptr;
    page["reason"] = nullptr;
    object["page"] = std::move(page);
    objects.push_back(std::move(object));
    return SinkAnswer::kGoOn;
  }

  std::vector<Json> objects;

 private:
  Core& c_;
  int disk_;
  bool recursive_;
  std::vector<Fault> faults_;
};

// Records the paths of the entries a filtered walk hands over.
class PathRecorder : public EntrySink {
 public:
  SinkAnswer entry(const EntryPlan& plan) override {
    paths.emplace_back(plan.path);
    return SinkAnswer::kGoOn;
  }
  std::vector<std::string> paths;
};

// Makes disk `index` the current one and loads its volume; false for a
// disk that cannot be selected. A disk of no layout the tool reads loads
// too, with no data area: the page lists it with the reason, as the
// command names it.
bool loadDisk(Core& c, int32_t index) {
  c.entries.clear();
  c.runs.clear();
  // Bytes in memory cannot fail to be read; what a damaged disk lacks
  // reads as zeros.
  return c.image.selectDisk(index) && c.volume.load(c.image);
}

// Walks the loaded volume into `sink` and keeps every entry for
// dimcut_file_bytes. With a `selection` the walk hands over only what it
// takes, to `sink` alone, and nothing is kept.
void walk(Core& c, bool recursive, EntrySink* sink, EntryFilter* selection = nullptr) {
  c.entries.clear();
  c.runs.clear();
  // A disk of no layout the tool reads has no entries, as the command
  // lists none for it.
  if (!c.volume.layout().readable()) return;
  WalkOptions options;
  options.recursive = recursive;
  options.selection = selection;
  Collector collector(c);
  if (selection != nullptr) {
    c.planner.walk(c.volume, *sink, options);
  } else if (sink != nullptr) {
    BothSinks both(collector, *sink);
    c.planner.walk(c.volume, both, options);
  } else {
    c.planner.walk(c.volume, collector, options);
  }
}

const char* answerWith(Core& c, std::string text) {
  c.answer = std::move(text);
  return c.answer.c_str();
}

const Listed* listedAt(int32_t index) {
  Core* c = core();
  if (c == nullptr || index < 0 || index >= static_cast<int32_t>(c->entries.size())) return nullptr;
  return &c->entries[static_cast<std::size_t>(index)];
}

// Gathers the bytes of a file of the disk walked last into c.file; false
// where the room for them cannot be had.
bool gather(Core& c, const Listed& l) {
  // No file gets more than the data area of its volume: the room grows
  // with the largest one a file was gathered from, when it is first needed,
  // so that a lack of memory costs that file alone and never a disk's
  // listing.
  int room = c.volume.dataBytes();
  if (room > c.fileRoom) {
    std::free(c.file);
    c.file = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(room)));
    c.fileRoom = c.file != nullptr ? room : 0;
  }
  if (c.file == nullptr) return false;
  // The runs are bounded by the data area together, so they fit.
  int done = 0;
  for (int i = 0; i < l.runCount; ++i) {
    const DataRun& run = c.runs[static_cast<std::size_t>(l.firstRun + i)];
    std::memcpy(c.file + done, c.volume.data + run.offset, static_cast<std::size_t>(run.length));
    done += run.length;
  }
  return true;
}

Json itemObject(const ArchiveItem& item) {
  Json object;
  object["type"] = item.kind == ArchiveItem::Kind::kFile ? "file" : "folder";
  object["disk"] = item.disk;
  object["entry"] = item.entry;
  object["path"] = item.path;
  object["time"] = item.time;
  object["timeValid"] = item.timeValid;
  return object;
}

}  // namespace
}  // namespace dimcut

using dimcut::core;
using dimcut::Core;
using dimcut::Json;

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
  c->room = 0;
  c->size = 0;
  if (size < 0) return nullptr;
  // One byte at least, so that an empty file gets a buffer too.
  c->bytes =
      static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
  c->room = c->bytes != nullptr ? size : 0;
  return c->bytes;
}

// Opens the image in the first `size` bytes of the buffer (fewer than it
// holds where the file turned out shorter than it said, or the part of it
// read so far, to be opened again as more comes); returns the number of
// disks found, or -1.
int32_t dimcut_open(int32_t size) {
  Core* c = core();
  if (c == nullptr || c->bytes == nullptr || size < 0 || size > c->room) return -1;
  c->size = size;
  c->entries.clear();
  c->runs.clear();
  if (!c->image.openBytes(c->bytes, c->size)) return -1;
  return c->image.diskCount();
}

// The open image as one JSON object: the image object of the JSON listing
// with its own faults (those `dimcut -t --json` writes where there are
// any), and in "page" whether the file looks like an image at all
// (extract/ImageVerdict.h: "verdict" "" or a fixed name, "statedSize",
// "fileSize", "headerSize").
const char* dimcut_image_json() {
  Core* c = core();
  if (c == nullptr) return nullptr;
  dimcut::Json object = dimcut::imageObject(c->image);
  std::vector<dimcut::Fault> faults;
  dimcut::VolumeCheck::examineImage(c->image, faults);
  object["faults"] = dimcut::faultList(faults, nullptr);
  dimcut::ImageVerdict verdict = dimcut::judgeImage(c->bytes, c->size);
  Json page;
  page["verdict"] = dimcut::imageVerdictName(verdict.kind);
  page["statedSize"] = verdict.statedSize;
  page["fileSize"] = verdict.fileSize;
  page["headerSize"] = dimcut::kDiskHeaderSize;
  object["page"] = std::move(page);
  return dimcut::answerWith(*c, dimcut::jsonLine(object));
}

// Walks disk `index` (into subdirectories where `recursive` is not 0) and
// describes it: JSON Lines, the disk object with its faults, then one
// object for each entry, both as `dimcut -t --json` (with -r) writes them.
// Each entry's "page" object holds its index in the walk, its depth, the
// listing's "date", "clock" and attribute "letters", the "bytes" its file
// gets, and where it goes in a zip of its disk: "file", its path there
// (a file's or, in a recursive walk, a directory's folder), or null and
// the "reason" it gets none; "replaces" where its file takes the place of
// an earlier entry's of the same name, as the command's JSON tells it. The
// page offers a file for download alone only where it has a "file", so
// that the disk's output bound holds for single downloads as for the zip.
// Null for a disk that cannot be selected.
const char* dimcut_load_disk(int32_t index, int32_t recursive) {
  Core* c = core();
  if (c == nullptr) return nullptr;
  int disk = index + 1;
  dimcut::JsonCollector entries(*c, disk, recursive != 0);
  dimcut::ArchivePlan plan;
  dimcut::BothSinks both(entries, plan);
  if (!dimcut::loadDisk(*c, index)) return nullptr;
  // The disk is examined as it is loaded, before its entries.
  c->check.examineDisk(c->image, c->volume);
  plan.beginDisk(disk, nullptr, c->volume.dataBytes());
  dimcut::walk(*c, recursive != 0, &both);
  plan.endDisk();
  plan.finish();
  for (const dimcut::ArchiveItem& item : plan.items()) {
    if (item.entry < 0) continue;
    Json& entry = entries.objects[static_cast<std::size_t>(item.entry)];
    entry["page"]["file"] = item.path;
    // As the command's extraction tells it: the entry whose file this one
    // took the place of in the zip.
    if (item.replaced >= 0) {
      const Json& earlier = entries.objects[static_cast<std::size_t>(item.replaced)];
      entry["page"]["replaces"] = {
          {"disk", disk}, {"path", earlier["path"]}, {"pathHex", earlier["pathHex"]}};
    }
  }
  for (const dimcut::ArchiveRefusal& refusal : plan.refusals()) {
    entries.objects[static_cast<std::size_t>(refusal.entry)]["page"]["reason"] = refusal.reason;
  }
  Json object = dimcut::diskObject(disk, c->image, c->volume.layout());
  object["faults"] = dimcut::faultList(c->check.diskFaults(), nullptr);
  std::string text = dimcut::jsonLine(object);
  for (const Json& entry : entries.objects) text += dimcut::jsonLine(entry);
  return dimcut::answerWith(*c, std::move(text));
}

// How far into the image what dimcut_load_disk or dimcut_walk_disk read of
// the disk last loaded reaches (image/DiskImage.h, reach()): an image
// opened on its first bytes up to there, or more, lists that disk as the
// whole image does.
int32_t dimcut_disk_reach() {
  Core* c = core();
  if (c == nullptr) return -1;
  int64_t reach = c->image.reach();
  return reach > INT32_MAX ? INT32_MAX : static_cast<int32_t>(reach);
}

// How far into the image disk `index` reaches by its header alone (its
// header and the size it states): dimcut_load_disk reads no less of it, so
// a reader with fewer of the image's bytes need not try. -1 for no such
// disk.
int32_t dimcut_disk_end(int32_t index) {
  Core* c = core();
  if (c == nullptr || index < 0 || index >= c->image.diskCount()) return -1;
  c->entries.clear();
  c->runs.clear();
  c->image.selectDisk(index);
  return dimcut_disk_reach();
}

// Walks disk `index` as dimcut_load_disk does, describing nothing: for the
// bytes of its files. Returns the number of entries, or -1.
int32_t dimcut_walk_disk(int32_t index, int32_t recursive) {
  Core* c = core();
  if (c == nullptr || !dimcut::loadDisk(*c, index)) return -1;
  dimcut::walk(*c, recursive != 0, nullptr);
  return static_cast<int32_t>(c->entries.size());
}

// The listing of the disk walked last as the command writes it to a file
// or a pipe (code page 932 bytes, NUL-terminated).
const char* dimcut_listing() {
  Core* c = core();
  if (c == nullptr) return nullptr;
  std::string text;
  for (const dimcut::Listed& l : c->entries) text += dimcut::listingLine(l.path.c_str(), l.entry);
  return dimcut::answerWith(*c, std::move(text));
}

// The number of bytes file `index` of the disk walked last gets, or -1 for
// an entry that is no file.
int32_t dimcut_file_size(int32_t index) {
  const dimcut::Listed* l = dimcut::listedAt(index);
  return l == nullptr || l->kind != dimcut::EntryKind::kFile ? -1 : l->fileSize;
}

// Gathers the bytes of file `index` of the disk walked last; there are
// dimcut_file_size of them. Valid until the next call. Null for an entry
// that is no file, or where the memory for them cannot be had.
const unsigned char* dimcut_file_bytes(int32_t index) {
  const dimcut::Listed* l = dimcut::listedAt(index);
  if (l == nullptr || l->kind != dimcut::EntryKind::kFile) return nullptr;
  return dimcut::gather(*core(), *l) ? core()->file : nullptr;
}

// A look at file `index` of the disk walked last (extract/FilePreview.h):
// {"kind":"text" or "hex","content","shown","size"}; null for an entry
// that is no file, or where the memory for it cannot be had.
const char* dimcut_preview(int32_t index) {
  const dimcut::Listed* l = dimcut::listedAt(index);
  if (l == nullptr || l->kind != dimcut::EntryKind::kFile) return nullptr;
  Core* c = core();
  if (!dimcut::gather(*c, *l)) return nullptr;
  dimcut::FilePreview preview = dimcut::previewFile(c->file, static_cast<std::size_t>(l->fileSize));
  Json object;
  object["kind"] = preview.text ? "text" : "hex";
  object["content"] = std::move(preview.content);
  object["shown"] = preview.shown;
  object["size"] = l->fileSize;
  return dimcut::answerWith(*c, dimcut::jsonLine(object));
}

// The patterns that choose entries from now on, typed as a person types
// them (UTF-8; patterns apart by spaces), as the command takes them
// (extract/NamePattern.h). Returns their number; none takes everything.
int32_t dimcut_set_patterns(const char* text) {
  Core* c = core();
  if (c == nullptr || text == nullptr) return -1;
  c->selection = dimcut::EntrySelection();
  c->typed.clear();
  std::string typed(text);
  std::size_t at = 0;
  while (at < typed.size()) {
    std::size_t end = typed.find_first_of(" \t\r\n", at);
    if (end == std::string::npos) end = typed.size();
    if (end > at) {
      c->typed.push_back(typed.substr(at, end - at));
      c->selection.add(dimcut::patternFromText(c->typed.back().c_str()));
    }
    at = end + 1;
  }
  return c->selection.patternCount();
}

// Which entries of disk `index` the patterns take, as the command's walk
// with them takes them (a directory taken takes everything inside): one
// byte for each entry of a walk of every entry, 1 for taken. Null for a
// disk that cannot be selected. The disk is walked last then.
const unsigned char* dimcut_match_disk(int32_t index, int32_t recursive) {
  Core* c = core();
  if (c == nullptr || !dimcut::loadDisk(*c, index)) return nullptr;
  dimcut::PathRecorder taken;
  dimcut::walk(*c, recursive != 0, &taken, &c->selection);
  dimcut::walk(*c, recursive != 0, nullptr);
  // The filtered walk hands over a part of the full walk's entries in the
  // same order; entries of the same path are taken alike.
  c->taken.assign(c->entries.size() + 1, 0);
  std::size_t next = 0;
  for (std::size_t i = 0; i < c->entries.size() && next < taken.paths.size(); ++i) {
    if (c->entries[i].path == taken.paths[next]) {
      c->taken[i] = 1;
      ++next;
    }
  }
  return c->taken.data();
}

// The patterns that took nothing in the disks matched since they were set:
// a JSON array of them as typed.
const char* dimcut_unfound_patterns() {
  Core* c = core();
  if (c == nullptr) return nullptr;
  Json unfound = Json::array();
  for (int i = 0; i < c->selection.patternCount(); ++i) {
    if (!c->selection.found(i)) unfound.push_back(c->typed[static_cast<std::size_t>(i)]);
  }
  return dimcut::answerWith(*c, dimcut::jsonLine(unfound));
}

// What a zip of the chosen entries holds (extract/ArchivePlan.h). `chosen`
// holds `length` integers: for each disk, its index, the number of its
// chosen entries (-1: all of them) and their indexes in a walk of every
// entry. JSON Lines: {"type":"zip","diskFolders","files","folders",
// "refused"}, then a {"type":"file" or "folder","disk","entry","path",
// "time","timeValid"} for each item in the zip's order (a disk's own
// folder has entry -1), then a {"type":"refused","disk","entry","path",
// "reason"} for each chosen entry that gets nothing. Null where `chosen`
// is malformed or names a disk that cannot be selected.
const char* dimcut_zip_plan(int32_t recursive, const int32_t* chosen, int32_t length) {
  Core* c = core();
  if (c == nullptr || (chosen == nullptr && length != 0)) return nullptr;
  dimcut::ArchivePlan plan;
  std::vector<bool> mask;
  for (int32_t at = 0; at < length;) {
    if (length - at < 2) return nullptr;
    int32_t index = chosen[at];
    int32_t count = chosen[at + 1];
    at += 2;
    if (count > length - at) return nullptr;
    mask.clear();
    for (int32_t k = 0; k < count; ++k) {
      int32_t entry = chosen[at + k];
      // No walk hands over this many entries: a volume holds 64 in its
      // root and 32 in each of its clusters.
      if (entry < 0 || entry >= (1 << 16)) return nullptr;
      if (static_cast<std::size_t>(entry) >= mask.size()) {
        mask.resize(static_cast<std::size_t>(entry) + 1, false);
      }
      mask[static_cast<std::size_t>(entry)] = true;
    }
    if (count > 0) at += count;
    if (!dimcut::loadDisk(*c, index)) return nullptr;
    plan.beginDisk(index + 1, count < 0 ? nullptr : &mask, c->volume.dataBytes());
    dimcut::walk(*c, recursive != 0, &plan);
    plan.endDisk();
  }
  plan.finish();
  int files = 0;
  for (const dimcut::ArchiveItem& item : plan.items()) {
    files += item.kind == dimcut::ArchiveItem::Kind::kFile ? 1 : 0;
  }
  Json head;
  head["type"] = "zip";
  head["diskFolders"] = plan.diskFolders();
  head["files"] = files;
  head["folders"] = static_cast<int>(plan.items().size()) - files;
  head["refused"] = plan.refusals().size();
  std::string text = dimcut::jsonLine(head);
  for (const dimcut::ArchiveItem& item : plan.items())
    text += dimcut::jsonLine(dimcut::itemObject(item));
  for (const dimcut::ArchiveRefusal& refusal : plan.refusals()) {
    Json object;
    object["type"] = "refused";
    object["disk"] = refusal.disk;
    object["entry"] = refusal.entry;
    object["path"] = refusal.shownPath;
    object["reason"] = refusal.reason;
    text += dimcut::jsonLine(object);
  }
  return dimcut::answerWith(*c, std::move(text));
}

}  // extern "C"
