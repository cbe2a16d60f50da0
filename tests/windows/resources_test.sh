#!/usr/bin/env bash
# The Windows stub's resources, read back from the built file with
# icoutils' wrestool: the manifest (asInvoker, per-monitor DPI awareness,
# common controls 6, Windows 7 to 11), the version resource (the project's
# version, the product's name) and the icon that tools/icongen draws.
set -euo pipefail
: "${WORK_DIR:?}" "${SFXSTUB:?}" "${SFX_VERSION:?}"
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
stub_name=$(basename "$SFXSTUB" .exe)
icon="$(dirname "$SFXSTUB")/src/stub/sfxstub.ico"

listing=$(wrestool -l "$SFXSTUB")
for type in 3 14 16 24; do
    grep -q -- "--type=$type --name=1 " <<<"$listing" || fail "no resource of type $type: $listing"
done

wrestool -x --raw --type=24 --name=1 "$SFXSTUB" >"$WORK_DIR/manifest.xml"
python3 - "$WORK_DIR/manifest.xml" "$SFX_VERSION" <<'PYTHON' || fail "the manifest"
import sys
import xml.etree.ElementTree as tree

root = tree.parse(sys.argv[1]).getroot()
def find(path):
    return [element for element in root.iter() if element.tag.split("}")[1] == path]
def check(what, condition):
    if not condition:
        sys.exit("manifest: " + what)
check("asInvoker", [e.get("level") for e in find("requestedExecutionLevel")] == ["asInvoker"])
check("PerMonitorV2", [e.text for e in find("dpiAwareness")] == ["PerMonitorV2, PerMonitor"])
check("per-monitor for Windows 8.1", [e.text for e in find("dpiAware")] == ["true/pm"])
identities = {e.get("name"): e.get("version") for e in find("assemblyIdentity")}
check("common controls 6", identities.get("Microsoft.Windows.Common-Controls") == "6.0.0.0")
check("the project's version", identities.get("Orvane.SelfExtractor") == sys.argv[2] + ".0")
check("Windows 7 to 11", {e.get("Id") for e in find("supportedOS")} == {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
PYTHON
echo "ok the manifest"

# VS_VERSIONINFO: the fixed part's file and product version, then each
# string as its key, padding and value, in UTF-16.
wrestool -x --raw --type=16 --name=1 "$SFXSTUB" >"$WORK_DIR/version.bin"
python3 - "$WORK_DIR/version.bin" "$SFX_VERSION" "$stub_name" <<'PYTHON' || fail "the version resource"
import re
import struct
import sys

data = open(sys.argv[1], "rb").read()
version, name = sys.argv[2], sys.argv[3]
fixed = data.find(struct.pack("<I", 0xFEEF04BD))
if fixed < 0:
    sys.exit("version: no fixed file information")
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
quad = ".".join(str(n) for n in (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF))
if quad != version + ".0" or (file_ms, file_ls) != (product_ms, product_ls):
    sys.exit("version: the fixed version is %s" % quad)
strings = dict(re.findall(r"(\w+)\x00+([^\x00]+)\x00", data.decode("utf-16le", "replace")))
expected = {"FileDescription": "Orvane Self-Extractor", "ProductName": "Orvane Self-Extractor",
            "FileVersion": version, "ProductVersion": version, "OriginalFilename": name + ".exe"}
for key, value in expected.items():
    if strings.get(key) != value:
        sys.exit("version: %s is %r, not %r" % (key, strings.get(key), value))
PYTHON
echo "ok the version resource"

# The icon group read back holds the icon as drawn (wrestool pads it).
wrestool -x --type=14 --name=1 "$SFXSTUB" >"$WORK_DIR/icon.ico"
cmp -s -n "$(stat -c %s "$icon")" "$icon" "$WORK_DIR/icon.ico" || fail "the icon differs from $icon"
sizes=$(icotool -l "$WORK_DIR/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
[[ $sizes == "16 24 32 48 256 " ]] || fail "the icon's sizes: $sizes"
echo "ok the icon"
