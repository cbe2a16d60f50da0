"""Writes a small ZIP archive record by record, for the cases that no
archiver makes on purpose: data descriptors with or without sizes in the
local header, wrong CRC-32 values, unknown methods, long or odd names.

Usage: make_zip.py OUTPUT SPEC.json

SPEC is a list of entries, each an object with:
  name      the entry name (str; latin-1 bytes are written as they stand)
  data      the uncompressed content (str), or "size" for that many bytes
            of a fixed pattern
  method    0 (stored, default) or 8 (deflated); any other number is
            written as it stands with the data stored
  descriptor  true: flag bit 3 and a 16-byte data descriptor after the data
  zero_sizes  true: the local header says CRC-32 0 and sizes 0
  crc       the CRC-32 to write instead of the true one
  damage    offset in the written data of a byte to flip
  time, date  DOS time and date (defaults 0x6000 = 12:00:00, 0x5A21 = 2025-01-01)
  compressed_size  the compressed size to write instead of the true one
  local_size  the uncompressed size to write in the local header instead of
            the true one (the central directory keeps the true one)
  local_extra, central_extra  the extra fields, as hex (default none)
  hole      instead of data: that many zero bytes of stored data, left as a
            hole in the output (a sparse file), with CRC-32 0 unless crc is
            given; for entries of 2 GiB and more that are passed over
"""
import json
import struct
import sys
import zlib


def pattern(size):
    return bytes((i * 7 + i // 251) & 0xFF for i in range(size))


def main():
    output_path, spec_path = sys.argv[1:3]
    entries = json.load(open(spec_path))
    archive = bytearray()
    central = bytearray()
    holes = []  # (offset in the archive, length), in order
    hole_bytes = 0  # the length of the holes before the end of archive
    for entry in entries:
        name = entry["name"].encode("latin-1")
        data = pattern(entry["size"]) if "size" in entry else entry.get("data", "").encode("latin-1")
        method = entry.get("method", 0)
        stored = data
        if method == 8:
            compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
            stored = compressor.compress(data) + compressor.flush()
        stored = bytearray(stored)
        if "damage" in entry:
            stored[entry["damage"]] ^= 0x55
        crc = entry.get("crc", zlib.crc32(data))
        flags = 0x0008 if entry.get("descriptor") else 0
        time, date = entry.get("time", 0x6000), entry.get("date", 0x5A21)
        lengths = (entry["hole"],) * 2 if "hole" in entry else (len(stored), len(data))
        lengths = (entry.get("compressed_size", lengths[0]), lengths[1])
        if "hole" in entry:
            crc = entry.get("crc", 0)
        sizes = (0, 0, 0) if entry.get("zero_sizes") else (crc, lengths[0], entry.get("local_size", lengths[1]))
        local_extra = bytes.fromhex(entry.get("local_extra", ""))
        central_extra = bytes.fromhex(entry.get("central_extra", ""))
        offset = len(archive) + hole_bytes
        archive += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, flags, method, time, date,
                               *sizes, len(name), len(local_extra)) + name + local_extra + stored
        if "hole" in entry:
            holes.append((len(archive), entry["hole"]))
            hole_bytes += entry["hole"]
        if flags:
            archive += struct.pack("<4sIII", b"PK\x07\x08", crc, len(stored), len(data))
        central += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, flags, method, time, date,
                               crc, *lengths, len(name), len(central_extra), 0, 0, 0, 0,
                               offset & 0xFFFFFFFF) + name + central_extra
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, min(len(entries), 0xFFFF), min(len(entries), 0xFFFF),
                      len(central),
                      (len(archive) + hole_bytes) & 0xFFFFFFFF, 0)
    with open(output_path, "wb") as output:
        written = 0
        for at, length in holes:
            output.write(archive[written:at])
            output.seek(length, 1)
            written = at
        output.write(archive[written:] + central + end)


main()
