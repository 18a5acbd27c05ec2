// Opens the built page (build-wasm/web/index.html, from file://) in headless
// Chromium and gives it images as a person would, through the file chooser.
// For each image the page must show exactly what the native dimcut lists,
// every file it offers must download with the native file's name and bytes,
// and the zip must hold the native files with their bytes and dates. The
// page must make no request beyond its own files. A screenshot of the page
// (and one at a phone's width) is kept.
//
//   node e2e.js WEB_DIR DIMCUT OUT_DIR IMAGE_OR_DIRECTORY...
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');
const lib = require('../dimcut-lib.js');
const {throughNative} = require('./compare-native.js');
const {readZip} = require('./zip-reader.js');

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The disk headings of images whose headers the image builder wrote:
// number, the header's name and its write protection.
const EXPECTED_TITLES = {
  'web-write-protected.d88': ['Disk 1: GUARDED (write-protected)', 'Disk 2: OPEN'],
  'sample.d88': ['Disk 1: SAMPLE DISK 1', 'Disk 2: SAMPLE DISK 2'],
};

// Images with more files than this have only some of them downloaded one by
// one (the first file of each disk); the zip holds them all.
const SINGLE_DOWNLOAD_LIMIT = 200;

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

async function launch(userDataDir) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    viewport: {width: 1100, height: 900},
  });
}

async function openImage(page, image) {
  await page.setInputFiles('#file', image);
  await page.waitForFunction(
      () => ['listed', 'not-an-image', 'failed'].includes(document.body.dataset.phase),
      null, {timeout: 120000});
  return page.evaluate(() => document.body.dataset.phase);
}

// What the page shows and holds: the listing's bytes as the command would
// print them from the page's disks, and every row's cells.
async function pageListing(page) {
  return page.evaluate(() => {
    const lib = window.DimcutLib;
    const lines = [];
    for (const disk of window.dimcutState.disks) {
      for (const entry of disk.entries) lines.push(...lib.listingLine(entry));
    }
    const sections = [...document.querySelectorAll('#disks section.disk')].map((s) => ({
      title: s.querySelector('h3').textContent,
      rows: [...s.querySelectorAll('tbody tr')].map(
          (tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
    }));
    const expected = window.dimcutState.disks.map((disk) => ({
      title: 'Disk ' + disk.number +
          (lib.displayName(disk.nameBytes) === '' ? ' (no name)' :
                                                   ': ' + lib.displayName(disk.nameBytes)) +
          (disk.writeProtected ? ' (write-protected)' : ''),
      rows: disk.entries.map((e) => [lib.displayName(e.pathBytes), String(e.size),
        lib.dateText(e), lib.timeText(e), lib.attributeLetters(e.attributes)]),
    }));
    return {bytes: lines, sections: sections, expected: expected};
  });
}

function sameRows(shown, expected) {
  if (shown.length !== expected.length) return false;
  return shown.every((s, i) => s.title === expected[i].title &&
      s.rows.length === expected[i].rows.length &&
      s.rows.every((r, j) => expected[i].rows[j].every((cell, k) => r[k] === cell)));
}

// Clicks and takes the download the click starts. On a loaded machine
// Chromium now and then drops one, so a click that gives none within a
// while is made once more (and said); a download that never comes fails.
async function saveDownload(page, click) {
  // Chromium drops a download now and then where one follows another
  // within moments; a person never clicks that fast.
  await page.waitForTimeout(150);
  for (let attempt = 0;; attempt++) {
    try {
      const [download] = await Promise.all([
        page.waitForEvent('download', {timeout: 20000}), click()]);
      const file = await download.path();
      return {name: download.suggestedFilename(), bytes: fs.readFileSync(file)};
    } catch (e) {
      if (attempt > 0 || e.name !== 'TimeoutError') throw e;
      console.log('no download within 20 s; clicking again' + (process.env.DIMCUT_E2E_VERBOSE ? ' (' + page.url() + ')' : ''));
    }
  }
}

// Names that Chromium changes by its own rules when it saves a download
// (leading or trailing dots, a leading '~', the characters Windows forbids,
// names of only underscores); the zip keeps them as they are.
function browserRenames(name) {
  return /^[.~]|\.$|[\\<>:"|?*]/.test(name) || /^_+$/.test(name);
}

async function checkImage(page, image, dimcut, faults) {
  const fail = (text) => faults.push(path.basename(image) + ': ' + text);
  if (process.env.DIMCUT_E2E_VERBOSE) console.log('image ' + image);
  const native = throughNative(dimcut, image);
  const phase = await openImage(page, image);
  if (phase === 'not-an-image') {
    if (native.listing.length !== 0) fail('the page calls it no image; dimcut lists it');
    return {files: 0};
  }
  if (phase !== 'listed') {
    fail('the page ended in phase ' + phase);
    return {files: 0};
  }
  const shown = await pageListing(page);
  if (!Buffer.from(shown.bytes).equals(native.listing)) {
    fail('listing differs from dimcut\'s:\n' + Buffer.from(shown.bytes).toString('latin1') +
        '--- dimcut\n' + native.listing.toString('latin1'));
  }
  if (!sameRows(shown.sections, shown.expected)) fail('the table shows other facts than the listing');
  const titles = EXPECTED_TITLES[path.basename(image)];
  if (titles && JSON.stringify(shown.sections.map((s) => s.title)) !== JSON.stringify(titles)) {
    fail('disks shown as ' + JSON.stringify(shown.sections.map((s) => s.title)));
  }

  // Single downloads: each must be the native file of that name, where the
  // native run kept that entry's file (a later disk may have replaced it).
  const buttons = await page.$$('#disks button[data-entry]');
  const files = native.files;
  let checked = 0;
  const plan = await page.evaluate(() => {
    const lib = window.DimcutLib;
    return lib.placeFiles(window.dimcutState.disks).map((item) => ({
      disk: item.disk.index, entry: item.entry.index,
      key: Array.from(item.nameBytes).map((b) => String.fromCharCode(b)).join(''),
      entryName: Array.from(item.entry.nameBytes),
    }));
  });
  const kept = new Map(plan.map((p) => [p.disk + '/' + p.entry, p]));
  let seenDisks = new Set();
  for (const button of buttons) {
    const disk = await button.getAttribute('data-disk');
    const entry = await button.getAttribute('data-entry');
    if (buttons.length > SINGLE_DOWNLOAD_LIMIT && seenDisks.has(disk)) continue;
    seenDisks.add(disk);
    const placed = kept.get(disk + '/' + entry);
    if (placed === undefined) continue;  // replaced by a later entry of the same name
    if (process.env.DIMCUT_E2E_VERBOSE) console.log('  download ' + disk + '/' + entry);
    const got = await saveDownload(page, () => button.click());
    const nativeFile = files.get(placed.key);
    if (!nativeFile) {
      fail('the page offers ' + JSON.stringify(got.name) + ', dimcut wrote no such file');
      continue;
    }
    // A name kept as bytes (not code page 932) is spelled with '_' for the
    // bytes that start no character, where node's decoder and the browser's
    // cut differently; the others must come out exactly.
    const want = lib.hostName(Uint8Array.from(placed.entryName));
    if (want.raw ? got.name.includes('\ufffd') :
                   got.name !== want.text && !browserRenames(want.text)) {
      fail('download named ' + JSON.stringify(got.name) + ', not ' + JSON.stringify(want.text));
    }
    if (!got.bytes.equals(nativeFile.bytes)) fail(JSON.stringify(got.name) + ': other bytes than dimcut\'s');
    checked++;
  }

  // The zip: every native file with its bytes and date; with folders per
  // disk, the native file is the last disk's of that name.
  if (files.size > 0) {
    const zipped = await saveDownload(page, () => page.click('#zip'));
    const entries = readZip(zipped.bytes, fail);
    const folders = await page.evaluate(
        () => window.DimcutLib.zipPlan(window.dimcutState.disks).folders);
    const byName = new Map();
    for (const e of entries) {
      const key = folders ? e.name.subarray(3).toString('latin1') : e.name.toString('latin1');
      byName.set(key, e);  // in disk order, so the last disk's stays
    }
    if (!folders && entries.length !== files.size) {
      fail('the zip holds ' + entries.length + ' files, dimcut wrote ' + files.size);
    }
    for (const [key, file] of files) {
      const e = byName.get(key);
      if (!e) {
        fail('the zip lacks ' + JSON.stringify(Buffer.from(key, 'latin1').toString()));
        continue;
      }
      if (!e.data.equals(file.bytes)) fail('zip entry ' + JSON.stringify(e.name.toString()) + ': other bytes');
      const when = new Date(file.mtimeMs);
      const written = Math.abs(file.mtimeMs - Date.now()) < 600000;
      if (!written) {
        const stamp = lib.dosStamp({year: when.getUTCFullYear(), month: when.getUTCMonth() + 1,
          day: when.getUTCDate(), hour: when.getUTCHours(), minute: when.getUTCMinutes(),
          second: when.getUTCSeconds()}, new Date());
        if (stamp.date !== e.date || stamp.time !== e.time) {
          fail('zip entry ' + JSON.stringify(e.name.toString()) + ': date ' + e.date + ' ' + e.time +
              ', dimcut dated the file ' + when.toISOString());
        }
      }
    }
  }
  return {files: checked};
}

async function checkTree(page, image, faults) {
  await page.reload();
  await page.waitForFunction(() => window.dimcutState && window.dimcutState.core);
  await page.check('#recursive');
  await openImage(page, image);
  const paths = await page.$$eval('#disks td.name', (cells) => cells.map((c) => c.textContent));
  const listed = ['TOP.TXT', 'DOCS', 'DOCS/GUIDE.TXT', 'DOCS/SUB', 'DOCS/SUB/DEEP.BIN',
    'DOCS/SUB/BACK', 'DOCS/\u30c6'];
  if (JSON.stringify(paths) !== JSON.stringify(listed)) {
    faults.push('web-tree.d88 with subdirectories lists ' + JSON.stringify(paths));
  }
  const zipped = await saveDownload(page, () => page.click('#zip'));
  const got = readZip(zipped.bytes, (t) => faults.push('web-tree.d88: ' + t))
      .map((e) => e.name.toString() + ':' + e.data.length).sort();
  const want = ['DOCS/GUIDE.TXT:6', 'DOCS/SUB/DEEP.BIN:2000', 'DOCS/\u30c6:5', 'TOP.TXT:4'];
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    faults.push('web-tree.d88 with subdirectories zips ' + JSON.stringify(got));
  }
  await page.uncheck('#recursive');
}

async function main() {
  const [webDir, dimcut, outDir, ...inputs] = process.argv.slice(2);
  if (!webDir || !dimcut || !outDir || inputs.length === 0) {
    console.error('usage: node e2e.js WEB_DIR DIMCUT OUT_DIR IMAGE_OR_DIRECTORY...');
    process.exit(2);
  }
  process.env.TZ = 'UTC';
  fs.mkdirSync(outDir, {recursive: true});
  const webRoot = 'file://' + path.resolve(webDir) + '/';
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-chromium-'));
  const context = await launch(profile);
  const requests = [];
  const foreign = [];
  context.on('request', (r) => {
    requests.push(r.url());
    const url = r.url();
    if (!(url.startsWith(webRoot) || url.startsWith('blob:') || url.startsWith('data:'))) {
      foreign.push(url);
    }
  });
  const faults = [];
  const consoleErrors = [];
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => consoleErrors.push(e.message));
    await page.goto(webRoot + 'index.html');
    await page.waitForFunction(() => window.dimcutState && window.dimcutState.core);
    let files = 0;
    const images = imagesOf(inputs);
    for (const image of images) {
      const r = await checkImage(page, image, dimcut, faults);
      files += r.files;
      if (path.basename(image) === 'sample.d88') {
        await page.screenshot({path: path.join(outDir, 'screenshot.png'), fullPage: true});
        await page.setViewportSize({width: 390, height: 844});
        await page.screenshot({path: path.join(outDir, 'screenshot-phone.png'), fullPage: true});
        await page.setViewportSize({width: 1100, height: 900});
      }
    }
    // Subdirectories, where the command has no option for them yet: the
    // files inside come with their paths, and a directory that leads back
    // to its parent is listed but not entered again.
    const tree = images.find((i) => path.basename(i) === 'web-tree.d88');
    if (tree) await checkTree(page, tree, faults);

    // A file that is no image at all gets a message; the keyboard reaches
    // the chooser first.
    await page.reload();
    await page.waitForFunction(() => window.dimcutState && window.dimcutState.core);
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
    if (focused !== 'file') faults.push('the first Tab does not reach the file chooser (it reached ' + focused + ')');
    const text = path.join(profile, 'notes.txt');
    fs.writeFileSync(text, 'not a disk image\n');
    if (await openImage(page, text) !== 'not-an-image') faults.push('a short text file is not reported as no image');
    const message = await page.textContent('#error');
    if (!/not a D88 disk image/.test(message)) faults.push('no clear message for a text file: ' + message);
    console.log(images.length + ' images, ' + files + ' single downloads checked, ' +
        requests.length + ' requests (' + foreign.length + ' beyond the page\'s own files)');
  } finally {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  if (foreign.length > 0) faults.push('requests beyond the page\'s files: ' + foreign.join(', '));
  if (consoleErrors.length > 0) faults.push('errors in the page: ' + consoleErrors.join('; '));
  if (faults.length > 0) {
    console.log('FAIL\n  ' + faults.join('\n  '));
    process.exit(1);
  }
  console.log('the page agrees with dimcut');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
