"""Zips the current folder with Python's zipfile.

Usage: python_zip.py stored|deflated|streamed OUTPUT ("-" writes to standard
output; into a pipe the writer cannot seek, so every entry gets a data
descriptor).
"""
import os
import sys
import zipfile

mode, output = sys.argv[1:3]
method = zipfile.ZIP_STORED if mode == "stored" else zipfile.ZIP_DEFLATED
target = sys.stdout.buffer if output == "-" else output
with zipfile.ZipFile(target, "w", method) as archive:
    for folder, folders, files in sorted(os.walk(".")):
        folders.sort()
        for name in sorted(folders) + sorted(files):
            path = os.path.join(folder, name)[2:]
            archive.write(path)
