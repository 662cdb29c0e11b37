// Pictures the page's tests make themselves: a PNG writer (8-bit RGB, no other chunks, so
// that every decoder reads the same pixels) and a picture with what photos have: smooth
// gradients, hard edges and a little grain.
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// A PNG of width x height RGB pixels (rows top first, 3 bytes a pixel). The header alone
// decides the announced size: `announced` lets a test claim another one.
export function pngOf(width, height, rgb, announced = { width, height }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(announced.width, 0);
  header.writeUInt32BE(announced.height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((3 * width + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(rgb.buffer, rgb.byteOffset + 3 * width * y, 3 * width).copy(rows, y * (3 * width + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

export function testPicture(width, height) {
  const rgb = new Uint8Array(width * height * 3);
  let seed = 12345;
  const grain = () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return (seed >> 16) % 9 - 4;
  };
  const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const sky = y < height * 0.55;
      const inDisc = (x - width * 0.7) ** 2 + (y - height * 0.35) ** 2 < (height * 0.18) ** 2;
      let r, g, b;
      if (inDisc) [r, g, b] = [250, 210 - y * 0.3, 90];
      else if (sky) [r, g, b] = [70 + y * 0.6, 120 + y * 0.5, 230 - x * 0.1];
      else [r, g, b] = [60 + 40 * Math.sin(x / 17), 110 + y * 0.3, 40 + 30 * Math.cos(y / 9)];
      const at = 3 * (y * width + x);
      rgb[at] = clamp(r + grain());
      rgb[at + 1] = clamp(g + grain());
      rgb[at + 2] = clamp(b + grain());
    }
  }
  return rgb;
}

// A PNG of the given colour type (2 RGB, 6 RGBA) and bit depth (8 or 16) from its samples,
// rows top first, each sample of 16 bits given most significant byte first.
export function pngOfSamples(width, height, samples, colourType, bitDepth) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([bitDepth, colourType, 0, 0, 0], 8);
  const rowBytes = samples.length / height;
  const rows = Buffer.alloc((rowBytes + 1) * height);
  for (let y = 0; y < height; ++y) Buffer.from(samples.buffer, samples.byteOffset + rowBytes * y, rowBytes).copy(rows, y * (rowBytes + 1) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// The JPEG with an EXIF block saying `orientation` (6: to be turned a quarter clockwise) put
// right after its start marker.
export function withExifOrientation(jpeg, orientation) {
  // "Exif\0\0", a little-endian TIFF header, one IFD of one entry: Orientation (0x0112), SHORT.
  const tiff = Buffer.from([0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00,
                            0x01, 0x00, 0x00, 0x00, orientation, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const segment = Buffer.alloc(4);
  segment.set([0xff, 0xe1], 0);
  segment.writeUInt16BE(body.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), segment, body, jpeg.subarray(2)]);
}
