#!/usr/bin/env python3
# Writes a binary property list of LEVELS arrays, each holding the next (default 100000; 900 KB):
#   python3 tests/fuzz/crashes/deep_binary_plist.py [LEVELS] > deep.plist
import struct
import sys

levels = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
objects = [b"\xa1" + struct.pack(">I", i + 1) for i in range(levels - 1)] + [b"\xa0"]
body, offsets = b"bplist00", []
for o in objects:
    offsets.append(len(body))
    body += o
table = len(body)
body += b"".join(struct.pack(">I", o) for o in offsets)
# Trailer: offset and reference sizes 4, the object count, the top object 0, the table's offset.
body += b"\0" * 6 + bytes([4, 4]) + struct.pack(">QQQ", levels, 0, table)
sys.stdout.buffer.write(body)
