// What the page's script decides itself, under node without a browser or
// the core: the DOS dates of zip entries, and the zip read back. Names,
// placement and the zip's folders are the core's (WebCoreTest.cc,
// compare-native.js).
//
//   node lib-test.js
'use strict';

const assert = require('assert');
const lib = require('../dimcut-lib.js');
const {readZip} = require('./zip-reader.js');

const failures = [];
function check(name, fn) {
  try {
    fn();
  } catch (e) {
    failures.push(name + ': ' + e.message);
  }
}

const bytes = (...b) => Uint8Array.from(b);
const ascii = (s) => Uint8Array.from(Buffer.from(s, 'latin1'));

const pad = (n) => String(n).padStart(2, '0');
const stamp = (year, month, day, hour, minute, second) =>
  [String(year).padStart(4, '0') + '-' + pad(month) + '-' + pad(day) + 'T' + pad(hour) + ':' +
   pad(minute) + ':' + pad(second), true];
const invalid = (...fields) => [stamp(...fields)[0], false];
const NOW = new Date(2026, 11, 14, 7, 30, 42);
// Entry date -> the zip's [year, month, day, hour, minute, second].
const DATE_CASES = [
  ['first day a zip holds', stamp(1980, 1, 1, 0, 0, 0), [1980, 1, 1, 0, 0, 0]],
  ['last day a zip holds', stamp(2107, 12, 31, 23, 59, 58), [2107, 12, 31, 23, 59, 58]],
  ['leap day', stamp(2000, 2, 29, 12, 0, 0), [2000, 2, 29, 12, 0, 0]],
  ['an odd second is stored as the even one before', stamp(1995, 4, 2, 10, 59, 59),
    [1995, 4, 2, 10, 59, 58]],
  ['no leap day in 2100', invalid(2100, 2, 29, 12, 0, 0), [2026, 12, 14, 7, 30, 42]],
  ['month 0', invalid(1995, 0, 10, 10, 0, 0), [2026, 12, 14, 7, 30, 42]],
  ['hour 24', invalid(1995, 4, 2, 24, 0, 0), [2026, 12, 14, 7, 30, 42]],
];

function fields(s) {
  return [(s.date >> 9) + 1980, (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63,
    (s.time & 31) * 2];
}

for (const [what, entry, want] of DATE_CASES) {
  check('dosStamp ' + what,
      () => assert.deepStrictEqual(fields(lib.dosStamp(entry[0], entry[1], NOW)), want));
}
check('dosStamp clamps a clock past 2107', () => {
  const late = new Date(2200, 5, 1, 12, 0, 0);
  assert.deepStrictEqual(fields(lib.dosStamp(...invalid(1995, 0, 1, 0, 0, 0), late)),
      [2107, 12, 31, 23, 59, 58]);
});
check('dosStamp clamps a clock before 1980', () => {
  const early = new Date(1970, 0, 1, 12, 0, 0);
  assert.deepStrictEqual(fields(lib.dosStamp(...invalid(1995, 0, 1, 0, 0, 0), early)),
      [1980, 1, 1, 0, 0, 0]);
});

check('a zip reads back with names, flags, bytes and dates', () => {
  const zip = new lib.ZipWriter();
  const when = lib.dosStamp(...stamp(1995, 4, 2, 12, 0, 0), NOW);
  // Name, UTF-8 flag, bytes; null bytes: a folder.
  const files = [['A.TXT', false, ascii('hello\n')], ['\u30b2\u30fc\u30e0', true, bytes()],
    ['D', false, null], ['D/E.BIN', false, Uint8Array.from({length: 70000}, (_, i) => i * 7)]];
  for (const [name, , data] of files) {
    if (data === null) {
      zip.addFolder(name, when);
    } else {
      zip.add(name, data, when);
    }
  }
  const faults = [];
  const entries = readZip(Buffer.concat(zip.finish()), (t) => faults.push(t));
  assert.deepStrictEqual(faults, []);
  assert.strictEqual(entries.length, files.length);
  entries.forEach((e, i) => {
    const [name, utf8, data] = files[i];
    assert.strictEqual(e.name.toString(), data === null ? name + '/' : name);
    assert.strictEqual(e.utf8, utf8);
    assert.ok(e.data.equals(Buffer.from(data === null ? [] : data)));
    assert.strictEqual(e.date, when.date);
    assert.strictEqual(e.time, when.time);
  });
});

check('crc32 of a known text', () => {
  assert.strictEqual(lib.crc32(ascii('123456789')), 0xCBF43926);
});

// A file whose bytes the core cannot give (no memory for them) fails the
// zip, naming the file: no empty file stands in its place.
async function zipOfAFileWithoutBytes() {
  const item = (entry, path) => ({type: 'file', disk: 1, entry: entry, path: path,
    time: '1995-04-02T12:00:00', timeValid: true});
  const plan = {items: [item(0, 'A.TXT'), item(1, 'B.TXT')]};
  const reader = {fileBytes: (disk, entry) => (entry === 0 ? ascii('a\n') : null)};
  await assert.rejects(lib.buildZip(reader, plan, false, NOW, null), /B\.TXT/);
}

zipOfAFileWithoutBytes().catch((e) => failures.push('a zip of a file without bytes: ' + e.message))
    .then(() => {
      if (failures.length > 0) {
        console.log('FAIL\n  ' + failures.join('\n  '));
        process.exit(1);
      }
      console.log('every rule of the page holds');
    });
