#!/usr/bin/python3
"""Makes the teletext fonts GRAVIK.TTF, GRAVIKLD.TTF, GRAVIKDH.TTF and GRAVIKLDDH.TTF.

Usage: MakeGravikFonts.py <DejaVuSansMono-Bold.ttf> <output folder> <glyph list>

The teletext pages are written in ISO 8859-1, one byte per character cell; the byte is the
code position of these fonts, not always the Latin-1 character:
- GRAVIK (text) draws at each position the character that the national character tables put
  there: the Latin-1 character, or the arrows and the Central European letters listed in
  OWN_POSITIONS. Where a table's byte also stands for a character that keeps its glyph (the
  other case of a letter, "+", "#", "$", "_", "|"), the pages write a private-use code point
  instead, and the text fonts draw the national character there (STANDARD_GLYPHS). Text glyphs
  come from a DejaVu font, scaled into the cell.
- GRAVIKLD (mosaics) draws the contiguous block mosaic of a 7-bit code at that code and the
  separated one at the code + 0x80; 0x40-0x5F carry the text glyphs (capitals stay text in
  graphics mode).
- The DH fonts are the same glyphs at double height, reaching down into the next row.
A browser shows neither DEL (0x7F) nor the soft hyphen (0xAD), so the pages write those two
bytes as the private-use characters U+E07F and U+E0AD, which carry the glyphs of 0x7F and 0xAD.

Every cell is 600 x 1000 units: ascent 800, descent 200 and no line gap, so a line is exactly
one em high and the mosaics of one row meet those of the next. The glyph list names, for every
code point of GRAVIK, the Unicode character it draws ("XX U+YYYY"), for the tests.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UNITS = 1000
WIDTH = 600
ASCENT = 800
DESCENT = 200
PUA = 0xE000  # DEL and the soft hyphen go to PUA + byte

# Positions where the text font draws another character than Latin-1 has there.
OWN_POSITIONS = {
    0xA2: 0x2190, 0xA5: 0x2192, 0xA8: 0x2191,  # arrows of the English and Italian sets
    0xA9: 0x0160, 0xAA: 0x015E, 0xAB: 0x011E, 0xAE: 0x017D, 0xAF: 0x0144,
    0xB1: 0x0105, 0xB3: 0x0142, 0xB4: 0x0141, 0xB5: 0x0119, 0xB6: 0x015B,
    0xB7: 0x017C, 0xB8: 0x017A, 0xB9: 0x0161, 0xBA: 0x015F, 0xBB: 0x0165,
    0xC0: 0x010D, 0xC1: 0x017E, 0xC3: 0x01CD, 0xC6: 0x0106, 0xC8: 0x010C,
    0xCA: 0x016F, 0xCB: 0x011B, 0xCC: 0x0131, 0xCF: 0x011F, 0xD0: 0x0110,
    0xD1: 0x0130, 0xDE: 0x0162, 0xE3: 0x01CE, 0xE6: 0x0107, 0xF0: 0x0111,
    0xF8: 0x0159, 0xFE: 0x0163,
}
# The national characters whose table byte draws another character, at the private-use code
# points the pages write for them (a block of 0x100 from U+E100 on for each table that has such
# positions, plus the 7-bit position).
STANDARD_GLYPHS = {
    0xE160: 0x2014, 0xE17C: 0x2016, 0xE17E: 0x00F7,  # English: em dash, double bar, division
    0xE25C: 0x015E, 0xE25E: 0x00CD,  # Rumanian: capital S with cedilla, capital I with acute
    0xE35B: 0x01B5, 0xE35C: 0x015A,  # Polish: capital Z with stroke, capital S with acute
    0xE423: 0x20BA,  # Turkish: the lira sign
    0xE524: 0x00CB,  # Serbian/Croatian/Slovenian: capital E with diaeresis
}
FULL_BLOCK = 0x2588


def text_character(position):
    """The Unicode character the text font draws at a code position, or None."""
    if position == 0x7F:
        return FULL_BLOCK
    if 0x20 <= position <= 0x7E or 0xA0 <= position <= 0xFF:
        return OWN_POSITIONS.get(position, position)
    return STANDARD_GLYPHS.get(position)


class Source:
    """Glyph outlines of the DejaVu font, fitted into the teletext cell."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        em = self.font["head"].unitsPerEm
        advance = self.font["hmtx"][self.cmap[ord("M")]][0]
        # Wide enough to read, low enough that accented capitals and descenders stay inside.
        self.sx = 0.92 * WIDTH / advance
        self.sy = 0.41 * UNITS / (em / 2048 * 1000)
        self.dx = (WIDTH - advance * self.sx) / 2

    def draw(self, character, pen, double):
        name = self.cmap.get(character)
        if name is None:
            return False
        recording = DecomposingRecordingPen(self.glyphs)
        self.glyphs[name].draw(recording)
        # Double height maps the cell [-DESCENT, ASCENT] onto two rows, [-DESCENT - UNITS, ASCENT].
        sy, dy = (2 * self.sy, -ASCENT) if double else (self.sy, 0)
        recording.replay(TransformPen(pen, (self.sx, 0, 0, sy, self.dx, dy)))
        return True


def rect(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def mosaic(pen, code, separated, double):
    """The six blocks of a mosaic code: bits 0/1 top, 2/3 middle, 4/6 bottom, left/right."""
    bits = [code & 0x01, code & 0x02, code & 0x04, code & 0x08, code & 0x10, code & 0x40]
    top = ASCENT
    height = ASCENT + DESCENT
    if double:
        height *= 2
    rows = [top, top - height // 3, top - 2 * height // 3, top - height]
    columns = [0, WIDTH // 2, WIDTH]
    gap_x = WIDTH // 8 if separated else 0
    gap_y = height // 12 if separated else 0
    # Contiguous blocks reach a little beyond the cell's edges: glyphs are drawn at fractional
    # pixel positions, and two anti-aliased edges that only meet leave a seam. The next cell's
    # background, painted later, covers what reaches into it.
    bleed = 0 if separated else 40
    for index, on in enumerate(bits):
        if not on:
            continue
        row, column = divmod(index, 2)
        x0 = columns[column] + gap_x - (bleed if column == 0 else 0)
        x1 = columns[column + 1] + (bleed if column == 1 else 0)
        y1 = rows[row] + (bleed if row == 0 else 0)
        y0 = rows[row + 1] + gap_y - (bleed if row == 2 else 0)
        rect(pen, x0, y0, x1, y1)


def build(source, family, mosaics, double, license_names, out_path):
    glyphs = {}
    cmap = {}
    order = [".notdef"]

    def add(codepoint, draw):
        name = "g%04X" % codepoint
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs[name] = pen.glyph()
        order.append(name)
        cmap[codepoint] = name

    notdef = TTGlyphPen(None)
    rect(notdef, 60, -DESCENT + 40, WIDTH - 60, ASCENT - 40)
    glyphs[".notdef"] = notdef.glyph()

    for position in range(0x20, 0x100):
        if 0x80 <= position < 0xA0:
            continue
        seven = position & 0x7F
        is_mosaic_code = seven >= 0x20 and (seven < 0x40 or seven >= 0x60)
        if mosaics and is_mosaic_code:
            add(position, lambda pen, s=seven, sep=position >= 0x80: mosaic(pen, s, sep, double))
            continue
        if mosaics and position >= 0x80:
            continue  # the separated range holds mosaics only
        character = text_character(position)
        if character == FULL_BLOCK:
            add(position, lambda pen: mosaic(pen, 0x7F, False, double))
        else:
            add(position, lambda pen, c=character: source.draw(c, pen, double))
    if not mosaics:
        for codepoint, character in STANDARD_GLYPHS.items():
            add(codepoint, lambda pen, c=character: source.draw(c, pen, double))
    for byte in (0x7F, 0xAD):
        # The characters a browser does not draw, under the code points the pages use instead.
        glyphs["g%04X" % (PUA + byte)] = glyphs["g%04X" % byte]
        order.append("g%04X" % (PUA + byte))
        cmap[PUA + byte] = "g%04X" % (PUA + byte)

    builder = FontBuilder(UNITS, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyph = builder.font["glyf"][name]
        glyph.recalcBounds(builder.font["glyf"])
        metrics[name] = (WIDTH, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    names = {"familyName": family, "styleName": "Bold", "uniqueFontIdentifier": family,
             "fullName": family, "psName": family, "version": "Version 1.0"}
    names.update(license_names)
    builder.setupNameTable(names)
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=DESCENT, fsSelection=0x20 | 0x80,
                     achVendID="LMVX", usWeightClass=700, xAvgCharWidth=WIDTH, version=4)
    builder.setupPost(isFixedPitch=1)
    builder.font["head"].macStyle = 1  # bold, as the OS/2 table says
    builder.save(out_path)


def license_names(source):
    """The copyright and licence texts of the source font, which go with every copy."""
    names = {}
    for record in source.font["name"].names:
        if record.platformID == 3 and record.nameID in (0, 13, 14):
            key = {0: "copyright", 13: "licenseDescription", 14: "licenseInfoURL"}[record.nameID]
            names[key] = record.toUnicode()
    names["copyright"] = names.get("copyright", "") + " Teletext glyphs added for Lumivox."
    return names


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source = Source(sys.argv[1])
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    licence = license_names(source)
    for family, mosaics, double in (("GRAVIK", False, False), ("GRAVIKLD", True, False),
                                    ("GRAVIKDH", False, True), ("GRAVIKLDDH", True, True)):
        build(source, family, mosaics, double, licence, os.path.join(out, family + ".TTF"))
    with open(sys.argv[3], "w", encoding="ascii") as listing:
        for position in list(range(0x100)) + sorted(STANDARD_GLYPHS):
            character = text_character(position)
            if character is not None:
                listing.write("%02X U+%04X\n" % (position, character))


if __name__ == "__main__":
    main()
