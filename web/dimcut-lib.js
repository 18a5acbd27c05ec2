// What the page does with an image apart from showing it: reading disks and
// files through the WebAssembly core, turning entry names into file names as
// the command does on Linux, and writing the zip. Loaded by the page as a
// script (DimcutLib) and by node as a module, so the tests run the same code.
(function (root, factory) {
  if (typeof module === 'object' && module.exports) {
    module.exports = factory();
  } else {
    root.DimcutLib = factory();
  }
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // The order of the facts dimcut_entry_facts gives for an entry.
  const FACTS = ['kind', 'depth', 'attributes', 'year', 'month', 'day', 'hour', 'minute',
    'second', 'size', 'fileSize', 'firstCluster'];
  const KINDS = ['file', 'directory', 'other'];
  const HEADER_SIZE = 688;
  const WRITE_PROTECTED = 0x10;

  function cBytes(core, ptr) {
    if (!ptr) return new Uint8Array(0);
    const heap = core.HEAPU8;
    let end = ptr;
    while (heap[end] !== 0) end++;
    return heap.slice(ptr, end);
  }

  function latin1(bytes) {
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return s;
  }

  // One image open in one core. Disks are loaded one at a time; a file's
  // bytes come from the disk loaded last.
  class ImageReader {
    constructor(core) {
      this.core = core;
      this.loaded = -1;
    }

    // Room in the core's memory for an image of `length` bytes, as a view
    // the caller fills before openReserved, with no other call to the core
    // in between (the view is lost where the core's memory grows). Throws
    // where the memory cannot be had. An image open before is closed.
    reserve(length) {
      if (length > 0x7FFFFFFF) throw new Error('an image is read up to 2 GiB');
      const ptr = this.core._dimcut_image_buffer(length);
      if (!ptr) throw new Error('not enough memory for an image of ' + length + ' bytes');
      this.loaded = -1;
      this.diskCount = 0;
      return this.core.HEAPU8.subarray(ptr, ptr + length);
    }

    // Finds the disks of the image reserved and filled with `length` bytes
    // (the reserved length or fewer). Returns their number.
    openReserved(length) {
      const count = this.core._dimcut_open(length);
      if (count < 0) throw new Error('the image could not be opened');
      this.diskCount = count;
      return count;
    }

    // Copies the image into the core's memory and finds its disks. Returns
    // the number of disks; throws where the memory cannot be had.
    open(bytes) {
      this.reserve(bytes.length).set(bytes);
      return this.openReserved(bytes.length);
    }

    // Disk `index` (0-based) with every entry its directory lists, or null
    // for a disk whose header cannot be read.
    loadDisk(index, recursive) {
      const core = this.core;
      const count = core._dimcut_load_disk(index, recursive ? 1 : 0);
      this.loaded = count < 0 ? -1 : index;
      if (count < 0) return null;
      const disk = {
        index: index,
        number: index + 1,
        nameBytes: cBytes(core, core._dimcut_disk_name()),
        writeProtect: core._dimcut_disk_write_protect(),
        mediaType: core._dimcut_disk_media_type(),
        entries: [],
      };
      disk.writeProtected = (disk.writeProtect & WRITE_PROTECTED) !== 0;
      for (let i = 0; i < count; i++) {
        const factsAt = core._dimcut_entry_facts(i) >> 2;
        const entry = {
          index: i,
          nameBytes: cBytes(core, core._dimcut_entry_name(i)),
          pathBytes: cBytes(core, core._dimcut_entry_path(i)),
          fields: latin1(cBytes(core, core._dimcut_entry_fields(i))),
        };
        const heap32 = core.HEAP32;
        for (let k = 0; k < FACTS.length; k++) entry[FACTS[k]] = heap32[factsAt + k];
        entry.kind = KINDS[entry.kind];
        disk.entries.push(entry);
      }
      return disk;
    }

    // The bytes of file entry `index` of the disk loaded last (a copy).
    fileBytes(entry) {
      const ptr = this.core._dimcut_file_bytes(entry.index);
      if (!ptr) return null;
      return this.core.HEAPU8.slice(ptr, ptr + entry.fileSize);
    }
  }

  // A first disk header whose size cannot be that of a disk in this file
  // tells a file that is no D88 image at all; the command reads it anyway,
  // and so does the page, but it says so. Returns the reason, or null.
  function notAnImageReason(bytes) {
    if (bytes.length < HEADER_SIZE) {
      return 'it is shorter than one disk header (' + HEADER_SIZE + ' bytes)';
    }
    const size = (bytes[28] | (bytes[29] << 8) | (bytes[30] << 16) | (bytes[31] << 24)) >>> 0;
    if (size < HEADER_SIZE || size > bytes.length) {
      return 'its first disk header gives a disk size of ' + size + ' bytes, and the file has ' +
          bytes.length;
    }
    return null;
  }

  // Code page 932 as Windows extends it. The decoder of the web platform
  // agrees with the C library's on every sequence but the single byte 0x80,
  // which it passes through and code page 932 does not have.
  const sjisStrict = new TextDecoder('shift_jis', {fatal: true});
  const sjisLoose = new TextDecoder('shift_jis');
  const utf8Encoder = new TextEncoder();

  function decodeCp932(bytes) {
    if (bytes.includes(0x80)) return null;
    try {
      return sjisStrict.decode(bytes);
    } catch (e) {
      return null;
    }
  }

  // A name as a person reads it: its characters, control characters as '?'
  // (as on a terminal) and bytes that start no character as U+FFFD.
  function displayName(bytes) {
    // Most names are printable ASCII, which needs no decoder.
    if (bytes.every((b) => b >= 0x20 && b < 0x7F)) return latin1(bytes);
    const text = bytes.includes(0x80) ? sjisLoose.decode(bytes.map((b) => b === 0x80 ? 0x3F : b)) :
                                        sjisLoose.decode(bytes);
    return text.replace(/[\u0000-\u001f\u007f]/g, '?');
  }

  // The file name the command gives an entry name on Linux: a first byte
  // 0x05 stands for 0xE5, control bytes and '/' become '_', the rest is
  // decoded from code page 932 to UTF-8 where it is valid and kept as bytes
  // where not. Null for a name that gets no file (empty, "." or "..").
  // `text` is the name for a single download, where every byte that starts
  // no character shows as '_'; `raw` tells a name kept as bytes.
  function hostName(nameBytes) {
    const bytes = Uint8Array.from(nameBytes);
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if (i === 0 && b === 0x05) {
        bytes[i] = 0xE5;
      } else if (b < 0x20 || b === 0x7F || b === 0x2F) {
        bytes[i] = 0x5F;
      }
    }
    const ascii = bytes.every((b) => b < 0x80);
    const decoded = ascii ? latin1(bytes) : decodeCp932(bytes);
    let result;
    if (decoded !== null) {
      // ASCII is its own UTF-8.
      result = {bytes: ascii ? bytes : utf8Encoder.encode(decoded), raw: false, text: decoded};
    } else {
      const loose = sjisLoose.decode(bytes.map((b) => b === 0x80 ? 0xFF : b));
      result = {bytes: bytes, raw: true, text: loose.replace(/\ufffd/g, '_')};
    }
    if (result.bytes.length === 0 || result.text === '.' || result.text === '..') return null;
    return result;
  }

  // hostName of an entry's name, worked out once per entry: the listing
  // and the zip's plan both ask for it.
  function entryHostName(entry) {
    if (entry.hostName === undefined) entry.hostName = hostName(entry.nameBytes);
    return entry.hostName;
  }

  // The command's listing line of an entry, as bytes: the path padded to 12
  // bytes, the fields, a line end.
  function listingLine(entry) {
    const pad = Math.max(0, 12 - entry.pathBytes.length);
    const fields = utf8Encoder.encode(entry.fields);
    const line = new Uint8Array(entry.pathBytes.length + pad + fields.length + 1);
    line.set(entry.pathBytes, 0);
    line.fill(0x20, entry.pathBytes.length, entry.pathBytes.length + pad);
    line.set(fields, entry.pathBytes.length + pad);
    line[line.length - 1] = 0x0A;
    return line;
  }

  const ATTRIBUTE_LETTERS = [[0x20, 'A'], [0x10, 'D'], [0x08, 'V'], [0x04, 'S'], [0x02, 'H'],
    [0x01, 'R']];
  const attributeTexts = new Map();  // attribute byte -> its letters, as asked for

  function attributeLetters(attributes) {
    let text = attributeTexts.get(attributes);
    if (text === undefined) {
      text = ATTRIBUTE_LETTERS.filter(([bit]) => attributes & bit).map(([, l]) => l).join(' ');
      attributeTexts.set(attributes, text);
    }
    return text;
  }

  function pad(n, width) {
    const s = String(n);
    return s.length >= width ? s : '0'.repeat(width - s.length) + s;
  }

  function dateText(e) {
    return pad(e.year, 4) + '/' + pad(e.month, 2) + '/' + pad(e.day, 2);
  }

  function timeText(e) {
    return pad(e.hour, 2) + ':' + pad(e.minute, 2) + ':' + pad(e.second, 2);
  }

  // The rule the command dates files by: a real calendar date and time of
  // day, or the file keeps the time it is written.
  function isRealDate(e) {
    const days = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
    if (e.month < 1 || e.month > 12 || e.day < 1 || e.day > days[e.month - 1]) return false;
    const leap = (e.year % 4 === 0 && e.year % 100 !== 0) || e.year % 400 === 0;
    if (e.month === 2 && e.day === 29 && !leap) return false;
    return e.hour >= 0 && e.hour <= 23 && e.minute >= 0 && e.minute <= 59 && e.second >= 0 &&
        e.second <= 59;
  }

  // The DOS date and time a zip entry holds (local time, two-second steps,
  // 1980 to 2107). An entry's own date where it is a real one, which always
  // fits; otherwise `now`, the time the zip is made, held within the range.
  function dosStamp(e, now) {
    let t = e;
    if (!isRealDate(e)) {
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

  function concatBytes(parts) {
    const total = parts.reduce((n, p) => n + p.length, 0);
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  const SLASH = new Uint8Array([0x2F]);

  // Which files a run over `disks` writes, under which names, as the command
  // decides it: a file name belongs to the first entry name that gave it,
  // and the same entry name again (on a later disk, say) replaces the
  // earlier file; "", "." and ".." get no file, and neither does anything
  // inside a directory that gets none. Returns [{disk, entry, nameBytes,
  // utf8}] in the order the files are written; a replaced file is left out.
  function placeFiles(disks) {
    const placed = new Map();  // file name -> {entryKey, item}
    const items = [];
    for (const disk of disks) {
      const dirs = [];  // the host name of the directory open at each depth, or null
      for (const entry of disk.entries) {
        const own = entryHostName(entry);
        const parents = dirs.slice(0, entry.depth);
        if (entry.kind === 'directory') {
          dirs[entry.depth] = own;
          continue;
        }
        if (entry.kind !== 'file' || own === null || parents.some((p) => p === null)) continue;
        const parts = [];
        for (const p of parents) parts.push(p.bytes, SLASH);
        parts.push(own.bytes);
        const nameBytes = concatBytes(parts);
        // Names kept as bytes (not valid code page 932) go into a zip as
        // such, without the flag that marks UTF-8.
        const utf8 = !own.raw && !parents.some((p) => p.raw);
        const item = {disk: disk, entry: entry, nameBytes: nameBytes, utf8: utf8};
        const key = latin1(nameBytes);
        const entryKey = latin1(entry.pathBytes);
        const held = placed.get(key);
        if (held && held.entryKey !== entryKey) continue;
        if (held) items.splice(items.indexOf(held.item), 1);
        placed.set(key, {entryKey: entryKey, item: item});
        items.push(item);
      }
    }
    return items;
  }

  // Which files the zip holds and under which names: each disk's files as
  // the command writes them (placeFiles). Where two disks give the same
  // file name (compared without regard to case, as many systems that unpack
  // the zip compare them), every disk's files go into a folder of their
  // own, named by the disk's number ("01" to "64"), so that none is lost.
  function zipPlan(disks) {
    const perDisk = disks.map((disk) => placeFiles([disk]));
    const owner = new Map();
    let clash = false;
    perDisk.forEach((items, d) => {
      for (const item of items) {
        const key = latin1(item.nameBytes).toLowerCase();
        if (owner.has(key) && owner.get(key) !== d) clash = true;
        owner.set(key, d);
      }
    });
    const plan = [];
    perDisk.forEach((items) => {
      for (const item of items) {
        if (clash) {
          const folder = utf8Encoder.encode(pad(item.disk.number, 2) + '/');
          item.nameBytes = concatBytes([folder, item.nameBytes]);
        }
        plan.push(item);
      }
    });
    return {items: plan, folders: clash};
  }

  let crcTable = null;
  function crc32(bytes) {
    if (crcTable === null) {
      crcTable = new Uint32Array(256);
      for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c >>> 0;
      }
    }
    let crc = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
  }

  // A zip archive of stored (uncompressed) files, written as a list of byte
  // parts: the files of old disks are small, and storing keeps the page
  // fast and the archive exact. Every name and size here stays far below
  // the limits of the classic format (64 KiB names, 4 GiB offsets), as an
  // image the page can hold is under 2 GiB.
  class ZipWriter {
    constructor() {
      this.parts = [];
      this.central = [];
      this.offset = 0;
      this.count = 0;
    }

    add(nameBytes, utf8, data, stamp) {
      const flags = utf8 ? 0x0800 : 0;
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
      head.setUint32(38, (0o100644 << 16) >>> 0, true);  // a regular file, rw-r--r--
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

  // Writes the zip of every file the listed disks hold, disk by disk
  // through `reader`. `progress(done, total)` is told after each disk and
  // awaited, so a page can show it. Returns the parts and the plan.
  async function buildZip(reader, disks, recursive, now, progress) {
    const plan = zipPlan(disks);
    const zip = new ZipWriter();
    for (const disk of disks) {
      const items = plan.items.filter((item) => item.disk === disk);
      if (items.length > 0) {
        reader.loadDisk(disk.index, recursive);
        for (const item of items) {
          zip.add(item.nameBytes, item.utf8, reader.fileBytes(item.entry), dosStamp(item.entry, now));
        }
      }
      if (progress) await progress(disk.number, disks.length);
    }
    return {parts: zip.finish(), plan: plan};
  }

  return {
    ImageReader: ImageReader,
    notAnImageReason: notAnImageReason,
    decodeCp932: decodeCp932,
    displayName: displayName,
    hostName: hostName,
    entryHostName: entryHostName,
    listingLine: listingLine,
    attributeLetters: attributeLetters,
    dateText: dateText,
    timeText: timeText,
    isRealDate: isRealDate,
    dosStamp: dosStamp,
    placeFiles: placeFiles,
    zipPlan: zipPlan,
    crc32: crc32,
    ZipWriter: ZipWriter,
    buildZip: buildZip,
  };
});
