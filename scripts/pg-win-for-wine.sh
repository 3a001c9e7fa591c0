#!/usr/bin/env bash
# Makes a copy of PostgreSQL for Windows that runs under wine 8, FOR TESTS ONLY: never ship it.
#   scripts/pg-win-for-wine.sh SRC DEST
# Copies SRC's bin, lib and share to DEST, then, in every .exe and .dll that imports it, renames
# the import "NtFlushBuffersFileEx" (which wine 8's ntdll lacks, so every file open fails with
# error 127) to "NtFlushBuffersFile", padded with zero bytes to the same length. The server
# calls it only for wal_sync_method=fdatasync, which is not the Windows default. SRC is never
# written.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 SRC DEST" >&2
    exit 2
fi
src=$(realpath -e "$1")
dest=$(realpath -m "$2")
if [ ! -f "$src/bin/postgres.exe" ]; then
    echo "pg-win-for-wine: $src holds no PostgreSQL for Windows (bin/postgres.exe)" >&2
    exit 1
fi
case "$dest/" in
"$src/"*)
    echo "pg-win-for-wine: refusing to write into the source $src" >&2
    exit 1
    ;;
esac
case "$src/" in
"$dest/"*)
    echo "pg-win-for-wine: refusing to replace a folder that holds the source $src" >&2
    exit 1
    ;;
esac

tmp="$dest.tmp.$$"
rm -rf "$tmp"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
for part in bin lib share; do
    if [ -d "$src/$part" ]; then cp -R "$src/$part" "$tmp/"; fi
done
chmod -R u+w "$tmp"

python3 - "$tmp" <<'PY'
import pathlib, sys
old = b"NtFlushBuffersFileEx\0"
new = b"NtFlushBuffersFile\0\0\0"
assert len(old) == len(new)
patched = []
for path in sorted(pathlib.Path(sys.argv[1]).rglob("*")):
    if not path.is_file() or path.suffix.lower() not in (".exe", ".dll"):
        continue
    data = path.read_bytes()
    if old in data:
        path.write_bytes(data.replace(old, new))
        patched.append(path.name)
print("pg-win-for-wine: patched " + (", ".join(patched) if patched else "nothing"))
PY

echo "For tests under wine only; never ship these binaries." > "$tmp/NOT-FOR-SHIPPING.txt"
rm -rf "$dest"
mv "$tmp" "$dest"
trap - EXIT
