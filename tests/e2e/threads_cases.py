"""Self-extractors whose entries a decoder working ahead of the walk could
get wrong: streams that reach back before their own start (into what the
entry before left in the walk's window), a stream that ends before its
compressed size with a record hidden behind it, damage deep inside large
entries, failures in the middle of an archive.

Usage: threads_cases.py STUB OUTDIR   writes OUTDIR/NAME.sfx for every case
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_cases import Entry, archive, deflate, self_extractor  # noqa: E402

WINDOW = 32768


class BitWriter:
    """Raw deflate bits, least significant first; Huffman codes go in
    from their first bit."""

    def __init__(self):
        self.value, self.count = 0, 0

    def bits(self, value, count):
        self.value |= value << self.count
        self.count += count

    def code(self, code, length):
        reversed_code = int(format(code, "0%db" % length)[::-1], 2)
        self.bits(reversed_code, length)

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def fixed_literal(writer, symbol):
    """A literal/length symbol in the fixed code."""
    if symbol < 144:
        writer.code(0x30 + symbol, 8)
    elif symbol < 256:
        writer.code(0x190 + symbol - 144, 9)
    elif symbol < 280:
        writer.code(symbol - 256, 7)
    else:
        writer.code(0xC0 + symbol - 280, 8)


def fixed_match(writer, length, distance):
    """A match of length 10 or 258 at a distance of 1 or 24577 to 32768."""
    fixed_literal(writer, {10: 264, 258: 285}[length])
    if distance == 1:
        writer.code(0, 5)
    else:
        writer.code(29, 5)
        writer.bits(distance - 24577, 13)


def reaching_stream(source, repeats):
    """One fixed block: 10 bytes copied from window position source (before
    the stream's start), then repeats copies of 258 of its last byte."""
    writer = BitWriter()
    writer.bits(1, 1)
    writer.bits(1, 2)
    fixed_match(writer, 10, WINDOW - source)
    for _ in range(repeats):
        fixed_match(writer, 258, 1)
    fixed_literal(writer, 256)
    return writer.bytes()


class RawEntry(Entry):
    """A deflated entry whose stream is given as it stands; data is what
    the walk's decoder makes of it (its CRC-32 and size)."""

    def __init__(self, name, stream, data, **lies):
        super().__init__(name, data, **lies)  # stored: its data are not deflated here
        self.method, self.stored = 8, stream


def text(size, seed):
    words = [b"window", b"stream", b"entry", b"block", b"match", b"literal", b"walk", b"chunk"]
    out = bytearray()
    i = seed
    while len(out) < size:
        i = (i * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[i % len(words)] + (b"\n" if i % 13 == 0 else b" ")
    return bytes(out[:size])


def noise(size, seed):
    out = bytearray()
    i = seed
    while len(out) < size:
        i = (i * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out += (i >> 24).to_bytes(5, "little")
    return bytes(out[:size])


def cases():
    first = text(5000, 1)
    seen = first[100:110]
    tail = [Entry("after.txt", "written only if the walk gets here")]
    yield "reach-back-short", archive(Entry("first.txt", first, method=8),
                                      RawEntry("reach.txt", reaching_stream(100, 0), seen), *tail)
    yield "reach-back-long", archive(Entry("first.txt", first, method=8),
                                     RawEntry("reach.txt", reaching_stream(100, 200), seen + seen[-1:] * 51600),
                                     *tail)
    yield "reach-back-bad-crc", archive(Entry("first.txt", first, method=8),
                                        RawEntry("reach.txt", reaching_stream(100, 200), b"other bytes"), *tail)
    # A stream that ends within the entry's first chunk; the walk reads the
    # next record right after that chunk, a whole entry hidden inside the
    # compressed size, and then the entry after the compressed size.
    hidden = Entry("hidden.txt", "a record inside another entry's data").local()
    stream = deflate(b"short")
    raw = stream + bytes(2048 - len(stream)) + hidden
    yield "stream-ends-early", archive(Entry("first.txt", text(70000, 2), method=8),
                                       RawEntry("early.txt", raw, b"short"), *tail)
    # Damage far into large entries, after the first runs are written.
    big = text(600000, 3)
    damaged = Entry("big.txt", big, method=8)
    stored = bytearray(damaged.stored)
    stored[len(stored) * 2 // 3] ^= 0x55
    damaged.stored = bytes(stored)
    yield "damaged-deep", archive(Entry("first.txt", first, method=8), damaged, *tail)
    yield "bad-crc-deep", archive(Entry("first.txt", first, method=8),
                                  Entry("big.bin", noise(400000, 4), crc=0x12345678), *tail)
    yield "unsupported-method", archive(Entry("first.txt", first, method=8),
                                        Entry("odd.bin", "stored, named method 12", method=12), *tail)
    # Cut in the middle of a large entry: its reads fail part way.
    whole = archive(Entry("first.txt", first, method=8), Entry("big.bin", noise(500000, 5)),
                    Entry("big.txt", big, method=8), *tail)
    yield "cut-in-stored", whole[:300000]
    yield "cut-in-deflated", whole[:500000 + 5000 + len(deflate(big)) // 2]
    # Entries the walk passes over or writes twice, around decoded ones.
    many = [Entry("dir/", ""), Entry("dir/a.txt", text(3000, 6), method=8), Entry("../out.txt", text(90000, 7)),
            Entry("dir/b.bin", noise(70000, 8), method=8), Entry("dir/a.txt", text(4000, 9), method=8),
            Entry("DIR/c.txt", text(1, 10), descriptor=True), Entry("e.txt", "")]
    yield "mixed-entries", archive(*many, *tail)


def write_cases(named_archives, stub_path, folder):
    """Writes folder/NAME.sfx for each (NAME, archive)."""
    stub = open(stub_path, "rb").read()
    for name, data in named_archives:
        path = os.path.join(folder, name + ".sfx")
        open(path, "wb").write(self_extractor(stub, b"", data, {}))
        os.chmod(path, 0o755)


if __name__ == "__main__":
    write_cases(cases(), sys.argv[1], sys.argv[2])
