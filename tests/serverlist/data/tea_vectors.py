#!/usr/bin/env python3
"""Fixed cipher vectors for the password cipher tests, computed apart from the C++ code.

Prints one line per vector: the key, the plain bytes in hexadecimal, and the
cipher text, separated by a tab. Standard library only:
    python3 tea_vectors.py > tea_vectors.txt
"""
import struct

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def key_words(key):
    assert len(key) == 16
    return struct.unpack("<4I", key)


def encipher(y, z, k):
    total = 0
    for _ in range(32):
        total = (total + DELTA) & MASK
        y = (y + ((((z << 4) & MASK) + k[0]) ^ ((z + total) & MASK) ^ ((z >> 5) + k[1]))) & MASK
        z = (z + ((((y << 4) & MASK) + k[2]) ^ ((y + total) & MASK) ^ ((y >> 5) + k[3]))) & MASK
    return y, z


def signed_byte_word(b):
    return b | 0xFFFFFF00 if b >= 0x80 else b


def encrypt(key, plain):
    k = key_words(key)
    if len(plain) % 2:
        plain += b"\0"
    out = []
    for i in range(0, len(plain), 2):
        y, z = encipher(signed_byte_word(plain[i]), signed_byte_word(plain[i + 1]), k)
        out.append("%08X%08X" % (y, z))
    return "".join(out)


VECTORS = [
    (b"3C9A47D2B615E08F", b""),
    (b"3C9A47D2B615E08F", b"a"),
    (b"3C9A47D2B615E08F", b"ab"),
    (b"3C9A47D2B615E08F", b"abc"),
    (b"3C9A47D2B615E08F", b"secret"),
    (b"3C9A47D2B615E08F", "pässwörd".encode("utf-8")),
    (b"3C9A47D2B615E08F", b"\x7f\x80\xff"),
    (b"3C9A47D2B615E08F", b"hunter2"),
    (b"3C9A47D2B615E08F", b"Tr0ub4dor&3"),
    (b"0123456789abcdef", b"Password1!"),
    (b"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x7f", b"k3y-order"),
]

if __name__ == "__main__":
    for key, plain in VECTORS:
        print("%s\t%s\t%s" % (key.hex(), plain.hex(), encrypt(key, plain)))
