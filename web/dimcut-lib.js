// The page's side of the WebAssembly core: calls into it and reads its
// answers (JSON Lines of the command's objects, extract/JsonListing.h, with
// the page's fields in "page"), and writes the zip. Every rule about names,
// listing texts, placement and faults is the core's; what is here is the
// zip format and the date a zip entry carries. Loaded by the page's worker
// as a script (DimcutLib) and by node as a module, so the tests run the
// same code.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) {
    module.exports = factory();
  } else {
    root.DimcutLib = factory();
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const utf8Decoder = new TextDecoder();
  const utf8Encoder = new TextEncoder();

  function cString(core, ptr) {
    if (!ptr) return null;
    const heap = core.HEAPU8;
    const end = heap.indexOf(0, ptr);
    return heap.subarray(ptr, end);
  }

  function jsonLines(core, ptr) {
    const bytes = cString(core, ptr);
    if (bytes === null) return null;
    const text = utf8Decoder.decode(bytes);
    return text.split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
  }

  // One image open in one core. Disks are walked one at a time; a file's
  // bytes and preview come from the disk walked last, which the reader
  // walks again where another was walked since.
  class ImageReader {
    constructor(core) {
      this.core = core;
      this.walked = null;
    }

    // Room in the core's memory for an image of `length` bytes, as a view
    // the caller fills before openReserved, with no other call to the core
    // in between (the view is lost where the core's memory grows). Throws
    // where the memory cannot be had. An image open before is closed.
    reserve(length) {
      if (length > 0x7FFFFFFF) throw new Error('an image is read up to 2 GiB');
      const ptr = this.core._dimcut_image_buffer(length);
      if (!ptr) throw new Error('not enough memory for an image of ' + length + ' bytes');
      this.imageAt = ptr;
      this.walked = null;
      this.diskCount = 0;
      return this.core.HEAPU8.subarray(ptr, ptr + length);
    }

    // The room reserve() gave, seen again (a view is lost where the core's
    // memory grows).
    view(length) {
      return this.core.HEAPU8.subarray(this.imageAt, this.imageAt + length);
    }

    // Finds the disks of the image reserved and filled with `length` bytes
    // (the reserved length or fewer). Returns their number.
    openReserved(length) {
      const count = this.core._dimcut_open(length);
      if (count < 0) throw new Error('the image could not be opened');
      this.diskCount = count;
      this.walked = null;
      return count;
    }

    // Copies the image into the core's memory and finds its disks.
    open(bytes) {
      this.reserve(bytes.length).set(bytes);
      return this.openReserved(bytes.length);
    }

    // The image object: its own faults, and in "page" whether the file
    // looks like an image at all.
    image() {
      return jsonLines(this.core, this.core._dimcut_image_json())[0];
    }

    // Disk `index` (from 0): {disk, entries}, the objects `dimcut -t --json`
    // writes with the page's fields (a disk of no layout the tool reads
    // too, with no entries); null for a disk that is not there.
    loadDisk(index, recursive) {
      const lines = jsonLines(this.core, this.core._dimcut_load_disk(index, recursive ? 1 : 0));
      this.walked = lines === null ? null : index + '/' + recursive;
      if (lines === null) return null;
      return {disk: lines[0], entries: lines.slice(1)};
    }

    // How far into the image what the last loadDisk read reaches: a disk
    // loaded from the image's first bytes up to there, or more, is the same
    // disk the whole image holds.
    reach() {
      return this.core._dimcut_disk_reach();
    }

    // How far into the image disk `index` reaches by its header alone;
    // loadDisk reads no less of it. -1 for no such disk.
    diskEnd(index) {
      this.walked = null;
      return this.core._dimcut_disk_end(index);
    }

    walk(index, recursive) {
      const key = index + '/' + recursive;
      if (this.walked === key) return true;
      const ok = this.core._dimcut_walk_disk(index, recursive ? 1 : 0) >= 0;
      this.walked = ok ? key : null;
      return ok;
    }

    // The listing of disk `index` as the command writes it into a pipe.
    listing(index, recursive) {
      if (!this.walk(index, recursive)) return new Uint8Array(0);
      return cString(this.core, this.core._dimcut_listing()).slice();
    }

    // The bytes of entry `entry` of disk `disk` (a copy), or null for an
    // entry that is no file.
    fileBytes(disk, entry, recursive) {
      if (!this.walk(disk, recursive)) return null;
      const size = this.core._dimcut_file_size(entry);
      const ptr = this.core._dimcut_file_bytes(entry);
      if (size < 0 || !ptr) return null;
      return this.core.HEAPU8.slice(ptr, ptr + size);
    }

    // {kind: 'text' or 'hex', content, shown, size}, or null.
    preview(disk, entry, recursive) {
      if (!this.walk(disk, recursive)) return null;
      const lines = jsonLines(this.core, this.core._dimcut_preview(entry));
      return lines === null ? null : lines[0];
    }

    // The patterns that choose entries from now on, as typed (apart by
    // spaces); returns their number.
    setPatterns(text) {
      const bytes = utf8Encoder.encode(text);
      const ptr = this.core._malloc(bytes.length + 1);
      if (!ptr) throw new Error('out of memory');
      this.core.HEAPU8.set(bytes, ptr);
      this.core.HEAPU8[ptr + bytes.length] = 0;
      const count = this.core._dimcut_set_patterns(ptr);
      this.core._free(ptr);
      return count;
    }

    // One byte for each entry of disk `index`, 1 where the patterns take
    // it; `count` is the number of entries.
    matchDisk(index, recursive, count) {
      const ptr = this.core._dimcut_match_disk(index, recursive ? 1 : 0);
      this.walked = ptr ? index + '/' + recursive : null;
      return ptr ? this.core.HEAPU8.slice(ptr, ptr + count) : null;
    }

    // The patterns, as typed, that took nothing in the disks matched.
    unfoundPatterns() {
      return jsonLines(this.core, this.core._dimcut_unfound_patterns())[0];
    }

    // What a zip of the chosen entries holds: `chosen` is [[disk, entries
    // or null for all], ...]. Returns {head, items, refused}.
    zipPlan(recursive, chosen) {
      const ints = [];
      for (const [disk, entries] of chosen) {
        ints.push(disk, entries === null ? -1 : entries.length);
        if (entries !== null) ints.push(...entries);
      }
      const ptr = this.core._malloc(Math.max(4, ints.length * 4));
      if (!ptr) throw new Error('out of memory');
      this.core.HEAP32.set(ints, ptr >> 2);
      const lines = jsonLines(this.core,
          this.core._dimcut_zip_plan(recursive ? 1 : 0, ptr, ints.length));
      this.core._free(ptr);
      this.walked = null;
      if (lines === null) throw new Error('the zip could not be planned');
      return {
        head: lines[0],
        items: lines.filter((l) => l.type === 'file' || l.type === 'folder'),
        refused: lines.filter((l) => l.type === 'refused'),
      };
    }
  }

  // The DOS date and time a zip entry holds (local time, two-second steps,
  // 1980 to 2107): the entry's own where it is a real one (`time` as ISO
  // 8601, which a FAT date always fits), otherwise `now`, the time the zip
  // is made, held within the range.
  function dosStamp(time, timeValid, now) {
    let t;
    if (timeValid) {
      const n = time.split(/[-T:]/).map(Number);
      t = {year: n[0], month: n[1], day: n[2], hour: n[3], minute: n[4], second: n[5]};
    } else {
      const year = Math.min(2107, Math.max(1980, now.getFullYear()));
      const inRange = year === now.getFullYear();
      t = {
        year: year,
        month: inRange ? now.getMonth() + 1 : (year === 1980 ? 1 : 12),
        day: inRange ? now.getDate() : (year === 1980 ? 1 : 31),
        hour: inRange ? now.getHours() : (year === 1980 ? 0 : 23),
        minute: inRange ? now.getMinutes() : (year === 1980 ? 0 : 59),
        second: inRange ? now.getSeconds() : (year === 1980 ? 0 : 58),
      };
    }
    return {
      date: ((t.year - 1980) << 9) | (t.month << 5) | t.day,
      time: (t.hour << 11) | (t.minute << 5) | (t.second >> 1),
    };
  }

  // CRC-32 eight bytes a step ("slicing by 8"): table k holds the CRC of a
  // byte followed by k zero bytes.
  let crcTables = null;
  function crc32(bytes) {
    if (crcTables === null) {
      crcTables = new Int32Array(256 * 8);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        crcTables[n] = c;
      }
      for (let n = 0; n < 256; n++) {
        for (let k = 1; k < 8; k++) {
          const c = crcTables[(k - 1) * 256 + n];
          crcTables[k * 256 + n] = crcTables[c & 0xFF] ^ (c >>> 8);
        }
      }
    }
    const T = crcTables;
    let crc = -1;
    let i = 0;
    const end8 = bytes.length - (bytes.length & 7);
    for (; i < end8; i += 8) {
      const a = crc ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
      crc = T[1792 + (a & 0xFF)] ^ T[1536 + ((a >>> 8) & 0xFF)] ^ T[1280 + ((a >>> 16) & 0xFF)] ^
          T[1024 + (a >>> 24)] ^ T[768 + bytes[i + 4]] ^ T[512 + bytes[i + 5]] ^
          T[256 + bytes[i + 6]] ^ T[bytes[i + 7]];
    }
    for (; i < bytes.length; i++) crc = T[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }

  // A zip archive of stored (uncompressed) files and folders, written as a
  // list of byte parts: the files of old disks are small, and storing keeps
  // the page fast and the archive exact. Every name and size here stays far
  // below the limits of the classic format (64 KiB names, 4 GiB offsets),
  // as an image the page can hold is under 2 GiB. Names are UTF-8, flagged
  // as such where they are not ASCII.
  class ZipWriter {
    constructor() {
      this.parts = [];
      this.central = [];
      this.offset = 0;
      this.count = 0;
    }

    add(path, data, stamp) {
      this.entry(utf8Encoder.encode(path), data, stamp, (0o100644 << 16) >>> 0);
    }

    addFolder(path, stamp) {
      // A folder is its name with a '/', no data, and the directory bit of
      // MS-DOS and of Unix.
      this.entry(utf8Encoder.encode(path + '/'), new Uint8Array(0), stamp,
          ((0o40755 << 16) | 0x10) >>> 0);
    }

    entry(nameBytes, data, stamp, attributes) {
      const flags = nameBytes.some((b) => b >= 0x80) ? 0x0800 : 0;
      const crc = crc32(data);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034B50, true);
      local.setUint16(4, 10, true);  // version needed: 1.0
      local.setUint16(6, flags, true);
      local.setUint16(8, 0, true);  // stored
      local.setUint16(10, stamp.time, true);
      local.setUint16(12, stamp.date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, data.length, true);
      local.setUint32(22, data.length, true);
      local.setUint16(26, nameBytes.length, true);
      local.setUint16(28, 0, true);
      const head = new DataView(new ArrayBuffer(46));
      head.setUint32(0, 0x02014B50, true);
      head.setUint16(4, 0x031E, true);  // made by: Unix, 3.0
      head.setUint16(6, 10, true);
      head.setUint16(8, flags, true);
      head.setUint16(10, 0, true);
      head.setUint16(12, stamp.time, true);
      head.setUint16(14, stamp.date, true);
      head.setUint32(16, crc, true);
      head.setUint32(20, data.length, true);
      head.setUint32(24, data.length, true);
      head.setUint16(28, nameBytes.length, true);
      head.setUint32(38, attributes, true);
      head.setUint32(42, this.offset, true);
      this.parts.push(new Uint8Array(local.buffer), nameBytes, data);
      this.central.push(new Uint8Array(head.buffer), nameBytes);
      this.offset += 30 + nameBytes.length + data.length;
      this.count++;
    }

    // The archive's parts, in order; the writer is done with them.
    finish() {
      const size = this.central.reduce((n, p) => n + p.length, 0);
      const end = new DataView(new ArrayBuffer(22));
      end.setUint32(0, 0x06054B50, true);
      end.setUint16(8, this.count, true);
      end.setUint16(10, this.count, true);
      end.setUint32(12, size, true);
      end.setUint32(16, this.offset, true);
      return this.parts.concat(this.central, [new Uint8Array(end.buffer)]);
    }
  }

  // Writes the zip of `plan` (ImageReader.zipPlan), disk by disk through
  // `reader`. `progress(done, total)` is awaited after each disk, so a
  // caller can show it, give way, or stop by throwing. Returns the parts.
  async function buildZip(reader, plan, recursive, now, progress) {
    const zip = new ZipWriter();
    const disks = [...new Set(plan.items.map((item) => item.disk))];
    let done = 0;
    for (const disk of disks) {
      for (const item of plan.items) {
        if (item.disk !== disk) continue;
        const stamp = dosStamp(item.time, item.timeValid, now);
        if (item.type === 'folder') {
          zip.addFolder(item.path, stamp);
        } else {
          // The core has no room for the file's bytes: the zip fails
          // rather than hold an empty file in its place.
          const bytes = reader.fileBytes(disk - 1, item.entry, recursive);
          if (bytes === null) throw new Error(item.path + ' could not be read');
          zip.add(item.path, bytes, stamp);
        }
      }
      if (progress) await progress(++done, disks.length);
    }
    return zip.finish();
  }

  return {
    ImageReader: ImageReader,
    dosStamp: dosStamp,
    crc32: crc32,
    ZipWriter: ZipWriter,
    buildZip: buildZip,
  };
});
