// The page's own rules, under node without a browser or the core: file
// names from entry names, zip dates, the zip's folders, and the zip itself
// read back.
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

// Entry name -> [file name bytes (hex) or null for no file, kept as bytes].
const NAME_CASES = [
  ['plain', ascii('README.TXT'), '524541444d452e545854', false],
  ['slash', ascii('A/B'), '415f42', false],
  ['control bytes', bytes(0x41, 0x1B, 0x7F), '415f5f', false],
  ['0x05 stands for 0xE5', bytes(0x05, 0x40), 'e89581', false],  // 0xE5 0x40 decoded
  ['katakana', bytes(0x83, 0x65, 0x83, 0x58, 0x83, 0x67), 'e38386e382b9e38388', false],
  ['half-width katakana', bytes(0xB1, 0xB2), 'efbdb1efbdb2', false],
  ['second byte 0x5C', bytes(0x95, 0x5C), 'e8a1a8', false],
  ['0x80 is no character', bytes(0x41, 0x80), '4180', true],
  ['lone lead byte', bytes(0x41, 0x81), '4181', true],
  ['empty', ascii(''), null, false],
  ['point', ascii('.'), null, false],
  ['two points', ascii('..'), null, false],
  ['three points', ascii('...'), '2e2e2e', false],
];

for (const [what, name, hex, raw] of NAME_CASES) {
  check('hostName ' + what, () => {
    const got = lib.hostName(name);
    if (hex === null) {
      assert.strictEqual(got, null);
      return;
    }
    assert.strictEqual(Buffer.from(got.bytes).toString('hex'), hex);
    assert.strictEqual(got.raw, raw);
    assert.ok(!got.text.includes('\ufffd'));
  });
}

const stamp = (year, month, day, hour, minute, second) =>
  ({year, month, day, hour, minute, second});
const NOW = new Date(2026, 11, 14, 7, 30, 42);
// Entry date -> the zip's [year, month, day, hour, minute, second].
const DATE_CASES = [
  ['first day a zip holds', stamp(1980, 1, 1, 0, 0, 0), [1980, 1, 1, 0, 0, 0]],
  ['last day a zip holds', stamp(2107, 12, 31, 23, 59, 58), [2107, 12, 31, 23, 59, 58]],
  ['leap day', stamp(2000, 2, 29, 12, 0, 0), [2000, 2, 29, 12, 0, 0]],
  ['no leap day in 2100', stamp(2100, 2, 29, 12, 0, 0), [2026, 12, 14, 7, 30, 42]],
  ['month 0', stamp(1995, 0, 10, 10, 0, 0), [2026, 12, 14, 7, 30, 42]],
  ['hour 24', stamp(1995, 4, 2, 24, 0, 0), [2026, 12, 14, 7, 30, 42]],
  ['second 60', stamp(1995, 4, 2, 10, 59, 60), [2026, 12, 14, 7, 30, 42]],
];

function fields(s) {
  return [(s.date >> 9) + 1980, (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63,
    (s.time & 31) * 2];
}

for (const [what, entry, want] of DATE_CASES) {
  check('dosStamp ' + what, () => assert.deepStrictEqual(fields(lib.dosStamp(entry, NOW)), want));
}
check('dosStamp clamps a clock past 2107', () => {
  const late = new Date(2200, 5, 1, 12, 0, 0);
  assert.deepStrictEqual(fields(lib.dosStamp(stamp(1995, 0, 1, 0, 0, 0), late)),
      [2107, 12, 31, 23, 59, 58]);
});
check('dosStamp clamps a clock before 1980', () => {
  const early = new Date(1970, 0, 1, 12, 0, 0);
  assert.deepStrictEqual(fields(lib.dosStamp(stamp(1995, 0, 1, 0, 0, 0), early)),
      [1980, 1, 1, 0, 0, 0]);
});

function disk(index, ...names) {
  return {index, number: index + 1, entries: names.map((n, i) => Object.assign(
      {index: i, nameBytes: ascii(n), pathBytes: ascii(n), kind: 'file', depth: 0},
      stamp(1995, 4, 2, 12, 0, 0)))};
}
const zipNames = (disks) => lib.zipPlan(disks).items.map((i) => Buffer.from(i.nameBytes).toString());

// Disks -> the zip's names.
const PLAN_CASES = [
  ['different names stay flat', [disk(0, 'A.TXT'), disk(1, 'B.TXT')], ['A.TXT', 'B.TXT']],
  ['a name on two disks gives folders', [disk(0, 'A.TXT', 'C'), disk(1, 'A.TXT')],
    ['01/A.TXT', '01/C', '02/A.TXT']],
  ['names that differ in case clash too', [disk(0, 'read.me'), disk(1, 'READ.ME')],
    ['01/read.me', '02/READ.ME']],
  ['the same entry name twice on a disk: the later one', [disk(0, 'X', 'Y', 'X')], ['Y', 'X']],
  ['two entry names, one file name: the first', [disk(0, 'A/B', 'A_B')], ['A_B']],
  ['names that get no file', [disk(0, '.', '..', 'OK')], ['OK']],
];
for (const [what, disks, want] of PLAN_CASES) {
  check('zipPlan ' + what, () => assert.deepStrictEqual(zipNames(disks), want));
}

check('a zip reads back with names, flags, bytes and dates', () => {
  const zip = new lib.ZipWriter();
  const when = lib.dosStamp(stamp(1995, 4, 2, 12, 0, 0), NOW);
  const files = [[ascii('A.TXT'), true, ascii('hello\n')], [bytes(0x41, 0x80), false, bytes()],
    [ascii('D/E.BIN'), true, Uint8Array.from({length: 70000}, (_, i) => i * 7)]];
  for (const [name, utf8, data] of files) zip.add(name, utf8, data, when);
  const faults = [];
  const entries = readZip(Buffer.concat(zip.finish()), (t) => faults.push(t));
  assert.deepStrictEqual(faults, []);
  assert.strictEqual(entries.length, files.length);
  entries.forEach((e, i) => {
    assert.ok(e.name.equals(Buffer.from(files[i][0])));
    assert.strictEqual(e.utf8, files[i][1]);
    assert.ok(e.data.equals(Buffer.from(files[i][2])));
    assert.strictEqual(e.date, when.date);
    assert.strictEqual(e.time, when.time);
  });
});

check('crc32 of a known text', () => {
  assert.strictEqual(lib.crc32(ascii('123456789')), 0xCBF43926);
});

if (failures.length > 0) {
  console.log('FAIL\n  ' + failures.join('\n  '));
  process.exit(1);
}
console.log('every rule of the page holds');
