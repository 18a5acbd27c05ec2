// The page: takes an image from the file chooser or a drop, has the worker
// read and describe it, shows every disk and entry as the core describes
// them, and hands out files one by one, as a preview or as a zip. Nothing
// heavy runs here: the core and the zip are the worker's (worker.js), and
// each of its answers is laid out in a task of its own. Everything read
// from the image reaches the page as text (textContent), never as markup.
'use strict';

(function () {
  const TEXTS = window.DimcutTexts;
  const $ = (id) => document.getElementById(id);
  const fileInput = $('file');
  const recursiveBox = $('recursive');
  const languageBox = $('language');
  const busyBox = $('busy');
  const progress = $('progress');
  const progressText = $('progress-text');
  const cancelButton = $('cancel');
  const statusBox = $('status');
  const errorBox = $('error');
  const result = $('result');
  const disksBox = $('disks');
  const filterBox = $('filter');
  const filterNote = $('filter-note');
  const zipButton = $('zip');
  const zipChosenButton = $('zip-chosen');
  const zipNote = $('zip-note');
  const previewDialog = $('preview');

  // What the page holds, and the figures a test or benchmark reads
  // (window.dimcutState): the image's name, its disks as the core describes
  // them, which entries are chosen, and the times of the steps.
  const state = {
    phase: 'starting', name: '', disks: [], chosen: new Set(), timings: {}, heapBytes: 0,
    ready: false, lastZip: null,
  };
  window.dimcutState = state;
  let file = null;          // the image chosen last
  let imageRead = false;    // the worker holds `file`, read whole
  let recursive = false;    // the walk the disks shown come from
  let listJob = 0;          // the job whose disks are shown, while it runs
  let zipJob = 0;
  let matchJob = 0;
  let nextJob = 1;
  const waiting = new Map();  // job -> resolve, for short jobs

  // ---- Texts -------------------------------------------------------------

  function chooseLanguage() {
    const kept = localStorage.getItem('dimcut-language');
    if (kept && TEXTS[kept]) return kept;
    for (const tag of navigator.languages || [navigator.language]) {
      const primary = String(tag).toLowerCase().split('-')[0];
      if (TEXTS[primary]) return primary;
    }
    return 'en';
  }
  let language = chooseLanguage();
  let t = TEXTS[language];

  function applyLanguage() {
    t = TEXTS[language];
    document.documentElement.lang = language;
    document.title = t.title;
    languageBox.value = language;
    for (const el of document.querySelectorAll('[data-text]')) el.textContent = t[el.dataset.text];
    const footer = $('footer');
    footer.textContent = t.footer(footer.dataset.version);
    updateChosen();
  }

  // The words of the core (faults, why no file) are the command's, English.
  function coreWords(tag, text, className) {
    const el = element(tag, text, className);
    if (language !== 'en') el.lang = 'en';
    return el;
  }

  // ---- The worker --------------------------------------------------------

  // The worker runs the script dimcut-worker.js defines as a function: a
  // page opened from file:// may start a worker from a blob, never from a
  // file.
  const worker = new Worker(URL.createObjectURL(new Blob(
      ['(' + window.dimcutWorkerMain.toString() + ')()'], {type: 'text/javascript'})));
  worker.onmessage = (event) => answer(event.data);
  worker.onerror = (event) => failed(event.message || 'the worker stopped');

  function send(message) {
    const job = nextJob++;
    worker.postMessage(Object.assign({job: job}, message));
    return job;
  }

  function cancelJob(job) {
    if (job) worker.postMessage({type: 'cancel', job: job});
  }

  // A short job (a file, a preview): resolves with the worker's answer.
  function ask(message) {
    return new Promise((resolve) => waiting.set(send(message), resolve));
  }

  function answer(m) {
    if (m.type === 'ready') {
      state.ready = true;
      if (state.phase === 'starting') setPhase('idle');
      if (file !== null && listJob === 0) startListing();
      return;
    }
    if (waiting.has(m.job)) {
      const resolve = waiting.get(m.job);
      waiting.delete(m.job);
      resolve(m);
      return;
    }
    if (m.job === listJob) {
      listAnswer(m);
    } else if (m.job === zipJob) {
      zipAnswer(m);
    } else if (m.job === matchJob) {
      matchAnswer(m);
    } else if (m.type === 'failed' && m.job === 0) {
      failed(m.message);
    }
    // Anything else answers a job given up: dropped.
  }

  // ---- Status ------------------------------------------------------------

  function setPhase(phase) {
    state.phase = phase;
    document.body.dataset.phase = phase;
  }

  // The end of a step, announced by the status region.
  function announce(text) {
    statusBox.textContent = text;
  }

  function showProgress(text, done, total) {
    busyBox.hidden = false;
    progressText.textContent = text;
    progress.max = Math.max(1, total);
    progress.value = done;
  }

  function hideProgress() {
    busyBox.hidden = true;
  }

  function showError(text) {
    errorBox.textContent = text;
    errorBox.hidden = text === '';
  }

  function failed(why) {
    hideProgress();
    showError(t.couldNotRead(state.name || 'The image', why));
    setPhase('failed');
    listJob = 0;
    zipJob = 0;
  }

  function element(tag, text, className) {
    const el = document.createElement(tag);
    if (text !== undefined) el.textContent = text;
    if (className) el.className = className;
    return el;
  }

  function painted() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // ---- Reading and listing -----------------------------------------------

  // A new image, or a changed option: whatever runs for the one before is
  // cancelled, and the listing starts again, so that the page always shows
  // what its controls say.
  function openImage(chosen) {
    file = chosen;
    imageRead = false;
    state.timings = {chosen: performance.now()};
    startListing();
  }

  function startListing() {
    cancelJob(listJob);
    cancelJob(zipJob);
    cancelJob(matchJob);
    zipJob = 0;
    matchJob = 0;
    if (!state.ready) {
      listJob = 0;
      setPhase('reading');
      return;
    }
    recursive = recursiveBox.checked;
    state.name = file.name;
    state.recursive = recursive;
    state.disks = [];
    state.chosen.clear();
    state.lastZip = null;
    renderQueue = [];
    listedMessage = null;
    rowsRendered = 0;
    rowsPerFrame = FIRST_BATCH;
    listing++;
    disksBox.replaceChildren();
    zipNote.replaceChildren();
    filterNote.textContent = '';
    result.hidden = true;
    showError('');
    announce('');
    setPhase('reading');
    const patterns = filterBox.value;
    if (imageRead) {
      listJob = send({type: 'list', recursive: recursive, patterns: patterns});
      showProgress(t.listing(0, state.diskCount || 1), 0, 1);
    } else {
      // The worker reads the file itself: the page's thread has none of it.
      listJob = send({type: 'open', file: file, recursive: recursive, patterns: patterns});
      showProgress(t.reading(file.name), 0, 1);
    }
    updateChosen();
  }

  function listAnswer(m) {
    switch (m.type) {
      case 'progress':
        showProgress(m.step === 'reading' ? t.reading(state.name) : t.listing(m.done, m.total),
            m.done, m.total);
        break;
      case 'image':
        imageAnswer(m);
        break;
      case 'disk':
        diskAnswer(m);
        break;
      case 'listed':
        listed(m);
        break;
      case 'cancelled':
        listJob = 0;
        listingCancelled();
        break;
      case 'failed':
        failed(m.message);
        break;
    }
  }

  // What was listed so far is no listing of the image: it goes.
  function listingCancelled() {
    listing++;
    renderQueue = [];
    listedMessage = null;
    hideProgress();
    state.disks = [];
    disksBox.replaceChildren();
    result.hidden = true;
    announce(t.readingCancelled);
    setPhase('cancelled');
  }

  function imageAnswer(m) {
    state.timings.opened = performance.now();
    imageRead = true;
    state.image = m.image;
    state.diskCount = m.count;
    const verdict = m.image.page;
    let reason = null;
    if (verdict.verdict === 'shorter-than-header') {
      reason = t.shorterThanHeader(verdict.headerSize);
    } else if (verdict.verdict === 'first-disk-size-wrong') {
      reason = t.firstDiskSizeWrong(verdict.statedSize, verdict.fileSize);
    }
    if (m.count === 0) {
      listJob = 0;
      hideProgress();
      showError(t.notAnImage(state.name) + (reason || '') + '.');
      setPhase('not-an-image');
      return;
    }
    if (reason !== null) showError(t.notLikeAnImage(state.name) + reason + t.notLikeAnImageEnd);
    $('summary').textContent = state.name;
    zipButton.disabled = true;
    // The filter and the buttons show now, laid out before the first rows.
    result.hidden = false;
  }

  // More rows than a screen holds.
  const FIRST_SCREEN_ROWS = 60;
  // Rows go into the page a few at a time, a frame apart: a row is laid out
  // in full the first time it is in the page, and a frame that lays out too
  // many holds the page's thread too long. Each batch is laid out at once
  // and timed, and the next batch is made larger or smaller to take
  // 8-20 ms, whatever the machine and its load. The first batch fills a
  // screen.
  const FIRST_BATCH = 16;
  let rowsPerFrame = FIRST_BATCH;
  const FRAME_BUDGET_MS = 6;
  let renderQueue = [];  // disks whose rows are not all in the page yet
  let listing = 0;  // counts the listings started, so a late callback knows its own
  let renderScheduled = false;
  let listedMessage = null;  // the worker's "listed", once the rows are in
  let rowsRendered = 0;

  function diskAnswer(m) {
    if (state.timings.firstDisk === undefined) state.timings.firstDisk = performance.now();
    const disk = {index: m.index, number: m.index + 1, disk: m.disk, entries: m.entries,
      taken: m.taken, section: null, body: null, rendered: 0};
    state.disks.push(disk);
    renderQueue.push(disk);
    scheduleRender();
  }

  function scheduleRender() {
    if (renderScheduled) return;
    renderScheduled = true;
    requestAnimationFrame(() => setTimeout(renderSome, 0));
  }

  function renderSome() {
    renderScheduled = false;
    const started = performance.now();
    let budget = rowsPerFrame;
    // The rows of a disk's section begun in this batch near the screen are
    // laid out only in the frame after it, once the browser sees the
    // section there (content-visibility), so the layout below does not
    // measure them: they stay as few as the first batch. A section further
    // down is not laid out at all for now.
    let unmeasured = 0;
    while (renderQueue.length > 0 && budget > 0 && performance.now() - started < FRAME_BUDGET_MS) {
      const disk = renderQueue[0];
      let fresh = disk.section === null;
      if (fresh) {
        if (unmeasured >= FIRST_BATCH) break;
        disk.section = renderDisk(disk);
        disksBox.appendChild(disk.section);
        result.hidden = false;
        budget -= 4;
        fresh = disk.section.getBoundingClientRect().top < 2 * window.innerHeight;
      }
      while (disk.body !== null && disk.rendered < disk.entries.length && budget > 0 &&
             !(fresh && unmeasured >= FIRST_BATCH)) {
        const i = disk.rendered++;
        const row = renderRow(disk, disk.entries[i]);
        // A slot of a long name is part of the entry after it: no row of
        // its own, as a test of the command lists none.
        row.hidden = (!!disk.taken && !disk.taken[i]) || !!disk.entries[i].page.longNameSlot;
        disk.body.appendChild(row);
        rowsRendered++;
        budget--;
        if (fresh) unmeasured++;
      }
      if (disk.body === null || disk.rendered >= disk.entries.length) {
        renderQueue.shift();
      } else if (fresh) {
        break;
      }
    }
    void disksBox.offsetHeight;  // the layout of this batch, here
    const took = performance.now() - started;
    if (took > 20) {
      // The first screen comes in batches of a fair size all the same.
      rowsPerFrame = Math.max(rowsRendered < FIRST_SCREEN_ROWS ? FIRST_BATCH : 2, rowsPerFrame >> 1);
    } else if (took < 8) {
      rowsPerFrame = Math.min(128, rowsPerFrame * 2);
    }
    if (state.timings.shown === undefined &&
        (rowsRendered >= FIRST_SCREEN_ROWS || (renderQueue.length === 0 && listedMessage))) {
      state.timings.shown = null;
      const timings = state.timings;
      painted().then(() => {
        timings.shown = performance.now();
      });
    }
    if (renderQueue.length > 0) {
      scheduleRender();
    } else if (listedMessage !== null) {
      finishListing();
    }
  }

  function fileCount() {
    let files = 0;
    for (const disk of state.disks) {
      for (const e of disk.entries) files += e.kind === 'file' && e.page.file !== null ? 1 : 0;
    }
    return files;
  }

  function listed(m) {
    listJob = 0;
    state.heapBytes = Math.max(state.heapBytes, m.heapBytes);
    listedMessage = m;
    if (renderQueue.length === 0) finishListing();
  }

  function finishListing() {
    const m = listedMessage;
    listedMessage = null;
    hideProgress();
    const files = fileCount();
    $('summary').textContent = t.summary(state.name, state.disks.length, files);
    zipButton.disabled = files === 0;
    result.hidden = false;
    showUnfound(m.unfound);
    announce(t.listed(state.name, state.disks.length, files));
    updateChosen();
    const own = listing;
    painted().then(() => {
      if (own !== listing) return;  // another listing began meanwhile
      state.timings.listed = performance.now();
      if (!state.timings.shown) state.timings.shown = state.timings.listed;
      setPhase('listed');
    });
  }

  // ---- The listing -------------------------------------------------------

  function diskTitle(disk) {
    const d = disk.disk;
    let title = t.disk(disk.number) + (d.name === '' ? t.noName : ': ' + d.name);
    if (d.writeProtected) title += t.writeProtected;
    return title;
  }

  // The row pattern, copied for each entry: cheaper than building cells.
  const COLUMNS = ['pick', 'name', 'size', 'date', 'time', 'attributes', 'file'];
  const ROW = document.createElement('tr');
  for (const cls of COLUMNS) ROW.appendChild(element('td', undefined, cls));

  function renderDisk(disk) {
    const section = element('section', undefined, 'disk');
    const heading = element('h3', diskTitle(disk));
    heading.id = 'disk-' + disk.number;
    section.appendChild(heading);
    section.setAttribute('aria-labelledby', heading.id);
    if (disk.disk.faults.length > 0) {
      section.appendChild(element('p', t.diskFaults, 'faults-title'));
      const list = element('ul', undefined, 'disk-faults');
      for (const f of disk.disk.faults) list.appendChild(coreWords('li', f.text));
      section.appendChild(list);
    }
    disk.body = null;
    if (disk.entries.length === 0) {
      section.appendChild(element('p', t.noEntries, 'empty'));
      return section;
    }
    const actions = element('p', undefined, 'disk-actions');
    const skip = element('a', t.skipTable(disk.number), 'skip');
    skip.href = '#end-of-disk-' + disk.number;
    actions.appendChild(skip);
    const zipDisk = element('button', t.zipDisk(disk.number));
    zipDisk.type = 'button';
    zipDisk.dataset.zipDisk = String(disk.index);
    zipDisk.disabled = !disk.entries.some((e) => e.page.file !== null);
    actions.appendChild(zipDisk);
    section.appendChild(actions);

    const wrap = element('div', undefined, 'table-wrap');
    const table = element('table');
    const head = table.createTHead().insertRow();
    t.headings.forEach((h, k) => {
      const th = element('th', h, COLUMNS[k]);
      th.scope = 'col';
      head.appendChild(th);
    });
    // The rows follow (renderSome).
    disk.body = table.createTBody();
    disk.rendered = 0;
    wrap.appendChild(table);
    section.appendChild(wrap);
    const end = element('p', t.endOfDisk(disk.number), 'end-of-disk');
    end.id = 'end-of-disk-' + disk.number;
    end.tabIndex = -1;
    section.appendChild(end);
    return section;
  }

  function button(text, label, action, disk, entry) {
    const b = element('button', text);
    b.type = 'button';
    b.setAttribute('aria-label', label);
    b.dataset.action = action;
    b.dataset.disk = String(disk.index);
    b.dataset.entry = String(entry.page.index);
    return b;
  }

  function renderRow(disk, e) {
    const row = ROW.cloneNode(true);
    const cells = row.cells;
    row.className = e.kind;
    const key = disk.index + '/' + e.page.index;
    // A file, or with subdirectories a directory (its folder, even empty),
    // can be chosen for a zip.
    if (e.kind === 'file' || (e.kind === 'directory' && recursive)) {
      const box = element('input');
      box.type = 'checkbox';
      box.dataset.key = key;
      box.checked = state.chosen.has(key);
      box.setAttribute('aria-label', t.chooseEntry(e.path, disk.number));
      cells[0].appendChild(box);
    }
    cells[1].appendChild(element('span', e.path, 'path'));
    if (e.faults.length > 0) {
      row.classList.add('damaged');
      const id = 'faults-' + key.replace('/', '-');
      const mark = element('button', '!', 'damage');
      mark.type = 'button';
      mark.setAttribute('aria-label', t.damagedEntry(e.path, e.faults.length));
      mark.setAttribute('aria-describedby', id);
      mark.setAttribute('aria-expanded', 'false');
      mark.dataset.action = 'faults';
      const tip = element('div', undefined, 'faults');
      tip.id = id;
      tip.setAttribute('role', 'tooltip');
      const list = element('ul');
      for (const f of e.faults) list.appendChild(coreWords('li', f.text));
      tip.appendChild(list);
      cells[1].append(' ', mark, tip);
    }
    cells[2].textContent = String(e.size);
    cells[3].textContent = e.page.date;
    cells[4].textContent = e.page.clock;
    cells[5].textContent = e.page.letters;
    const fileCell = cells[6];
    if (e.kind === 'file') {
      if (e.page.file !== null) {
        fileCell.appendChild(button(t.download, t.downloadEntry(e.path, disk.number), 'download',
            disk, e));
      } else {
        fileCell.appendChild(coreWords('span', t.noFile + e.page.reason, 'no-file'));
      }
      fileCell.append(' ');
      fileCell.appendChild(button(t.preview, t.previewEntry(e.path, disk.number), 'preview', disk,
          e));
    } else if (e.kind === 'directory') {
      fileCell.textContent = t.folder;
      if (e.page.reason !== null) {
        fileCell.append(' ');
        fileCell.appendChild(coreWords('span', t.noFile + e.page.reason, 'no-file'));
      }
    } else {
      fileCell.textContent = t.label;
    }
    return row;
  }

  // Builds every disk's section again in the current language, keeping
  // what is chosen and what the filter shows.
  function rerender() {
    disksBox.replaceChildren();
    renderQueue = [];
    rowsRendered = 0;
    for (const disk of state.disks) {
      disk.section = null;
      renderQueue.push(disk);
    }
    scheduleRender();
  }

  // ---- Choosing ------------------------------------------------------------

  function applyTaken(disk, taken) {
    disk.taken = taken;
    if (disk.body === null) return;
    const rows = disk.body.rows;
    for (let i = 0; i < rows.length; i++) {
      rows[i].hidden = (taken !== null && !taken[i]) || !!disk.entries[i].page.longNameSlot;
    }
  }

  let filterTimer = 0;
  function filterChanged() {
    clearTimeout(filterTimer);
    filterTimer = setTimeout(() => {
      if (listJob !== 0) {
        // The listing under way is started again with the new patterns.
        startListing();
        return;
      }
      if (state.disks.length === 0) return;
      cancelJob(matchJob);
      matchJob = send({type: 'match', recursive: recursive, patterns: filterBox.value});
    }, 150);
  }

  function matchAnswer(m) {
    if (m.type !== 'matched') {
      if (m.type === 'failed') showError(m.message);
      matchJob = 0;
      return;
    }
    matchJob = 0;
    let shown = 0;
    let total = 0;
    state.disks.forEach((disk, i) => {
      applyTaken(disk, m.taken[i] || null);
      total += disk.entries.length;
      shown += m.taken[i] ? m.taken[i].reduce((n, b) => n + b, 0) : disk.entries.length;
    });
    filterNote.textContent = filterBox.value.trim() === '' ? '' : t.matched(shown, total);
    showUnfound(m.unfound);
    state.filtered = performance.now();
  }

  function showUnfound(unfound) {
    if (!unfound || unfound.length === 0) return;
    filterNote.textContent += ' ' + t.unfound(unfound);
  }

  function updateChosen() {
    zipChosenButton.textContent = t.zipChosen(state.chosen.size);
    zipChosenButton.disabled = state.chosen.size === 0 || state.phase === 'reading';
  }

  function chooseRows(all) {
    for (const box of disksBox.querySelectorAll('input[type=checkbox]')) {
      const shown = !box.closest('tr').hidden;
      if (all && !shown) continue;
      box.checked = all;
      if (all) {
        state.chosen.add(box.dataset.key);
      } else {
        state.chosen.delete(box.dataset.key);
      }
    }
    updateChosen();
  }

  // ---- Files, previews and zips -------------------------------------------

  function download(name, parts, type) {
    const url = URL.createObjectURL(new Blob(parts, {type: type || 'application/octet-stream'}));
    downloadFrom(name, url);
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function downloadFrom(name, url) {
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  function entryOf(diskIndex, entryIndex) {
    const disk = state.disks.find((d) => d.index === diskIndex);
    return disk ? {disk: disk, entry: disk.entries[entryIndex]} : null;
  }

  async function downloadFile(diskIndex, entryIndex) {
    const found = entryOf(diskIndex, entryIndex);
    if (!found || found.entry.page.file === null) return;
    const m = await ask({type: 'file', disk: diskIndex, entry: entryIndex, recursive: recursive});
    if (m.type !== 'file' || m.bytes === null) return;
    // The file's own name: the last of its path in the zip.
    download(found.entry.page.file.split('/').pop(), [m.bytes]);
  }

  let previewOpener = null;
  async function showPreview(diskIndex, entryIndex, opener) {
    const found = entryOf(diskIndex, entryIndex);
    if (!found) return;
    const m = await ask({type: 'preview', disk: diskIndex, entry: entryIndex, recursive: recursive});
    if (m.type !== 'preview' || m.preview === null) return;
    const p = m.preview;
    $('preview-title').textContent = t.previewOf(found.entry.path);
    $('preview-note').textContent = p.kind === 'text' ? t.previewText(p.shown, p.size) :
                                                        t.previewHex(p.shown, p.size);
    const content = $('preview-content');
    content.textContent = p.content;
    content.className = p.kind;
    previewOpener = opener;
    previewDialog.showModal();
    state.preview = {kind: p.kind, shown: p.shown, size: p.size};
  }

  function zipName(suffix) {
    const base = state.name.replace(/\.[^.]*$/, '');
    return (base === '' ? 'disks' : base) + (suffix || '') + '.zip';
  }

  let zipFileName = '';
  function makeZip(chosen, suffix) {
    if (state.phase !== 'listed' && state.phase !== 'zipped' && state.phase !== 'zipping') return;
    cancelJob(zipJob);
    zipFileName = zipName(suffix);
    state.timings.zipStarted = performance.now();
    zipNote.replaceChildren();
    announce('');
    setPhase('zipping');
    showProgress(t.zipping(0, chosen.length), 0, chosen.length);
    zipJob = send({type: 'zip', recursive: recursive, chosen: chosen});
  }

  function zipAnswer(m) {
    switch (m.type) {
      case 'progress':
        showProgress(t.zipping(m.done, m.total), m.done, m.total);
        break;
      case 'zip':
        zipJob = 0;
        state.timings.zipReady = performance.now();
        state.heapBytes = Math.max(state.heapBytes, m.heapBytes);
        state.lastZip = {head: m.head, files: m.files, refused: m.refused};
        hideProgress();
        // The download and the note each in a task of their own.
        setTimeout(() => download(zipFileName, [m.blob], 'application/zip'), 0);
        const own = listing;
        setTimeout(() => {
          if (own !== listing) return;  // another image or option meanwhile
          writeZipNote(m);
          announce(t.zipReady(m.head.files));
          setPhase('zipped');
        }, 0);
        break;
      case 'cancelled':
        zipJob = 0;
        hideProgress();
        announce(t.zipCancelled);
        setPhase('listed');
        break;
      case 'failed':
        zipJob = 0;
        hideProgress();
        showError(t.zipFailed(m.message));
        setPhase('listed');
        break;
    }
  }

  // What the zip's reader should know: disks in folders of their own, the
  // chosen entries that got no file, and the damaged files it holds.
  function writeZipNote(m) {
    zipNote.replaceChildren();
    if (m.head.diskFolders) zipNote.appendChild(element('p', t.diskFolders));
    if (m.refused.length > 0) {
      zipNote.appendChild(element('p', t.zipRefused(m.refused.length)));
      const list = element('ul');
      for (const r of m.refused) {
        const item = element('li', t.disk(r.disk) + ' ' + r.path + ': ');
        item.appendChild(coreWords('span', r.reason));
        list.appendChild(item);
      }
      zipNote.appendChild(list);
    }
    const damaged = [];
    const disks = new Map(state.disks.map((d) => [d.number, d]));
    for (const [diskNumber, entryIndex] of m.files) {
      const disk = disks.get(diskNumber);
      const entry = disk && disk.entries[entryIndex];
      if (entry && entry.faults.length > 0) damaged.push({disk: disk, entry: entry});
    }
    if (damaged.length > 0) {
      zipNote.appendChild(element('p', t.zipDamaged(damaged.length)));
      const list = element('ul');
      for (const {disk, entry} of damaged) {
        const item = element('li', t.disk(disk.number) + ' ' + entry.path + ': ');
        item.appendChild(coreWords('span', entry.faults.map((f) => f.text).join('; ')));
        list.appendChild(item);
      }
      zipNote.appendChild(list);
    }
  }

  function chosenByDisk() {
    const byDisk = new Map();
    for (const key of state.chosen) {
      const [d, e] = key.split('/').map(Number);
      if (!byDisk.has(d)) byDisk.set(d, []);
      byDisk.get(d).push(e);
    }
    return [...byDisk.keys()].sort((a, b) => a - b).map((d) =>
      [d, byDisk.get(d).sort((a, b) => a - b)]);
  }

  // ---- Events --------------------------------------------------------------

  disksBox.addEventListener('click', (event) => {
    const target = event.target;
    const skip = target.closest('a.skip');
    if (skip) {
      // Past the table, without a change of address.
      event.preventDefault();
      const end = document.getElementById(skip.getAttribute('href').slice(1));
      if (end) end.focus();
      return;
    }
    const b = target.closest('button');
    if (!b) return;
    if (b.dataset.zipDisk !== undefined) {
      const d = Number(b.dataset.zipDisk);
      makeZip([[d, null]], '-' + String(d + 1).padStart(2, '0'));
      return;
    }
    const disk = Number(b.dataset.disk);
    const entry = Number(b.dataset.entry);
    if (b.dataset.action === 'download') downloadFile(disk, entry);
    if (b.dataset.action === 'preview') showPreview(disk, entry, b);
    if (b.dataset.action === 'faults') {
      // A touch screen has no hover: a press pins the fault lines.
      b.setAttribute('aria-expanded', b.getAttribute('aria-expanded') === 'true' ? 'false' : 'true');
    }
  });
  disksBox.addEventListener('change', (event) => {
    const box = event.target;
    if (box.type !== 'checkbox') return;
    if (box.checked) {
      state.chosen.add(box.dataset.key);
    } else {
      state.chosen.delete(box.dataset.key);
    }
    updateChosen();
  });
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) openImage(fileInput.files[0]);
    // The same file chosen again (changed since, perhaps) is read again.
    fileInput.value = '';
  });
  recursiveBox.addEventListener('change', () => {
    if (file !== null) startListing();
  });
  filterBox.addEventListener('input', filterChanged);
  languageBox.addEventListener('change', () => {
    language = languageBox.value;
    localStorage.setItem('dimcut-language', language);
    applyLanguage();
    rerender();
    if (state.phase === 'listed' || state.phase === 'zipped') {
      $('summary').textContent = t.summary(state.name, state.disks.length, fileCount());
    }
  });
  cancelButton.addEventListener('click', () => {
    if (zipJob) cancelJob(zipJob);
    if (listJob) {
      cancelJob(listJob);
    } else if (renderQueue.length > 0 || listedMessage !== null) {
      // The worker is done; the rows still going into the page stop here.
      listingCancelled();
    }
  });
  zipButton.addEventListener('click', () => makeZip(state.disks.map((d) => [d.index, null])));
  zipChosenButton.addEventListener('click', () => {
    if (state.chosen.size > 0) makeZip(chosenByDisk(), '-chosen');
  });
  $('choose-shown').addEventListener('click', () => chooseRows(true));
  $('choose-none').addEventListener('click', () => chooseRows(false));
  $('preview-close').addEventListener('click', () => previewDialog.close());
  previewDialog.addEventListener('close', () => {
    if (previewOpener) previewOpener.focus();
  });

  // A drop anywhere on the page opens the image; the browser must not
  // navigate to the dropped file instead.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (e) => {
    if (e.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length > 0) openImage(e.dataTransfer.files[0]);
  });

  // Served over HTTP the page keeps its own files for offline use; from
  // file:// it needs no help.
  // (A page from file:// may not even read its manifest.)
  if (/^https?:$/.test(location.protocol)) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // The first rows the page lays out cost the most: the fonts of their
  // names (Latin, kana, kanji), the table's figures and its controls are
  // met for the first time. A row of each, hidden, meets them while the
  // page waits for an image.
  function warmUp() {
    const entry = {kind: 'file', path: 'README.TXT ｱｲｳ テスト 漢字 ÷①', size: 1234,
      faults: [{text: 'warm'}],
      page: {index: 0, date: '1995/04/02', clock: '12:00:00', letters: 'A R', file: 'X',
        reason: null}};
    const dir = Object.assign({}, entry, {kind: 'directory'});
    const disk = {index: 0, number: 1, entries: [entry, dir],
      disk: {name: 'ﾃｽﾄ', writeProtected: true, faults: []}};
    const section = renderDisk(disk);
    for (const e of disk.entries) disk.body.appendChild(renderRow(disk, e));
    section.classList.add('warm-up');
    section.setAttribute('aria-hidden', 'true');
    // The progress bar, the filter box and the buttons above the disks too.
    for (const shown of [busyBox, result.querySelector('.filter'), result.querySelector('.actions')]) {
      const copy = shown.cloneNode(true);
      copy.hidden = false;
      for (const el of [copy, ...copy.querySelectorAll('[id]')]) el.removeAttribute('id');
      for (const el of copy.querySelectorAll('label[for]')) el.removeAttribute('for');
      section.appendChild(copy);
    }
    document.body.appendChild(section);
    painted().then(painted).then(() => section.remove());
  }

  applyLanguage();
  warmUp();
  setPhase(state.ready ? 'idle' : 'starting');
})();
