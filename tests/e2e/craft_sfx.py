"""Puts a self-extractor together by hand: stub, then a ZIP archive as it is.

Usage: craft_sfx.py STUB OUTPUT ZIP [--no-probe] [--marks MARKS]

For archives that mksfx rewrites or refuses (data descriptors, unknown
methods, damaged data). The stub's locator record ("qxv" 1 "sfx" 2, then
HeaderCrc, HeaderLength, SettingsOffset, EndRecordOffset, little-endian) is
filled in: no settings block (with --marks, one whose folder, command and
message are empty and whose third string is MARKS, e.g. "utf8"), the header
is the stub itself and that block, and the end
record is the last "PK" 5 6 of the archive (0 with --no-probe). HeaderCrc is
the CRC-32 of the header with its own four bytes taken as zero (and, in a
Windows stub, the two header fields that signing writes), so it is computed
last. Holes in a sparse archive stay holes in the output.
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"qxv\x01sfx\x02"
# The end record is looked for in the archive's last 64 MiB: all of a test
# archive, but the holes of a sparse one.
TAIL = 64 << 20


def signing_fields(header):
    """The (offset, length) of a Windows image's CheckSum and
    certificate-table entry, which the header CRC-32 takes as zero; none
    for a stub of another kind."""
    if header[:2] != b"MZ" or len(header) < 0x40:
        return []
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    if header[pe:pe + 4] != b"PE\0\0":
        return []
    optional = pe + 24
    fixed = 112 if struct.unpack_from("<H", header, optional)[0] == 0x20B else 96
    fields = [(optional + 64, 4)]
    if struct.unpack_from("<I", header, optional + fixed - 4)[0] > 4:
        fields.append((optional + fixed + 4 * 8, 8))
    return fields


def header_crc(header):
    summed = bytearray(header)
    for offset, length in signing_fields(summed):
        summed[offset:offset + length] = bytes(length)
    return zlib.crc32(bytes(summed))


def main():
    stub_path, output_path, zip_path = sys.argv[1:4]
    options = sys.argv[4:]
    probe = "--no-probe" not in options
    header = bytearray(open(stub_path, "rb").read())
    place = header.find(SIGNATURE)
    if place < 0:
        sys.exit("no locator record in the stub")
    settings_offset = 0
    if "--marks" in options:
        marks = options[options.index("--marks") + 1].encode()
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        settings_offset = len(header)
        header += compressor.compress(b"\0\0" + marks + b"\0\0") + compressor.flush()
    with open(zip_path, "rb") as archive, open(output_path, "wb") as output:
        size = os.fstat(archive.fileno()).st_size
        tail_start = max(0, size - TAIL)
        archive.seek(tail_start)
        end_record = archive.read().rfind(b"PK\x05\x06")
        end_offset = len(header) + tail_start + end_record if probe and end_record >= 0 else 0
        struct.pack_into("<IIII", header, place + 8, 0, len(header), settings_offset, end_offset)
        struct.pack_into("<I", header, place + 8, header_crc(header))
        output.write(header)
        copy_sparse(archive, output, size)
    os.chmod(output_path, 0o755)


def copy_sparse(source, output, size):
    """Copies the data regions of source after what output holds, seeking
    over its holes."""
    base = output.tell()
    at = 0
    while at < size:
        try:
            data = os.lseek(source.fileno(), at, os.SEEK_DATA)
        except OSError:  # only a hole is left
            break
        hole = os.lseek(source.fileno(), data, os.SEEK_HOLE)
        source.seek(data)
        output.seek(base + data)
        while data < hole:
            piece = source.read(min(1 << 20, hole - data))
            output.write(piece)
            data += len(piece)
        at = hole
    output.truncate(base + size)


main()
