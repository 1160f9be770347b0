#!/usr/bin/python3
"""Builds the four brand font families from Debian's open-licensed Noto fonts.

    make-brand-fonts.py OUTPUT_FOLDER

Writes "TALO Noto Sans CJK SC R/B" (from fonts-noto-cjk, the Simplified Chinese face) and
"TALO Noto Sans Hindi R/B" (from fonts-noto-core's Noto Sans Devanagari) as single-face font files
whose family is the brand name and whose style is "Regular". Files already made are kept.
"""
import os
import sys
import tempfile

from fontTools.ttLib import TTCollection, TTFont

CJK_DIR = "/usr/share/fonts/opentype/noto"
DEVANAGARI_DIR = "/usr/share/fonts/truetype/noto"

# (family, source file, face name inside a collection or None, output file)
FAMILIES = [
    ("TALO Noto Sans CJK SC R", f"{CJK_DIR}/NotoSansCJK-Regular.ttc", "Noto Sans CJK SC", "TALONotoSansCJKSC-R.otf"),
    ("TALO Noto Sans CJK SC B", f"{CJK_DIR}/NotoSansCJK-Bold.ttc", "Noto Sans CJK SC", "TALONotoSansCJKSC-B.otf"),
    ("TALO Noto Sans Hindi R", f"{DEVANAGARI_DIR}/NotoSansDevanagari-Regular.ttf", None, "TALONotoSansHindi-R.ttf"),
    ("TALO Noto Sans Hindi B", f"{DEVANAGARI_DIR}/NotoSansDevanagari-Bold.ttf", None, "TALONotoSansHindi-B.ttf"),
]


def family_of(font):
    name = font["name"]
    return str(name.getDebugName(16) or name.getDebugName(1) or "")


def load(source, face):
    if face is None:
        return TTFont(source, lazy=False)
    for font in TTCollection(source, lazy=False).fonts:
        if family_of(font) == face:
            return font
    raise SystemExit(f"{source} holds no face named {face!r}")


def rename(font, family):
    postscript = family.replace(" ", "") + "-Regular"
    name = font["name"]
    for record in list(name.names):
        if record.nameID in (16, 17, 21, 22):
            name.removeNames(nameID=record.nameID)
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        name.setName(family, 1, platform, encoding, language)
        name.setName("Regular", 2, platform, encoding, language)
        name.setName(f"{family} Regular", 3, platform, encoding, language)
        name.setName(family, 4, platform, encoding, language)
        name.setName(postscript, 6, platform, encoding, language)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = family


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for family, source, face, file_name in FAMILIES:
        target = os.path.join(out, file_name)
        if os.path.exists(target):
            continue
        if not os.path.exists(source):
            raise SystemExit(f"missing {source}; install fonts-noto-cjk and fonts-noto-core")
        font = load(source, face)
        rename(font, family)
        fd, temp = tempfile.mkstemp(dir=out, suffix=".part")
        os.close(fd)
        try:
            font.save(temp)
            os.chmod(temp, 0o644)
            os.replace(temp, target)
        except BaseException:
            os.unlink(temp)
            raise
        print(f"made {family}: {target}")


if __name__ == "__main__":
    main()
