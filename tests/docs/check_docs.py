#!/usr/bin/env python3
"""Checks what the documents point at, so that a moved section or a renamed test is noticed.

Usage: check_docs.py SOURCE_DIR

- every relative link of README.md and docs/*.md names a file that exists and, with an
  anchor, one of that document's headings (as GitHub makes anchors of them);
- every test a document cites, a gtest `Suite.Case` or a script `tests/....sh`, exists;
- README.md opens with the two commands and stays a guide of at most 250 lines.
"""
import collections
import pathlib
import re
import sys

README_LIMIT = 250
OPENING = ["    scripts/demo", "    scripts/test"]
LINK = re.compile(r"\]\(([^)\s]+)\)")
GTEST = re.compile(r"`([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9]*)`")
SCRIPT = re.compile(r"tests/[A-Za-z0-9_/.-]+\.sh")


def prose_lines(text):
    """The lines outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield line


def anchors(text):
    """The anchors GitHub gives a document's headings: lower case, punctuation dropped, blanks
    as hyphens, a repeated one numbered."""
    seen = collections.Counter()
    out = set()
    for line in prose_lines(text):
        if not line.startswith("#"):
            continue
        slug = re.sub(r"[^\w\- ]", "", line.lstrip("#").strip().lower()).replace(" ", "-")
        out.add(slug if seen[slug] == 0 else f"{slug}-{seen[slug]}")
        seen[slug] += 1
    return out


def broken_links(doc, text):
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue  # http:, https:, mailto:
        path, _, anchor = target.partition("#")
        file = (doc.parent / path).resolve() if path else doc
        if not file.exists():
            yield f"{doc.name}: link {target}: no such file"
        elif anchor and file.suffix == ".md" and anchor not in anchors(file.read_text()):
            yield f"{doc.name}: link {target}: no heading of {file.name} has that anchor"


def missing_tests(doc, text, root, test_sources):
    for suite, case in sorted(set(GTEST.findall(text))):
        declared = re.compile(rf"TEST(_F|_P)?\(\s*{suite},\s*{case}\s*\)")
        if not any(declared.search(source) for source in test_sources):
            yield f"{doc.name}: cites {suite}.{case}, which no test in tests/ declares"
    for script in sorted(set(SCRIPT.findall(text))):
        if not (root / script).exists():
            yield f"{doc.name}: cites {script}, which does not exist"


def readme_shape(text):
    lines = text.splitlines()
    if lines[: len(OPENING)] != OPENING:
        yield "README.md: does not open with the two commands scripts/demo and scripts/test"
    if len(lines) > README_LIMIT:
        yield f"README.md: {len(lines)} lines, more than {README_LIMIT}"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    docs = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    test_sources = [p.read_text(errors="replace") for p in (root / "tests").rglob("*.cpp")]
    failures = list(readme_shape((root / "README.md").read_text()))
    for doc in docs:
        text = doc.read_text()
        failures += broken_links(doc, text)
        failures += missing_tests(doc, text, root, test_sources)
    for failure in failures:
        print(failure)
    print(f"{len(docs)} documents checked, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
