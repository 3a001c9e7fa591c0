#!/usr/bin/env bash
# make demo: the installer on its embedded payload, run twice on a server of its own.
#   1. a fresh install: PostgreSQL 17 set up and registered as a service on a free port, qav and
#      chuan built from the shipped schema;
#   2. the older QAV 11 structure with its data is put into qav, and the installer runs again:
#      it upgrades qav to the QAV 12 structure and the data stays.
# The service goes into a registry of the demo's own (never the machine's) and is stopped and
# unregistered at the end; the folder stays for a look at the log and khac.sql.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
for tool in qav-setup qav-svc qav-demo-db; do
    if [ ! -x "$bin/$tool" ]; then
        echo "demo: $bin/$tool is not built (make build)" >&2
        exit 1
    fi
done

# As root the database server runs under an unprivileged account, which must be able to enter
# the install folder: the demo works in the build tree when every folder above it lets others
# in, otherwise under /tmp.
others_can_enter() {
    local dir=$1
    while [ "$dir" != "/" ]; do
        [ "$(($(stat -c '0%a' "$dir") & 1))" -eq 1 ] || return 1
        dir=$(dirname "$dir")
    done
}
if [ "$(id -u)" -ne 0 ] || others_can_enter "$build"; then
    demo=$build/demo
else
    demo=/tmp/qav12-demo
fi

service=${QAV_SERVICE_NAME:-postgresql-x64-17}
export QAV_SERVICES_DIR=$demo/services
export XDG_DESKTOP_DIR=$demo/Desktop

stop_service() {
    if [ -x "$demo/qav-svc" ] && "$demo/qav-svc" status "$service" >/dev/null 2>&1; then
        "$demo/qav-svc" stop "$service" || true
    fi
    if [ -x "$demo/qav-svc" ] && [ -e "$QAV_SERVICES_DIR" ]; then
        "$demo/qav-svc" unregister "$service" >/dev/null 2>&1 || true
    fi
}

# A server left by an interrupted demo goes first, then its folder.
stop_service
rm -rf "$demo"
mkdir -p "$demo" "$QAV_SERVICES_DIR" "$XDG_DESKTOP_DIR"
chmod 755 "$demo"
# The installer writes its log folder beside itself and finds qav-svc there.
cp "$bin/qav-setup" "$bin/qav-svc" "$demo/"
trap 'echo; echo "== Stopping the demo server =="; stop_service' EXIT

install_dir="$demo/Thư mục QAV 12"
port=$("$bin/qav-demo-db" free-port)

run_installer() {
    local rc=0
    (cd "$demo" && ./qav-setup --dir "$install_dir" --port "$port" --yes) || rc=$?
    echo "-- qav-setup ended with exit code $rc"
    return $rc
}

banner() {
    echo
    echo "================================================================================"
    echo "== $*"
    echo "================================================================================"
}

banner "1. Fresh install into \"$install_dir\", port $port"
run_installer
"$bin/qav-demo-db" --port "$port" show

banner "The older QAV 11 structure with its data is put into qav (payload/qav11_cu.sql)"
"$bin/qav-demo-db" --port "$port" load-older "$here/payload/qav11_cu.sql"
"$bin/qav-demo-db" --port "$port" show
"$bin/qav-demo-db" --port "$port" save-digest "$demo/before-upgrade.txt"

banner "2. The installer again: qav is upgraded to the QAV 12 structure"
run_installer
"$bin/qav-demo-db" --port "$port" show

banner "Did the data survive? Rows of every column that QAV 12 keeps, before and after"
survived=0
"$bin/qav-demo-db" --port "$port" check-digest "$demo/before-upgrade.txt" || survived=$?

banner "Files"
log_file="$demo/LOG/qav-setup.$(date +%Y_%m_%d).log"
if [ -f "$log_file" ]; then
    echo "Log file: $log_file"
else
    echo "Log file: $log_file (not written: nothing went wrong)"
fi
statements=$(tr -d '\r' < "$demo/khac.sql" | grep -c ';$' || true)
echo "Upgrade script: $demo/khac.sql ($statements lines end a statement); it begins:"
head -n 25 "$demo/khac.sql" | tr -d '\r' | sed 's/^/    /'
echo "Shortcut: $(ls "$XDG_DESKTOP_DIR"/*.desktop)"
if [ "$survived" -ne 0 ]; then
    echo "demo: some kept data changed during the upgrade" >&2
    exit 1
fi
echo
echo "Every kept row is unchanged."
