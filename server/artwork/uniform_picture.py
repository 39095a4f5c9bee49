#!/usr/bin/env python3
"""Writes a picture of one flat colour, of any size, whose data is as small as its format allows.

Such pictures decode without a single warning, to their full size: they make the cost of a
picture's size (memory, time) testable without large files.

    uniform_picture.py jpeg WIDTH HEIGHT OUT [--components 1|3|4] [--sampling HxV]
                       [--progressive] [--scans N] [--pad-bytes N [--pad-seed S]]
    uniform_picture.py png WIDTH HEIGHT OUT [--colour grey|grey-alpha|rgb|rgba] [--depth 8|16]
                       [--chunk zTXt|iTXt|iCCP --chunk-bytes N] [--pad-bytes N [--pad-seed S]]

JPEG: every block has all its coefficients 0 (mid grey), with tables of one symbol: a baseline
block costs two bits. One component is greyscale, three are YCbCr (the luma sampled HxV, the
chroma 1x1), four are CMYK. A progressive picture has its DC scan, then N - 1 scans of the AC
coefficients of one component each, in turn, each coded as runs of empty blocks; repeating a
first scan of the same coefficients is legal, so any number of scans decodes without warnings.

PNG: rows of zeros (black, transparent), compressed by zlib. With --chunk, the header is followed
by one compressed text (zTXt, iTXt) or colour profile (iCCP) chunk whose content inflates to N
zero bytes: decoders cut such a chunk at a limit of their own, and warn.

--pad-bytes makes the file about N bytes larger with what decoders skip without a word (comment
segments of a JPEG, a private chunk of a PNG), filled with bytes drawn from the seed S: a large
file of a picture that decodes as small as without it, and a different file for each seed.
"""

import argparse
import random
import struct
import sys
import zlib


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, bits):
        for shift in range(bits - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> shift) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = 0
                self.count = 0

    def finish(self):
        # The last byte is filled with 1 bits.
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def zero_bits(count):
    """`count` 0 bits, the last byte filled with 1 bits (no byte can be 0xFF)."""
    data = bytes(count // 8)
    if count % 8:
        data += bytes([0xFF >> (count % 8)])
    return data


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack(">H", len(payload) + 2) + payload


def ceil_div(a, b):
    return -(-a // b)


def padding(length, seed):
    return random.Random(seed).randbytes(length)


def jpeg(width, height, components, sampling, progressive, scans):
    h_max, v_max = sampling if components == 3 else (1, 1)
    factors = [(h_max, v_max)] + [(1, 1)] * (components - 1)
    out = bytearray(b"\xFF\xD8")
    out += segment(0xDB, bytes([0]) + bytes([1]) * 64)
    frame = struct.pack(">BHHB", 8, height, width, components)
    for i, (h, v) in enumerate(factors):
        frame += bytes([i + 1, (h << 4) | v, 0])
    out += segment(0xC2 if progressive else 0xC0, frame)
    # DC table 0: the one symbol 0 (no difference), code "0".
    out += segment(0xC4, bytes([0x00, 1]) + bytes(15) + bytes([0]))
    if progressive:
        # AC table 0: the end-of-band runs EOB0 to EOB14, code n for EOBn (four bits each).
        counts = bytes([0, 0, 0, 15]) + bytes(12)
        out += segment(0xC4, bytes([0x10]) + counts + bytes(n << 4 for n in range(15)))
    else:
        # AC table 0: the one symbol EOB, code "0".
        out += segment(0xC4, bytes([0x10, 1]) + bytes(15) + bytes([0]))

    # Blocks of each component, and of all of them in MCUs when the scan interleaves them.
    def blocks(h, v):
        return ceil_div(ceil_div(width * h, h_max), 8) * ceil_div(ceil_div(height * v, v_max), 8)

    if components == 1:
        interleaved = blocks(1, 1)
    else:
        mcus = ceil_div(width, 8 * h_max) * ceil_div(height, 8 * v_max)
        interleaved = mcus * sum(h * v for h, v in factors)

    def header(ids, ss, se):
        body = bytes([len(ids)])
        for i in ids:
            body += bytes([i + 1, 0x00])
        return segment(0xDA, body + bytes([ss, se, 0]))

    every = range(components)
    if not progressive:
        out += header(every, 0, 63) + zero_bits(2 * interleaved)
    else:
        out += header(every, 0, 0) + zero_bits(interleaved)
        for n in range(scans - 1):
            c = n % components
            left = blocks(*factors[c])
            bits = BitWriter()
            while left:
                run = min(left, 32767)
                size = run.bit_length() - 1
                bits.put(size, 4)
                bits.put(run - (1 << size), size)
                left -= run
            out += header([c], 1, 63) + bits.finish()
    out += b"\xFF\xD9"
    return bytes(out)


def zeros_compressed(length):
    """A zlib stream of `length` zero bytes. A piece of zeros compressed up to a full flush
    compresses to the same bytes each time, so the stream is that piece repeated, then the rest;
    the Adler-32 of n zeros is n mod 65521 in its upper half, 1 in its lower."""
    piece = 1 << 22
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    repeated = compressor.compress(bytes(piece)) + compressor.flush(zlib.Z_FULL_FLUSH)
    data = bytearray(b"\x78\xda")
    data += repeated * (length // piece)
    data += compressor.compress(bytes(length % piece)) + compressor.flush()
    data += struct.pack(">I", ((length % 65521) << 16) | 1)
    return bytes(data)


def png(width, height, colour, depth, extra=None, extra_bytes=0, pad=b""):
    types = {"grey": (0, 1), "grey-alpha": (4, 2), "rgb": (2, 3), "rgba": (6, 4)}
    kind, channels = types[colour]

    def chunk(name, data):
        return struct.pack(">I", len(data)) + name + data + struct.pack(">I", zlib.crc32(name + data))

    out = bytearray(b"\x89PNG\r\n\x1a\n")
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, kind, 0, 0, 0))
    if extra:
        # Keyword (or profile name), then the compression fields of each chunk type.
        heads = {"zTXt": b"Comment\0\0", "iTXt": b"Comment\0\1\0\0\0", "iCCP": b"Profile\0\0"}
        out += chunk(extra.encode(), heads[extra] + zeros_compressed(extra_bytes))
    if pad:
        # Ancillary, private, safe to copy: decoders skip it.
        out += chunk(b"paDd", pad)
    # Every byte of the image data is 0 (filter type 0, then black samples).
    length = (1 + width * channels * depth // 8) * height
    out += chunk(b"IDAT", zeros_compressed(length))
    out += chunk(b"IEND", b"")
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("format", choices=["jpeg", "png"])
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("out")
    parser.add_argument("--components", type=int, choices=[1, 3, 4], default=3)
    parser.add_argument("--sampling", default="1x1")
    parser.add_argument("--progressive", action="store_true")
    parser.add_argument("--scans", type=int, default=0)
    parser.add_argument("--colour", default="rgb", choices=["grey", "grey-alpha", "rgb", "rgba"])
    parser.add_argument("--depth", type=int, default=8, choices=[8, 16])
    parser.add_argument("--chunk", choices=["zTXt", "iTXt", "iCCP"])
    parser.add_argument("--chunk-bytes", type=int, default=0)
    parser.add_argument("--pad-bytes", type=int, default=0)
    parser.add_argument("--pad-seed", type=int, default=0)
    args = parser.parse_args()
    pad = padding(args.pad_bytes, args.pad_seed)
    if args.format == "jpeg":
        h, v = (int(x) for x in args.sampling.split("x"))
        scans = args.scans or (1 + args.components)
        data = jpeg(args.width, args.height, args.components, (h, v), args.progressive, scans)
        # Comment segments right after the start of the image, each at most 65533 bytes.
        comments = b"".join(segment(0xFE, pad[i:i + 65533]) for i in range(0, len(pad), 65533))
        data = data[:2] + comments + data[2:]
    else:
        data = png(args.width, args.height, args.colour, args.depth, args.chunk, args.chunk_bytes,
                   pad)
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    sys.exit(main())
