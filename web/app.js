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

  function readFile(file) {
    return new Promise((resolve, reject) => {
      const fr = new FileReader();
      fr.onprogress = (e) => {
        if (e.lengthComputable) showStatus('Reading ' + file.name + ' …', e.loaded, e.total);
      };
      fr.onload = () => resolve(new Uint8Array(fr.result));
      fr.onerror = () => reject(fr.error || new Error('the file could not be read'));
      fr.readAsArrayBuffer(file.size > MAX_IMAGE_BYTES ? file.slice(0, MAX_IMAGE_BYTES) : file);
    });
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
    const host = lib.hostName(entry.nameBytes);
    return host === null ? null : host.text;
  }

  function downloadFile(disk, entry, name) {
    if (busy) return;
    reader.loadDisk(disk.index, state.recursive);
    download(name, [reader.fileBytes(entry)]);
  }

  const HEADINGS = ['Name', 'Size', 'Date', 'Time', 'Attributes', 'File'];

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
      const row = body.insertRow();
      row.className = entry.kind;
      const path = lib.displayName(entry.pathBytes);
      const name = element('td', path, 'name');
      row.appendChild(name);
      row.appendChild(element('td', String(entry.size), 'size'));
      row.appendChild(element('td', lib.dateText(entry), 'date'));
      row.appendChild(element('td', lib.timeText(entry), 'time'));
      row.appendChild(element('td', lib.attributeLetters(entry.attributes), 'attributes'));
      const cell = element('td', undefined, 'file');
      const fileName = entry.kind === 'file' ? fileNameOf(entry) : null;
      if (fileName !== null) {
        const button = element('button', 'Download');
        button.type = 'button';
        button.setAttribute('aria-label', 'Download ' + path + ' of disk ' + disk.number);
        button.dataset.disk = String(disk.index);
        button.dataset.entry = String(entry.index);
        button.addEventListener('click', () => downloadFile(disk, entry, fileName));
        cell.appendChild(button);
      } else {
        cell.textContent = entry.kind === 'directory' ? 'folder' :
                           entry.kind === 'other' ? 'label' : 'no file name';
      }
      row.appendChild(cell);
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
      const bytes = await readFile(file);
      await corePromise;
      const count = reader.open(bytes);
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
      for (let d = 0; d < count; d++) {
        const disk = reader.loadDisk(d, state.recursive);
        if (disk !== null) {
          state.disks.push(disk);
          disksBox.appendChild(renderDisk(disk));
        }
        showStatus('Reading disk ' + (d + 1) + ' of ' + count + ' …', d + 1, count);
        if (d % 4 === 3) await breathe();
      }
      state.heapBytes = state.core.HEAPU8.length;
      const files = lib.zipPlan(state.disks).items.length;
      $('summary').textContent = file.name + ': ' + state.disks.length +
          (state.disks.length === 1 ? ' disk, ' : ' disks, ') + files +
          (files === 1 ? ' file' : ' files');
      zipButton.disabled = files === 0;
      zipNote.textContent = '';
      result.hidden = false;
      showStatus('', 0, 0);
      // Shown once the browser has painted it.
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      state.timings.listed = performance.now();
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
      const made = await lib.buildZip(reader, state.disks, state.recursive, new Date(),
          async (done, total) => {
            showStatus('Packing disk ' + done + ' of ' + total + ' …', done, total);
            if (done % 4 === 0) await breathe();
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
