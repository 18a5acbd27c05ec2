// Runs the WebAssembly core under node and the native dimcut on the same
// images, without and with subdirectories (-r), and requires the same
// answers:
//   - every disk and entry object, faults included, as `dimcut -t --json`
//     writes them (the core's own fields, "page", aside);
//   - the listing's bytes, as `dimcut -l` writes them into a pipe;
//   - every file the core places in a zip: the file `dimcut -D --json`
//     wrote for that entry, with its bytes and time (TZ=UTC), under the
//     same name but for the characters a zip may not hold ('\' and ':');
//     an entry the core gives no file must be one whose name another
//     entry holds in the zip, or one the command gave none either;
//   - the zip itself, read back: names never rooted, without "..", '\' or
//     ':', flagged UTF-8 where they are not ASCII, the native bytes and
//     dates, a folder for every folder; and unpacked by unzip, bsdtar and
//     7zz (those installed) into the same tree;
//   - on the image of the shared name table, each case's display form and
//     zip name as the table gives them.
//
//   node compare-native.js CORE.js DIMCUT NAME_TABLE IMAGE_OR_DIRECTORY...
//
// Exit status 0 when every image agrees, 1 with the differences otherwise.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const lib = require('../dimcut-lib.js');
const {readZip} = require('./zip-reader.js');

const NATIVE_ENV = Object.assign({}, process.env, {TZ: 'UTC', LC_ALL: 'C.UTF-8'});

function runNative(dimcut, args, cwd) {
  return spawnSync(path.resolve(dimcut), args, {cwd: cwd, env: NATIVE_ENV, maxBuffer: 1 << 30});
}

function jsonLinesOf(buffer) {
  return buffer.toString('utf8').split('\n').filter((l) => l !== '').map((l) => JSON.parse(l));
}

// Every file below `dir` by its path from there ('/' between names, as
// latin1 keys of the bytes), with its bytes and time; folders as "dir/".
function treeOf(dir) {
  const tree = new Map();
  const walk = (at, prefix) => {
    for (const name of fs.readdirSync(at, {encoding: 'buffer'})) {
      const full = Buffer.concat([Buffer.from(at), Buffer.from('/'), name]);
      const key = prefix + name.toString('latin1');
      const stat = fs.statSync(full);
      if (stat.isDirectory()) {
        tree.set(key + '/', {folder: true});
        walk(full, key + '/');
      } else {
        tree.set(key, {bytes: fs.readFileSync(full), mtimeMs: stat.mtimeMs});
      }
    }
  };
  walk(dir, '');
  return tree;
}

function withTemporaryFolder(fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-compare-'));
  try {
    return fn(dir);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The native run that writes files: -D --json [-r], giving for each entry
// the file it wrote; returns the objects by disk and the written tree.
function nativeFiles(dimcut, image, recursive) {
  return withTemporaryFolder((dir) => {
    const args = ['-D', '--json'].concat(recursive ? ['-r'] : [], [path.resolve(image)]);
    const run = runNative(dimcut, args, dir);
    return {objects: jsonLinesOf(run.stdout), tree: treeOf(dir)};
  });
}

function withoutPage(object) {
  const copy = Object.assign({}, object);
  delete copy.page;
  return copy;
}

function utcStamp(mtimeMs) {
  const t = new Date(mtimeMs);
  const iso = t.toISOString().slice(0, 19);
  return lib.dosStamp(iso, true, new Date());
}

// Unpacks `zipFile` with each installed tool into its own folder and hands
// over the tree it made.
const UNPACKERS = [
  ['unzip', (zip, dir) => ['-q', '-o', zip, '-d', dir]],
  ['bsdtar', (zip, dir) => ['-x', '-f', zip, '-C', dir]],
  ['7zz', (zip, dir) => ['x', '-y', '-bso0', '-bsp0', '-o' + dir, zip]],
];
const installed = UNPACKERS.filter(([tool]) =>
  spawnSync('sh', ['-c', 'command -v ' + tool]).status === 0);

async function compareImage(reader, dimcut, image, recursive, faults) {
  const fail = (text) => faults.push(path.basename(image) + (recursive ? ' -r' : '') + ': ' + text);
  const imageBytes = new Uint8Array(fs.readFileSync(image));
  const count = reader.open(imageBytes);
  const r = recursive ? ['-r'] : [];

  // The objects of -t --json.
  const tested = jsonLinesOf(withTemporaryFolder((dir) =>
    runNative(dimcut, ['-t', '--json'].concat(r, [path.resolve(image)]), dir).stdout));
  const mine = [];
  const disks = [];
  for (let d = 0; d < count; d++) {
    const disk = reader.loadDisk(d, recursive);
    if (disk === null) {
      fail('the core gives nothing for disk ' + (d + 1));
      continue;
    }
    disks.push(disk);
    // A test lists no slot of a long name; the page shows none either.
    mine.push(disk.disk, ...disk.entries.filter((e) => !e.page.longNameSlot));
  }
  const imageObject = reader.image();
  if (imageObject.faults.length > 0) mine.push(imageObject);
  if (tested.length !== mine.length) {
    fail('the core gives ' + mine.length + ' objects, dimcut -t --json ' + tested.length);
  }
  for (let i = 0; i < Math.min(tested.length, mine.length); i++) {
    const want = JSON.stringify(tested[i]);
    const got = JSON.stringify(withoutPage(mine[i]));
    if (want !== got) fail('object ' + i + ' differs:\n    native ' + want + '\n    core   ' + got);
  }

  // The listing.
  const listing = Buffer.concat(disks.map((d) => Buffer.from(reader.listing(d.disk.disk - 1, recursive))));
  const nativeListing = withTemporaryFolder((dir) =>
    runNative(dimcut, ['-l'].concat(r, [path.resolve(image)]), dir).stdout);
  if (!listing.equals(nativeListing)) {
    fail('listing differs:\n--- native\n' + nativeListing.toString('latin1') + '--- core\n' +
        listing.toString('latin1'));
  }

  // The files, entry by entry, against what -D --json wrote.
  const native = nativeFiles(dimcut, image, recursive);
  const writtenOf = new Map();  // "disk/index" -> written path
  const counters = new Map();
  for (const o of native.objects) {
    if (o.type !== 'entry') continue;
    const index = counters.get(o.disk) || 0;
    counters.set(o.disk, index + 1);
    writtenOf.set(o.disk + '/' + index, o.written);
  }
  for (const disk of disks) {
    const number = disk.disk.disk;
    for (const e of disk.entries) {
      const written = writtenOf.get(number + '/' + e.page.index);
      if (e.kind !== 'file') continue;
      const file = e.page.file;
      if (file === null) {
        if (written && !/ is taken by |replaces its file/.test(e.page.reason)) {
          fail(e.path + ': no file in the zip (' + e.page.reason + '), dimcut wrote ' + written);
        }
        continue;
      }
      if (!written) {
        fail(e.path + ': the zip has ' + file + ', dimcut wrote no file');
        continue;
      }
      if (written.slice(3).replace(/[\\:]/g, '_') !== file) {
        fail(e.path + ': the zip names it ' + file + ', dimcut wrote ' + written);
      }
      const nativeFile = native.tree.get(Buffer.from(written).toString('latin1'));
      const bytes = reader.fileBytes(number - 1, e.page.index, recursive);
      if (!nativeFile || !Buffer.from(bytes).equals(nativeFile.bytes)) {
        fail(e.path + ': other bytes than dimcut\'s ' + written);
      } else if (e.timeValid) {
        const expected = Date.parse(e.time + 'Z');
        if (nativeFile.mtimeMs !== expected) {
          fail(e.path + ': native time ' + new Date(nativeFile.mtimeMs).toISOString() + ', entry ' +
              e.time);
        }
      }
    }
  }

  // The zip of everything, read back and unpacked.
  const chosen = disks.map((d) => [d.disk.disk - 1, null]);
  const plan = reader.zipPlan(recursive, chosen);
  const parts = await lib.buildZip(reader, plan, recursive, new Date(), null);
  checkZip(Buffer.concat(parts.map((p) => Buffer.from(p))), plan, native, fail);
}

function checkZip(zipBytes, plan, native, fail) {
  const entries = readZip(zipBytes, fail);
  if (entries.length !== plan.items.length) {
    fail('the zip holds ' + entries.length + ' entries, its plan ' + plan.items.length);
  }
  entries.forEach((e, i) => {
    const item = plan.items[i];
    const name = e.name.toString('utf8');
    const want = item ? item.path + (item.type === 'folder' ? '/' : '') : '';
    if (name !== want) fail('zip entry ' + i + ' is ' + JSON.stringify(name) + ', not ' + want);
    const parts = name.replace(/\/$/, '').split('/');
    if (name.startsWith('/') || /[\\:]/.test(name) || parts.some((p) => p === '' || p === '..' || p === '.')) {
      fail('zip entry ' + JSON.stringify(name) + ' may write outside its folder');
    }
    if (e.utf8 !== e.name.some((b) => b >= 0x80)) fail(JSON.stringify(name) + ': UTF-8 flag ' + e.utf8);
    if (!item || item.type !== 'file') return;
    // The native file of the same entry, where dimcut wrote one.
    const written = native.objects.filter((o) => o.type === 'entry' && o.disk === item.disk)[item.entry];
    if (!written || !written.written) return;
    const nativeFile = native.tree.get(Buffer.from(written.written).toString('latin1'));
    if (!nativeFile || !e.data.equals(nativeFile.bytes)) fail(JSON.stringify(name) + ': other bytes');
    if (item.timeValid) {
      const stamp = utcStamp(nativeFile.mtimeMs);
      if (stamp.date !== e.date || stamp.time !== e.time) {
        fail(JSON.stringify(name) + ': DOS time ' + e.date + ' ' + e.time + ', dimcut dated it ' +
            new Date(nativeFile.mtimeMs).toISOString());
      }
    }
  });
  // Every unpacker makes the zip's tree.
  const want = new Map();
  for (const e of entries) {
    const key = e.name.toString('latin1');
    want.set(key, e);
    // A file's folders exist after unpacking whether listed or not.
    const parts = key.split('/');
    for (let k = 1; k < parts.length; k++) {
      const folder = parts.slice(0, k).join('/') + '/';
      if (!want.has(folder)) want.set(folder, {folder: true});
    }
  }
  // unzip calls an empty zip a fault.
  if (entries.length === 0) return;
  withTemporaryFolder((dir) => {
    const zipFile = path.join(dir, 'all.zip');
    fs.writeFileSync(zipFile, zipBytes);
    for (const [tool, args] of installed) {
      const out = path.join(dir, tool);
      fs.mkdirSync(out);
      const run = spawnSync(tool, args(zipFile, out), {env: NATIVE_ENV});
      if (run.status !== 0) {
        fail(tool + ' failed: ' + run.stderr.toString());
        continue;
      }
      const got = treeOf(out);
      const same = got.size === want.size && [...want].every(([key, e]) => {
        const g = got.get(key);
        if (!g) return false;
        return key.endsWith('/') ? !!g.folder : !!g.bytes && g.bytes.equals(e.data);
      });
      if (!same) {
        fail(tool + ' unpacks ' + JSON.stringify([...got.keys()]) + ', the zip holds ' +
            JSON.stringify([...want.keys()]));
      }
    }
  });
}

// The name table's image: one disk per case, its one file holding the
// case's name ("what").
function checkNameTable(reader, image, tablePath, faults) {
  const rows = fs.readFileSync(tablePath, 'utf8').split('\n')
      .filter((l) => l !== '' && !l.startsWith('#')).map((l) => l.split('\t'));
  const byWhat = new Map(rows.map((r) => [r[0], {zip: r[4] || '', shown: r[5] || ''}]));
  const count = reader.open(new Uint8Array(fs.readFileSync(image)));
  let checked = 0;
  for (let d = 0; d < count; d++) {
    const disk = reader.loadDisk(d, false);
    const e = disk.entries[0];
    const what = Buffer.from(reader.fileBytes(d, 0, false)).toString();
    const row = byWhat.get(what);
    if (!row) {
      faults.push('name table: disk ' + (d + 1) + ' holds an unknown case ' + what);
      continue;
    }
    if (e.name !== row.shown) faults.push('name table ' + what + ': shown as ' + JSON.stringify(e.name));
    if ((e.page.file || '') !== row.zip) {
      faults.push('name table ' + what + ': zip name ' + JSON.stringify(e.page.file) + ', table ' +
          JSON.stringify(row.zip));
    }
    checked++;
  }
  if (checked < rows.length / 2) faults.push('name table: only ' + checked + ' cases on the image');
  return checked;
}

function imagesOf(inputs) {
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
  return images;
}

async function main() {
  const [coreJs, dimcut, nameTable, ...inputs] = process.argv.slice(2);
  if (!coreJs || !dimcut || !nameTable || inputs.length === 0) {
    console.error('usage: node compare-native.js CORE.js DIMCUT NAME_TABLE IMAGE_OR_DIRECTORY...');
    process.exit(2);
  }
  process.env.TZ = 'UTC';
  const images = imagesOf(inputs);
  const reader = new lib.ImageReader(await require(path.resolve(coreJs))());
  let failed = 0;
  let zips = 0;
  for (const image of images) {
    const faults = [];
    for (const recursive of [false, true]) {
      await compareImage(reader, dimcut, image, recursive, faults);
      zips++;
    }
    if (path.basename(image) === 'web-names-table.d88') {
      console.log('name table: ' + checkNameTable(reader, image, nameTable, faults) + ' cases');
    }
    if (faults.length > 0) {
      failed++;
      console.log('FAIL ' + image + '\n  ' + faults.join('\n  '));
    }
  }
  console.log(images.length + ' images, ' + zips + ' zips unpacked by ' +
      (installed.map(([t]) => t).join(', ') || 'no unpacker') + '; ' + failed + ' differ');
  process.exit(failed === 0 ? 0 : 1);
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = {runNative: runNative, nativeFiles: nativeFiles, jsonLinesOf: jsonLinesOf,
  treeOf: treeOf, imagesOf: imagesOf};
