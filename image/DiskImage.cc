#include "image/DiskImage.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "image/ByteOrder.h"

namespace dimcut {

namespace {

// True when `offset` is a position the reader can seek to: its offsets are
// 32-bit signed, so an image is addressable up to 2 GiB.
bool isAddressable(int64_t offset) { return offset >= 0 && offset <= INT32_MAX; }

// True when the C library can seek to `position`; a walk over a track's
// records may pass the 2 GiB mark where its `long` is wider.
bool isSeekable(int64_t position) {
  return position >= 0 && position <= std::numeric_limits<long>::max();
}

}  // namespace

DiskImage::DiskImage()
    : stream_(nullptr),
      bytes_(nullptr),
      diskCount_(0),
      firstSector_(1),
      lastSector_(16),
      diskOffsets_(),
      diskSize_(0),
      diskOffset_(-1),
      trackOffsets_(),
      mediaType_(-1),
      writeProtected_(false),
      name_(),
      sizeAtOpen_(0),
      cutHeaderAt_(-1),
      moreDisks_(false),
      readFailed_(false),
      position_(0),
      reach_(0),
      trackStart_(-1),
      windowStart_(0),
      windowLength_(0),
      windowAtEnd_(false) {}

DiskImage::~DiskImage() { close(); }

void DiskImage::close() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  bytes_ = nullptr;
  trackStart_ = -1;
  windowStart_ = 0;
  windowLength_ = 0;
  windowAtEnd_ = false;
  diskCount_ = 0;
  sizeAtOpen_ = 0;
  cutHeaderAt_ = -1;
  moreDisks_ = false;
  readFailed_ = false;
  clearCurrentDisk();
}

void DiskImage::clearCurrentDisk() {
  diskOffset_ = -1;
  mediaType_ = -1;
  writeProtected_ = false;
  diskSize_ = 0;
  reach_ = 0;
  std::memset(name_, 0, sizeof name_);
}

bool DiskImage::open(const char* path) {
  if (path == nullptr) {
    close();
    return true;
  }
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    // The old image goes all the same, so nothing of its disks can be read
    // after an open of another one.
    close();
    return false;
  }
  return openStream(stream);
}

bool DiskImage::openStream(std::FILE* stream) {
  // The old image goes first, so nothing of its disks can be read through
  // the new one's stream.
  close();
  if (stream == nullptr) return false;
  stream_ = stream;
  // The window does the buffering; a stream buffer as well would only copy
  // every byte once more.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  // A size the C library cannot tell (a file larger than its `long`) is
  // beyond every offset the reader asks for, so it counts as unlimited.
  sizeAtOpen_ = std::numeric_limits<int64_t>::max();
  if (std::fseek(stream_, 0, SEEK_END) == 0) {
    long end = std::ftell(stream_);
    if (end >= 0) sizeAtOpen_ = end;
  }

  return findDisks();
}

bool DiskImage::openBytes(const unsigned char* bytes, int64_t size) {
  close();
  if (size < 0 || (bytes == nullptr && size > 0)) return false;
  // An empty image is still an open one, with no disks.
  static const unsigned char kNoBytes[1] = {0};
  bytes_ = bytes != nullptr ? bytes : kNoBytes;
  sizeAtOpen_ = size;
  return findDisks();
}

bool DiskImage::findDisks() {
  int64_t offset = 0;
  while (diskCount_ < kMaxDisks) {
    diskOffsets_[diskCount_] = static_cast<int32_t>(offset);
    unsigned char header[kDiskHeaderSize];
    int got = readDirect(offset, header, kDiskHeaderSize);
    if (got != kDiskHeaderSize) {
      if (got > 0) cutHeaderAt_ = offset;
      break;
    }
    // The size is a signed field: a negative one moves backwards.
    int32_t size = static_cast<int32_t>(readLe32(header + kDiskHeaderDiskSizeOffset));
    ++diskCount_;
    offset += size;
    // An offset the reader cannot address ends the chain here; the disk just
    // counted stays, but no seek is tried past it.
    if (!isAddressable(offset)) break;
    // After the last disk read, a whole header more tells of disks that
    // are not read.
    if (diskCount_ == kMaxDisks) {
      moreDisks_ = readDirect(offset, header, kDiskHeaderSize) == kDiskHeaderSize;
    }
  }
  // A stream that cannot be read (a directory, say, or a disk giving read
  // errors) is not the same as an empty image.
  if (readFailed_) {
    close();
    return false;
  }
  return true;
}

bool DiskImage::selectDisk(int index) {
  if (!isOpen()) return false;
  clearCurrentDisk();
  if (index < 0 || index >= diskCount_) return false;

  unsigned char header[kDiskHeaderSize];
  if (readDirect(diskOffsets_[index], header, kDiskHeaderSize) != kDiskHeaderSize) {
    return false;
  }
  diskOffset_ = diskOffsets_[index];
  for (int t = 0; t < kMaxTracks; ++t) {
    trackOffsets_[t] = static_cast<int32_t>(readLe32(header + kDiskHeaderTrackTableOffset + 4 * t));
  }
  mediaType_ = header[kDiskHeaderMediaTypeOffset];
  writeProtected_ = (header[kDiskHeaderWriteProtectOffset] & kDiskWriteProtected) != 0;
  diskSize_ = static_cast<int32_t>(readLe32(header + kDiskHeaderDiskSizeOffset));
  // Whether the image holds all the disk it states is known of it too.
  reachTo(static_cast<int64_t>(diskOffset_) + diskSize_);
  for (int i = 0; i < kDiskHeaderNameLength && header[kDiskHeaderNameOffset + i] != 0; ++i) {
    name_[i] = static_cast<char>(header[kDiskHeaderNameOffset + i]);
  }
  return true;
}

void DiskImage::setSectorRange(int first, int last) {
  firstSector_ = first;
  lastSector_ = last;
}

int DiskImage::readDirect(int64_t position, unsigned char* buffer, int length) {
  if (!isSeekable(position)) return 0;
  reachTo(position + length);
  if (bytes_ != nullptr) {
    // Bytes in memory end where they end; no read of them can fail.
    int64_t available = position < sizeAtOpen_ ? sizeAtOpen_ - position : 0;
    int got = available < length ? static_cast<int>(available) : length;
    if (got > 0) std::memcpy(buffer, bytes_ + position, static_cast<std::size_t>(got));
    return got;
  }
  if (std::fseek(stream_, static_cast<long>(position), SEEK_SET) != 0) {
    readFailed_ = true;
    return 0;
  }
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(length), stream_);
  if (got < static_cast<std::size_t>(length) &&
      (std::ferror(stream_) || position + static_cast<int64_t>(got) < sizeAtOpen_)) {
    readFailed_ = true;
  }
  return static_cast<int>(got);
}

int DiskImage::read(unsigned char* buffer, int length) {
  if (length <= 0) return 0;
  int64_t end = position_ + length;
  // Bytes served from a window filled for another disk count as read too.
  reachTo(end);
  bool inWindow = position_ >= windowStart_ && end <= windowStart_ + windowLength_;
  // A window that the file's end cut short holds all there is after its
  // start; reading again would find nothing more.
  bool pastEnd = windowAtEnd_ && position_ >= windowStart_;
  if (!inWindow && !pastEnd) {
    if (length >= kWindowSize) {
      int got = readDirect(position_, buffer, length);
      position_ += got;
      return got;
    }
    // Every sector of a track is found by walking the track from its start,
    // so a window that begins there, where it can, serves the sectors after
    // this one too rather than being filled again for each of them.
    windowStart_ = trackStart_ >= 0 && trackStart_ <= position_ && end - trackStart_ <= kWindowSize
                       ? trackStart_
                       : position_;
    windowLength_ = readDirect(windowStart_, window_, kWindowSize);
    windowAtEnd_ = windowLength_ < kWindowSize && (bytes_ != nullptr || std::feof(stream_) != 0);
  }
  int64_t available = windowStart_ + windowLength_ - position_;
  if (available <= 0) return 0;
  int got = length < available ? length : static_cast<int>(available);
  std::memcpy(buffer, window_ + (position_ - windowStart_), static_cast<std::size_t>(got));
  position_ += got;
  return got;
}

bool DiskImage::readExactly(unsigned char* buffer, int length) {
  return read(buffer, length) == length;
}

bool DiskImage::seekTrack(int track) {
  if (!isOpen() || track < 0 || track >= kMaxTracks) return false;
  int32_t entry = trackOffsets_[track];
  // 0 marks an absent track; an entry outside the disk is damage.
  if (entry < 1 || entry > diskSize_) return false;
  int64_t position = static_cast<int64_t>(diskOffset_) + entry;
  if (diskOffset_ < 0 || !isAddressable(position)) return false;
  position_ = position;
  trackStart_ = position;
  return true;
}

TrackPlace DiskImage::trackPlace(int track) const {
  if (track < 0 || track >= kMaxTracks || diskOffset_ < 0) return TrackPlace::kAbsent;
  int32_t entry = trackOffsets_[track];
  if (entry == 0) return TrackPlace::kAbsent;
  if (entry < 0 || entry > diskSize_) return TrackPlace::kOutsideDisk;
  // A track whose first record header does not fit before the image ends
  // has nothing to read.
  int64_t start = static_cast<int64_t>(diskOffset_) + entry;
  reachTo(start + kSectorHeaderSize);
  if (start > sizeAtOpen_ - kSectorHeaderSize) return TrackPlace::kPastImageEnd;
  return TrackPlace::kInDisk;
}

int DiskImage::trackCount() const {
  int count = 0;
  for (int t = 0; t < kMaxTracks; ++t) count += trackPlace(t) == TrackPlace::kInDisk;
  return count;
}

int DiskImage::readSector(int track, int c, int h, int r, int n, unsigned char* buffer,
                          int length) {
  if (!seekTrack(track)) return 0;
  for (int i = 0; i < kMaxTrackRecords; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (!readExactly(header, kSectorHeaderSize)) return 0;
    int count = readLe16(header + kSectorHeaderCountOffset);
    int dataSize = readLe16(header + kSectorHeaderDataSizeOffset);
    if (count == 0) return 0;
    if (header[kSectorHeaderCOffset] == c && header[kSectorHeaderHOffset] == h &&
        header[kSectorHeaderROffset] == r && header[kSectorHeaderNOffset] == n) {
      int wanted = dataSize < length ? dataSize : length;
      if (wanted <= 0 || buffer == nullptr) return 0;
      // Where the file ends inside the data, only the bytes present count.
      return read(buffer, wanted);
    }
    position_ += dataSize;
    // Each record states the track's sector count afresh; the walk ends at
    // the record whose position reaches the count it states.
    if (i == count - 1) return 0;
  }
  return 0;
}

int DiskImage::readSectors(int track, int c, int h, int r, int n, unsigned char* buffer,
                           int length) {
  if (n < 0 || n > kMaxSizeCode || buffer == nullptr) return 0;
  int piece = 128 << n;
  int total = 0;
  while (total < length) {
    // The last piece may be smaller than a sector; it stays that size.
    if (piece > length - total) piece = length - total;
    if (readSector(track, c, h, r, n, buffer + total, piece) < piece) break;
    total += piece;
    if (r == lastSector_) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = firstSector_;
    } else {
      ++r;
    }
  }
  return total;
}

int DiskImage::readTrackIds(int track, unsigned char* buffer, int length) {
  if (buffer == nullptr || !seekTrack(track)) return 0;
  int stored = 0;
  // Only whole IDs are stored, whatever the length.
  for (int i = 0; i < kMaxTrackRecords && length - stored >= 4; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (!readExactly(header, kSectorHeaderSize)) break;
    std::memcpy(buffer + stored, header, 4);
    stored += 4;
    position_ += readLe16(header + kSectorHeaderDataSizeOffset);
    if (i == readLe16(header + kSectorHeaderCountOffset) - 1) break;
  }
  return stored;
}

int DiskImage::readTrackRecords(int track, SectorRecordInfo* records, int max) {
  if (records == nullptr || !seekTrack(track)) return 0;
  int stored = 0;
  for (int i = 0; i < kMaxTrackRecords && stored < max; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (!readExactly(header, kSectorHeaderSize)) break;
    int count = readLe16(header + kSectorHeaderCountOffset);
    // readSector gives up at a count of 0 before it compares the ID.
    if (count == 0) break;
    SectorRecordInfo& record = records[stored++];
    record.id = SectorId{header[kSectorHeaderCOffset], header[kSectorHeaderHOffset],
                         header[kSectorHeaderROffset], header[kSectorHeaderNOffset]};
    record.deleted = header[kSectorHeaderDeletedOffset];
    record.status = header[kSectorHeaderStatusOffset];
    record.dataSize = readLe16(header + kSectorHeaderDataSizeOffset);
    reachTo(position_ + record.dataSize);
    int64_t left = sizeAtOpen_ - position_;
    record.dataPresent = left <= 0                ? 0
                         : left < record.dataSize ? static_cast<int>(left)
                                                  : record.dataSize;
    position_ += record.dataSize;
    if (i == count - 1) break;
  }
  return stored;
}

}  // namespace dimcut
