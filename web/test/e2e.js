// Opens the built page (build-wasm/web/index.html) in headless Chromium and
// uses it as a person would: through the file chooser, the keyboard, the
// filter and the buttons. It requires:
//   - for each image, the page shows every disk the native
//     `dimcut -t --json` lists, with its faults (a disk of no layout with
//     its reason, wherever it lies in the image), and the table what it
//     lists (names, sizes, dates, times, attributes); it marks exactly the
//     damaged entries with their fault lines, and every file it offers
//     downloads with the bytes the native build writes for that entry; the
//     zip holds the native files with their bytes and dates, and its note
//     names the damaged files;
//   - on the image of the shared name table, the names shown, the single
//     downloads' names and the zip's names as the table's display and zip
//     columns give them;
//   - the races: a changed option and a second image while an image is
//     read; Cancel, while reading and while zipping;
//   - the longest task on the page's thread while the 64-disk image is
//     listed and zipped (a longtask observer), printed and kept in
//     longtasks.json: a figure of speed, whose target (under 50 ms) the web
//     benchmark holds it to (bench/run_web_bench.js), as the project
//     measures speed by benchmarks and never fails a test on a time;
//   - a text and a hex preview; the filter and "zip the chosen" against
//     `dimcut -C DIR IMAGE PATTERN`; the tab order, the skip link, the
//     status region's announcements, focus rings of 3:1 on both themes;
//   - the Japanese page (--lang=ja), the page at 320 px with its buttons on
//     screen (screenshots kept), axe-core clean of level A and AA;
//   - served over HTTP, the service worker serving the page offline;
//   - no request beyond the page's own files, counted.
//
//   node e2e.js WEB_DIR DIMCUT OUT_DIR NAME_TABLE IMAGE_OR_DIRECTORY...
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {chromium} = require('playwright-core');
const {runNative, nativeFiles, jsonLinesOf, treeOf, imagesOf} = require('./compare-native.js');
const {readZip} = require('./zip-reader.js');
const lib = require('../dimcut-lib.js');

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The disk headings of images whose headers the image builder wrote.
const EXPECTED_TITLES = {
  'web-write-protected.d88': ['Disk 1: GUARDED (write-protected)', 'Disk 2: OPEN'],
  'sample.d88': ['Disk 1: SAMPLE DISK 1', 'Disk 2: SAMPLE DISK 2'],
};

// Images with more files than this have only some downloaded one by one
// (the first file of each disk); the zip holds them all.
const SINGLE_DOWNLOAD_LIMIT = 60;

const faults = [];
const out = {dir: null};

async function launch(userDataDir, options) {
  return chromium.launchPersistentContext(userDataDir, Object.assign({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    viewport: {width: 1100, height: 900},
  }, options || {}));
}

// Every task of the page's thread over 50 ms, from the page's start.
function watchLongTasks() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push({start: e.startTime, ms: e.duration});
  }).observe({type: 'longtask', buffered: true});
}

async function ready(page) {
  await page.waitForFunction(() => window.dimcutState && window.dimcutState.ready, null,
      {timeout: 30000});
}

async function settled(page) {
  await page.waitForFunction(() => ['listed', 'not-an-image', 'failed', 'cancelled', 'zipped']
      .includes(document.body.dataset.phase), null, {timeout: 180000});
  return page.evaluate(() => document.body.dataset.phase);
}

async function openImage(page, image) {
  await page.setInputFiles('#file', image);
  return settled(page);
}

// Clicks and takes the download the click starts. On a loaded machine
// Chromium now and then drops one where one follows another within
// moments, so a click that gives none within a while is made once more.
async function saveDownload(page, click) {
  await page.waitForTimeout(150);
  for (let attempt = 0;; attempt++) {
    try {
      const [download] = await Promise.all([
        page.waitForEvent('download', {timeout: 20000}), click()]);
      const file = await download.path();
      return {name: download.suggestedFilename(), bytes: fs.readFileSync(file)};
    } catch (e) {
      if (attempt > 0 || e.name !== 'TimeoutError') throw e;
      console.log('no download within 20 s; clicking again');
    }
  }
}

// Names that Chromium changes by its own rules when it saves a download
// (leading or trailing dots, a leading '~', the characters Windows forbids,
// names of only underscores); the zip keeps them as they are.
function browserRenames(name) {
  return /^[.~]|\.$|[\\<>:"|?*]/.test(name) || /^_+$/.test(name);
}

// What the page holds and shows: its disks as the core described them and
// every row's cells.
async function pageListing(page) {
  return page.evaluate(() => ({
    disks: window.dimcutState.disks.map((d) => ({index: d.index, disk: d.disk, entries: d.entries})),
    sections: [...document.querySelectorAll('#disks section.disk')].map((s) => ({
      title: s.querySelector('h3').textContent,
      faultLines: [...s.querySelectorAll('.disk-faults li')].map((li) => li.textContent),
      empty: s.querySelector('p.empty') !== null,
      rows: [...s.querySelectorAll('tbody tr')].map((tr) => ({
        cells: [...tr.cells].map((td) => td.textContent),
        path: tr.querySelector('.path').textContent,
        damaged: tr.classList.contains('damaged'),
        faultLines: [...tr.querySelectorAll('.faults li')].map((li) => li.textContent),
        described: tr.querySelector('.damage') ?
            document.getElementById(tr.querySelector('.damage').getAttribute('aria-describedby'))
                .textContent : null,
        hidden: tr.hidden,
      })),
    })),
  }));
}

function listedTime(iso) {
  return [iso.slice(0, 4) + '/' + iso.slice(5, 7) + '/' + iso.slice(8, 10), iso.slice(11, 19)];
}

// The zip the click makes, read back, against the native files of the
// same entries (state.lastZip tells which entry each file is).
async function checkZip(page, click, native, fail, what) {
  const zipped = await saveDownload(page, click);
  const entries = readZip(zipped.bytes, fail);
  const last = await page.evaluate(() => window.dimcutState.lastZip);
  const files = entries.filter((e) => !e.name.toString().endsWith('/'));
  if (files.length !== last.files.length) {
    fail(what + ': the zip holds ' + files.length + ' files, the page says ' + last.files.length);
  }
  const byDisk = new Map();
  for (const o of native.objects) {
    if (o.type !== 'entry') continue;
    if (!byDisk.has(o.disk)) byDisk.set(o.disk, []);
    byDisk.get(o.disk).push(o);
  }
  files.forEach((e, i) => {
    const [disk, entry] = last.files[i] || [];
    const o = (byDisk.get(disk) || [])[entry];
    const name = e.name.toString();
    if (/^\/|\\|:|(^|\/)\.\.?(\/|$)/.test(name)) fail(what + ': zip name ' + JSON.stringify(name));
    if (e.utf8 !== e.name.some((b) => b >= 0x80)) fail(what + ': ' + name + ' UTF-8 flag ' + e.utf8);
    if (!o || !o.written) return;  // the command wrote none for it (a name a zip keeps apart)
    const file = native.tree.get(Buffer.from(o.written).toString('latin1'));
    if (!file || !e.data.equals(file.bytes)) fail(what + ': zip entry ' + name + ': other bytes');
    if (file && o.timeValid) {
      const stamp = lib.dosStamp(new Date(file.mtimeMs).toISOString().slice(0, 19), true, new Date());
      if (stamp.date !== e.date || stamp.time !== e.time) fail(what + ': ' + name + ': other date');
    }
  });
  return {entries: entries, last: last};
}

async function checkImage(page, image, dimcut) {
  const fail = (text) => faults.push(path.basename(image) + ': ' + text);
  const tested = jsonLinesOf(runNative(dimcut, ['-t', '--json', path.resolve(image)], os.tmpdir())
      .stdout).filter((o) => o.type !== 'image');
  const phase = await openImage(page, image);
  if (phase === 'not-an-image') {
    if (tested.length !== 0) fail('the page calls it no image; dimcut lists it');
    return 0;
  }
  if (phase !== 'listed') {
    fail('the page ended in phase ' + phase);
    return 0;
  }
  const shown = await pageListing(page);
  // Rows against the native objects, in order.
  const nativeDisks = tested.filter((o) => o.type === 'disk');
  if (nativeDisks.length !== shown.sections.length) {
    fail(shown.sections.length + ' disks shown, dimcut lists ' + nativeDisks.length);
  }
  // Each disk's faults, one of no layout with its reason, as dimcut -t
  // gives them; a disk without entries says so.
  nativeDisks.forEach((o, d) => {
    const section = shown.sections[d];
    if (!section) return;
    const lines = o.faults.map((f) => f.text);
    if (JSON.stringify(section.faultLines) !== JSON.stringify(lines)) {
      fail('disk ' + o.disk + ' shows the faults ' + JSON.stringify(section.faultLines) +
          ', dimcut -t ' + JSON.stringify(lines));
    }
    const entries = tested.filter((e) => e.type === 'entry' && e.disk === o.disk).length;
    if (section.empty !== (entries === 0)) {
      fail('disk ' + o.disk + (section.empty ? ' says it is empty' : ' does not say it is empty'));
    }
  });
  const nativeEntries = tested.filter((o) => o.type === 'entry');
  const rows = [].concat(...shown.sections.map((s) => s.rows));
  if (rows.length !== nativeEntries.length) {
    fail(rows.length + ' rows shown, dimcut lists ' + nativeEntries.length);
  }
  rows.forEach((row, i) => {
    const o = nativeEntries[i];
    if (!o) return;
    const [date, time] = listedTime(o.time);
    const want = [o.path, String(o.size), date, time, o.attributes.split('').join(' ')];
    const got = [row.path].concat(row.cells.slice(2, 6));
    if (JSON.stringify(got) !== JSON.stringify(want)) {
      fail('row ' + i + ' shows ' + JSON.stringify(got) + ', dimcut ' + JSON.stringify(want));
    }
    const lines = o.faults.map((f) => f.text);
    if (row.damaged !== lines.length > 0 || JSON.stringify(row.faultLines) !== JSON.stringify(lines) ||
        (lines.length > 0 && row.described !== lines.join(''))) {
      fail('row ' + i + ' (' + o.path + ') marks ' + JSON.stringify(row.faultLines) + ', dimcut -t ' +
          JSON.stringify(lines));
    }
  });
  const titles = EXPECTED_TITLES[path.basename(image)];
  if (titles && JSON.stringify(shown.sections.map((s) => s.title)) !== JSON.stringify(titles)) {
    fail('disks shown as ' + JSON.stringify(shown.sections.map((s) => s.title)));
  }

  // Single downloads: the native file of that entry, under the page's name.
  const native = nativeFiles(dimcut, image, false);
  const written = new Map();
  const counters = new Map();
  for (const o of native.objects) {
    if (o.type !== 'entry') continue;
    const n = counters.get(o.disk) || 0;
    counters.set(o.disk, n + 1);
    written.set((o.disk - 1) + '/' + n, o.written);
  }
  const buttons = await page.$$('#disks button[data-action=download]');
  const seen = new Set();
  let checked = 0;
  for (const b of buttons) {
    const disk = Number(await b.getAttribute('data-disk'));
    const entry = Number(await b.getAttribute('data-entry'));
    if (buttons.length > SINGLE_DOWNLOAD_LIMIT && seen.has(disk)) continue;
    seen.add(disk);
    const e = shown.disks.find((d) => d.index === disk).entries[entry];
    const got = await saveDownload(page, () => b.click());
    const want = e.page.file.split('/').pop();
    if (got.name !== want && !browserRenames(want)) {
      fail('download named ' + JSON.stringify(got.name) + ', not ' + JSON.stringify(want));
    }
    const w = written.get(disk + '/' + entry);
    const file = w && native.tree.get(Buffer.from(w).toString('latin1'));
    if (w && (!file || !got.bytes.equals(file.bytes))) fail(JSON.stringify(want) + ': other bytes');
    checked++;
  }

  // The zip of everything, and its note on the damaged files.
  const files = shown.disks.reduce((n, d) => n + d.entries.filter((e) => e.page.file).length, 0);
  if (files > 0) {
    const {last} = await checkZip(page, () => page.click('#zip'), native, fail, 'zip');
    const note = await page.textContent('#zip-note');
    for (const [disk, entry] of last.files) {
      const e = shown.disks.find((d) => d.index === disk - 1).entries[entry];
      if (e.faults.length > 0 && !note.includes(e.path + ': ' + e.faults[0].text)) {
        fail('the zip\'s note does not name the damaged ' + e.path);
      }
    }
    const status = await page.textContent('#status');
    if (!/The zip is ready/.test(status)) fail('the status says ' + JSON.stringify(status));
  }
  return checked;
}

// The shared name table's image: names shown, single downloads and zip
// names as the table's display and zip columns.
async function checkNameTable(page, image, tablePath) {
  const fail = (text) => faults.push('name table: ' + text);
  const rows = fs.readFileSync(tablePath, 'utf8').split('\n')
      .filter((l) => l !== '' && !l.startsWith('#')).map((l) => l.split('\t'));
  const byWhat = new Map(rows.map((r) => [r[0], {zip: r[4] || '', shown: r[5] || ''}]));
  if (await openImage(page, image) !== 'listed') return fail('not listed');
  const shown = await pageListing(page);
  const cases = new Map();  // disk index -> case
  for (const d of shown.disks) {
    // Each disk's one file holds the name of its case.
    await page.click('#disks button[data-action=preview][data-disk="' + d.index + '"]');
    await page.waitForFunction(() => document.getElementById('preview').open);
    const what = await page.evaluate(() => document.getElementById('preview-content').textContent);
    await page.click('#preview-close');
    await page.waitForFunction(() => !document.getElementById('preview').open);
    const row = byWhat.get(what);
    cases.set(d.index, row);
    if (!row) {
      fail('disk ' + (d.index + 1) + ' holds no case of the table');
      continue;
    }
    const section = shown.sections[shown.disks.indexOf(d)];
    if (section.rows[0].path !== row.shown) {
      fail(what + ' shows ' + JSON.stringify(section.rows[0].path) + ', not ' + JSON.stringify(row.shown));
    }
    const button = await page.$('#disks button[data-action=download][data-disk="' + d.index + '"]');
    if (button === null) {
      if (row.zip !== '') fail(what + ' gets no download, the table names it ' + row.zip);
      continue;
    }
    const got = await saveDownload(page, () => button.click());
    if (got.name !== row.zip && !browserRenames(row.zip)) {
      fail(what + ' downloads as ' + JSON.stringify(got.name) + ', not ' + JSON.stringify(row.zip));
    }
  }
  const zipped = await saveDownload(page, () => page.click('#zip'));
  const last = await page.evaluate(() => window.dimcutState.lastZip);
  const names = readZip(zipped.bytes, fail).filter((e) => !e.name.toString().endsWith('/'))
      .map((e) => e.name.toString());
  const want = [];
  for (const d of shown.disks) {
    const row = cases.get(d.index);
    if (!row || row.zip === '') continue;
    want.push((last.head.diskFolders ? String(d.index + 1).padStart(2, '0') + '/' : '') + row.zip);
  }
  if (JSON.stringify(names) !== JSON.stringify(want)) {
    fail('zip names ' + JSON.stringify(names) + ', table ' + JSON.stringify(want));
  }
  return cases.size;
}

// Subdirectories: paths, the tree in the zip with its folders, and the
// filter with "zip the chosen" against dimcut -r -C DIR IMAGE PATTERN.
async function checkTree(page, image, dimcut) {
  const fail = (text) => faults.push('web-tree.d88 -r: ' + text);
  await page.check('#recursive');
  if (await openImage(page, image) !== 'listed') return fail('not listed');
  const paths = await page.$$eval('#disks .path', (cells) => cells.map((c) => c.textContent));
  const listed = ['TOP.TXT', 'DOCS', 'DOCS/GUIDE.TXT', 'DOCS/SUB', 'DOCS/SUB/DEEP.BIN',
    'DOCS/SUB/BACK', 'DOCS/\u30c6'];
  if (JSON.stringify(paths) !== JSON.stringify(listed)) fail('lists ' + JSON.stringify(paths));
  const zipped = await saveDownload(page, () => page.click('#zip'));
  const got = readZip(zipped.bytes, fail).map((e) => e.name.toString() + ':' + e.data.length);
  const want = ['TOP.TXT:4', 'DOCS/:0', 'DOCS/GUIDE.TXT:6', 'DOCS/SUB/:0', 'DOCS/SUB/DEEP.BIN:2000',
    'DOCS/\u30c6:5'];
  if (JSON.stringify(got) !== JSON.stringify(want)) fail('zips ' + JSON.stringify(got));
  await checkChosen(page, image, dimcut, 'docs', true, fail);
  await page.uncheck('#recursive');
  await settled(page);
}

// Types `pattern` into the filter, chooses what it shows and zips it: the
// zip's tree must be what dimcut -C DIR IMAGE PATTERN writes.
async function checkChosen(page, image, dimcut, pattern, recursive, fail) {
  await page.fill('#filter', pattern);
  await page.waitForFunction(() => document.getElementById('filter-note').textContent !== '');
  await page.click('#choose-shown');
  const zipped = await saveDownload(page, () => page.click('#zip-chosen'));
  const zip = new Map();
  for (const e of readZip(zipped.bytes, fail)) {
    const name = e.name.toString('latin1');
    zip.set(name, name.endsWith('/') ? {folder: true} : {bytes: e.data});
  }
  const tree = (() => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-chosen-'));
    try {
      runNative(dimcut, (recursive ? ['-r'] : []).concat(['-C', dir, path.resolve(image), pattern]),
          os.tmpdir());
      return treeOf(dir);
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
  })();
  const same = zip.size === tree.size && [...tree].every(([k, v]) => zip.has(k) &&
      (v.folder ? zip.get(k).folder : zip.get(k).bytes && zip.get(k).bytes.equals(v.bytes)));
  if (!same) {
    fail('"zip the chosen" of ' + pattern + ' holds ' + JSON.stringify([...zip.keys()]) +
        ', dimcut -C writes ' + JSON.stringify([...tree.keys()]));
  }
  await page.click('#choose-none');
  await page.fill('#filter', '');
  await page.waitForFunction(() => document.getElementById('filter-note').textContent === '');
}

// The 64-disk image: the longest task on the page's thread while it is
// listed and zipped, the races and Cancel.
async function checkBusyPage(page, bench, small, dimcut) {
  const fail = (text) => faults.push('64 disks: ' + text);
  // The longest task while the image is listed and zipped, in each of
  // three runs: printed and kept, not judged (see the top).
  const runs = [];
  for (let run = 0; run < 3; run++) {
    await page.reload();
    await ready(page);
    const start = await page.evaluate(() => performance.now());
    if (await openImage(page, bench) !== 'listed') return fail('not listed');
    await saveDownload(page, () => page.click('#zip'));
    const tasks = await page.evaluate((from) => window.__longTasks.filter((t) => t.start >= from), start);
    const timings = await page.evaluate(() => window.dimcutState.timings);
    const longest = tasks.reduce((m, t) => Math.max(m, t.ms), 0);
    runs.push({longest: longest, tasks: tasks, timings: timings});
    console.log('64 disks, run ' + (run + 1) + ': longest task on the page\'s thread ' +
        (tasks.length === 0 ? 'under 50 ms (none reported)' : longest.toFixed(0) + ' ms') +
        ' (load average ' + os.loadavg()[0].toFixed(2) + ')');
  }
  fs.writeFileSync(path.join(out.dir, 'longtasks.json'), JSON.stringify(runs, null, 1));

  // The box ticked while the image is read: the listing follows it.
  const count = (args) => jsonLinesOf(runNative(dimcut, ['--json', '-l'].concat(args, [path.resolve(bench)]),
      os.tmpdir()).stdout).filter((o) => o.type === 'entry').length;
  await page.reload();
  await ready(page);
  await page.setInputFiles('#file', bench);
  await page.waitForFunction(() => document.body.dataset.phase === 'reading');
  await page.check('#recursive');
  await settled(page);
  const rows = await page.$$eval('#disks tbody tr', (r) => r.length);
  if (rows !== count(['-r'])) fail('ticked while reading: ' + rows + ' rows, dimcut -r lists ' + count(['-r']));
  await page.uncheck('#recursive');
  await settled(page);
  const plain = await page.$$eval('#disks tbody tr', (r) => r.length);
  if (plain !== count([])) fail('unticked: ' + plain + ' rows, dimcut lists ' + count([]));

  // A second image while the first is read: the second is shown.
  await page.setInputFiles('#file', bench);
  await page.waitForFunction(() => document.body.dataset.phase === 'reading');
  await page.setInputFiles('#file', small);
  await settled(page);
  const summary = await page.textContent('#summary');
  if (!summary.startsWith(path.basename(small))) fail('a second image while reading shows ' + summary);

  // Cancel while reading, then while zipping.
  await page.setInputFiles('#file', bench);
  await page.waitForFunction(() => document.body.dataset.phase === 'reading');
  await page.click('#cancel');
  if (await settled(page) !== 'cancelled') fail('Cancel while reading does not cancel');
  if (!/cancelled/.test(await page.textContent('#status'))) fail('no word of the cancel');
  if (await openImage(page, bench) !== 'listed') fail('not listed after a cancel');
  await page.click('#zip');
  await page.waitForFunction(() => document.body.dataset.phase === 'zipping');
  await page.click('#cancel');
  await page.waitForFunction(() => document.body.dataset.phase !== 'zipping');
  if (!/Zip cancelled/.test(await page.textContent('#status'))) {
    fail('Cancel while zipping: ' + await page.textContent('#status'));
  }
}

async function checkPreview(page, sample) {
  const fail = (text) => faults.push('preview: ' + text);
  await openImage(page, sample);
  const state = await pageListing(page);
  const files = [].concat(...state.disks.map((d) => d.entries.map((e) => [d, e])))
      .filter(([, e]) => e.kind === 'file');
  const kinds = new Set();
  for (const [d, e] of files) {
    await page.click('#disks button[data-action=preview][data-disk="' + d.index + '"][data-entry="' +
        e.page.index + '"]');
    await page.waitForFunction(() => document.getElementById('preview').open);
    const p = await page.evaluate(() => ({kind: document.getElementById('preview-content').className,
      text: document.getElementById('preview-content').textContent}));
    kinds.add(p.kind);
    if (p.kind === 'hex' && !/^00000000  [0-9a-f]{2} /.test(p.text)) fail(e.path + ': ' + p.text.slice(0, 80));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('preview').open);
    const focused = await page.evaluate(() => document.activeElement.dataset.action);
    if (focused !== 'preview') fail('the focus does not come back to the row after a preview');
  }
  if (!kinds.has('text') || !kinds.has('hex')) fail('the sample gives previews of kinds ' + [...kinds]);
}

async function checkKeyboard(page, sample) {
  const fail = (text) => faults.push('keyboard: ' + text);
  await page.reload();
  await ready(page);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  const first = await page.evaluate(() => document.activeElement && document.activeElement.id);
  if (first !== 'file') fail('the chooser is not reached after the language (reached ' + first + ')');
  await openImage(page, sample);
  // From the chooser on, the filter comes before any row's control.
  await page.focus('#file');
  let filterAt = -1;
  for (let i = 0; i < 40; i++) {
    await page.keyboard.press('Tab');
    const at = await page.evaluate(() => ({id: document.activeElement.id,
      row: !!document.activeElement.closest('tbody')}));
    if (at.id === 'filter') filterAt = i;
    if (at.row) break;
  }
  if (filterAt < 0) fail('the filter is not reached before the rows');
  // The skip link passes disk 1's table.
  await page.focus('#disks a.skip');
  await page.keyboard.press('Enter');
  const at = await page.evaluate(() => document.activeElement.id);
  if (at !== 'end-of-disk-1') fail('the skip link leads to ' + at);
  await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.closest('section.disk').id ||
      document.activeElement.closest('section.disk').getAttribute('aria-labelledby'));
  if (next !== 'disk-2') fail('after the skip link the focus goes to ' + next);
  // Focus rings on both themes.
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({colorScheme: scheme});
    await page.focus('#filter');
    await page.keyboard.press('Tab');
    const ratio = await page.evaluate(() => {
      const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
      const lum = ([r, g, b]) => [r, g, b].map((v) => {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
      }).reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
      const ring = getComputedStyle(document.activeElement).outlineColor;
      let bg = getComputedStyle(document.body).backgroundColor;
      if (/rgba\(0, 0, 0, 0\)|transparent/.test(bg)) bg = getComputedStyle(document.documentElement).backgroundColor;
      if (/rgba\(0, 0, 0, 0\)|transparent/.test(bg)) {
        bg = matchMedia('(prefers-color-scheme: dark)').matches ? 'rgb(18, 18, 18)' : 'rgb(255, 255, 255)';
      }
      const [a, b] = [lum(rgb(ring)), lum(rgb(bg))].sort((x, y) => y - x);
      return {ratio: (a + 0.05) / (b + 0.05), ring: ring, bg: bg,
        style: getComputedStyle(document.activeElement).outlineStyle};
    });
    if (ratio.style === 'none' || ratio.ratio < 3) {
      fail('focus ring ' + ratio.ring + ' on ' + ratio.bg + ' (' + scheme + '): ' + ratio.ratio.toFixed(2) + ':1');
    }
  }
  await page.emulateMedia({colorScheme: 'light'});
}

async function checkAxe(page, what) {
  const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  await page.evaluate(source);
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document,
        {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']}});
    return r.violations.map((v) => v.id + ' (' + v.nodes.length + '): ' + v.help + ' ' +
        v.nodes.slice(0, 2).map((n) => n.target.join(' ')).join(', '));
  });
  for (const v of violations) faults.push('axe, ' + what + ': ' + v);
}

async function checkPhone(page, sample, tree) {
  const fail = (text) => faults.push('phone: ' + text);
  for (const [width, image, recursive, shot] of [[390, sample, false, 'screenshot-phone.png'],
    [320, tree, true, 'screenshot-phone-320.png']]) {
    await page.setViewportSize({width: width, height: 800});
    if (recursive) await page.check('#recursive');
    await openImage(page, image);
    await page.screenshot({path: path.join(out.dir, shot), fullPage: true});
    const off = await page.evaluate((w) => [...document.querySelectorAll('#disks tbody button')]
        .filter((b) => {
          const r = b.getBoundingClientRect();
          return r.right > w || r.left < 0;
        }).length, width);
    if (off > 0) fail(off + ' buttons of the rows off screen at ' + width + ' px');
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    if (wide > width) fail('the page is ' + wide + ' px wide at ' + width + ' px');
    if (recursive) await page.uncheck('#recursive');
    await settled(page);
  }
  await page.setViewportSize({width: 1100, height: 900});
}

async function checkJapanese(profile, webRoot, sample, dimcut) {
  const fail = (text) => faults.push('Japanese: ' + text);
  const context = await launch(profile, {args: CHROMIUM_ARGS.concat(['--lang=ja']), locale: 'ja-JP'});
  try {
    const page = await context.newPage();
    await page.goto(webRoot + 'index.html');
    await ready(page);
    const texts = await page.evaluate(() => ({lang: document.documentElement.lang,
      choose: document.querySelector('label[for=file]').textContent,
      want: window.DimcutTexts.ja.choose}));
    if (texts.lang !== 'ja' || texts.choose !== texts.want) fail(JSON.stringify(texts));
    await openImage(page, sample);
    const status = await page.textContent('#status');
    if (!/一覧にしました/.test(status)) fail('the status says ' + status);
    const native = jsonLinesOf(runNative(dimcut, ['--json', '-l', path.resolve(sample)], os.tmpdir()).stdout)
        .filter((o) => o.type === 'entry');
    const shown = await pageListing(page);
    const rows = [].concat(...shown.sections.map((s) => s.rows));
    rows.forEach((row, i) => {
      const [date, time] = listedTime(native[i].time);
      if (row.cells[3] !== date || row.cells[4] !== time || row.cells[2] !== String(native[i].size)) {
        fail('row ' + i + ': ' + row.cells.join('|'));
      }
    });
    await page.screenshot({path: path.join(out.dir, 'screenshot-ja.png'), fullPage: true});
    await checkAxe(page, 'Japanese');
    // The switch on the page.
    await page.selectOption('#language', 'en');
    if (await page.textContent('label[for=file]') !== 'Choose a .d88 image') fail('the switch does not switch');
  } finally {
    await context.close();
  }
}

// Served over HTTP: the service worker keeps the page, which then opens
// and works with the server gone.
async function checkOffline(profile, webDir, sample) {
  const fail = (text) => faults.push('offline: ' + text);
  const root = path.resolve(webDir);
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
    '.png': 'image/png', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
    '.txt': 'text/plain'};
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    res.end(fs.readFileSync(file));
  });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = 'http://127.0.0.1:' + server.address().port;
  const context = await launch(profile);
  const foreign = [];
  context.on('request', (r) => {
    const url = r.url();
    if (!(url.startsWith(origin + '/') || url.startsWith('blob:') || url.startsWith('data:'))) foreign.push(url);
  });
  try {
    const page = await context.newPage();
    await page.goto(origin + '/index.html');
    await ready(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await ready(page);
    const controlled = await page.evaluate(() => !!navigator.serviceWorker.controller);
    if (!controlled) fail('no service worker controls the page');
    await new Promise((resolve) => {
      server.close(resolve);
      for (const s of sockets) s.destroy();
    });
    await page.reload();
    await ready(page);
    if (await openImage(page, sample) !== 'listed') fail('the page does not work offline');
    // The manifest and its icons are kept for an installed page.
    const manifest = await page.evaluate(async () => {
      const kept = await caches.match('manifest.webmanifest');
      const json = kept ? await kept.json() : {};
      const icons = await Promise.all((json.icons || []).map((i) => caches.match(i.src)));
      return {icons: icons.filter((i) => i && i.ok).length};
    });
    if (manifest.icons < 2) fail('the manifest\'s icons are not kept: ' + manifest.icons);
    if (foreign.length > 0) fail('requests beyond the page\'s files: ' + foreign.join(', '));
  } finally {
    await context.close();
    server.close();
  }
}

async function main() {
  const [webDir, dimcut, outDir, nameTable, ...inputs] = process.argv.slice(2);
  if (!webDir || !dimcut || !outDir || !nameTable || inputs.length === 0) {
    console.error('usage: node e2e.js WEB_DIR DIMCUT OUT_DIR NAME_TABLE IMAGE_OR_DIRECTORY...');
    process.exit(2);
  }
  process.env.TZ = 'UTC';
  out.dir = outDir;
  fs.mkdirSync(outDir, {recursive: true});
  const webRoot = 'file://' + path.resolve(webDir) + '/';
  const profiles = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-chromium-'));
  const context = await launch(path.join(profiles, 'main'));
  await context.addInitScript(watchLongTasks);
  const requests = [];
  const foreign = [];
  context.on('request', (r) => {
    const url = r.url();
    requests.push(url);
    if (!(url.startsWith(webRoot) || url.startsWith('blob:') || url.startsWith('data:'))) foreign.push(url);
  });
  const pageErrors = [];
  const images = imagesOf(inputs);
  const byName = (name) => images.find((i) => path.basename(i) === name);
  const sample = byName('sample.d88');
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.goto(webRoot + 'index.html');
    await ready(page);
    let downloads = 0;
    for (const image of images) {
      if (path.basename(image) === 'web-names-table.d88') {
        console.log('name table: ' + await checkNameTable(page, image, nameTable) + ' cases');
        continue;
      }
      if (path.basename(image) === 'bench.d88') continue;
      // The images with a disk of no layout, each in a page whose core has
      // loaded no disk before.
      if (path.basename(image).startsWith('web-no-volume-')) {
        await page.reload();
        await ready(page);
      }
      downloads += await checkImage(page, image, dimcut);
      if (image === sample) {
        await page.screenshot({path: path.join(outDir, 'screenshot.png'), fullPage: true});
        await checkAxe(page, 'listed');
      }
    }
    const tree = byName('web-tree.d88');
    if (tree) await checkTree(page, tree, dimcut);
    if (sample) {
      await checkPreview(page, sample);
      await openImage(page, sample);
      await checkChosen(page, sample, dimcut, '*.txt', false,
          (text) => faults.push('sample.d88: ' + text));
      // "Zip disk 2": that disk's files, as the page names them, no folder.
      const diskTwo = await pageListing(page).then((l) => l.disks[1].entries
          .filter((e) => e.page.file !== null).map((e) => e.page.file));
      const zipped = await saveDownload(page, () => page.click('#disks button[data-zip-disk="1"]'));
      const names = readZip(zipped.bytes, (t) => faults.push('zip disk 2: ' + t))
          .map((e) => e.name.toString());
      if (JSON.stringify(names) !== JSON.stringify(diskTwo)) {
        faults.push('"zip disk 2" holds ' + JSON.stringify(names) + ', not ' + JSON.stringify(diskTwo));
      }
      await checkKeyboard(page, sample);
      await page.emulateMedia({colorScheme: 'dark'});
      await openImage(page, byName('web-damaged.d88') || sample);
      await page.focus('#disks button.damage').catch(() => {});
      await checkAxe(page, 'dark, damaged, a mark in focus');
      await page.emulateMedia({colorScheme: 'light'});
      if (tree) await checkPhone(page, sample, tree);
    }
    const bench = byName('bench.d88');
    if (bench && sample) await checkBusyPage(page, bench, sample, dimcut);

    // A file that is no image at all gets a message.
    const text = path.join(profiles, 'notes.txt');
    fs.writeFileSync(text, 'not a disk image\n');
    if (await openImage(page, text) !== 'not-an-image') faults.push('a short text file is not reported as no image');
    const message = await page.textContent('#error');
    if (!/not a D88 disk image/.test(message)) faults.push('no clear message for a text file: ' + message);
    console.log(images.length + ' images, ' + downloads + ' single downloads checked, ' +
        requests.length + ' requests (' + foreign.length + ' beyond the page\'s own files)');
  } finally {
    await context.close();
  }
  if (sample) {
    await checkJapanese(path.join(profiles, 'ja'), webRoot, sample, dimcut);
    await checkOffline(path.join(profiles, 'http'), webDir, sample);
  }
  fs.rmSync(profiles, {recursive: true, force: true});
  if (foreign.length > 0) faults.push('requests beyond the page\'s files: ' + foreign.join(', '));
  if (pageErrors.length > 0) faults.push('errors in the page: ' + pageErrors.join('; '));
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
