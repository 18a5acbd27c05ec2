#include "volume/LayoutFinder.h"

#include <bitset>
#include <cstring>

#include "image/ByteOrder.h"

namespace dimcut {

namespace {

// Cylinders the track table of the current disk reaches: up to its last
// track with an entry, present or damaged.
int cylindersOf(const DiskImage& image) {
  for (int t = kMaxTracks - 1; t >= 0; --t) {
    if (image.trackPlace(t) != TrackPlace::kAbsent) return t / 2 + 1;
  }
  return 0;
}

}  // namespace

LayoutFinder::LayoutFinder() : records_(), sector_() {}

TrackShape LayoutFinder::shapeOf(const SectorRecordInfo* records, int count) {
  TrackShape shape;
  if (count <= 0) return shape;
  int perCode[256] = {};
  for (int i = 0; i < count; ++i) ++perCode[records[i].id.n];
  // The size most records have; of sizes as common, the first one found.
  int code = records[0].id.n;
  for (int i = 0; i < count; ++i) {
    if (perCode[records[i].id.n] > perCode[code]) code = records[i].id.n;
  }
  std::bitset<256> numbers;
  for (int i = 0; i < count; ++i) {
    if (records[i].id.n == code && records[i].id.r != 0) numbers.set(records[i].id.r);
  }
  shape.sizeCode = code;
  shape.sectors = static_cast<int>(numbers.count());
  return shape;
}

bool LayoutFinder::readFirstTrackSector(DiskImage& image, TrackShape shape, int r) {
  int size = shape.sizeCode <= 3 ? 128 << shape.sizeCode : static_cast<int>(sizeof sector_);
  std::memset(sector_, 0, sizeof sector_);
  return image.readSector(0, 0, 0, r, shape.sizeCode, sector_, size) == size;
}

VolumeLayout LayoutFinder::find(DiskImage& image) {
  TrackShape shapes[kShapeTracks];
  int votes[kShapeTracks] = {};
  int kinds = 0;
  int tracks = 0;
  int fixed = 0;
  for (int t = 0; t < kMaxTracks && tracks < kShapeTracks; ++t) {
    int count = image.readTrackRecords(t, records_, kMaxTrackRecords);
    if (count == 0) continue;
    ++tracks;
    TrackShape shape = shapeOf(records_, count);
    if (shape.isFixed()) {
      ++fixed;
      continue;
    }
    int k = 0;
    while (k < kinds &&
           (shapes[k].sizeCode != shape.sizeCode || shapes[k].sectors != shape.sectors))
      ++k;
    if (k == kinds) shapes[kinds++] = shape;
    ++votes[k];
  }
  int cylinders = cylindersOf(image);
  LayoutEvidence evidence;
  if (2 * fixed < tracks) {
    int best = 0;
    for (int k = 1; k < kinds; ++k) {
      if (votes[k] > votes[best]) best = k;
    }
    TrackShape shape = shapes[best];
    evidence.tracks = shape;
    evidence.block = BlockFault::kUnreadable;
    if (readFirstTrackSector(image, shape, 1)) {
      VolumeLayout l = VolumeLayout::fromParameterBlock(sector_, shape, cylinders);
      if (l.readable()) return l;
      evidence = l.evidence;
    }
  }
  // The vote saw only the first tracks: where damage there outvoted the
  // block, or the track table ends before the volume does, a block that
  // agrees with most of the disk's tracks still decides.
  VolumeLayout held = blockOfMostTracks(image);
  if (held.readable()) return held;
  if (2 * fixed >= tracks) return VolumeLayout::fixed();

  if (readFirstTrackSector(image, evidence.tracks, 2)) {
    VolumeLayout l = VolumeLayout::fromMediaByte(sector_, evidence.tracks, cylinders);
    if (l.readable()) return l;
    evidence.tableStart = l.evidence.tableStart;
  }
  return VolumeLayout::none(evidence);
}

VolumeLayout LayoutFinder::blockOfMostTracks(DiskImage& image) {
  VolumeLayout none = VolumeLayout::none(LayoutEvidence());
  // The size the first sector is recorded in, and the track shape its
  // block states.
  int count = image.readTrackRecords(0, records_, kMaxTrackRecords);
  TrackShape shape;
  for (int i = 0; i < count; ++i) {
    const SectorId& id = records_[i].id;
    if (id.c == 0 && id.h == 0 && id.r == 1) {
      shape.sizeCode = id.n;
      break;
    }
  }
  if (shape.sectorSize() == 0 || !readFirstTrackSector(image, shape, 1)) return none;
  shape.sectors = readLe16(sector_ + kBlockSectorsPerTrackOffset);
  // Tracks of five 1024-byte sectors are the fixed layout's, whatever a
  // block says.
  if (shape.isFixed()) return none;
  VolumeLayout l = VolumeLayout::fromParameterBlock(sector_, shape, kMaxCylinders);
  if (!l.readable()) return none;

  int tracks = 0;
  int agreeing = 0;
  bool secondHead = false;
  for (int t = 0; t < kMaxTracks; ++t) {
    count = image.readTrackRecords(t, records_, kMaxTrackRecords);
    if (count == 0) continue;
    ++tracks;
    TrackShape s = shapeOf(records_, count);
    if (s.sizeCode != shape.sizeCode || s.sectors != shape.sectors) continue;
    ++agreeing;
    if (t % 2 == 1) secondHead = true;
  }
  if (2 * agreeing <= tracks || (l.heads == 2 && !secondHead)) return none;
  return l;
}

}  // namespace dimcut
