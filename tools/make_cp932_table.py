#!/usr/bin/env python3
"""Writes extract/Cp932Table.inc, the code page 932 tables of the portable
layer, from Python's own cp932 codec.

    python3 tools/make_cp932_table.py [OUTPUT]

OUTPUT defaults to extract/Cp932Table.inc beside this script's folder. The
file is checked in; a test runs this script into a temporary file and
compares the two byte for byte, so the checked-in tables are always the
codec's.

Python's cp932 codec is code page 932 as Windows defines it: ASCII, the
single-byte katakana 0xA1-0xDF, JIS X 0208, NEC row 13 (0x87xx), the
NEC-selected IBM extensions (0xED, 0xEE), the IBM extensions (0xFA-0xFC)
and the user-defined area 0xF0-0xF9, which holds U+E000-U+E757.

One departure: the codec also decodes the single bytes 0x80 (to U+0080) and
0xA0, 0xFD, 0xFE, 0xFF (to the private-use U+F8F0-U+F8F3). Microsoft's
published table of the code page leaves those five bytes undefined, glibc's
CP932 converter rejects all five and the web platform's Shift_JIS decoder
rejects all but 0x80 (which it passes through). A disk name holding one of
them is damaged or of another character set, and must not turn into a file
name that another converter cannot turn back; so they stay undefined here.
They are single bytes, outside the two-byte tables, and the C++ code knows
the one-byte characters by rule (ASCII 0x00-0x7F, katakana 0xA1-0xDF to
U+FF61-U+FF9F): this script checks that rule against the codec too.

The tables:
- kCp932Pairs: one uint16 per (lead, trail) pair, rows of lead bytes
  0x81-0x9F then 0xE0-0xFC (60), columns of trail bytes 0x40-0x7E then
  0x80-0xFC (188): the character of the pair, 0 where it is undefined.
  Every character of the code page lies in the Basic Multilingual Plane.
- kCp932PairsByCharacter: the cells of kCp932Pairs that the encoder uses,
  as indexes into it, ordered by the character each holds. A character with
  several pairs (NEC row 13 and the IBM extensions repeat some) appears once,
  with the pair Python's encoder gives it. Characters that the codec's
  encoder only approximates (U+00A2 to the fullwidth cent sign, and the
  like) hold no cell, so they have no form in code page 932 here.
"""

import os
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
UNDEFINED_SINGLE_BYTES = (0x80, 0xA0, 0xFD, 0xFE, 0xFF)


def one_byte_by_rule(b):
    """The character of a single byte as the C++ code decodes it, or None."""
    if b < 0x80:
        return b
    if 0xA1 <= b <= 0xDF:
        return 0xFF61 + (b - 0xA1)
    return None


def decode(data):
    """The one character `data` stands for in the codec, or None."""
    try:
        text = data.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def check_single_bytes():
    for b in range(0x100):
        lead = b in LEADS
        codec = decode(bytes([b]))
        if lead:
            assert codec is None, "lead byte %02X decodes alone" % b
        elif b in UNDEFINED_SINGLE_BYTES:
            assert codec is not None, "byte %02X: the codec no longer decodes it" % b
        else:
            assert codec == one_byte_by_rule(b), "byte %02X: %r" % (b, codec)


def pair_table():
    cells = []
    for lead in LEADS:
        for trail in TRAILS:
            c = decode(bytes([lead, trail]))
            assert c is None or 0 < c <= 0xFFFF, "pair %02X %02X" % (lead, trail)
            cells.append(c or 0)
    # Nothing outside the grid decodes: trail bytes below 0x40, 0x7F and
    # above 0xFC end no pair.
    for lead in LEADS:
        for trail in range(0x100):
            if trail not in TRAILS:
                assert decode(bytes([lead, trail])) is None, "pair %02X %02X" % (lead, trail)
    return cells


def encoder_cells(cells):
    index_of = {(lead, trail): i * len(TRAILS) + j
                for i, lead in enumerate(LEADS) for j, trail in enumerate(TRAILS)}
    ibm = {}
    for (lead, trail), i in index_of.items():
        if 0xFA <= lead <= 0xFC and cells[i]:
            ibm.setdefault(cells[i], i)
    chosen = {}
    for c in sorted(set(cells) - {0}):
        encoded = chr(c).encode("cp932")
        assert len(encoded) == 2, "U+%04X encodes to %s" % (c, encoded.hex())
        cell = index_of[(encoded[0], encoded[1])]
        assert cells[cell] == c, "U+%04X encodes to a pair of another character" % c
        if encoded[0] in (0xED, 0xEE) and c in ibm:
            cell = ibm[c]
        chosen[c] = cell
    return [chosen[c] for c in sorted(chosen)]


def c_array(name, values, comment):
    lines = ["// " + line for line in comment]
    lines.append("static const std::uint16_t %s[%d] = {" % (name, len(values)))
    per_line = 12
    for start in range(0, len(values), per_line):
        row = values[start:start + per_line]
        lines.append("    " + ", ".join("0x%04X" % v for v in row) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "extract", "Cp932Table.inc")
    output = sys.argv[1] if len(sys.argv) > 1 else default

    check_single_bytes()
    cells = pair_table()
    by_character = encoder_cells(cells)

    text = "// generated by tools/make_cp932_table.py; do not edit.\n"
    text += "//\n"
    text += "// Code page 932 as Windows defines it, from Python's cp932 codec. Included\n"
    text += "// by extract/Cp932.cc alone.\n\n"
    text += c_array("kCp932Pairs", cells, [
        "The character of each two-byte sequence, 0 where it is undefined: rows of",
        "lead bytes 0x81-0x9F then 0xE0-0xFC, %d cells each, for the trail bytes" % len(TRAILS),
        "0x40-0x7E then 0x80-0xFC. %d pairs are defined." % sum(1 for c in cells if c),
    ])
    text += "\n"
    text += c_array("kCp932PairsByCharacter", by_character, [
        "The cells of kCp932Pairs that encode each character, one a character,",
        "ordered by the character they hold (%d characters)." % len(by_character),
    ])
    with open(output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
