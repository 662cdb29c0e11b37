// Which DOS tool a file is the input of, told from its first bytes: a raw image is PIXCOM's, a
// 320 x 200 BMP of 8 bits a pixel DIBCOM's; anything else is a picture for imgcom's path.
import { kRawImageSize } from './screen.js';

// The width and height a picture's header announces, or a failure: 'not a picture' or
// 'truncated or damaged'. A few bytes of each format, read before anything is decoded.
function pictureHeader(bytes) {
  const u8 = (at) => bytes[at];
  const le16 = (at) => bytes[at] | (bytes[at + 1] << 8);
  const le24 = (at) => le16(at) | (bytes[at + 2] << 16);
  const le32 = (at) => (le16(at) | (le16(at + 2) << 16)) >>> 0;
  const be16 = (at) => (bytes[at] << 8) | bytes[at + 1];
  const be32 = (at) => ((be16(at) << 16) | be16(at + 2)) >>> 0;
  const starts = (text, at = 0) => [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));
  const need = (count, size) => (bytes.length >= count ? size : { failure: 'truncated or damaged' });

  if (starts('\x89PNG\r\n\x1a\n')) return need(24, { format: 'PNG', width: be32(16), height: be32(20) });
  if (starts('GIF87a') || starts('GIF89a')) return need(10, { format: 'GIF', width: le16(6), height: le16(8) });
  if (starts('BM')) {
    if (bytes.length < 26) return { failure: 'truncated or damaged' };
    if (le32(14) === 12) return { format: 'BMP', width: le16(18), height: le16(20) };
    const height = le32(22) | 0;
    return { format: 'BMP', width: le32(18) | 0, height: Math.abs(height) };
  }
  if (starts('RIFF') && starts('WEBP', 8)) {
    if (starts('VP8 ', 12)) return need(30, { format: 'WebP', width: le16(26) & 0x3fff, height: le16(28) & 0x3fff });
    if (starts('VP8L', 12)) {
      return need(25, {
        format: 'WebP',
        width: 1 + (((u8(22) & 0x3f) << 8) | u8(21)),
        height: 1 + (((u8(24) & 0x0f) << 10) | (u8(23) << 2) | ((u8(22) & 0xc0) >> 6)),
      });
    }
    if (starts('VP8X', 12)) return need(30, { format: 'WebP', width: 1 + le24(24), height: 1 + le24(27) });
    return bytes.length < 16 ? { failure: 'truncated or damaged' } : { failure: 'not a picture' };
  }
  if (u8(0) === 0xff && u8(1) === 0xd8) {
    // Segments up to the first frame header, which holds the size.
    for (let at = 2; at + 4 <= bytes.length;) {
      if (u8(at) !== 0xff) return { failure: 'truncated or damaged' };
      const marker = u8(at + 1);
      if (marker === 0xff) { at += 1; continue; }
      const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
      if (isFrame) return need(at + 9, { format: 'JPEG', width: be16(at + 7), height: be16(at + 5) });
      if (marker === 0xd9 || marker === 0xda) break;
      at += 2 + be16(at + 2);
    }
    return { failure: 'truncated or damaged' };
  }
  return { failure: 'not a picture' };
}

// 0 for PIXCOM, 1 for DIBCOM, -1 for neither.
export function dosToolFor(bytes) {
  const header = pictureHeader(bytes);
  if (header.failure === 'not a picture' && bytes.length === kRawImageSize) return 0;
  if (header.format === 'BMP' && header.width === 320 && header.height === 200 && bytes.length >= 30 &&
      (bytes[28] | (bytes[29] << 8)) === 8) return 1;
  return -1;
}
