#!/usr/bin/python3
"""Writes a layout scheme file from the element table alone, as a reference for the C++ writer.

usage: scheme_file_model.py OUT NAME TOKEN...
Tokens describe one scheme's root table: "S rows cols L T R B" with rows heights and cols widths,
then per cell "G row col minW minH fixedW fixedH" followed by "V class", a nested "S ...", or "-"
(no child), and "E" closing the table. The file: the xml declaration, the root element
ViewSplitterScheme_V1 holding one Scheme Name=NAME with the Splitter; inside a Splitter
Heights, then Widths, then the Grids row by row; numbers in decimal.
"""
import sys


def splitter(tokens):
    assert tokens.pop(0) == "S"
    rows, cols, l, t, r, b = (int(tokens.pop(0)) for _ in range(6))
    heights = [int(tokens.pop(0)) for _ in range(rows)]
    widths = [int(tokens.pop(0)) for _ in range(cols)]
    out = f'<Splitter Rows="{rows}" Cols="{cols}" L="{l}" T="{t}" R="{r}" B="{b}"><Heights>'
    out += "".join(f'<Height Row="{i}" Height="{h}"/>' for i, h in enumerate(heights))
    out += "</Heights><Widths>"
    out += "".join(f'<Width Col="{j}" Width="{w}"/>' for j, w in enumerate(widths))
    out += "</Widths>"
    while tokens[0] != "E":
        assert tokens.pop(0) == "G"
        row, col, mw, mh, fw, fh = (int(tokens.pop(0)) for _ in range(6))
        out += (f'<Grid Row="{row}" Col="{col}" MinWidth="{mw}" MinHeight="{mh}" '
                f'FixedWidth="{fw}" FixedHeight="{fh}"')
        if tokens[0] == "V":
            tokens.pop(0)
            out += f'><View Name="{tokens.pop(0)}"/></Grid>'
        elif tokens[0] == "S":
            out += ">" + splitter(tokens) + "</Grid>"
        else:
            assert tokens.pop(0) == "-"
            out += "/>"
    tokens.pop(0)
    return out + "</Splitter>"


def main(argv):
    out, name, tokens = argv[1], argv[2], argv[3:]
    body = splitter(tokens)
    text = ('<?xml version="1.0" encoding="utf-8"?><ViewSplitterScheme_V1>'
            f'<Scheme Name="{name}">{body}</Scheme></ViewSplitterScheme_V1>')
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
