#!/usr/bin/env python3
"""Draws the media rescan clip, rescan-clip.gif: a magnifier circling over a folder of files,
looping endlessly on a transparent background. Run it again after changing the drawing; it needs
nothing but Python 3 (it writes the GIF itself)."""
import math
import os
import struct

WIDTH, HEIGHT = 64, 48
FRAMES = 12
DELAY_CS = 9  # hundredths of a second per frame
SUPERSAMPLE = 3

# Palette index 0 is transparent.
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (224, 160, 63),   # 1 folder
    (176, 118, 34),   # 2 folder edge
    (245, 245, 245),  # 3 paper
    (127, 138, 163),  # 4 lines on the paper
    (63, 143, 224),   # 5 lens glass
    (31, 36, 43),     # 6 magnifier rim and handle
    (255, 255, 255),  # 7 glint
]


def in_rect(x, y, left, top, right, bottom):
    return left <= x <= right and top <= y <= bottom


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2


def colour_at(x, y, lens_x, lens_y):
    """The palette index of the point; the last layer that covers it wins."""
    index = 0
    # Folder back, two sheets of paper, folder front.
    if in_rect(x, y, 8, 14, 26, 20) or in_rect(x, y, 8, 18, 56, 44):
        index = 2 if (x < 9 or y > 43 or x > 55) else 1
    for left, top in ((16, 10), (26, 13)):
        if in_rect(x, y, left, top, left + 18, top + 22):
            index = 3
            for row in range(3):
                if in_rect(x, y, left + 3, top + 4 + row * 5, left + 15, top + 5 + row * 5):
                    index = 4
    if in_rect(x, y, 8, 26, 56, 44):
        index = 2 if (y < 27 or y > 43 or x < 9 or x > 55) else 1
    # The magnifier: handle, rim, glass, glint.
    hx, hy = lens_x + 7, lens_y + 7
    if near_segment(x, y, hx, hy, hx + 8, hy + 8, 4):
        index = 6
    distance = math.hypot(x - lens_x, y - lens_y)
    if distance <= 10:
        index = 6
    if distance <= 7.5:
        index = 5
    if math.hypot(x - (lens_x - 3), y - (lens_y - 3)) <= 2:
        index = 7
    return index


def frame(number):
    angle = 2 * math.pi * number / FRAMES
    lens_x = 30 + 12 * math.cos(angle)
    lens_y = 22 + 7 * math.sin(angle)
    pixels = bytearray()
    for py in range(HEIGHT):
        for px in range(WIDTH):
            votes = {}
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = px + (sx + 0.5) / SUPERSAMPLE
                    y = py + (sy + 0.5) / SUPERSAMPLE
                    c = colour_at(x, y, lens_x, lens_y)
                    votes[c] = votes.get(c, 0) + 1
            pixels.append(max(votes, key=lambda c: (votes[c], c)))
    return bytes(pixels)


def lzw(pixels, min_size):
    """GIF's variable-width LZW, packed into bytes least significant bit first."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    bits, count, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    put(clear)
    current = b""
    for value in pixels:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        put(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            put(clear)
            table = {bytes([i]): i for i in range(clear)}
            size, next_code = min_size + 1, end + 1
        current = bytes([value])
    if current:
        put(table[current])
    put(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\x00")


def main():
    depth = 3  # 8 colours
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", WIDTH, HEIGHT, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    for rgb in PALETTE:
        gif += bytes(rgb)
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for number in range(FRAMES):
        # Each frame replaces the last one whole (disposal: restore to background).
        gif += b"\x21\xf9\x04" + struct.pack("<BHBB", (2 << 2) | 1, DELAY_CS, 0, 0)
        gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, WIDTH, HEIGHT, 0)
        gif += bytes([depth]) + blocks(lzw(frame(number), depth))
    gif += b"\x3b"
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rescan-clip.gif")
    with open(path, "wb") as out:
        out.write(gif)


if __name__ == "__main__":
    main()
