// Renders public/icon.png (the window and tray icon) from the same shapes as favicon.svg:
// a rounded accent square with a white ring and tail. Run: node scripts/render-icon.mjs [size]
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const size = Number(process.argv[2] ?? 256);
const unit = size / 64;
const SAMPLES = 4;
const accent = [0x4f, 0x8e, 0xf7];

function inRoundedSquare(x, y) {
  const r = 14;
  const cx = Math.min(Math.max(x, r), 64 - r);
  const cy = Math.min(Math.max(y, r), 64 - r);
  return x >= 0 && y >= 0 && x <= 64 && y <= 64 && (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
}

function inMark(x, y) {
  const ring = Math.abs(Math.hypot(x - 30, y - 30) - 14) <= 3;
  // Capsule from (37,37) to (48,48), radius 3.
  const t = Math.min(Math.max(((x - 37) * 11 + (y - 37) * 11) / 242, 0), 1);
  const tail = Math.hypot(x - (37 + 11 * t), y - (37 + 11 * t)) <= 3;
  return ring || tail;
}

const rows = [];
for (let py = 0; py < size; py++) {
  const row = Buffer.alloc(1 + size * 4);
  for (let px = 0; px < size; px++) {
    let cover = 0;
    let white = 0;
    for (let sy = 0; sy < SAMPLES; sy++) {
      for (let sx = 0; sx < SAMPLES; sx++) {
        const x = (px + (sx + 0.5) / SAMPLES) / unit;
        const y = (py + (sy + 0.5) / SAMPLES) / unit;
        if (!inRoundedSquare(x, y)) continue;
        cover++;
        if (inMark(x, y)) white++;
      }
    }
    const o = 1 + px * 4;
    if (cover > 0) {
      const w = white / cover;
      for (let c = 0; c < 3; c++) row[o + c] = Math.round(accent[c] * (1 - w) + 255 * w);
    }
    row[o + 3] = Math.round((cover / (SAMPLES * SAMPLES)) * 255);
  }
  rows.push(row);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(new URL('../public/icon.png', import.meta.url), png);
console.log(`icon.png ${size}x${size}, ${png.length} bytes`);
