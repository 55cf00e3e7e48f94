#!/usr/bin/env python3
"""Generates the tree bench_live_browser scans: 1,000,000 files, of which
800,000 spread over 60,000 folders (fan-out 12, so the tree is deep enough for
a folder three levels down) and 200,000 in one folder "wide" below the root.
Sizes: a quarter empty, most below 4 KiB, some up to 64 KiB. Deterministic.

    python3 bench/make_browser_tree.py DIR    (DIR is created; never "/")
"""
import os
import random
import sys

root = sys.argv[1]
if os.path.realpath(root) == "/":
    sys.exit("refusing to use /")
rng = random.Random(20261219)


def write_file(path):
    r = rng.random()
    size = 0 if r < 0.25 else (rng.randint(1, 4096) if r < 0.85 else rng.randint(4097, 65536))
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        if size:
            os.write(fd, b"x" * size)
    finally:
        os.close(fd)


os.makedirs(root, exist_ok=True)
folders, files, fanout = 60000, 800000, 12
paths = [root]
for i in range(1, folders + 1):
    p = os.path.join(paths[(i - 1) // fanout], "dir_%05d" % i)
    os.mkdir(p)
    paths.append(p)
for i in range(files):
    write_file(os.path.join(paths[i % len(paths)], "file_%07d.txt" % i))
wide = os.path.join(root, "wide")
os.mkdir(wide)
for i in range(200000):
    write_file(os.path.join(wide, "item_%06d.dat" % i))
