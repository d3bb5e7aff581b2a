#!/usr/bin/python3
"""Makes the pictures of the teletext folder: spac_r.gif and spac_d.gif (the closed and open
marks of the save-all index, a triangle pointing right or down) and logo.ico (the teletext
window's icon: four coloured bars on black, as the coloured keys of a remote control).

Usage: MakeVideoTextImages.py <output folder>
"""
import os
import struct
import sys


def gif(path, width, height, pixels, palette):
    """A GIF89a with a transparent colour 0. The LZW data keep 9-bit codes and send a clear
    code before the code table would grow, so no decoder has to follow a code size change."""
    colours = palette + [(0, 0, 0)] * (256 - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)  # global table of 256 colours
    for r, g, b in colours:
        out += bytes((r, g, b))
    out += b"\x21\xF9\x04\x01\x00\x00\x00\x00"  # graphic control: colour 0 transparent
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    clear, end = 256, 257
    codes = [clear]
    since_clear = 0
    for pixel in pixels:
        if since_clear == 250:  # well before the decoder's table reaches 512 entries
            codes.append(clear)
            since_clear = 0
        codes.append(pixel)
        since_clear += 1
    codes.append(end)
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out += b"\x08"  # minimum code size
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out += bytes((len(block),)) + block
    out += b"\x00\x3B"
    with open(path, "wb") as f:
        f.write(out)


def triangle(pointing_down, size=9):
    pixels = []
    for y in range(size):
        for x in range(size):
            if pointing_down:
                inside = y >= 2 and y <= 6 and abs(x - 4) <= 6 - y
            else:
                inside = x >= 2 and x <= 6 and abs(y - 4) <= 6 - x
            pixels.append(1 if inside else 0)
    return pixels


def ico(path, size=32):
    """One 32-bit image with alpha, stored as a bitmap with its (unused) AND mask."""
    bars = [(255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 255, 255)]
    rows = []
    for y in range(size):  # top row first here, stored bottom-up below
        row = []
        for x in range(size):
            edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
            colour, alpha = (0, 0, 0), 255
            if edge and (x in (0, size - 1)) and (y in (0, size - 1)):
                alpha = 0  # rounded corners
            elif edge:
                colour = (96, 96, 96)
            else:
                band, line = divmod(y - 4, 6)
                if y >= 4 and band < 4 and line < 4 and 5 <= x < size - 5:
                    colour = bars[band]
            row.append((colour, alpha))
        rows.append(row)
    pixels = bytearray()
    for row in reversed(rows):
        for (r, g, b), a in row:
            pixels += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    palette = [(0, 0, 0), (255, 255, 0)]
    gif(os.path.join(out, "spac_r.gif"), 9, 9, triangle(False), palette)
    gif(os.path.join(out, "spac_d.gif"), 9, 9, triangle(True), palette)
    ico(os.path.join(out, "logo.ico"))


if __name__ == "__main__":
    main()
