// Runs the WebAssembly core under node and the native dimcut on the same
// images and requires the same results, byte for byte: the listing, and
// the files with their names, bytes and times (TZ=UTC, so a file's time is
// its entry's date and time read as UTC).
//
//   node compare-native.js CORE.js DIMCUT IMAGE_OR_DIRECTORY...
//
// Exit status 0 when every image agrees, 1 with the differences otherwise.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const lib = require('../dimcut-lib.js');

// What the core gives for one image: the listing's bytes and the files a
// run writes, by file name (as bytes, latin1 keys).
function throughCore(reader, imageBytes) {
  const count = reader.open(imageBytes);
  const lines = [];
  const disks = [];
  for (let d = 0; d < count; d++) {
    const disk = reader.loadDisk(d, false);
    if (disk === null) continue;
    disks.push(disk);
    for (const entry of disk.entries) lines.push(lib.listingLine(entry));
  }
  const files = new Map();
  const items = lib.placeFiles(disks);
  for (const disk of disks) {
    reader.loadDisk(disk.index, false);
    for (const item of items.filter((i) => i.disk === disk)) {
      files.set(Buffer.from(item.nameBytes).toString('latin1'),
          {bytes: reader.fileBytes(item.entry), entry: item.entry});
    }
  }
  return {listing: Buffer.concat(lines.map((l) => Buffer.from(l))), files: files};
}

function throughNative(dimcut, imagePath) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-native-'));
  try {
    const run = spawnSync(path.resolve(dimcut), [path.resolve(imagePath)], {
      cwd: dir,
      env: Object.assign({}, process.env, {TZ: 'UTC'}),
      maxBuffer: 1 << 30,
    });
    const files = new Map();
    for (const name of fs.readdirSync(dir, {encoding: 'buffer'})) {
      const full = Buffer.concat([Buffer.from(dir + '/'), name]);
      files.set(name.toString('latin1'),
          {bytes: fs.readFileSync(full), mtimeMs: fs.statSync(full).mtimeMs});
    }
    return {listing: run.stdout, status: run.status, files: files};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

function show(key) {
  return JSON.stringify(Buffer.from(key, 'latin1').toString('utf8'));
}

function compare(imagePath, core, native) {
  const faults = [];
  if (!core.listing.equals(native.listing)) {
    faults.push('listing differs:\n--- native\n' + native.listing.toString('latin1') +
        '--- wasm\n' + core.listing.toString('latin1'));
  }
  for (const [name, file] of native.files) {
    const mine = core.files.get(name);
    if (!mine) {
      faults.push('native wrote ' + show(name) + ', the core has no such file');
      continue;
    }
    if (!Buffer.from(mine.bytes).equals(file.bytes)) {
      faults.push(show(name) + ': ' + mine.bytes.length + ' bytes from the core, ' +
          file.bytes.length + ' natively, or different bytes');
    }
    const e = mine.entry;
    if (lib.isRealDate(e)) {
      const expected = Date.UTC(e.year, e.month - 1, e.day, e.hour, e.minute, e.second);
      if (file.mtimeMs !== expected) {
        faults.push(show(name) + ': native time ' + new Date(file.mtimeMs).toISOString() +
            ', entry ' + lib.dateText(e) + ' ' + lib.timeText(e));
      }
    }
  }
  for (const name of core.files.keys()) {
    if (!native.files.has(name)) faults.push('the core has ' + show(name) + ', native wrote none');
  }
  return faults;
}

async function main() {
  const [coreJs, dimcut, ...inputs] = process.argv.slice(2);
  if (!coreJs || !dimcut || inputs.length === 0) {
    console.error('usage: node compare-native.js CORE.js DIMCUT IMAGE_OR_DIRECTORY...');
    process.exit(2);
  }
  const images = [];
  for (const input of inputs) {
    if (fs.statSync(input).isDirectory()) {
      for (const name of fs.readdirSync(input).sort()) {
        if (name.endsWith('.d88')) images.push(path.join(input, name));
      }
    } else {
      images.push(input);
    }
  }
  const reader = new lib.ImageReader(await require(path.resolve(coreJs))());
  let failed = 0;
  let files = 0;
  for (const image of images) {
    const core = throughCore(reader, new Uint8Array(fs.readFileSync(image)));
    const native = throughNative(dimcut, image);
    const faults = compare(image, core, native);
    files += native.files.size;
    if (faults.length > 0) {
      failed++;
      console.log('FAIL ' + image + '\n  ' + faults.join('\n  '));
    }
  }
  console.log(images.length + ' images, ' + files + ' native files compared, ' + failed +
      ' differ');
  process.exit(failed === 0 ? 0 : 1);
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = {throughNative: throughNative};
