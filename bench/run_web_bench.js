// The page's benchmark: the 64-disk benchmark image opened in the page in
// headless Chromium, timed from the file chosen to the listing shown (its
// first screen painted), to every disk's table in the page, and from the
// zip asked for to the zip ready, next to the native dimcut on the
// same image in the same run; the longest task on the page's thread while
// it lists and zips (a longtask observer); and the page's WebAssembly heap
// against the image's size. See bench/README.md ("The page in the browser").
//
//   node bench/run_web_bench.js [--build build] [--web build-wasm/web] [--rounds 9]
//                               [--disks 64] [--work DIR] [--json FILE]
//
// Needs the native build (make_images, dimcut), the wasm build and
// `npm ci` in web/test (playwright-core).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const {chromium} = require(path.join(__dirname, '..', 'web', 'test', 'node_modules',
    'playwright-core'));

function option(name, fallback) {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// One native listing of the image (dimcut -l) in an empty folder, to
// /dev/null; wall time in ms.
function nativeRun(dimcut, image, work) {
  const dir = path.join(work, 'native');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir);
  const out = fs.openSync('/dev/null', 'w');
  const started = process.hrtime.bigint();
  const run = spawnSync(dimcut, ['-l', image], {cwd: dir, stdio: ['ignore', out, 'inherit']});
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  fs.closeSync(out);
  if (run.status !== 0) throw new Error('dimcut ended with status ' + run.status);
  return ms;
}

async function main() {
  const build = option('build', 'build');
  const web = option('web', 'build-wasm/web');
  const rounds = Number(option('rounds', '9'));
  const disks = Number(option('disks', '64'));
  const ownWork = option('work', null) === null;
  const work = ownWork ? fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-web-bench-')) :
                         option('work');
  const json = option('json', null);
  const dimcut = path.resolve(build, 'dimcut');

  const made = spawnSync(path.join(build, 'make_images'),
      ['bench', path.join(work, 'images'), String(disks)],
      {stdio: ['ignore', 'ignore', 'inherit']});
  if (made.status !== 0) throw new Error('make_images bench failed');
  const image = path.resolve(work, 'images', 'bench.d88');
  const imageBytes = fs.statSync(image).size;
  console.log('image: ' + disks + ' disks, ' + imageBytes + ' bytes; load ' +
      os.loadavg()[0].toFixed(2));

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dimcut-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    acceptDownloads: true,
  });
  const samples = {native: [], shown: [], listed: [], zip: [], heap: [], longest: []};
  // Every task of the page's thread over 50 ms.
  await context.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push({start: e.startTime, ms: e.duration});
    }).observe({type: 'longtask', buffered: true});
  });
  try {
    const page = await context.newPage();
    await page.goto('file://' + path.resolve(web, 'index.html'));
    await page.waitForFunction(() => window.dimcutState && window.dimcutState.ready);
    // Rounds alternate the native run and the page, so a change in load
    // falls on both.
    for (let r = 0; r <= rounds; r++) {
      const nativeMs = nativeRun(dimcut, image, work);
      // A new page each round: the same file chosen again is no change.
      await page.reload();
      await page.waitForFunction(() => window.dimcutState && window.dimcutState.ready);
      const from = await page.evaluate(() => performance.now());
      await page.setInputFiles('#file', image);
      await page.waitForFunction(() => document.body.dataset.phase === 'listed', null,
          {timeout: 300000});
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
      await download.path();
      const t = await page.evaluate(() => window.dimcutState.timings);
      const heap = await page.evaluate(() => window.dimcutState.heapBytes);
      const longest = await page.evaluate((start) => window.__longTasks.filter((t) => t.start >= start)
          .reduce((m, t) => Math.max(m, t.ms), 0), from);
      if (r === 0) continue;  // the first round warms the caches
      samples.longest.push(longest);
      samples.native.push(nativeMs);
      samples.shown.push(t.shown - t.chosen);
      samples.listed.push(t.listed - t.chosen);
      samples.zip.push(t.zipReady - t.zipStarted);
      samples.heap.push(heap);
    }
  } finally {
    await context.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  const native = median(samples.native);
  const shown = median(samples.shown);
  const listed = median(samples.listed);
  const zip = median(samples.zip);
  const heap = Math.max(...samples.heap);
  // 0: no task reached 50 ms.
  const longest = median(samples.longest);
  const heapLimit = 2 * imageBytes + 16 * 1024 * 1024;
  const mib = (n) => (n / 1048576).toFixed(1) + ' MiB';
  console.log('rounds: ' + rounds + ' (medians); load ' + os.loadavg()[0].toFixed(2));
  console.log('native dimcut -l (listing to /dev/null): ' + native.toFixed(0) + ' ms');
  console.log('page, file chosen to listing shown (first screen painted): ' + shown.toFixed(0) +
      ' ms (' + (shown / native).toFixed(2) + 'x native; target 10x)');
  console.log('page, file chosen to every table in the page: ' + listed.toFixed(0) + ' ms (' +
      (listed / native).toFixed(2) + 'x native)');
  console.log('page, zip asked for to zip ready: ' + zip.toFixed(0) + ' ms (' +
      (zip / native).toFixed(2) + 'x native)');
  console.log('longest task on the page\'s thread (median round): ' +
      (longest === 0 ? 'under 50 ms' : longest.toFixed(0) + ' ms') + '; every round: ' +
      samples.longest.map((ms) => ms === 0 ? '<50' : ms.toFixed(0)).join(' ') + ' (target: under 50 ms)');
  console.log('wasm heap: ' + mib(heap) + ' (limit 2 x image + 16 MiB = ' + mib(heapLimit) + ')');
  if (json) {
    fs.writeFileSync(json, JSON.stringify({imageBytes, rounds, samples, native, shown, listed, zip,
      heap, heapLimit, longest}, null, 1));
  }
  if (ownWork) fs.rmSync(work, {recursive: true, force: true});
  const ok = shown <= 10 * native && heap <= heapLimit && longest < 50;
  console.log(ok ? 'within the targets' : 'OUTSIDE the targets');
  process.exit(ok ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
