#!/usr/bin/env python3
"""Makes the embedded subset a font of its own: its own family name, and the line metrics of
the em box.

Usage: fit_font.py FONT FAMILY

- The family is renamed so that a full Noto Sans CJK installed on the machine (a Bold one,
  say) is never taken for it: the window looks the same whatever fonts the machine has. The
  copyright and licence records are kept.
- Ascent and descent are the OS/2 typographic values (for a CJK font, the ideographic em
  box), with no line gap: the window was laid out for SimSun, whose line is one em high, and
  Noto Sans CJK's usual 1.45 em line would not fit the labels made for it. The Windows
  ascent and descent, which GDI takes for the line, are the same em box.
Needs fontTools.
"""
import sys

from fontTools.ttLib import TTFont

USE_TYPO_METRICS = 1 << 7
FAMILY, SUBFAMILY, UNIQUE_ID, FULL_NAME, POSTSCRIPT_NAME = 1, 2, 3, 4, 6
TYPOGRAPHIC_FAMILY, TYPOGRAPHIC_SUBFAMILY = 16, 17


def rename(font, family):
    name = font["name"]
    postscript = family.replace(" ", "") + "-Regular"
    for name_id in (TYPOGRAPHIC_FAMILY, TYPOGRAPHIC_SUBFAMILY):
        name.removeNames(nameID=name_id)
    for name_id, value in ((FAMILY, family), (SUBFAMILY, "Regular"), (UNIQUE_ID, postscript),
                           (FULL_NAME, family), (POSTSCRIPT_NAME, postscript)):
        name.removeNames(nameID=name_id)
        name.setName(value, name_id, 3, 1, 0x409)
        name.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff[cff.fontNames[0]]
        cff.fontNames[0] = postscript
        top.FamilyName, top.FullName = family, family


def fit_metrics(font):
    os2, hhea = font["OS/2"], font["hhea"]
    os2.sTypoLineGap = 0
    os2.fsSelection |= USE_TYPO_METRICS
    os2.version = max(os2.version, 4)
    hhea.ascent, hhea.descent, hhea.lineGap = os2.sTypoAscender, os2.sTypoDescender, 0
    os2.usWinAscent, os2.usWinDescent = os2.sTypoAscender, -os2.sTypoDescender


def main():
    path, family = sys.argv[1], sys.argv[2]
    font = TTFont(path)
    rename(font, family)
    fit_metrics(font)
    font.save(path)


if __name__ == "__main__":
    main()
