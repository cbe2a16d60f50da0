#!/usr/bin/env bash
# make-archives.sh TREE OUT [--npm]: zips the folder TREE with every ZIP
# producer that is installed, each into OUT/NAME.zip. The Debian ones
# (./install-deps) are always tried; with --npm, Node's archiver, yazl,
# jszip, fflate and adm-zip are installed into OUT/npm from the npm registry
# and tried too, and Go's archive/zip where a Go compiler is installed. A
# producer that is not there is skipped with a line on standard error
# ("skipped NAME: why"); OUT/made.txt lists the archives made.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
TREE=$(cd "$1" && pwd) OUT=$(mkdir -p "$2" && cd "$2" && pwd)
npm_too=${3:-}
made=()
skip() { echo "skipped $1: $2" >&2; }
have() { command -v "$1" > /dev/null; }
# produce NAME COMMAND...: runs the command, which writes OUT/NAME.zip.
produce() {
    local name=$1
    shift
    rm -f "$OUT/$name.zip"
    if "$@" > "$OUT/$name.log" 2>&1 && [[ -s $OUT/$name.zip ]]; then
        made+=("$name")
    else
        skip "$name" "it failed: $(tail -n 3 "$OUT/$name.log" | tr '\n' ' ')"
    fi
}
in_tree() { (cd "$TREE" && "$@"); }

if have zip; then
    produce infozip in_tree zip -q -r "$OUT/infozip.zip" .
    produce infozip_pipe sh -c 'cd "$1" && zip -q -r - . | cat > "$2"' - "$TREE" "$OUT/infozip_pipe.zip"
    produce infozip_stored in_tree zip -q -0 -r "$OUT/infozip_stored.zip" .
    if have zipalign; then
        # -p pages shared libraries (4096 bytes): a long run of padding.
        produce zipalign zipalign -f -p 4 "$OUT/infozip_stored.zip" "$OUT/zipalign.zip"
    else
        skip zipalign "not installed (apt: zipalign)"
    fi
    if have advzip; then
        produce advzip sh -c 'cp "$1" "$2" && advzip -q -z -3 "$2"' - "$OUT/infozip.zip" "$OUT/advzip.zip"
    else
        skip advzip "not installed (apt: advancecomp)"
    fi
else
    skip infozip "not installed (apt: zip)"
fi
if have 7z; then
    produce 7z in_tree 7z a -tzip -bso0 -bsp0 "$OUT/7z.zip" .
else
    skip 7z "not installed (apt: p7zip-full)"
fi
if have bsdtar; then
    produce bsdtar bsdtar --format zip -cf "$OUT/bsdtar.zip" -C "$TREE" .
else
    skip bsdtar "not installed (apt: libarchive-tools)"
fi
if have jar && have java; then
    produce jar in_tree jar cf "$OUT/jar.zip" .
    # The JDK's zip file system, which writes through java.nio.file.
    cat > "$OUT/Zipfs.java" <<'JAVA'
import java.net.URI;
import java.nio.file.*;
import java.util.Map;
import java.util.stream.Stream;

public class Zipfs {
    public static void main(String[] args) throws Exception {
        Path tree = Paths.get(args[0]);
        URI uri = URI.create("jar:" + Paths.get(args[1]).toUri());
        try (FileSystem zip = FileSystems.newFileSystem(uri, Map.of("create", "true"));
             Stream<Path> walk = Files.walk(tree)) {
            for (Path path : (Iterable<Path>) walk.sorted()::iterator) {
                if (path.equals(tree)) continue;
                Path inZip = zip.getPath(tree.relativize(path).toString());
                if (Files.isDirectory(path)) Files.createDirectories(inZip);
                else Files.copy(path, inZip);
            }
        }
    }
}
JAVA
    produce jdk_zipfs java "$OUT/Zipfs.java" "$TREE" "$OUT/jdk_zipfs.zip"
else
    skip jar "no JDK (apt: default-jdk-headless)"
fi
cat > "$OUT/python_zip.py" <<'PY'
import io, os, sys, zipfile
tree, out, streamed = sys.argv[1], sys.argv[2], sys.argv[3] == "stream"

class Unseekable(io.RawIOBase):
    """A pipe-like file: zipfile must then write data descriptors."""
    def __init__(self, raw): self.raw = raw
    def writable(self): return True
    def write(self, b): return self.raw.write(b)

with open(out, "wb") as raw:
    with zipfile.ZipFile(Unseekable(raw) if streamed else raw, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in sorted(os.walk(tree)):
            dirs.sort()
            for name in dirs + sorted(files):
                path = os.path.join(folder, name)
                z.write(path, os.path.relpath(path, tree))
PY
produce python python3 "$OUT/python_zip.py" "$TREE" "$OUT/python.zip" seekable
produce python_stream python3 "$OUT/python_zip.py" "$TREE" "$OUT/python_stream.zip" stream
if perl -MArchive::Zip -e 1 2> /dev/null; then
    produce perl perl -MArchive::Zip=:ERROR_CODES -e '
        my $zip = Archive::Zip->new;
        $zip->addTree($ARGV[0], "") == AZ_OK or die "addTree";
        $zip->writeToFileNamed($ARGV[1]) == AZ_OK or die "write"' "$TREE" "$OUT/perl.zip"
else
    skip perl "no Archive::Zip (apt: libarchive-zip-perl)"
fi

if [[ $npm_too == --npm ]]; then
    if have go; then
        cat > "$OUT/gozip.go" <<'GO'
package main

import (
	"archive/zip"
	"io"
	"io/fs"
	"os"
	"path/filepath"
)

func main() {
	tree := os.Args[1]
	out, err := os.Create(os.Args[2])
	if err != nil {
		panic(err)
	}
	z := zip.NewWriter(out)
	err = filepath.WalkDir(tree, func(path string, d fs.DirEntry, err error) error {
		if err != nil || path == tree {
			return err
		}
		rel, _ := filepath.Rel(tree, path)
		if d.IsDir() {
			_, err = z.Create(filepath.ToSlash(rel) + "/")
			return err
		}
		w, err := z.CreateHeader(&zip.FileHeader{Name: filepath.ToSlash(rel), Method: zip.Deflate})
		if err != nil {
			return err
		}
		in, err := os.Open(path)
		if err != nil {
			return err
		}
		defer in.Close()
		_, err = io.Copy(w, in)
		return err
	})
	if err != nil {
		panic(err)
	}
	if err = z.Close(); err != nil {
		panic(err)
	}
	out.Close()
}
GO
        produce go go run "$OUT/gozip.go" "$TREE" "$OUT/go.zip"
    else
        skip go "no Go compiler (apt: golang-go)"
    fi
    if have node && have npm; then
        if (cd "$OUT" && mkdir -p npm && cd npm &&
            npm install --no-save --no-audit --no-fund --loglevel=error archiver yazl jszip fflate adm-zip) \
            > "$OUT/npm.log" 2>&1; then
            cp "$HERE/node_zips.js" "$OUT/npm/"
            for producer in archiver yazl jszip fflate adm-zip; do
                produce "node_$producer" node "$OUT/npm/node_zips.js" "$producer" "$TREE" "$OUT/node_$producer.zip"
            done
        else
            skip node "npm install failed: $(tail -n 2 "$OUT/npm.log" | tr '\n' ' ')"
        fi
    else
        skip node "node and npm are not installed"
    fi
fi
printf '%s\n' "${made[@]}" > "$OUT/made.txt"
