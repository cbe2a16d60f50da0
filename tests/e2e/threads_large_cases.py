"""Self-extractors with one entry large enough for its stream to be decoded
in chunks on several threads: streams with every kind of block, one that
reaches back before its start into what the entry before left in the
walk's window, and damaged, cut and early-ending ones.

Usage: threads_large_cases.py STUB OUTDIR   writes OUTDIR/NAME.sfx for every case
"""
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_cases import Entry, archive, self_extractor  # noqa: E402
from threads_cases import RawEntry, write_cases  # noqa: E402

WINDOW = 32768
# Text whose stream at level 1 is above what the unzip decodes in chunks
# (16 MiB of compressed data).
LARGE = 36 << 20


def text(size, seed):
    """Lines of words and numbers that deflate to about half their size."""
    rng = random.Random(seed)
    words = [bytes(rng.choices(b"abcdefghijklmnopqrstuvwxyz", k=rng.randrange(2, 9))) for _ in range(4000)]
    out = bytearray()
    while len(out) < size:
        line = rng.choices(words, k=12)
        out += b" ".join(line) + b" %d\n" % rng.randrange(1 << 30)
    return bytes(out[:size])


def raw_deflate(data, zdict=None, mixed=False):
    """A raw stream of data; mixed: pieces of a few hundred KiB, each by a
    compressor of its own level and strategy (stored, fixed and dynamic
    blocks) that knows the 32 KiB before it, each ended by a flush (an
    empty stored block), the last by the final block."""
    if not mixed:
        args = {"zdict": zdict} if zdict else {}
        compressor = zlib.compressobj(1, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY, **args)
        return compressor.compress(data) + compressor.flush()
    rng = random.Random(3)
    out = bytearray()
    at = 0
    while at < len(data):
        piece = data[at:at + rng.randrange(100000, 900000)]
        level, strategy = rng.choice(((0, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_FIXED), (1, zlib.Z_DEFAULT_STRATEGY),
                                      (2, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_DEFAULT_STRATEGY)))
        args = {"zdict": data[max(0, at - WINDOW):at]} if at > 0 else {}
        compressor = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy, **args)
        at += len(piece)
        out += compressor.compress(piece)
        out += compressor.flush(zlib.Z_FINISH if at >= len(data) else zlib.Z_SYNC_FLUSH)
    return bytes(out)


def cases():
    data = text(LARGE, 1)
    first = text(2 * WINDOW, 2)  # its last 32 KiB stand in the walk's window in order
    tail = [Entry("after.txt", "written only if the walk gets here")]
    plain = raw_deflate(data)
    yield "large-whole", archive(Entry("first.txt", first, method=8), RawEntry("large.txt", plain, data), *tail)
    yield "large-mixed-blocks", archive(RawEntry("large.txt", raw_deflate(data, mixed=True), data), *tail)
    reaching = raw_deflate(data, zdict=first[-WINDOW:])
    yield "large-reach-back", archive(Entry("first.txt", first, method=8),
                                      RawEntry("large.txt", reaching, data), *tail)
    # The entry before ends elsewhere in the window: the stream reads other
    # bytes than its dictionary's, and its CRC-32 fails.
    yield "large-reach-back-bad", archive(Entry("first.txt", first[:-1000], method=8),
                                          RawEntry("large.txt", reaching, data), *tail)
    damaged = bytearray(plain)
    damaged[len(damaged) * 3 // 5] ^= 0x10
    yield "large-damaged", archive(Entry("first.txt", first, method=8),
                                   RawEntry("large.txt", bytes(damaged), data), *tail)
    whole = archive(Entry("first.txt", first, method=8), RawEntry("large.txt", plain, data), *tail)
    yield "large-cut", whole[:len(whole) * 2 // 3]
    # The final block early: garbage fills the compressed size behind it.
    # The header gives the whole text's size, so that the entry is still
    # one for chunks (a stream that decodes to hardly more than its size
    # stays with the walk).
    short = raw_deflate(data[:LARGE // 6])
    early = short + random.Random(4).randbytes(len(plain) - len(short))
    yield "large-final-early", archive(Entry("first.txt", first, method=8),
                                       RawEntry("large.txt", early, data[:LARGE // 6], uncompressed=LARGE), *tail)
    yield "large-size-lie", archive(RawEntry("large.txt", plain, data, uncompressed=len(data) - 5000), *tail)


if __name__ == "__main__":
    write_cases(cases(), sys.argv[1], sys.argv[2])
