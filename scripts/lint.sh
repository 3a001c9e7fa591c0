#!/usr/bin/env bash
# Static checks of the C++ sources: clang-format (no file may differ from its formatted form) and
# clang-tidy with the checks of .clang-tidy, warnings as errors. clang-tidy reads the compile
# database of a tree configured for clang only (no build), so that it never sees flags that only
# g++ knows. Windows-only sources are not in that database and are checked by the mingw build.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${LINT_BUILD:-build-lint}
jobs=${JOBS:-$(nproc)}

mapfile -t sources < <(git ls-files '*.h' '*.cpp')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$tree" "${generator[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$tree.configure.log" 2>&1 ||
    { cat "$tree.configure.log"; exit 1; }

# The translation units of the source tree that the database holds (generated files left out).
mapfile -t units < <(git ls-files '*.cpp' | while read -r f; do
    grep -q "\"file\": \"$PWD/$f\"" "$tree/compile_commands.json" && echo "$f"; done)
echo "clang-tidy: ${#units[@]} translation units"
status=0
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$tree" --quiet >"$tree/clang-tidy.raw" 2>&1 ||
    status=$?
# The counts of warnings clang-tidy suppressed outside the project's headers are noise.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' \
    "$tree/clang-tidy.raw" >"$tree/clang-tidy.log" || true
cat "$tree/clang-tidy.log"
# clang-tidy exits non-zero on a finding (warnings are errors); xargs reports that as 123.
if [ "$status" -ne 0 ] || grep -q -E ': (error|warning):' "$tree/clang-tidy.log"; then
    echo "clang-tidy found problems (see above)" >&2
    exit 1
fi
echo "lint: clean"
