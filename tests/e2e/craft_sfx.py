"""Puts a self-extractor together by hand: stub, then a ZIP archive as it is.

Usage: craft_sfx.py STUB OUTPUT ZIP [--no-probe]

For archives that mksfx rewrites or refuses (data descriptors, unknown
methods, damaged data). The stub's locator record ("qxv" 1 "sfx" 2, then
HeaderCrc, HeaderLength, SettingsOffset, EndRecordOffset, little-endian) is
filled in: no settings block, the header is the stub itself, and the end
record is the last "PK" 5 6 of the archive (0 with --no-probe). HeaderCrc is
the CRC-32 of the header with its own four bytes taken as zero, so it is
computed last.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"qxv\x01sfx\x02"


def main():
    stub_path, output_path, zip_path = sys.argv[1:4]
    probe = "--no-probe" not in sys.argv[4:]
    header = bytearray(open(stub_path, "rb").read())
    archive = open(zip_path, "rb").read()
    place = header.find(SIGNATURE)
    if place < 0:
        sys.exit("no locator record in the stub")
    end_record = archive.rfind(b"PK\x05\x06")
    end_offset = len(header) + end_record if probe and end_record >= 0 else 0
    struct.pack_into("<IIII", header, place + 8, 0, len(header), 0, end_offset)
    struct.pack_into("<I", header, place + 8, zlib.crc32(bytes(header)))
    with open(output_path, "wb") as output:
        output.write(header)
        output.write(archive)
    os.chmod(output_path, 0o755)


main()
