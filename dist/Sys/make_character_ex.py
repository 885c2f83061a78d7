#!/usr/bin/env python3
"""Writes character_ex.ini beside this script: the pinyin initial of every Chinese character of
GBK outside the first GB2312 level (the second level and the GBK extension), which the keyboard
wizard reads when a symbol or block name holds such a character. Run once by hand, not at build
time:

    make_character_ex.py [/usr/share/unicode/Unihan_Readings.txt.bz2]

The readings come from the kMandarin field of Unihan_Readings.txt (Debian package unicode-data);
the first reading of a character counts and its first letter, without tone marks, is the initial.
The file is derived from the Unicode data and changed in form; its head says so and
character_ex.ini.license, shipped beside it, holds the Unicode licence."""
import bz2
import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SOURCE = "/usr/share/unicode/Unihan_Readings.txt.bz2"

HEAD = """# character_ex.ini: the pinyin initial of each Chinese character of GBK outside the first
# GB2312 level, one token per character: its two GBK bytes, "=", the initial letter.
# Derived from Unihan_Readings.txt (Unicode 15.0.0, field kMandarin, first reading) and changed:
# only the first letter of each reading is kept, characters are given in GBK and readings of
# characters outside GBK are left out. Copyright (c) 1991-2022 Unicode, Inc.; distributed under
# the Unicode licence in character_ex.ini.license. Written by make_character_ex.py.
"""


def readings(path):
    opener = bz2.open if path.endswith(".bz2") else open
    table = {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            point, field, value = line.rstrip("\n").split("\t", 2)
            if field == "kMandarin":
                table[int(point[2:], 16)] = value.split()[0]
    return table


def initial(reading):
    letter = unicodedata.normalize("NFD", reading)[0].lower()
    return letter if "a" <= letter <= "z" else None


def in_first_level(code):
    return 0xB0A1 <= code <= 0xD7F9


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    table = readings(source)
    tokens = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            code = lead << 8 | trail
            if in_first_level(code):
                continue
            try:
                ch = bytes((lead, trail)).decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(ch) != 1 or ord(ch) not in table:
                continue
            letter = initial(table[ord(ch)])
            if letter:
                tokens.append(bytes((lead, trail)) + b"=" + letter.encode())
    with open(os.path.join(HERE, "character_ex.ini"), "wb") as f:
        f.write(HEAD.encode("ascii"))
        for i in range(0, len(tokens), 16):
            f.write(b" ".join(tokens[i:i + 16]) + b"\r\n")
    print(f"{len(tokens)} characters")


if __name__ == "__main__":
    main()
