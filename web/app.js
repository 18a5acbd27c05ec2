// The page: takes an image from the file chooser or a drop, shows every
// disk and entry, and hands out files one by one or as a zip. Everything
// read from the image reaches the page as text (textContent), never as
// markup.
'use strict';

(function () {
  const lib = window.DimcutLib;
  // The reader addresses 2 GiB of an image; no disk it can read lies beyond.
  const MAX_IMAGE_BYTES = 0x7FFFFFFF;
  const $ = (id) => document.getElementById(id);
  const fileInput = $('file');
  const recursiveBox = $('recursive');
  const progress = $('progress');
  const statusText = $('status-text');
  const errorBox = $('error');
  const result = $('result');
  const disksBox = $('disks');
  const zipButton = $('zip');
  const zipNote = $('zip-note');

  // What the page holds: one image, its disks as listed, and the figures a
  // test or benchmark reads (window.dimcutState).
  const state = {phase: 'idle', name: '', disks: [], timings: {}, heapBytes: 0};
  window.dimcutState = state;
  let reader = null;
  let busy = false;
  let currentFile = null;

  const corePromise = window.createDimcutCore().then((core) => {
    reader = new lib.ImageReader(core);
    state.core = core;
    return core;
  });

  function setPhase(phase) {
    state.phase = phase;
    document.body.dataset.phase = phase;
  }

  function showStatus(text, done, total) {
    statusText.textContent = text;
    if (total > 0) {
      progress.hidden = false;
      progress.max = total;
      progress.value = done;
    } else {
      progress.hidden = true;
    }
  }

  function showError(text) {
    errorBox.textContent = text;
    errorBox.hidden = text === '';
  }

  // Gives the browser a moment to paint and to take input.
  function breathe() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  // Resolves once the browser has painted what the page holds now: the
  // frame's callbacks run before its paint, a task queued from them after.
  function painted() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // Long work gives the browser a moment every tenth of a second, so the
  // page stays responsive, but not more often: each moment lays out the
  // whole page again.
  const BREATHE_EVERY_MS = 100;
  // More rows than a screen holds.
  const FIRST_SCREEN_ROWS = 60;

  // Reads the file (its first 2 GiB) straight into the core's memory, with
  // no copy of its own in between, and returns the bytes there.
  async function readFile(file) {
    const length = Math.min(file.size, MAX_IMAGE_BYTES);
    const bytes = reader.reserve(length);
    const stream = file.slice(0, length).stream().getReader();
    let at = 0;
    let breathed = performance.now();
    for (;;) {
      const {done, value} = await stream.read();
      if (done) break;
      // A file that grew since it was chosen gives no more than its size then.
      const take = Math.min(value.length, length - at);
      bytes.set(take === value.length ? value : value.subarray(0, take), at);
      at += take;
      if (performance.now() - breathed >= BREATHE_EVERY_MS) {
        showStatus('Reading ' + file.name + ' …', at, length);
        breathed = performance.now();
      }
    }
    // A file that shrank: what it no longer holds is not read.
    return at === length ? bytes : bytes.subarray(0, at);
  }

  function element(tag, text, className) {
    const el = document.createElement(tag);
    if (text !== undefined) el.textContent = text;
    if (className) el.className = className;
    return el;
  }

  function download(name, parts) {
    const url = URL.createObjectURL(new Blob(parts, {type: 'application/octet-stream'}));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function diskTitle(disk) {
    const name = lib.displayName(disk.nameBytes);
    let title = 'Disk ' + disk.number + (name === '' ? ' (no name)' : ': ' + name);
    if (disk.writeProtected) title += ' (write-protected)';
    return title;
  }

  function fileNameOf(entry) {
    const host = lib.entryHostName(entry);
    return host === null ? null : host.text;
  }

  // One listener for every Download button of the listing; each button
  // names its disk and entry.
  function downloadClicked(event) {
    const button = event.target.closest('button[data-entry]');
    if (button === null || busy) return;
    const disk = state.disks.find((d) => d.index === Number(button.dataset.disk));
    const entry = disk && disk.entries[Number(button.dataset.entry)];
    const name = entry && fileNameOf(entry);
    if (!name) return;
    reader.loadDisk(disk.index, state.recursive);
    download(name, [reader.fileBytes(entry)]);
  }

  const HEADINGS = ['Name', 'Size', 'Date', 'Time', 'Attributes', 'File'];
  const ROW = document.createElement('tr');
  for (const cls of ['name', 'size', 'date', 'time', 'attributes', 'file']) {
    ROW.appendChild(element('td', undefined, cls));
  }
  const BUTTON = element('button', 'Download');
  BUTTON.type = 'button';

  function renderDisk(disk) {
    const section = element('section', undefined, 'disk');
    const heading = element('h3', diskTitle(disk));
    heading.id = 'disk-' + disk.number;
    section.appendChild(heading);
    section.setAttribute('aria-labelledby', heading.id);
    if (disk.entries.length === 0) {
      section.appendChild(element('p', 'No entries.', 'empty'));
      return section;
    }
    const wrap = element('div', undefined, 'table-wrap');
    const table = element('table');
    const head = table.createTHead().insertRow();
    for (const h of HEADINGS) {
      const th = element('th', h);
      th.scope = 'col';
      head.appendChild(th);
    }
    const body = table.createTBody();
    for (const entry of disk.entries) {
      // A copy of the row pattern is cheaper than building each cell.
      const row = ROW.cloneNode(true);
      const cells = row.cells;
      row.className = entry.kind;
      const path = lib.displayName(entry.pathBytes);
      cells[0].textContent = path;
      cells[1].textContent = String(entry.size);
      cells[2].textContent = lib.dateText(entry);
      cells[3].textContent = lib.timeText(entry);
      cells[4].textContent = lib.attributeLetters(entry.attributes);
      const fileName = entry.kind === 'file' ? fileNameOf(entry) : null;
      if (fileName !== null) {
        const button = BUTTON.cloneNode(true);
        button.setAttribute('aria-label', 'Download ' + path + ' of disk ' + disk.number);
        button.setAttribute('data-disk', String(disk.index));
        button.setAttribute('data-entry', String(entry.index));
        cells[5].appendChild(button);
      } else {
        cells[5].textContent = entry.kind === 'directory' ? 'folder' :
                               entry.kind === 'other' ? 'label' : 'no file name';
      }
      body.appendChild(row);
    }
    wrap.appendChild(table);
    section.appendChild(wrap);
    return section;
  }

  async function openImage(file) {
    if (busy) return;
    busy = true;
    currentFile = file;
    const started = performance.now();
    state.timings = {chosen: started};
    state.name = file.name;
    state.recursive = recursiveBox.checked;
    setPhase('reading');
    showError('');
    result.hidden = true;
    disksBox.replaceChildren();
    try {
      await corePromise;
      const bytes = await readFile(file);
      const count = reader.openReserved(bytes.length);
      state.heapBytes = state.core.HEAPU8.length;
      const reason = lib.notAnImageReason(bytes);
      if (count === 0) {
        showStatus('', 0, 0);
        showError(file.name + ' is not a D88 disk image: ' + reason + '.');
        setPhase('not-an-image');
        return;
      }
      if (reason !== null) {
        showError(file.name + ' does not look like a D88 disk image: ' + reason +
            '. What can be read of it is shown below.');
      }
      state.disks = [];
      $('summary').textContent = file.name;
      zipButton.disabled = true;
      zipNote.textContent = '';
      // An image of many disks lists thousands of rows: the first screen of
      // them is painted as soon as it is built, and the rest follows.
      let rows = 0;
      let breathed = performance.now();
      for (let d = 0; d < count; d++) {
        const disk = reader.loadDisk(d, state.recursive);
        if (disk !== null) {
          state.disks.push(disk);
          disksBox.appendChild(renderDisk(disk));
          rows += disk.entries.length;
        }
        const firstScreen = state.timings.shown === undefined && rows >= FIRST_SCREEN_ROWS;
        if (firstScreen || performance.now() - breathed >= BREATHE_EVERY_MS) {
          showStatus('Reading disk ' + (d + 1) + ' of ' + count + ' …', d + 1, count);
          if (firstScreen) {
            result.hidden = false;
            await painted();
            state.timings.shown = performance.now();
          } else {
            await breathe();
          }
          breathed = performance.now();
        }
      }
      state.heapBytes = state.core.HEAPU8.length;
      const files = lib.zipPlan(state.disks).items.length;
      $('summary').textContent = file.name + ': ' + state.disks.length +
          (state.disks.length === 1 ? ' disk, ' : ' disks, ') + files +
          (files === 1 ? ' file' : ' files');
      zipButton.disabled = files === 0;
      result.hidden = false;
      showStatus('', 0, 0);
      await painted();
      state.timings.listed = performance.now();
      if (state.timings.shown === undefined) state.timings.shown = state.timings.listed;
      busy = false;
      setPhase('listed');
    } catch (e) {
      showStatus('', 0, 0);
      showError(file.name + ' could not be read: ' + e.message + '.');
      setPhase('failed');
    } finally {
      busy = false;
    }
  }

  function zipName() {
    const base = state.name.replace(/\.[^.]*$/, '');
    return (base === '' ? 'disks' : base) + '.zip';
  }

  async function makeZip() {
    if (busy || state.disks.length === 0) return;
    busy = true;
    zipButton.disabled = true;
    const started = performance.now();
    setPhase('zipping');
    try {
      let breathed = performance.now();
      const made = await lib.buildZip(reader, state.disks, state.recursive, new Date(),
          async (done, total) => {
            if (performance.now() - breathed < BREATHE_EVERY_MS) return;
            showStatus('Packing disk ' + done + ' of ' + total + ' …', done, total);
            await breathe();
            breathed = performance.now();
          });
      zipNote.textContent = made.plan.folders ?
          'Two disks hold files of the same name, so each disk\'s files are in a folder of ' +
              'their own (01, 02, …).' :
          '';
      state.heapBytes = Math.max(state.heapBytes, state.core.HEAPU8.length);
      state.timings.zipStarted = started;
      state.timings.zipReady = performance.now();
      showStatus('', 0, 0);
      busy = false;
      zipButton.disabled = false;
      download(zipName(), made.parts);
      setPhase('zipped');
    } catch (e) {
      showStatus('', 0, 0);
      showError('The zip could not be made: ' + e.message + '.');
      setPhase('failed');
    } finally {
      busy = false;
      zipButton.disabled = false;
    }
  }

  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) openImage(fileInput.files[0]);
  });
  recursiveBox.addEventListener('change', () => {
    if (currentFile !== null) openImage(currentFile);
  });
  zipButton.addEventListener('click', makeZip);
  disksBox.addEventListener('click', downloadClicked);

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
  setPhase('idle');
})();
