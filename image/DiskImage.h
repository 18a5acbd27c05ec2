// Reader of a D88 image file: one or more floppy disks stored one after
// another, each with its own header and track table.
//
// Disk header, 688 bytes at the start of every disk:
//
//   +0    +16        +26  +27  +28        +32                          +688
//   | name | (unused) | WP | MT | disk size | track table: 164 x u32      |
//   | 16 B | 10 B     | 1B | 1B | u32       | offset of track t from the  |
//   |      |          |    |    |           | header start, 0 = absent    |
//
// WP is the write protection (0x10: protected), MT the media type.
//
// Sector record, repeated for every sector of a track:
//
//   +0 +1 +2 +3 +4     +6   +7  +8   +9         +14        +16
//   | C| H| R| N| count |    | DM | ST | (unused) | data size | data bytes ...
//   |  |  |  |  | u16   | 1B | 1B | 1B | 5 B      | u16       | (data size)
//
// DM is the deleted-data mark, ST the status the floppy controller gave
// when the disk was read (0: no error). Reading sectors does not look at
// either; only the examination of a track (readTrackRecords) hands them out.
//
// C, H, R and N form the sector's ID; the nominal data size is 128 << N.
// Sectors are found by walking a track's records and comparing IDs, never by
// position; a walk ends after kMaxTrackRecords records at most. A disk's
// size includes its header; the next disk's header starts that many bytes
// after this one's.
//
// All operations report failure by their result (false, or a byte count of
// 0 or less than asked); none prints, throws or exits. Offsets are 32-bit
// signed, so images up to 2 GiB are addressable.
#ifndef DIMCUT_IMAGE_DISKIMAGE_H_
#define DIMCUT_IMAGE_DISKIMAGE_H_

#include <cstdint>
#include <cstdio>

namespace dimcut {

// Field offsets of the disk header.
constexpr int kDiskHeaderNameOffset = 0;           // 16 bytes, NUL-terminated if shorter
constexpr int kDiskHeaderNameLength = 16;          //
constexpr int kDiskHeaderWriteProtectOffset = 26;  // u8, kDiskWriteProtected set: protected
constexpr int kDiskHeaderMediaTypeOffset = 27;     // u8
constexpr int kDiskHeaderDiskSizeOffset = 28;      // u32, header included
constexpr int kDiskHeaderTrackTableOffset = 32;    // 164 x u32
constexpr int kDiskHeaderSize = 688;
constexpr int kMaxTracks = 164;
constexpr int kMaxDisks = 64;
constexpr unsigned char kDiskWriteProtected = 0x10;

// Field offsets of a sector record's header.
constexpr int kSectorHeaderCOffset = 0;          // u8, cylinder
constexpr int kSectorHeaderHOffset = 1;          // u8, head
constexpr int kSectorHeaderROffset = 2;          // u8, sector number
constexpr int kSectorHeaderNOffset = 3;          // u8, size code
constexpr int kSectorHeaderCountOffset = 4;      // u16, sectors in this track
constexpr int kSectorHeaderDeletedOffset = 7;    // u8, deleted-data mark, 0: normal data
constexpr int kSectorHeaderStatusOffset = 8;     // u8, controller status, 0: read without error
constexpr int kSectorHeaderDataSizeOffset = 14;  // u16, data bytes after the header
constexpr int kSectorHeaderSize = 16;
constexpr int kMaxSizeCode = 23;  // 128 << 23 still fits in int32
// The most records a walk over one track looks at. The densest track a D88
// image describes holds 12,500 raw bytes, and every sector ID on it takes at
// least a dozen bytes of sync, marks and CRC, so no real track comes near
// this many; a damaged or hostile track that states a larger count (up to
// 65,535) is cut here, so that the walk repeated for every sector of a disk
// stays cheap.
constexpr int kMaxTrackRecords = 1024;

// The ID of one sector, in the order readTrackIds stores it.
struct SectorId {
  uint8_t c;  // cylinder
  uint8_t h;  // head
  uint8_t r;  // sector number
  uint8_t n;  // size code
};

// Status bytes of a sector record: what the floppy controller reported when
// the sector was read off the disk. Every value but the first two is an
// error; a value D88 does not define is taken as one too.
constexpr unsigned char kSectorStatusNormal = 0x00;
constexpr unsigned char kSectorStatusDeletedData = 0x10;  // read under a deleted-data mark
constexpr unsigned char kSectorStatusIdCrcError = 0xA0;
constexpr unsigned char kSectorStatusDataCrcError = 0xB0;
constexpr unsigned char kSectorStatusNoAddressMark = 0xE0;
constexpr unsigned char kSectorStatusNoDataMark = 0xF0;

// One sector record of a track, as readTrackRecords describes it.
struct SectorRecordInfo {
  SectorId id;
  uint8_t deleted;  // the deleted-data mark
  uint8_t status;   // the controller status
  int dataSize;     // the data bytes the record states
  int dataPresent;  // of those, the bytes the image holds before it ends
};

// Where a track table entry of the current disk leads.
enum class TrackPlace {
  kAbsent,        // entry 0: the disk has no such track
  kInDisk,        // inside the disk and the image
  kOutsideDisk,   // negative, or beyond the disk's stated size
  kPastImageEnd,  // inside the disk's stated size, but the image ends first
};

class DiskImage {
 public:
  DiskImage();
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Opens the image at `path` for reading and finds its disks by following
  // the chain of disk sizes from offset 0, up to kMaxDisks. An image that is
  // already open is closed first. Returns false when the file cannot be
  // opened or read at all; a readable file without one complete header
  // opens with 0 disks. With a null path the image is closed and the result
  // is true.
  bool open(const char* path);

  // As open, on a stream the caller has opened for binary reading and that
  // can be seeked in; the reader owns it from now on, whatever the result.
  bool openStream(std::FILE* stream);

  // As open, on `size` bytes held in memory, which must stay unchanged and
  // in place until the image is closed or another is opened. False only for
  // a negative size, or a null pointer with a size above 0.
  bool openBytes(const unsigned char* bytes, int64_t size);

  // True once a read of the image has failed, rather than found less than
  // asked: the system reported an error, or the file ended before the size
  // it had when it was opened (it was cut while being read). Damage, such as
  // a file shorter than its headers say, is not a failure. What a failed
  // read delivered must not be trusted; the state stays until the next
  // open.
  bool readFailed() const { return readFailed_; }

  // Makes disk `index` (0-based, in file order) current. On failure (no
  // image open, index out of range) no disk is current and every sector read
  // yields nothing.
  bool selectDisk(int index);

  int diskCount() const { return diskCount_; }
  // The current disk's name, at most 16 bytes; empty when none is current.
  const char* diskName() const { return name_; }
  // The current disk's media type byte, or -1 when none is current.
  int mediaType() const { return mediaType_; }

  // The current disk's header fields, for reports: its offset in the image
  // (-1 when none is current), its stated size, its write protection, and
  // the number of tracks whose entry leads into the disk.
  int32_t diskOffset() const { return diskOffset_; }
  int32_t diskSize() const { return diskSize_; }
  bool writeProtected() const { return writeProtected_; }
  int trackCount() const;
  // Where entry `track` (0 to kMaxTracks - 1) of the current disk's track
  // table leads.
  TrackPlace trackPlace(int track) const;
  // The image's size in bytes when it was opened; INT64_MAX where the host
  // cannot tell it.
  int64_t imageSize() const { return sizeAtOpen_; }
  // The offset of a disk header that the image ends inside, where the scan
  // for disks stopped at one; -1 where it did not.
  int64_t cutHeaderAt() const { return cutHeaderAt_; }
  // True where a whole disk header follows the last of the kMaxDisks
  // disks read: the image holds more disks than are read.
  bool hasMoreDisks() const { return moreDisks_; }
  // How far into the image what is known of the current disk reaches: the
  // end of the furthest byte range it was read from or checked against the
  // image's end since selectDisk (its header, its stated extent, its
  // tracks and sectors). What was read of the disk is the same in any
  // image holding the same bytes up to there, so a reader that has only
  // the image's start can tell which disks it already knows in full.
  int64_t reach() const { return reach_; }

  // The sector numbers that begin and end a track, used by readSectors to
  // step from one track to the next.
  void setSectorRange(int first, int last);

  // Reads the sector with ID (c, h, r, n) of track `track` of the current
  // disk into `buffer`, at most `length` bytes. Returns the number of bytes
  // stored: the smaller of the sector's data size and `length`, less where
  // the file ends early; 0 when the sector is not found.
  int readSector(int track, int c, int h, int r, int n, unsigned char* buffer, int length);

  // Reads consecutive sectors of 128 << n bytes each, starting at (c, h, r,
  // n) in `track`, until `length` bytes are stored; after sector lastSector
  // it carries on with firstSector of the next track (the other head, or the
  // next cylinder). Stops at the first sector that gives less than a whole
  // piece and returns the bytes of the whole pieces before it.
  int readSectors(int track, int c, int h, int r, int n, unsigned char* buffer, int length);

  // Stores the IDs of the sectors of `track`, in file order, 4 bytes each
  // (one SectorId), as many whole IDs as `length` holds. Returns the bytes
  // stored.
  int readTrackIds(int track, unsigned char* buffer, int length);

  // Describes the records of `track` in file order, walked exactly as
  // readSector walks them (so a record it never reaches is not listed),
  // at most `max` of them into `records`. Returns the number stored.
  int readTrackRecords(int track, SectorRecordInfo* records, int max);

 private:
  // Bytes of the file held in memory at once. A track of the usual formats
  // (and a dozen of this tool's volume) fits, so finding each sector by
  // walking its track's records from the start costs no file access.
  static constexpr int kWindowSize = 64 * 1024;

  void close();
  bool isOpen() const { return stream_ != nullptr || bytes_ != nullptr; }
  // Follows the chain of disk headers from offset 0 of the just opened
  // image. False where the image could not be read at all.
  bool findDisks();
  void clearCurrentDisk();
  // Moves the read position to the first record of `track` of the current
  // disk.
  bool seekTrack(int track);
  // Reads at most `length` bytes at the read position through the window,
  // and moves the position past them. Returns the bytes stored.
  int read(unsigned char* buffer, int length);
  bool readExactly(unsigned char* buffer, int length);
  // Reads at `position` straight from the file, past the window. A read
  // that fails, or that ends before the file's size at opening, sets
  // readFailed_.
  int readDirect(int64_t position, unsigned char* buffer, int length);
  // Extends reach_ to `end`.
  void reachTo(int64_t end) const {
    if (end > reach_) reach_ = end;
  }

  // The image is a stream or bytes in memory, never both.
  std::FILE* stream_;
  const unsigned char* bytes_;
  int32_t diskCount_;
  int32_t firstSector_;
  int32_t lastSector_;
  int32_t diskOffsets_[kMaxDisks];
  int32_t diskSize_;
  int32_t diskOffset_;
  int32_t trackOffsets_[kMaxTracks];
  int32_t mediaType_;
  bool writeProtected_;
  char name_[kDiskHeaderNameLength + 1];
  // The file's size when it was opened; a read that ends before it found a
  // file cut short meanwhile.
  int64_t sizeAtOpen_;
  int64_t cutHeaderAt_;
  bool moreDisks_;
  bool readFailed_;
  // The read position in the file, and the window: the file's bytes from
  // windowStart_ on, windowLength_ of them; windowAtEnd_ when the file ends
  // inside it.
  int64_t position_;
  // See reach(); a check against the image's end extends it too, in the
  // const trackPlace.
  mutable int64_t reach_;
  // Where the track walked last begins, or -1.
  int64_t trackStart_;
  int64_t windowStart_;
  int32_t windowLength_;
  bool windowAtEnd_;
  unsigned char window_[kWindowSize];
};

}  // namespace dimcut

#endif  // DIMCUT_IMAGE_DISKIMAGE_H_
