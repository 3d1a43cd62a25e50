#!/usr/bin/env python3
"""Writes the characters the program can show, for the embedded font's subset.

Usage: shown_chars.py OUTPUT FILE...

The output holds printable ASCII (numbers, rates, URLs and file names are built from it) and
every non-ASCII character found in the string and character literals of the C++ files and in
the texts of the Qt Designer (.ui) files given. Texts are written as UTF-8 in the sources;
comments are skipped, since they are never shown.
"""
import re
import sys
import xml.etree.ElementTree as ET

RAW_START = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')


def cpp_literals(text):
    """Yields the contents of every string and character literal of C++ source text."""
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif (raw := RAW_START.match(text, i)) and (i == 0 or not is_ident(text[i - 1])):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end
            yield text[raw.end():end]
            i = end + len(close)
        elif text[i] == '"' or (text[i] == "'" and not in_number(text, i)):
            j = i + 1
            while j < n and text[j] != text[i] and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            yield text[i + 1:j]
            i = j + 1
        else:
            i += 1


def is_ident(c):
    return c.isalnum() or c == "_"


def in_number(text, i):
    """Whether the quote at i is a digit separator (1'000, 0xFF'FF) rather than a literal."""
    start = i
    while start > 0 and is_ident(text[start - 1]):
        start -= 1
    return start < i and text[start].isdigit()


def ui_texts(path):
    """Yields every text and attribute value of a Qt Designer file."""
    for element in ET.parse(path).iter():
        yield element.text or ""
        yield from element.attrib.values()


def main():
    output, files = sys.argv[1], sys.argv[2:]
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for path in files:
        if path.endswith(".ui"):
            texts = ui_texts(path)
        else:
            with open(path, encoding="utf-8") as f:
                texts = cpp_literals(f.read())
        for text in texts:
            chars.update(c for c in text if ord(c) > 0x7F)
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(sorted(chars)) + "\n")


if __name__ == "__main__":
    main()
