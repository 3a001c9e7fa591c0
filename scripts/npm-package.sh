# Sourced by the deps scripts: fetches an npm package's tarball and checks it before use.

# fetch_npm_package PACKAGE VERSION INTEGRITY DIR: downloads PACKAGE@VERSION into DIR with
# npm pack and prints the tarball's path. INTEGRITY ("sha512-<base64>", the registry's
# dist.integrity form) is the hash pinned beside the version; empty, the registry's own
# dist.integrity is taken (a version chosen by hand). A tarball whose sha512 differs is deleted
# and the script stops.
fetch_npm_package() {
    local package=$1 version=$2 integrity=$3 dir=$4 tarball actual
    if [ -z "$integrity" ]; then
        integrity=$(npm view "$package@$version" dist.integrity)
        echo "deps: $package@$version is not pinned; checking it against the registry's $integrity" >&2
    fi
    tarball=$(cd "$dir" && npm pack --silent "$package@$version" | tail -n 1)
    actual=$(node -e '
        const crypto = require("crypto"), fs = require("fs");
        process.stdout.write("sha512-" + crypto.createHash("sha512").update(fs.readFileSync(process.argv[1])).digest("base64"));
    ' "$dir/$tarball")
    if [ "$actual" != "$integrity" ]; then
        rm -f "$dir/$tarball"
        echo "deps: $package@$version: the tarball's hash $actual is not the expected $integrity" >&2
        exit 1
    fi
    echo "$dir/$tarball"
}
