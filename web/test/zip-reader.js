// Reads a zip as the page writes it (stored files) back into its entries,
// checking the structure on the way: the central directory, each local
// header against it, and every file's CRC-32.
'use strict';

const lib = require('../dimcut-lib.js');

// Returns [{name (Buffer), data (Buffer), date, time, utf8}] in archive
// order; `fail(text)` is told of every fault found.
function readZip(zip, fail) {
  const endAt = zip.length - 22;
  if (endAt < 0 || zip.readUInt32LE(endAt) !== 0x06054B50) {
    fail('the zip has no end record where it should');
    return [];
  }
  const count = zip.readUInt16LE(endAt + 10);
  let at = zip.readUInt32LE(endAt + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014B50) {
      fail('central directory entry ' + i + ' is damaged');
      return entries;
    }
    const flags = zip.readUInt16LE(at + 8);
    const method = zip.readUInt16LE(at + 10);
    const time = zip.readUInt16LE(at + 12);
    const date = zip.readUInt16LE(at + 14);
    const crc = zip.readUInt32LE(at + 16);
    const size = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extra = zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength);
    at += 46 + nameLength + extra;
    const localName = zip.subarray(local + 30, local + 30 + zip.readUInt16LE(local + 26));
    if (zip.readUInt32LE(local) !== 0x04034B50 || !localName.equals(name) ||
        zip.readUInt16LE(local + 10) !== time || zip.readUInt16LE(local + 12) !== date) {
      fail('the local header of ' + JSON.stringify(name.toString()) + ' does not match');
    }
    const dataAt = local + 30 + localName.length + zip.readUInt16LE(local + 28);
    const data = zip.subarray(dataAt, dataAt + size);
    if (method !== 0 || lib.crc32(data) !== crc) {
      fail(JSON.stringify(name.toString()) + ': method ' + method + ' or CRC-32 wrong');
    }
    entries.push({name: name, data: data, date: date, time: time, utf8: (flags & 0x0800) !== 0});
  }
  return entries;
}

module.exports = {readZip: readZip};
