// Mode 13h's screen, as the viewers show it: 320 x 200 pixels, one byte each, through a
// palette of 256 DAC entries of 6 bits.
export const kScreenWidth = 320;
export const kScreenHeight = 200;
export const kPixelCount = kScreenWidth * kScreenHeight;
// A raw image, PIXCOM's input: the 768 DAC values, then the 64,000 indices.
export const kRawImageSize = 768 + kPixelCount;
