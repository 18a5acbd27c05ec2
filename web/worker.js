// The page's worker: holds the WebAssembly core and does all its work off
// the page's thread: reading the image into the core, walking and
// describing the disks, matching patterns, previews, single files and the
// zip. The page sends jobs, each with a number; the worker does them one
// after another and answers with the job's number. A job can be cancelled
// while it runs: long work gives way every few milliseconds, so that a
// "cancel" sent meanwhile is seen, and then ends with "cancelled".
//
// Built into dimcut-worker.js after the core and dimcut-lib.js (see
// CMakeLists.txt), inside a function the page starts as a worker.
'use strict';

const lib = self.DimcutLib;
let reader = null;
let diskCount = 0;
let entryCounts = [];
const cancelled = new Set();
let queue = null;

class Cancelled extends Error {}

// A moment for the messages that came in meanwhile: a message to itself
// waits behind them, with none of a timer's delay.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
function pause() {
  return new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(0);
  });
}

// Long work calls this often; it gives way once in a while (about every
// 8 ms of work) and ends the job where it was cancelled.
const GIVE_WAY_MS = 8;
let lastPause = 0;
async function giveWay(job) {
  if (performance.now() - lastPause >= GIVE_WAY_MS) {
    await pause();
    lastPause = performance.now();
  }
  if (cancelled.has(job)) throw new Cancelled();
}

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

function progress(job, step, done, total) {
  post({type: 'progress', job: job, step: step, done: done, total: total});
}

// The page reads the file and hands each piece over as it comes (a worker
// reads a file far slower than the page does); each goes straight into the
// core's memory. A piece of null ends the file.
const slices = new Map();  // job -> {list: the slices not taken yet, wake}

function slicesOf(job) {
  if (!slices.has(job)) slices.set(job, {list: [], wake: null});
  return slices.get(job);
}

function wake(job) {
  const box = slices.get(job);
  if (box && box.wake) {
    const resolve = box.wake;
    box.wake = null;
    resolve();
  }
}

async function nextSlice(job) {
  const box = slicesOf(job);
  while (box.list.length === 0) {
    await new Promise((resolve) => {
      box.wake = resolve;
    });
    if (cancelled.has(job)) throw new Cancelled();
  }
  return box.list.shift();
}

async function readImage(job, size) {
  // The reader addresses 2 GiB of an image; no disk it can read lies beyond.
  const length = Math.min(size, 0x7FFFFFFF);
  try {
    reader.reserve(length);
    let at = 0;
    for (;;) {
      const slice = await nextSlice(job);
      if (slice.buffer === null) break;
      // A file that grew since it was chosen gives no more than its size
      // then; the view is taken again, as the core's memory may have moved.
      const bytes = new Uint8Array(slice.buffer, slice.offset,
          Math.max(0, Math.min(slice.length, length - slice.at)));
      reader.view(length).set(bytes, slice.at);
      at = slice.at + bytes.length;
      // The page hears of the reading now and then, not for every piece.
      if (performance.now() - lastPause >= GIVE_WAY_MS) {
        progress(job, 'reading', at, length);
        lastPause = performance.now();
      }
    }
    // A file that shrank: what it no longer holds is not read.
    diskCount = reader.openReserved(at);
    return reader.image();
  } finally {
    slices.delete(job);
  }
}

async function listDisks(job, recursive, patterns) {
  const filtering = patterns.trim() !== '' && reader.setPatterns(patterns) > 0;
  entryCounts = [];
  for (let d = 0; d < diskCount; d++) {
    const disk = reader.loadDisk(d, recursive);
    entryCounts[d] = disk === null ? 0 : disk.entries.length;
    if (disk !== null) {
      const taken = filtering ? reader.matchDisk(d, recursive, disk.entries.length) : null;
      post({type: 'disk', job: job, index: d, disk: disk.disk, entries: disk.entries,
        taken: taken});
    }
    progress(job, 'listing', d + 1, diskCount);
    await giveWay(job);
  }
  post({type: 'listed', job: job, heapBytes: reader.core.HEAPU8.length,
    unfound: filtering ? reader.unfoundPatterns() : []});
}

async function matchDisks(job, recursive, patterns) {
  const filtering = patterns.trim() !== '' && reader.setPatterns(patterns) > 0;
  const taken = [];
  for (let d = 0; d < diskCount; d++) {
    taken.push(filtering ? reader.matchDisk(d, recursive, entryCounts[d] || 0) : null);
    await giveWay(job);
  }
  post({type: 'matched', job: job, taken: taken, unfound: filtering ? reader.unfoundPatterns() : []});
}

async function makeZip(job, recursive, chosen) {
  const plan = reader.zipPlan(recursive, chosen);
  const parts = await lib.buildZip(reader, plan, recursive, new Date(), async (done, total) => {
    progress(job, 'zipping', done, total);
    await giveWay(job);
  });
  const blob = new Blob(parts, {type: 'application/zip'});
  post({type: 'zip', job: job, blob: blob, head: plan.head,
    files: plan.items.filter((i) => i.type === 'file').map((i) => [i.disk, i.entry]),
    refused: plan.refused, heapBytes: reader.core.HEAPU8.length});
}

async function run(m) {
  const job = m.job;
  try {
    if (cancelled.has(job)) throw new Cancelled();
    switch (m.type) {
      case 'open': {
        const image = await readImage(job, m.size);
        post({type: 'image', job: job, image: image, count: diskCount});
        await listDisks(job, m.recursive, m.patterns);
        break;
      }
      case 'list':
        await listDisks(job, m.recursive, m.patterns);
        break;
      case 'match':
        await matchDisks(job, m.recursive, m.patterns);
        break;
      case 'zip':
        await makeZip(job, m.recursive, m.chosen);
        break;
      case 'file': {
        const bytes = reader.fileBytes(m.disk, m.entry, m.recursive);
        post({type: 'file', job: job, bytes: bytes}, bytes ? [bytes.buffer] : []);
        break;
      }
      case 'preview':
        post({type: 'preview', job: job, preview: reader.preview(m.disk, m.entry, m.recursive)});
        break;
      default:
        throw new Error('no such job: ' + m.type);
    }
  } catch (e) {
    if (e instanceof Cancelled) {
      post({type: 'cancelled', job: job});
    } else {
      post({type: 'failed', job: job, message: e && e.message ? e.message : String(e)});
    }
  }
}

queue = createDimcutCore().then((core) => {
  reader = new lib.ImageReader(core);
  post({type: 'ready'});
}, (e) => {
  post({type: 'failed', job: 0, message: 'the core could not be started: ' + e});
});

self.onmessage = (event) => {
  const m = event.data;
  if (m.type === 'cancel') {
    // Job numbers are never used again, so the set only grows by the jobs
    // a person gave up.
    cancelled.add(m.job);
    wake(m.job);
    slices.delete(m.job);
    return;
  }
  if (m.type === 'slice') {
    // The slices of a job given up are dropped as they come.
    if (cancelled.has(m.job)) return;
    slicesOf(m.job).list.push(m);
    wake(m.job);
    return;
  }
  queue = queue.then(() => run(m));
};
