"""The hostile corpus: self-extractors shaped to attack an extractor, made
record by record here so that every byte is readable in this file.

Usage:
  hostile_cases.py list                 the case names, one a line, with each
                                        case's time bound in seconds
  hostile_cases.py sfx STUB OUTDIR      OUTDIR/NAME.sfx for every case: STUB,
                                        then the case's settings block and
                                        archive, the locator record filled in
  hostile_cases.py seeds STUBDIR ZIPDIR fuzz seeds: the stub target's form of
                                        every case (fuzz/stub_fuzz.cpp) in
                                        STUBDIR, each case's archive in ZIPDIR
                                        (the mksfx target's input)

A case is a settings block (raw deflate; empty for none), an archive (the
bytes after the header), and optionally changes to the locator record that
the build step would have written ("fields"); the header CRC-32 is computed
after them unless the case keeps a CRC of its own. Expected outcomes live in
golden/hostile/NAME (tests/e2e/hostile_test.sh).
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"qxv\x01sfx\x02"
DOS_TIME, DOS_DATE = 0x6000, 0x5A21  # 12:00:00, 2025-01-01
GiB = 1 << 30


def deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def settings_block(folder=b"", command=b"", message=b""):
    return deflate(folder + b"\0" + command + b"\0\0" + message + b"\0")


class Entry:
    """One entry: its local header, data (and descriptor), and what its
    central directory header says. Any field may be made to lie."""

    def __init__(self, name, data=b"", method=0, **lies):
        self.name = name if isinstance(name, bytes) else name.encode("latin-1")
        self.data = data if isinstance(data, bytes) else data.encode("latin-1")
        self.method = method
        self.stored = deflate(self.data) if method == 8 else self.data
        self.crc = zlib.crc32(self.data)
        self.lies = lies

    def local(self):
        lie = self.lies.get
        flags = 0x0008 if lie("descriptor") else 0
        crc = lie("crc", self.crc)
        sizes = (lie("compressed", len(self.stored)), lie("uncompressed", len(self.data)))
        if lie("zero_sizes"):
            crc, sizes = 0, (0, 0)
        record = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, flags, self.method, DOS_TIME, DOS_DATE,
                             crc, *sizes, lie("name_length", len(self.name)), 0)
        record += self.name + self.stored
        if lie("descriptor"):
            record += struct.pack("<4sIII", b"PK\x07\x08", self.crc, len(self.stored), len(self.data))
        return record

    def central(self, offset):
        flags = 0x0008 if self.lies.get("descriptor") else 0
        return struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, flags, self.method, DOS_TIME,
                           DOS_DATE, self.crc, self.lies.get("central_compressed", len(self.stored)),
                           len(self.data), len(self.name), 0, 0, 0,
                           0, 0, offset) + self.name


def end_record(count, central_size, central_offset, comment=b""):
    return struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, count, count, central_size, central_offset,
                       len(comment)) + comment


def archive(*entries, between=b""):
    """A whole archive; between is put after each local entry."""
    body, central = bytearray(), bytearray()
    for entry in entries:
        offset = len(body)
        body += entry.local() + between
        central += entry.central(offset)
    return bytes(body + central + end_record(len(entries), len(central), len(body)))


def record_boundaries(data):
    """The offsets where a record of the archive starts, and its end."""
    cuts, at = [], 0
    while at < len(data):
        cuts.append(at)
        signature = data[at:at + 4]
        if signature == b"PK\x03\x04":
            compressed, name, extra = struct.unpack_from("<IxxxxHH", data, at + 18)
            at += 30 + name + extra + compressed
        elif signature == b"PK\x01\x02":
            name, extra, comment = struct.unpack_from("<HHH", data, at + 28)
            at += 46 + name + extra + comment
        else:
            at += 22 + struct.unpack_from("<H", data, at + 20)[0]
    return cuts + [len(data)]


def overlapping():
    """Entry a's stored data is a whole local entry b, and the central
    directory names both, b at its place inside a."""
    inner = Entry("inner.txt", "the inner entry")
    outer = Entry("outer.txt", inner.local())
    local = outer.local()
    central = outer.central(0) + inner.central(30 + len(outer.name))
    return local + central + end_record(2, len(central), len(local))


PAIR = (Entry("first.txt", "the first entry"), Entry("second.txt", "second " * 40, method=8))


def cases():
    """(name, settings, archive, fields, seconds): fields maps a record
    field to a function of the layout (see layout()) giving its value."""
    two = archive(*PAIR)
    yield "names-two-dots", b"", archive(Entry("../escape.txt", "x"), Entry("a/../../escape2.txt", "y"),
                                          Entry("a\\..\\..\\escape3.txt", "z"), Entry("kept.txt", "k")), {}, 10
    yield "names-absolute", b"", archive(Entry("/abs.txt", "1"), Entry("\\abs2.txt", "2"),
                                          Entry("//double.txt", "3")), {}, 10
    yield "names-drive-letters", b"", archive(Entry("C:\\drive.txt", "1"), Entry("c:/lower.txt", "2"),
                                               Entry("C:relative.txt", "3")), {}, 10
    yield "names-unc", b"", archive(Entry("\\\\server\\share\\unc.txt", "1"),
                                     Entry("//server/share/unc2.txt", "2")), {}, 10
    yield "names-devices", b"", archive(Entry("CON", "1"), Entry("nul.txt", "2"), Entry("aux/LPT1", "3"),
                                         Entry("COM1.", "4")), {}, 10
    yield "names-nul", b"", archive(Entry(b"a\0b.txt", "behind a NUL"), Entry("after.txt", "a")), {}, 10
    for length in (0, 261, 262, 65535):
        yield "names-length-%d" % length, b"", archive(Entry(b"n" * length, "x"), Entry("after.txt", "a")), {}, 10
    yield "sizes-too-large", b"", archive(Entry("a.txt", "short", compressed=60), PAIR[0]), {}, 10
    yield "sizes-too-small", b"", archive(Entry("a.txt", "a longer text", compressed=4), PAIR[0]), {}, 10
    yield "sizes-uncompressed-lies", b"", archive(Entry("a.txt", "text", method=8, uncompressed=7),
                                                   PAIR[0]), {}, 10
    for size in (2 * GiB, 0xFFFFFFFF):
        yield "passed-over-%x" % size, b"", archive(Entry("../skip.txt", "x", compressed=size),
                                                     PAIR[0]), {}, 10
    # Taken as a signed step, this size leads back to the entry's own header.
    loop = "../loop.txt"
    yield "passed-over-back-to-itself", b"", archive(Entry(loop, "x", compressed=(1 << 32) - 30 - len(loop)),
                                                      PAIR[0]), {}, 10
    yield "descriptor-zero-sizes", b"", archive(Entry("a.txt", "data", descriptor=True, zero_sizes=True),
                                                 PAIR[0]), {}, 10
    yield "descriptor-lying-size", b"", archive(Entry("a.txt", "data", descriptor=True, compressed=2),
                                                 PAIR[0]), {}, 10
    yield "overlapping-entries", b"", overlapping(), {}, 10
    # The central directory's size of the first entry covers the next
    # entries, past the stub's first 2048-byte piece; the local headers tell
    # the truth. mksfx once took that size, and the stub, whose stream ended
    # within the first piece, read the next record in the middle of the data
    # (a finding of the mksfx campaign).
    yield "central-size-covers-next", b"", archive(
        Entry("a.txt", "short", method=8, central_compressed=2100), PAIR[0], Entry("filler.bin", "f" * 3000)), {}, 10
    yield "junk-between-records", b"", archive(*PAIR, between=b"JUNK"), {}, 10
    yield "second-archive", b"", two + archive(Entry("hidden.txt", "after the end record")), {}, 10
    for cut in record_boundaries(two)[1:-1] + [len(two) - 10]:
        yield "cut-at-%d" % cut, b"", two[:cut], {}, 10
    yield "settings-do-not-decode", b"\xff\xff\xff\xff not deflate", two, {}, 10
    yield "settings-too-long", settings_block(folder=b"f" * 300), two, {}, 10
    yield "header-signature-at-end", b"", two, {"headerLength": lambda l: l["place"] + 8}, 10
    yield "header-crc-field-cut", b"", two, {"headerLength": lambda l: l["place"] + 10}, 10
    yield "header-length-beyond-file", b"", two, {"headerLength": lambda l: l["file"] + 1}, 10
    yield "header-length-4-gib", b"", two, {"headerLength": lambda l: 0xFFFFFFFF}, 10
    yield "probe-misses-end-record", b"", two, {"endRecordOffset": lambda l: l["end"] + 1}, 10
    # An offset the seek cannot reach: the probe must not read where the file
    # happens to stand (the archive's start, an end record here).
    yield "probe-offset-4-gib", b"", end_record(0, 0, 0), {"endRecordOffset": lambda l: 0xFFFFFFFF}, 10


def stub_seeds_only():
    """Seeds of the stub target that name the fuzz build's own paths: an
    entry that would overwrite the running program (C:\\SFX\\SETUP.EXE), unzipped
    into the folder the settings propose (mode bit 2), overwrite on and off."""
    settings = settings_block(folder=b"C:\\SFX")
    data = archive(Entry("SETUP.EXE", "a new program"), PAIR[0])
    for name, mode in (("in-use-own-file", 0x04), ("in-use-own-file-asked", 0x06)):
        yield name, bytes([mode]) + struct.pack("<H", len(settings)) + settings + data
    # A bare drive as the folder: the program joins it with a separator, so
    # it unzips into that drive's root.
    settings = settings_block(folder=b"C:")
    yield "folder-bare-drive", b"\x04" + struct.pack("<H", len(settings)) + settings + archive(PAIR[0])


def layout(stub, settings, data):
    """The offsets a record's fields are made from."""
    place = stub.find(SIGNATURE)
    header = len(stub) + len(settings)
    end = data.rfind(b"PK\x05\x06")
    return {"place": place, "stub": len(stub), "header": header, "file": header + len(data),
            "end": header + end if end >= 0 else 0}


def self_extractor(stub, settings, data, fields):
    """stub + settings + data with the record filled in and sealed."""
    l = layout(stub, settings, data)
    if l["place"] < 0:
        sys.exit("no locator record in the stub")
    values = {"headerLength": l["header"], "settingsOffset": l["stub"] if settings else 0,
              "endRecordOffset": l["end"]}
    values.update({field: make(l) for field, make in fields.items()})
    image = bytearray(stub + settings + data)
    struct.pack_into("<IIII", image, l["place"] + 8, 0, values["headerLength"], values["settingsOffset"],
                     values["endRecordOffset"])
    crc = zlib.crc32(bytes(image[:values["headerLength"]]))
    struct.pack_into("<I", image, l["place"] + 8, crc)
    return bytes(image)


def fuzz_stub_image():
    """The stub image of the fuzz build (fuzz/stub_harness.cpp)."""
    image = bytearray(48)
    image[0:14] = b"MZ orvane fuzz"
    image[16:24] = SIGNATURE
    image[24:28] = b"\xff\xff\xff\xff"
    return bytes(image)


def stub_seed(settings, data, fields):
    """The stub target's input: mode 0 with the settings length, or, when
    the case changes the record, mode 1 with the record's four fields."""
    if not fields:
        return b"\0" + struct.pack("<H", len(settings)) + settings + data
    stub = fuzz_stub_image()
    image = self_extractor(stub, settings, data, fields)
    return b"\x01" + image[24:40] + image[len(stub):]


def main():
    command = sys.argv[1]
    if command == "list":
        for name, _, _, _, seconds in cases():
            print(name, seconds)
    elif command == "sfx":
        stub = open(sys.argv[2], "rb").read()
        for name, settings, data, fields, _ in cases():
            path = os.path.join(sys.argv[3], name + ".sfx")
            open(path, "wb").write(self_extractor(stub, settings, data, fields))
            os.chmod(path, 0o755)
    elif command == "seeds":
        for name, settings, data, fields, _ in cases():
            open(os.path.join(sys.argv[2], name), "wb").write(stub_seed(settings, data, fields))
            open(os.path.join(sys.argv[3], name + ".zip"), "wb").write(data)
        for name, seed in stub_seeds_only():
            open(os.path.join(sys.argv[2], name), "wb").write(seed)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
