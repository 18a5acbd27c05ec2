// Draws the page's icon, a floppy disk on the page's accent colour, at the
// sizes an installed page needs (PNG) and as SVG for the tab, so that the
// repository holds no image files of its own. Run by the build:
//
//   node make-icons.js OUT_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// The shapes, in units of the icon's side, back to front.
const SHAPES = [
  {x: 0, y: 0, w: 1, h: 1, color: '#1a5fb4'},
  {x: 0.2, y: 0.2, w: 0.6, h: 0.6, color: '#e8eef8'},
  {x: 0.34, y: 0.2, w: 0.32, h: 0.2, color: '#123f78'},
  {x: 0.54, y: 0.23, w: 0.07, h: 0.14, color: '#e8eef8'},
  {x: 0.3, y: 0.5, w: 0.4, h: 0.3, color: '#ffffff'},
  {x: 0.34, y: 0.57, w: 0.32, h: 0.03, color: '#8aa6cc'},
  {x: 0.34, y: 0.65, w: 0.32, h: 0.03, color: '#8aa6cc'},
];

function rgb(color) {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
}

let crcTable = null;
function crc32(bytes) {
  if (crcTable === null) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xFFFFFFFF;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function png(size) {
  // Rows of RGB pixels, each after its filter byte (0: none).
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; y++) {
    const row = y * (size * 3 + 1);
    for (let x = 0; x < size; x++) {
      let color = SHAPES[0].color;
      for (const s of SHAPES) {
        if (x >= s.x * size && x < (s.x + s.w) * size && y >= s.y * size &&
            y < (s.y + s.h) * size) {
          color = s.color;
        }
      }
      rgb(color).forEach((v, k) => {
        raw[row + 1 + x * 3 + k] = v;
      });
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function svg() {
  const rects = SHAPES.map((s) => '<rect x="' + s.x * 100 + '" y="' + s.y * 100 + '" width="' +
      s.w * 100 + '" height="' + s.h * 100 + '" fill="' + s.color + '"/>');
  return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">' + rects.join('') +
      '</svg>\n';
}

const out = process.argv[2];
if (!out) {
  console.error('usage: node make-icons.js OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(out, {recursive: true});
for (const size of [192, 512]) fs.writeFileSync(path.join(out, 'icon-' + size + '.png'), png(size));
fs.writeFileSync(path.join(out, 'icon.svg'), svg());
