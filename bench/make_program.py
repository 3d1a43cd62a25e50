#!/usr/bin/env python3
"""Writes a program and its rebuild for the release_patch case: OLD is SIZE bytes that do not
compress; NEW is OLD with 1 % of its 4 KiB blocks rewritten and 64 KiB inserted near its start,
so that only matches against OLD make a patch small. The same seed gives the same files.
    make_program.py OLD NEW [SIZE_MIB] [SEED]"""
import random
import sys

BLOCK = 4096
INSERTED = 64 << 10
INSERT_AT = 1 << 20  # near the start: every later match moves


def main():
    old_path, new_path = sys.argv[1], sys.argv[2]
    size = (int(sys.argv[3]) if len(sys.argv) > 3 else 120) << 20
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 41)
    old = rng.randbytes(size)
    with open(old_path, "wb") as out:
        out.write(old)
    new = bytearray(old)
    blocks = size // BLOCK
    for block in rng.sample(range(blocks), blocks // 100):
        new[block * BLOCK:(block + 1) * BLOCK] = rng.randbytes(BLOCK)
    new[INSERT_AT:INSERT_AT] = rng.randbytes(INSERTED)
    with open(new_path, "wb") as out:
        out.write(new)


if __name__ == "__main__":
    main()
