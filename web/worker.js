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

// Disks are listed while the image is still coming in: a D88 image holds
// its disks one after another, and a disk whose every byte read (and every
// check against the image's end) lies in the part already here lists
// exactly as from the whole image (the core's reach). So the first disks
// show while the rest is still being read. After the last piece the whole
// image is opened, its own object goes to the page, and the disks not yet
// listed follow.
async function readImage(job, file, recursive, patterns) {
  // The reader addresses 2 GiB of an image; no disk it can read lies beyond.
  const length = Math.min(file.size, 0x7FFFFFFF);
  const listing = startListing(patterns);
  // The browser hands the file over in pieces as it reads it; the first
  // is asked for before the room for it is made, which takes a while.
  const stream = file.slice(0, length).stream().getReader();
  let at = 0;
  let wanted = 1;  // the bytes the next disk needs, as far as known
  try {
    let coming = stream.read();
    reader.reserve(length);
    for (;;) {
      const {done, value} = await coming;
      coming = done ? null : stream.read();
      if (cancelled.has(job)) throw new Cancelled();
      if (done) break;
      // A file that grew since it was chosen gives no more than its size
      // then; the view is taken again, as the core's memory may have moved.
      const bytes = value.subarray(0, Math.max(0, Math.min(value.length, length - at)));
      reader.view(length).set(bytes, at);
      at += bytes.length;
      if (at >= wanted && at < length) {
        const count = reader.openReserved(at);
        wanted = at + 1;
        while (listing.next < count) {
          const end = reader.diskEnd(listing.next);
          if (end > at) {
            wanted = end;
            break;
          }
          const disk = reader.loadDisk(listing.next, recursive);
          const reach = reader.reach();
          if (reach > at) {
            wanted = reach;
            break;
          }
          listOne(job, listing, disk, recursive);
        }
      }
      // The page hears of the reading now and then, not for every piece.
      if (performance.now() - lastPause >= GIVE_WAY_MS) {
        progress(job, 'reading', at, length);
        lastPause = performance.now();
      }
    }
  } catch (e) {
    stream.cancel().catch(() => {});
    throw e;
  }
  // A file that shrank: what it no longer holds is not read.
  diskCount = reader.openReserved(at);
  post({type: 'image', job: job, image: reader.image(), count: diskCount});
  await listDisks(job, recursive, listing);
}

// A listing under way: the patterns it matches, the disk it lists next.
function startListing(patterns) {
  entryCounts = [];
  return {filtering: patterns.trim() !== '' && reader.setPatterns(patterns) > 0, next: 0};
}

// Every disk the image holds is listed, one of no layout the tool reads
// too (the core describes it, with its reason); a disk the core cannot
// describe at all fails the listing rather than leave a gap in it.
function listOne(job, listing, disk, recursive) {
  const d = listing.next++;
  if (disk === null) throw new Error('disk ' + (d + 1) + ' could not be described');
  entryCounts[d] = disk.entries.length;
  const taken = listing.filtering ? reader.matchDisk(d, recursive, disk.entries.length) : null;
  post({type: 'disk', job: job, index: d, disk: disk.disk, entries: disk.entries, taken: taken});
}

async function listDisks(job, recursive, listing) {
  while (listing.next < diskCount) {
    listOne(job, listing, reader.loadDisk(listing.next, recursive), recursive);
    progress(job, 'listing', listing.next, diskCount);
    await giveWay(job);
  }
  post({type: 'listed', job: job, heapBytes: reader.core.HEAPU8.length,
    unfound: listing.filtering ? reader.unfoundPatterns() : []});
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

// The byte arrays `parts` copied into new arrays of about `size` bytes each
// (a larger part gets one of its own), which the worker can give away.
function joined(parts, size) {
  const out = [];
  let run = [];
  let runBytes = 0;
  const flush = () => {
    const bytes = new Uint8Array(runBytes);
    let at = 0;
    for (const p of run) {
      bytes.set(p, at);
      at += p.length;
    }
    out.push(bytes);
    run = [];
    runBytes = 0;
  };
  for (const p of parts) {
    if (run.length > 0 && runBytes + p.length > size) flush();
    run.push(p);
    runBytes += p.length;
  }
  if (run.length > 0) flush();
  return out;
}

async function makeZip(job, recursive, chosen) {
  const plan = reader.zipPlan(recursive, chosen);
  const parts = await lib.buildZip(reader, plan, recursive, new Date(), async (done, total) => {
    progress(job, 'zipping', done, total);
    await giveWay(job);
  });
  // The page's thread waits while the browser takes in a blob it makes an
  // address for, so the blob is made here and read from once (its last
  // byte), which ends only when the browser has it all.
  const blob = new Blob(joined(parts, 4 << 20), {type: 'application/zip'});
  await blob.slice(Math.max(0, blob.size - 1)).arrayBuffer();
  post({type: 'zip', job: job, blob: blob, head: plan.head,
    files: plan.items.filter((i) => i.type === 'file').map((i) => [i.disk, i.entry]),
    refused: plan.refused, heapBytes: reader.core.HEAPU8.length});
}

async function run(m) {
  const job = m.job;
  try {
    if (cancelled.has(job)) throw new Cancelled();
    switch (m.type) {
      case 'open':
        await readImage(job, m.file, m.recursive, m.patterns);
        break;
      case 'list':
        await listDisks(job, m.recursive, startListing(m.patterns));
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
    return;
  }
  queue = queue.then(() => run(m));
};
