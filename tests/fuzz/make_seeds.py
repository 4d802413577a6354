#!/usr/bin/env python3
"""Writes the mask fuzzer's seed corpus into seeds/ (run by hand; the output
is committed). Each seed is the fuzzer's 13-byte parameter block followed by
a mask file: valid tiny BMPs and broken ones."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")

K, W = (0, 0, 0), (255, 255, 255)


def params(size_from_params=False, colour_mode=0, colour=0, width=0, height=0):
    flags = (1 if size_from_params else 0) | (colour_mode << 1)
    return struct.pack("<BIii", flags, colour & 0xFFFFFFFF, width, height)


def bmp(rows, info_size=40, offset=None, width=None, height=None, bits=24, compression=0,
        planes=1):
    """A bottom-up BMP from rows of (r, g, b) given top row first."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    if offset is None:
        offset = 14 + info_size
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", info_size, w if width is None else width,
                       h if height is None else height, planes, bits, compression,
                       len(pixels), 2835, 2835, 0, 0)
    info += bytes(info_size - len(info))
    size = offset + len(pixels)
    head = b"BM" + struct.pack("<IHHI", size & 0xFFFFFFFF, 0, 0, offset & 0xFFFFFFFF)
    gap = bytes(max(0, offset - 14 - info_size)) if offset < 4096 else b""
    return head + info + gap + bytes(pixels)


def header(width, height, offset=54, info_size=40, extra=b""):
    """A header claiming any size, followed by `extra` bytes."""
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(extra), 0, 0, offset) + info + extra


def stripes(w, pattern):
    return [pattern[x % len(pattern)] for x in range(w)]


seeds = {}
# Valid masks.
seeds["valid_1x1_white"] = params() + bmp([[W]])
seeds["valid_5x4_shades_padding"] = params() + bmp([
    [(1, 0, 0), (1, 1, 1), (0, 0, 1), (0, 1, 0), K],
    [K, K, W, K, K],
    [K, K, K, K, K],
    [W, K, K, K, W],
])
# Runs that start and end on both sides of a 16-pixel boundary.
seeds["valid_35x3_chunk_edges"] = params() + bmp([
    [K] * 15 + [W] * 2 + [K] * 14 + [W] * 4,
    [W] * 16 + [K] * 16 + [W] * 3,
    [K] * 16 + [(0, 0, 1)] + [K] * 18,
])
seeds["valid_48x1_alternating"] = params() + bmp([stripes(48, [W, K])])
seeds["valid_33x2_all_black"] = params() + bmp([[K] * 33, [K] * 33])
# A cut colour other than black, with kept pixels that share bytes with it.
c = (10, 20, 30)
seeds["valid_40x2_colour"] = params(colour_mode=2) + bmp([
    [c] * 3 + [(10, 20, 31), (30, 20, 10), (10, 0, 30)] + [c] * 20 + [W] * 14,
    stripes(40, [c, c, (0, 20, 30), K]),
])
seeds["valid_4x2_colour_top_byte"] = params(colour_mode=1, colour=0xFF000000) + bmp(
    [[K, W, K, W], [W, K, W, K]])
seeds["valid_4x2_v5_header"] = params() + bmp([[W, K, K, W], [K, W, W, K]], info_size=124)
seeds["valid_3x2_gap_before_pixels"] = params() + bmp([[W, K, W], [K, W, K]], offset=70)

# Broken masks.
good = bmp([[W] * 8, [K] * 8, [W, K] * 4])
seeds["size_mismatch"] = params(True, width=9, height=3) + good
seeds["window_without_area"] = params(True, width=0, height=3) + good
seeds["negative_window"] = params(True, width=-8, height=3) + good
seeds["truncated_pixels"] = params() + good[:-1]
seeds["header_only"] = params() + good[:54]
seeds["short_header"] = params() + good[:30]
seeds["no_signature"] = params() + b"MB" + good[2:]
seeds["offset_past_end"] = params() + good[:10] + struct.pack("<I", 0xFFFFFFF0) + good[14:]
seeds["offset_in_header"] = params() + good[:10] + struct.pack("<I", 20) + good[14:]
seeds["info_size_huge"] = params() + good[:14] + struct.pack("<I", 0x7FFFFFFF) + good[18:]
seeds["top_down"] = params() + bmp([[W, K], [K, W]], height=-2)
seeds["bits32"] = params() + bmp([[W, K], [K, W]], bits=32)
seeds["rle8"] = params() + bmp([[W, K], [K, W]], compression=1)
seeds["two_planes"] = params() + bmp([[W, K], [K, W]], planes=2)
seeds["huge_dimensions"] = params() + header(0x7FFFFFFF, 0x7FFFFFFF, extra=bytes(64))
seeds["most_negative_height"] = params() + header(8, -0x80000000, extra=bytes(96))
# 3 x 0x55555556 wraps to 2 in 32 bits: a row would seem to be 4 bytes long.
seeds["row_size_wraps_32_bits"] = params() + header(0x55555556, 1, extra=bytes(16))
# The rows of 0x10000 x 0x10000 pixels would seem to need 0 bytes in 32 bits.
seeds["image_size_wraps_32_bits"] = params() + header(0x10000, 0x10000, extra=bytes(16))

os.makedirs(OUT, exist_ok=True)
for name in os.listdir(OUT):
    os.remove(os.path.join(OUT, name))
for name, data in seeds.items():
    assert len(data) <= 1024, name
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {OUT}")
