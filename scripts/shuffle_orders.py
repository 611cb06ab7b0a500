#!/usr/bin/env python3
"""Reference values for the runner's shuffle, computed independently of the C++ code.

Usage: scripts/shuffle_orders.py

Prints three tables that runner/run/siphash_test.cpp and runner/run/select_test.cpp
carry as expected values:

1. SipHash-2-4 with key 00 01 .. 0f over the messages 00, 00 01, .. (the
   layout of the algorithm's published reference vectors), so that this
   implementation can be checked against those published values first;
2. SipHash-1-3 with key 0 over a few byte strings;
3. shuffle orders: for several seeds and selections of names, the order in
   which a run launches them.

SipHash is written here from the algorithm's description: four 64-bit state
words initialised from the key and the constants "somepseudorandomlygeneratedbytes",
c compression rounds per 8-byte little-endian message word, a final word
holding the remaining bytes and the message length in its top byte, then
v2 ^= 0xff and d finalisation rounds; the result is v0 ^ v1 ^ v2 ^ v3.

The shuffle: E = H(n as 8 bytes LE, then per entry: 2 as 8 bytes LE, the name
in UTF-8, the byte 0xFF, the fill marker as 8 bytes LE); S = seed; for
i = 0 .. n-1: S = H(S as 8 bytes LE, E as 8 bytes LE), j = i + S mod (n - i),
swap entries i and j. H is SipHash-1-3 with key 0 and a 64-bit result.
"""

import struct

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK
    v1 = rotl(v1, 13) ^ v0
    v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK
    v3 = rotl(v3, 16) ^ v2
    v0 = (v0 + v3) & MASK
    v3 = rotl(v3, 21) ^ v0
    v2 = (v2 + v1) & MASK
    v1 = rotl(v1, 17) ^ v2
    v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, key, message):
    k0, k1 = struct.unpack("<QQ", key)
    v = [
        k0 ^ 0x736F6D6570736575,
        k1 ^ 0x646F72616E646F6D,
        k0 ^ 0x6C7967656E657261,
        k1 ^ 0x7465646279746573,
    ]
    full = len(message) - len(message) % 8
    words = [struct.unpack("<Q", message[i:i + 8])[0] for i in range(0, full, 8)]
    tail = message[full:] + bytes(7 - len(message) % 8) + bytes([len(message) & 0xFF])
    words.append(struct.unpack("<Q", tail)[0])
    for m in words:
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        v = sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def h13(message):
    return siphash(1, 3, bytes(16), message)


def u64(x):
    return struct.pack("<Q", x)


def shuffle(seed, names):
    entries = list(names)
    n = len(entries)
    stream = u64(n)
    for name in entries:
        stream += u64(2) + name.encode("utf-8") + b"\xff" + u64(0)
    e = h13(stream)
    s = seed
    for i in range(n):
        s = h13(u64(s) + u64(e))
        j = i + s % (n - i)
        entries[i], entries[j] = entries[j], entries[i]
    return entries


LINT = [
    "lint_clean_manifest_exits_zero_and_emits_prompt",
    "lint_emits_deterministic_findings_and_exits_nonzero",
    "lint_json_output_carries_findings_and_agent_prompt",
]
LETTERS = ["a", "b", "c", "d", "e", "f", "g", "h"]

SELECTIONS = [
    ("lint", LINT),
    ("lint without json", LINT[:2]),
    ("letters", LETTERS),
    ("one", ["only"]),
    ("none", []),
]
SEEDS = [0, 1, 42, 18446744073709551615]


def main():
    key = bytes(range(16))
    print("SipHash-2-4, key 00..0f, message 00..(len-1):")
    for length in (0, 1, 2, 3, 7, 8, 9, 15, 16, 63):
        print("  len %2d: 0x%016x" % (length, siphash(2, 4, key, bytes(range(length)))))

    print("SipHash-1-3, key 0:")
    for message in (b"", b"a", b"abcdefgh", b"abcdefghi", bytes(range(64))):
        print("  %-26r 0x%016x" % (message if len(message) < 20 else "bytes 00..3f", h13(message)))
    print("  8 bytes LE of 1, then 8 bytes LE of 2: 0x%016x" % h13(u64(1) + u64(2)))

    print("Shuffle orders (indices into the selection):")
    for label, names in SELECTIONS:
        for seed in SEEDS:
            order = shuffle(seed, names)
            print("  %-18s seed %20d: %s" % (label, seed, [names.index(x) for x in order]))


if __name__ == "__main__":
    main()
