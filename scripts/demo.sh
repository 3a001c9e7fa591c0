#!/usr/bin/env bash
# The main job on its embedded default: the installer when it is built, else what exists so far.
set -euo pipefail
build=${1:-build}
if [ -x "$build/bin/qav-setup-demo.sh" ]; then
    exec "$build/bin/qav-setup-demo.sh"
fi
if [ -x "$build/bin/qav-schema" ]; then
    echo "The installer is not built yet; showing the structure library on its embedded sample:"
    exec "$build/bin/qav-schema" demo
fi
echo "Nothing to run yet." >&2
exit 1
