#!/usr/bin/env bash
# The stub's size against its peers' self-extractor stubs, and where its
# bytes go. Builds the Release stub twice in scratch folders: as shipped
# (static, stripped) and dynamically linked (stripped here), links the
# first once more with only the C++ runtime static, then prints the bytes
# of each, the peers' stubs where they are installed, and the static C
# library's floor: a static C program that prints one line, one that only
# writes (with the stub's own report of a failed assertion), and that one
# starting a thread (with the stub's resolver pointer too).
#
# Then the breakdown of the shipped link, linked once more unstripped with
# a link map: its sections, its bytes by library (the program's rooms, the
# stub's entry, the C and C++ libraries), what the C library brings beyond
# the floor of a static program that starts a thread (each object with the
# first reference that brought it), and the program's largest symbols.
#
#   bench/stub-size.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for kind in static dynamic; do
    option=ON
    [[ $kind == dynamic ]] && option=OFF
    cmake -S "$here" -B "$work/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DSFX_WINDOWS_STUBS=OFF -DSFX_STATIC_STUB=$option >/dev/null
    cmake --build "$work/$kind" -j"${JOBS:-8}" --target sfxstub >/dev/null
done
strip "$work/dynamic/sfxstub"
# The shipped link again with the C library taken dynamically and the C++
# runtime kept static: the option the static C library's floor leaves.
shipped=$(cat "$work/static/src/stub/CMakeFiles/sfxstub.dir/link.txt")
link=$(sed -e 's| -static | -static-libstdc++ -static-libgcc |' \
    -e "s|-o [^ ]*sfxstub|-o $work/libc-dynamic|" <<<"$shipped")
(cd "$work/static/src/stub" && eval "$link")
# And unstripped, with its link map, for the breakdown.
link=$(sed -e 's| -s | |' -e "s|-o [^ ]*sfxstub|-o $work/mapped -Wl,-Map,$work/mapped.map|" <<<"$shipped")
(cd "$work/static/src/stub" && eval "$link")

printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$work/hello.c"
cc -Os -static -s "$work/hello.c" -o "$work/hello"
# The floor: a program that only writes, with the stub's replacements of
# the C library's assertion report and resolver pointer, and the same
# starting one thread.
cat >"$work/floor.c" <<'EOF'
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
void __assert_fail(const char* a, const char* f, unsigned l, const char* fn) { abort(); }
#ifdef THREAD
__thread void* __libc_resp;
static void* Run(void* arg) { return arg; }
#endif
int main(void) {
#ifdef THREAD
    pthread_t thread;
    pthread_create(&thread, 0, Run, 0);
    pthread_join(thread, 0);
#endif
    return write(1, "hello\n", 6) == 6 ? 0 : 1;
}
EOF
cc -Os -static -Wl,--gc-sections "$work/floor.c" -o "$work/floor" -Wl,-Map,"$work/floor.map"
cc -Os -static -Wl,--gc-sections -DTHREAD "$work/floor.c" -o "$work/floor-thread" \
    -Wl,-Map,"$work/floor-thread.map"
strip "$work/floor" "$work/floor-thread"

row() {
    printf '%-60s %9s  %s\n' "$1" "$(stat -c %s "$2")" "$(file -b "$2" | grep -o 'statically linked\|dynamically linked')"
}
row "sfxstub (Release, as shipped)" "$work/static/sfxstub"
row "sfxstub linked dynamically, stripped" "$work/dynamic/sfxstub"
row "sfxstub, C library dynamic, C++ runtime static" "$work/libc-dynamic"
row "static C program printing one line" "$work/hello"
row "static C program that only writes (the stub's replacements)" "$work/floor"
row "the same, starting one thread" "$work/floor-thread"
for peer in /usr/bin/unzipsfx /usr/lib/p7zip/7zCon.sfx; do
    [[ -e $peer ]] && row "$peer" "$peer"
done

echo
python3 - "$work" <<'PY'
import collections, re, subprocess, sys

work = sys.argv[1]

def short(path):
    """lib.a(member.o), or the object's own name."""
    m = re.match(r'(?:.*/)?([^/(]+)\((.*)\)$', path)
    return f'{m.group(1)}({m.group(2)})' if m else path.rsplit('/', 1)[-1]

def sections_in_file(executable):
    """The sections of an executable that are loaded and take room in its
    file (not .bss and the like, not notes the strip removes)."""
    out = subprocess.run(['readelf', '-SW', executable], capture_output=True, text=True,
                         check=True).stdout
    found = set()
    for m in re.finditer(r'\]\s+(\S+)\s+(\S+)\s+[0-9a-f]+\s+[0-9a-f]+\s+[0-9a-f]+\s+[0-9a-f]+\s+(\S*)', out):
        name, kind, flags = m.groups()
        if 'A' in flags and kind != 'NOBITS' and kind != 'NOTE':
            found.add(name)
    return found

def read_map(name, executable):
    """The bytes each input file puts in the file, by output section, and
    why each archive member was taken: {member: (referrer, symbol)}."""
    in_file = sections_in_file(executable)
    lines = open(name).read().split('\n')
    why = {}
    at = lines.index('Archive member included to satisfy reference by file (symbol)') + 2
    while lines[at].strip():
        if not lines[at].startswith(' '):
            member = short(lines[at].strip())
            m = re.match(r'\s+(\S+) \((.*)\)', lines[at + 1])
            why[member] = (short(m.group(1)), m.group(2))
            at += 1
        at += 1
    at = next(i for i, line in enumerate(lines) if line.startswith('Linker script and memory map'))
    bytes_in = collections.defaultdict(collections.Counter)
    section = pending = None
    for line in lines[at:]:
        m = re.match(r'^([._]\S*)(?:\s|$)', line)
        if m:
            section = m.group(1)
        m = re.match(r'^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if not m and pending:
            m = re.match(r'^()\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        pending = re.fullmatch(r' (\S+)', line)
        if not m or section not in in_file:
            continue
        bytes_in[short(m.group(4))][section] += int(m.group(3), 16)
    return bytes_in, why

def library(member):
    name = member.split('(')[0]
    if name.startswith('libsfx_'):
        return 'the program: ' + name[len('libsfx_'):-len('.a')]
    if name.endswith('.cpp.o'):
        return "the program: the stub's entry (src/stub)"
    return {'libc.a': 'the C library', 'libstdc++.a': 'the C++ library',
            'libgcc_eh.a': 'the unwinder (libgcc_eh)', 'libgcc.a': 'libgcc'}.get(name, 'start-up objects')

stub, why = read_map(f'{work}/mapped.map', f'{work}/mapped')

print('Sections of the shipped stub (bytes in its file, before the pages are aligned):')
sections = collections.Counter()
for per_section in stub.values():
    sections.update(per_section)
for name, size in sections.most_common():
    print(f'  {name:<22} {size:9,}')

print('\nBy library:')
libraries = collections.Counter()
for member, per_section in stub.items():
    libraries[library(member)] += sum(per_section.values())
for name, size in libraries.most_common():
    print(f'  {name:<44} {size:9,}')
print(f"  {'the program in all':<44} {sum(v for k, v in libraries.items() if k.startswith('the program')):9,}")

floor, _ = read_map(f'{work}/floor.map', f'{work}/floor')
threaded, _ = read_map(f'{work}/floor-thread.map', f'{work}/floor-thread')
c_floor = lambda files: {k: sum(v.values()) for k, v in files.items() if k.startswith(('libc.a', 'libgcc'))}
print(f'\nThe C library and libgcc: {sum(c_floor(stub).values()):,} in the stub, '
      f'{sum(c_floor(threaded).values()):,} in a static program that starts a thread, '
      f'{sum(c_floor(floor).values()):,} in one that only writes.')
beyond = {k: v for k, v in c_floor(stub).items() if k not in threaded}
print(f'Beyond the floor of a program that starts a thread, {sum(beyond.values()):,} bytes; the largest:')
for member, size in sorted(beyond.items(), key=lambda item: -item[1])[:25]:
    referrer, symbol = why.get(member, ('', ''))
    print(f'  {size:7,} {member:<40} for {symbol} of {referrer}')

print("\nThe program's largest symbols:")
# Names the program's own objects define: the rooms' archives and the
# stub's entry objects.
objects = [f'{work}/static/{name}' for name in sorted({m.split('(')[0] for m in stub})
           if name.startswith('libsfx_')]
objects += subprocess.run(['find', f'{work}/static/src/stub', '-name', '*.cpp.o'],
                          capture_output=True, text=True, check=True).stdout.split()
own = set()
for line in subprocess.run(['nm', '-C', '--defined-only'] + objects, capture_output=True,
                           text=True, check=True).stdout.split('\n'):
    parts = line.split(' ', 2)
    if len(parts) == 3:
        own.add(parts[2])
symbols = subprocess.run(['nm', '-C', '-S', '--size-sort', f'{work}/mapped'], capture_output=True,
                         text=True, check=True).stdout.split('\n')
largest = [line.split(' ', 3) for line in symbols]
largest = [(int(p[1], 16), p[3]) for p in largest if len(p) == 4 and p[2] in 'TtWRrDd' and p[3] in own]
for size, name in sorted(largest, reverse=True)[:15]:
    print(f'  {size:7,} {name[:100]}')
PY
