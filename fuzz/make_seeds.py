#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into DIR/<target>/ (default build-fuzz/seeds).

The seeds are made here and from the project's own samples: whole-run inputs start with the
three bytes that choose "/D", the console kind and a fault (fuzz/fuzz_run_input.hpp), then
the file; encoder inputs describe a picture (fuzz/fuzz_encoder.cpp). Every seed is written
the same on every run.
"""
import os
import struct
import zlib
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT = 320, 200


def sample(name):
    with open(os.path.join(ROOT, "samples", name), "rb") as f:
        return f.read()


def bmp(width=WIDTH, height=HEIGHT, bits=8, signature=b"BM", compression=0, info_size=40,
        pixel_offset=1078, pixels=None, length=None):
    header = struct.pack("<2sIHHI", signature, 65078, 0, 0, pixel_offset)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression, 64000, 0, 0, 256, 0)
    table = b"".join(struct.pack("<BBBB", i, 255 - i, (3 * i) % 256, 0) for i in range(256))
    body = pixels if pixels is not None else bytes((x // 40 + y // 25) % 8 for y in range(HEIGHT) for x in range(WIDTH))
    data = header + info + table + body
    return data[:length] if length is not None else data


def raw(pixels, palette=None):
    palette = palette if palette is not None else bytes(i % 64 for i in range(768))
    return palette + pixels


def run_inputs(files):
    """Each file without a fault, as a character device and redirected, with and without /D,
    and a few with a fault at an operation where it matters."""
    seeds = []
    for name, body in files:
        seeds.append((name, b"\x00\x00\x00" + body))
        seeds.append((name + "-d-device", b"\x03\x00\x00" + body))
    name, body = files[0]
    for at, error, flags in ((4, 0, 0x06), (6, 161, 0x06), (20, 160, 0x06), (30, 0, 0x0E), (12, 152, 0x04)):
        seeds.append((f"{name}-fault{at}-{error}-{flags:02x}", bytes([flags, at, error]) + body))
    return seeds


def write(directory, seeds):
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-fuzz", "seeds")
    stripes = bytes((i // 300) % 5 for i in range(64000))
    all_colours = bytes(i % 256 for i in range(64000))
    write(os.path.join(out, "fuzz_pixcom_run"), run_inputs([
        ("poster", sample("poster.raw")),
        ("dither", sample("dither.raw")),
        ("stripes", raw(stripes)),
        ("all-colours", raw(all_colours)),
        ("one-colour", raw(bytes(64000))),
        ("short", raw(bytes(100))),
        ("palette-only", raw(b"")),
    ]))
    write(os.path.join(out, "fuzz_dibcom_run"), run_inputs([
        ("poster", sample("poster.bmp")),
        ("dither", sample("dither.bmp")),
        ("made", bmp()),
        ("all-colours", bmp(pixels=all_colours)),
        ("header-only", bmp(length=54)),
        ("short-header", bmp(length=53)),
        ("short-table", bmp(length=600)),
        ("short-pixels", bmp(length=30000)),
        ("not-bm", bmp(signature=b"BA")),
        ("640x480", bmp(width=640, height=480)),
        ("top-down", bmp(height=-200)),
        ("24-bit", bmp(bits=24)),
        ("rle8", bmp(compression=1)),
        ("v5-header", bmp(info_size=124)),
    ]))
    # The programs and files kept because they once broke something are seeds too.
    for target in ("fuzz_emulated_pc", "fuzz_viewer_reader"):
        regress = os.path.join(ROOT, "tests", "regress", target)
        write(os.path.join(out, target), [(name, open(os.path.join(regress, name), "rb").read())
                                          for name in sorted(os.listdir(regress))])
    write(os.path.join(out, "fuzz_encoder"), [
        ("one-colour", b"\x01\x00\x07\x00\xff"),
        ("cycle", b"\x00\x07\x00" + bytes(range(7))),
        ("stripes", b"\x01\x04\x00" + bytes([0, 252, 1, 253, 2, 254, 3, 255])),
        ("pairs", b"\x00\x02\x00\x00\x00\x01\x00\x00\x01\x01\x01"),
        ("noise", b"\x00\xfe\x00" + bytes((i * 73 + 11) % 256 for i in range(997))),
        ("ending", b"\x01\x80\x80" + bytes([1, 251, 2, 0, 1, 2, 3, 1])),
    ])
    # fuzz_photo_search: settings (count - 1, tolerance * 4, dither, mode, size), palette
    # colours for a remap only, then (red, green, blue, length - 1) stretches.
    gradient = bytes(v for i in range(64) for v in (4 * i, 255 - 4 * i, 128, 40))
    write(os.path.join(out, "fuzz_photo_search"), [
        ("remap-two", b"\x01\x10\x00\x00\x00" + bytes([0, 0, 0, 63, 63, 63]) + gradient),
        ("remap-cheapest", b"\x1f\x20\x00\x08\x00" + bytes(range(96)) + gradient),
        ("remap-dither", b"\x0f\x08\xff\x04\x00" + bytes(range(48)) + gradient),
        ("remap-256", b"\xff\x40\x00\x00\x00" + bytes((i * 37) % 256 for i in range(768)) + gradient),
        ("search", b"\x1f\x00\x00\x01\x00" + gradient),
        ("search-max-bytes", b"\x7f\x00\x00\x11\x10" + bytes((i * 91) % 256 for i in range(1024))),
        ("search-best", b"\x0f\x00\x00\x21\x00" + gradient),
        ("remap-quantizer", b"\x1f\x01\xff\x80\x00" + bytes(range(96)) + gradient),
    ])
    # fuzz_picture_headers: the bytes decoded as pictures (each also behind every format's
    # signature), and as a file name: headers that announce costly pictures, and whole small
    # pictures for the decoders to start from.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    small_png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 6, 0, 0, 1)) +
                 chunk(b"IDAT", zlib.compress(bytes(range(4 * 3 * 4 + 3)))) + chunk(b"IEND", b""))
    small_gif = (b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff" +
                 b"\x21\xf9\x04\x01\x00\x00\x00\x00" + b"\x2c" + struct.pack("<HHHHB", 0, 0, 2, 2, 0) +
                 b"\x02\x02\x44\x01\x00\x3b")
    tiff = (b"II*\x00" + struct.pack("<IH", 8, 4) + struct.pack("<HHII", 256, 4, 1, 10000) +
            struct.pack("<HHII", 257, 4, 1, 10000) + struct.pack("<HHIHH", 322, 3, 1, 16, 0) +
            struct.pack("<HHIHH", 323, 3, 1, 16, 0) + struct.pack("<I", 0))
    big_tiff = b"II+\x00" + struct.pack("<HHQ", 8, 0, 16) + struct.pack("<Q", 1) + struct.pack("<HHQQ", 256, 16, 1, 99)
    png = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + struct.pack(">IIBBBBB", 10000, 10000, 16, 6, 0, 0, 1))
    jpeg = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xC2, 0x00, 0x11, 8, 0x27, 0x10, 0x27, 0x10, 3,
                  1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9])
    write(os.path.join(out, "fuzz_picture_headers"), [
        ("tiled-tiff", tiff), ("big-tiff", big_tiff), ("interlaced-png", png), ("progressive-jpeg", jpeg),
        ("bmp", bmp()[:54]), ("rle-bmp", bmp(compression=1)[:54]), ("core-bmp", bmp(info_size=12)[:26]),
        ("whole-bmp", bmp()), ("small-png", small_png), ("small-gif", small_gif),
        ("name", "shots/Été à Łódź — CON.png".encode()),
    ])


if __name__ == "__main__":
    main()
