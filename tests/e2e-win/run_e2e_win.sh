#!/usr/bin/env bash
# The Windows installer end to end under wine:
#   run_e2e_win.sh --bin DIR --source DIR --work DIR
# DIR of --bin holds qav-setup-wine.exe and qav-win-driver.exe; --work is emptied and used for
# the wine prefix, the virtual display, the run folder and the results. The installer runs alone
# in a folder of its own, with no PostgreSQL DLL beside it or on PATH: it loads libpq.dll from the
# server it installs. In a private wine prefix (Windows 10, a virtual desktop on Xvfb) the driver
# runs the installer twice:
#   1. a first install: a new cluster registered as the service and started on a free port, qav
#      and chuan built from the shipped schema, the desktop shortcut;
#   2. after the older QAV 11 structure with its rows was put into qav (payload/qav11_cu.sql), an
#      upgrade: khac.sql written and run, every surviving row unchanged; played on the keyboard
#      (Tab round the window, Enter in the folder box, Esc to close);
# then once more without a window (/S /DIR= /LOG=): nothing left to change, exit code 0, its
# lines in the /LOG file; and /? and a wrong option.
# The databases are checked from this machine's psql. The superuser password is made up for the
# run and handed over in environment variables only. A screenshot of the window with its memo
# is taken during each run ($work/qav-setup-window.png, the upgrade's when it ran). The server and every wine
# process are stopped at the end, whatever happened.
set -euo pipefail

while [ $# -gt 0 ]; do
    case $1 in
    --bin) bin=$2 ;;
    --source) source=$2 ;;
    --work) work=$2 ;;
    *)
        echo "usage: $0 --bin DIR --source DIR --work DIR" >&2
        exit 2
        ;;
    esac
    shift 2
done
for tool in Xvfb wine wineboot wineserver winecfg psql import; do
    command -v "$tool" >/dev/null || { echo "e2e-win: $tool is missing (scripts/deps-windows.sh)" >&2; exit 1; }
done
started=$(date +%s)

rm -rf "$work"
mkdir -p "$work/home" "$work/app" "$work/driver" "$work/run"
export WINEPREFIX=$work/wp HOME=$work/home WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d;mshtml=d'
service=postgresql-x64-17
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# A display of our own for the windows.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display

cleanup() {
    wine net stop "$service" >"$work/net-stop.log" 2>&1 || true
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    echo "e2e-win: $(($(date +%s) - started)) s"
}
trap cleanup EXIT

# The prefix is settled before the installer runs: wineboot's own updates and the services it
# starts hold the registry and the service database for a while after it returns.
wineboot -i >"$work/wineboot.log" 2>&1
wineserver -w
# Windows 10 everywhere wine keeps it: the reported version and the edition name.
winecfg -v win10 >/dev/null 2>&1
# One virtual desktop window, with the title bars wine draws itself.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null
wineserver -w

# A port nobody listens on, and a password made up for this run.
port=$((20000 + RANDOM % 30000))
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((20000 + RANDOM % 30000)); done
QAV_DB_PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
export QAV_DB_PASSWORD PGPASSWORD=$QAV_DB_PASSWORD
export QAV_DB_PORT=$port QAV_INITDB_LOCALE=en-US
# The installer alone in its folder (the log folder "LOG" it makes there belongs to this run),
# the driver in another: no DLL beside the installer, none of PostgreSQL's on PATH.
unset WINEPATH
cp "$bin/qav-setup-wine.exe" "$work/app/"
cp "$bin/qav-win-driver.exe" "$bin/qav-win-sampler.exe" "$work/driver/"
check "the installer is alone in its folder" test "$(ls -A "$work/app")" = qav-setup-wine.exe
setup_win=$(winepath -w "$work/app/qav-setup-wine.exe")
install_dir='C:\QAV 12'
install_unix=$WINEPREFIX/drive_c/'QAV 12'

psql_at() { # psql_at DB SQL
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d "$1" -At -c "$2"
}

# Runs the installer under the driver; the report goes to $work/NAME.txt. Words after NAME:
# "shot", a screenshot of the display is taken while the window shows its memo; "keys", the
# driver uses the keyboard; "sample", qav-win-sampler times the window's answers throughout
# ($work/NAME.sample); "presses=N", "Cài đặt" is pressed N times in the same window;
# "dir=FOLDER", another install folder than the run's own.
run_setup() { # run_setup NAME [shot] [keys] [sample] [presses=N] [dir=FOLDER]
    local name=$1 report=$work/$1.txt args=() watcher= sampler= dir=$install_dir shot=
    shift
    for word in "$@"; do
        case $word in
        shot) shot=1 ;;
        keys) args+=(--keys) ;;
        sample) sampler=1 ;;
        presses=*) args+=(--presses "${word#presses=}") ;;
        dir=*) dir=${word#dir=} ;;
        esac
    done
    if [ -n "$shot" ]; then
        args+=(--shot-ready "$(winepath -w "$work/$name.ready")" --shot-done "$(winepath -w "$work/$name.done")")
        (
            for _ in $(seq 1 9000); do
                if [ -e "$work/$name.ready" ]; then
                    import -display ":$display" -window root "$work/qav-setup-window.png" >"$work/import.log" 2>&1 || true
                    break
                fi
                sleep 0.1
            done
            touch "$work/$name.done"
        ) &
        watcher=$!
    fi
    if [ -n "$sampler" ]; then
        rm -f "$work/$name.sample" "$work/$name.sample-stop"
        wine "$work/driver/qav-win-sampler.exe" --out "$(winepath -w "$work/$name.sample")" \
            --stop "$(winepath -w "$work/$name.sample-stop")" >"$work/$name.sampler.log" 2>&1 &
        sampler=$!
    fi
    local rc=0
    (cd "$work/run" && wine "$work/driver/qav-win-driver.exe" --setup "$setup_win" --dir "$dir" \
        --out "$(winepath -w "$report")" "${args[@]}") >"$work/$name.driver.log" 2>&1 || rc=$?
    if [ -n "$watcher" ]; then
        touch "$work/$name.done"
        wait "$watcher" || true
    fi
    if [ -n "$sampler" ]; then
        touch "$work/$name.sample-stop"
        wait "$sampler" || true
        echo "== $name: window answers: $(tr '\n' ' ' <"$work/$name.sample" 2>/dev/null)"
    fi
    echo "== $name: driver exit $rc"
    cat "$report" 2>/dev/null || true
    [ "$rc" -eq 0 ] || fail "$name: the driver could not drive the installer (exit $rc)"
}

# The window answered every message within a second while the run went on: Windows marks a
# window that keeps the user waiting 5 s "(Not Responding)".
expect_responsive() { # expect_responsive NAME
    local slowest
    slowest=$(sed -n 's/^slowest-ms: //p' "$work/$1.sample" 2>/dev/null)
    check "$1: the window answered within a second throughout (slowest ${slowest:-?} ms)" \
        test "${slowest:-99999}" -lt 1000
    check "$1: the window was sampled" test "$(sed -n 's/^samples: //p' "$work/$1.sample" 2>/dev/null)" -gt 10
}

report_lines() { # report_lines NAME KIND
    sed -n "s/^$2: //p" "$work/$1.txt"
}

# The memo lines of the sequence that the checks follow, in their order of appearance.
known_memo=(
    'Chưa cài PostgreSQL 17' 'Đã cài PostgreSQL 17' 'Đang thực hiện giải nén...' 'Open Zip...' 'Giải nén xong...'
    'Cài đặt Visual C++ Runtime...' 'Bắt đầu khởi tạo PostgreSQL...' 'Tạo Service PostgreSQL...'
    'Start Service PostgreSQL...' 'Rebuild list service...' 'Kiểm tra cài đặt DB...'
    'Bắt đầu cài đặt Database QAV...' 'Bắt đầu cài đặt Database chuan...' 'Kiểm tra cấu trúc Database ...'
    'Đang check database...' 'Compare..')
memo_of() { # memo_of NAME: the known memo lines, one a line
    local line known
    report_lines "$1" memo | while IFS= read -r line; do
        for known in "${known_memo[@]}"; do
            if [ "$line" = "$known" ]; then printf '%s\n' "$line"; fi
        done
    done
}
expect_memo() { # expect_memo NAME LINE...
    local name=$1
    shift
    local want got
    want=$(printf '%s\n' "$@")
    got=$(memo_of "$name")
    if [ "$got" = "$want" ]; then
        echo "ok: $name: memo lines"
    else
        fail "$name: memo lines"
        diff <(echo "$want") <(echo "$got") || true
    fi
}

# What every run shares: the window, the end, the Windows line, no leftovers, no password.
expect_clean_end() { # expect_clean_end NAME
    local name=$1
    check "$name: window title" grep -qx 'window: Cài đặt QAV 12.0' "$work/$name.txt"
    check "$name: exit code 0" grep -qx 'exit: 0' "$work/$name.txt"
    check "$name: the box says done" grep -qx 'box: Đã thực hiện xong!' "$work/$name.txt"
    check "$name: Windows 10 64-bit" grep -qE '^memo: Phiên bản Windows: .*Windows 10.* 64bit$' "$work/$name.txt"
    check "$name: no password file" test ! -e "$install_unix/p.txt"
    check "$name: no temporary payload" test -z "$(find "$WINEPREFIX/drive_c/users" -iname QAV12D.ZIP)"
    check "$name: the password is in no log or report" \
        test -z "$(grep -rlF -- "$QAV_DB_PASSWORD" "$work/app" "$work/run" "$work"/*.txt "$work"/*.log 2>/dev/null)"
}

# Columns of the user tables of DB, "schema.table column" a line, in byte order.
columns_of() {
    psql_at "$1" "SELECT n.nspname || '.' || c.relname || ' ' || a.attname
                    FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
                    JOIN pg_namespace n ON n.oid = c.relnamespace
                   WHERE c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped
                     AND n.nspname NOT IN ('pg_catalog', 'information_schema')
                     AND n.nspname NOT LIKE 'pg_toast%'" | LC_ALL=C sort
}

# Per table of qav: its row count and an MD5 of its rows over the columns in file $1
# ("schema.table column" lines), numbers compared by value (a wider scale is no change).
digest_qav() {
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d qav -At -v kept="$(cat "$1")" <<'SQL'
WITH kept AS (
    SELECT split_part(x, ' ', 1) AS tbl, split_part(x, ' ', 2) AS col
      FROM unnest(string_to_array(:'kept', E'\n')) AS x WHERE x <> ''),
typed AS (
    SELECT k.tbl, k.col,
           format('%I.%I', split_part(k.tbl, '.', 1), split_part(k.tbl, '.', 2)) AS qualified,
           EXISTS (SELECT FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
                    WHERE a.attrelid = to_regclass(format('%I.%I', split_part(k.tbl, '.', 1),
                                                          split_part(k.tbl, '.', 2)))
                      AND a.attname = k.col AND 'numeric'::regtype IN (t.oid, t.typbasetype)) AS numeric
      FROM kept k)
SELECT format('SELECT %L || '' '' || count(*) || '' '' || coalesce(md5(string_agg(x, E''\n'' ORDER BY x)), '''') '
              'FROM (SELECT concat_ws(''|'', %s) AS x FROM %s t) s',
              tbl,
              string_agg(format(CASE WHEN numeric THEN 'coalesce(trim_scale(t.%I)::text, ''\N'')'
                                     ELSE 'coalesce(t.%I::text, ''\N'')' END, col), ', ' ORDER BY col),
              min(qualified))
  FROM typed GROUP BY tbl ORDER BY tbl
\gexec
SQL
}

# ---------------------------------------------------------------------------------------------
# 0. Folders that cannot take the installation are refused before anything is copied, each with
# its exit code and a Vietnamese message that names the cause. The prefix has no drive D:.
rm -f "$WINEPREFIX/dosdevices/d:" "$WINEPREFIX/dosdevices/d::"
touch "$WINEPREFIX/drive_c/khoa"
refused() { # refused NAME FOLDER CODE TEXT
    run_setup "$1" "dir=$2"
    check "$1: exit code $3" grep -qx "exit: $3" "$work/$1.txt"
    check "$1: the box says why" grep -qF "box: $4" "$work/$1.txt"
    check "$1: nothing was copied" test -z "$(find "$WINEPREFIX/drive_c" -maxdepth 3 -name chuan12.ZIP)"
}
refused no-drive 'D:\QAV12' 27 'Không có ổ đĩa D: trên máy này'
refused vietnamese-folder 'C:\Kế toán\QAV 12' 21 'Thư mục cài đặt chỉ được dùng chữ không dấu'
check "vietnamese-folder: the folder was not made" test ! -e "$WINEPREFIX/drive_c/Kế toán"
refused blocked-folder 'C:\khoa\QAV12' 27 'Không tạo được thư mục cài đặt C:\khoa\QAV12\'
check "no-drive: the window proposes C:\QAV12 where D: is missing" grep -qxF 'folder: C:\QAV12' "$work/no-drive.txt"

# ---------------------------------------------------------------------------------------------
# 1. First install.
run_setup first shot sample
expect_clean_end first
expect_responsive first
check "first: the window's wait windows covered the database steps" \
    grep -qx 'wait: Đang kiểm tra cài đặt DB...' "$work/first.txt"
# Wine's net.exe does not always start the service (it may keep the double quotes around its
# name): the line of the start through the service manager that then follows is not checked.
expect_memo first 'Chưa cài PostgreSQL 17' 'Đang thực hiện giải nén...' 'Open Zip...' 'Giải nén xong...' \
    'Cài đặt Visual C++ Runtime...' 'Bắt đầu khởi tạo PostgreSQL...' 'Tạo Service PostgreSQL...' \
    'Start Service PostgreSQL...' 'Rebuild list service...' 'Kiểm tra cài đặt DB...' \
    'Bắt đầu cài đặt Database QAV...' 'Bắt đầu cài đặt Database chuan...'
check "first: the runtime step ran the payload's runtime installer" \
    grep -q '^memo: vc_redist.x64.exe: stand-in for the Visual C++ runtime installer' "$work/first.txt"
check "first: a wait window showed the cluster's initialisation" \
    grep -qx 'wait: Đang thực khởi tạo PostgreSQL...' "$work/first.txt"
for file in qav12d.exe QAV_SVRD.exe vc_redist.x64.exe chuan12.ZIP postgreSQL17/bin/pg_ctl.exe data/PG_VERSION; do
    check "first: $file in the install folder" test -e "$install_unix/$file"
done
shortcut=$(find -L "$HOME" -maxdepth 2 -name 'Phần mềm kế toán QAV 12.lnk' | head -n 1)
check "first: the desktop shortcut" test -n "$shortcut"
check "first: the shortcut points to qav12d.exe" grep -qa 'qav12d.exe' "${shortcut:-/dev/null}"
check "first: qav and chuan exist" test "$(psql_at postgres "SELECT string_agg(datname, ',' ORDER BY datname)
    FROM pg_database WHERE datname IN ('qav', 'chuan')")" = chuan,qav
check "first: qav has the shipped accounts" test "$(psql_at qav 'SELECT count(*) FROM public.tai_khoan')" = 11
check "first: chuan has the shipped accounts" test "$(psql_at chuan 'SELECT count(*) FROM public.tai_khoan')" = 11
columns_of qav >"$work/first-qav.columns"
columns_of chuan >"$work/chuan.columns"
check "first: qav has chuan's tables and columns" cmp -s "$work/first-qav.columns" "$work/chuan.columns"
check "first: more than 10 tables" test "$(cut -d' ' -f1 "$work/chuan.columns" | sort -u | wc -l)" -gt 10

# ---------------------------------------------------------------------------------------------
# 2. The older structure with its rows in qav, then the upgrade.
if [ "$failures" -eq 0 ]; then
    psql_at postgres 'DROP DATABASE IF EXISTS qav WITH (FORCE)' >/dev/null
    psql_at postgres "CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8'" >/dev/null
    psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d qav \
        -f "$source/payload/qav11_cu.sql" >"$work/qav11.log" 2>&1
    columns_of qav >"$work/old-qav.columns"
    LC_ALL=C comm -12 "$work/old-qav.columns" "$work/chuan.columns" >"$work/kept.columns"
    digest_qav "$work/kept.columns" >"$work/before.digest"
    check "upgrade: qav11 has rows in chung_tu" grep -qE '^public\.chung_tu [1-9]' "$work/before.digest"

    run_setup upgrade shot keys sample
    expect_clean_end upgrade
    expect_responsive upgrade
    # The user is told what the new structure removes while it holds rows, and where it stays.
    check "upgrade: the memo names a dropped table that held rows" grep -qE '^memo: - Xóa bảng .* dòng dữ liệu\)\.$' "$work/upgrade.txt"
    check "upgrade: the memo says the removed rows stay in the copy" \
        grep -qE '^memo: Dữ liệu bị xóa hoặc thay đổi vẫn còn trong bản sao lưu qav_backup_[0-9_]+\.$' "$work/upgrade.txt"
    check "upgrade: the end box names the copy of qav" \
        grep -qE '^box: Bản sao lưu database qav trước khi cập nhật: qav_backup_[0-9_]+$' "$work/upgrade.txt"
    check "upgrade: the window opens with the focus in the folder box" grep -qx 'focus: folder box' "$work/upgrade.txt"
    check "upgrade: Tab goes round the folder button, the buttons and out of the memo" \
        test "$(report_lines upgrade tab | paste -sd '|')" = 'folder button|Cài đặt|Hủy bỏ|memo|folder box'
    check "upgrade: Esc closed the window after the run" grep -qx 'esc: closed' "$work/upgrade.txt"
    expect_memo upgrade 'Đã cài PostgreSQL 17' 'Đang thực hiện giải nén...' 'Open Zip...' 'Giải nén xong...' \
        'Kiểm tra cài đặt DB...' 'Bắt đầu cài đặt Database chuan...' 'Kiểm tra cấu trúc Database ...' \
        'Đang check database...' 'Compare..'
    khac=$work/run/khac.sql
    check "upgrade: khac.sql holds statements" \
        test -n "$(grep -avE '^(/\*|SET SEARCH_PATH=|[[:space:]]*$)' "$khac" 2>/dev/null | head -n 1)"
    digest_qav "$work/kept.columns" >"$work/after.digest"
    check "upgrade: every surviving row is unchanged" cmp -s "$work/before.digest" "$work/after.digest"
    columns_of qav >"$work/upgraded-qav.columns"
    check "upgrade: qav has chuan's tables and columns" cmp -s "$work/upgraded-qav.columns" "$work/chuan.columns"

    # The screenshot shows the window, not an empty screen.
    colours=$(identify -format '%k' "$work/qav-setup-window.png" 2>/dev/null || echo 0)
    check "screenshot: $colours colours" test "$colours" -gt 16
else
    fail "the upgrade was not tried: the first install failed"
fi

# ---------------------------------------------------------------------------------------------
# 3. The same folder again without a window, as a technician's script runs it: nothing to change.
if [ "$failures" -eq 0 ]; then
    silent_log=$work/run/silent.log
    (cd "$work/run" && wine "$work/driver/qav-win-driver.exe" --setup "$setup_win" \
        --args "/S \"/DIR=$install_dir\" \"/LOG=$(winepath -w "$silent_log")\"" \
        --out "$(winepath -w "$work/silent.txt")") >"$work/silent.driver.log" 2>&1 || fail "silent: the driver failed"
    echo "== silent"
    cat "$work/silent.txt" "$silent_log" 2>/dev/null || true
    check "silent: exit code 0" grep -qx 'exit: 0' "$work/silent.txt"
    check "silent: no window was ever shown" test -z "$(report_lines silent shown)"
    check "silent: the /LOG file ends with the done box" \
        test "$(tail -n 1 "$silent_log" 2>/dev/null | tr -d '\r')" = '[Thông báo] Đã thực hiện xong!'
    # The /LOG file's lines as a report's memo lines, for the check of the known ones.
    sed 's/\r$//; s/^/memo: /' "$silent_log" >"$work/silent-log.txt" 2>/dev/null || true
    expect_memo silent-log 'Đã cài PostgreSQL 17' 'Đang thực hiện giải nén...' 'Open Zip...' 'Giải nén xong...' \
        'Kiểm tra cài đặt DB...' 'Bắt đầu cài đặt Database chuan...' 'Kiểm tra cấu trúc Database ...' \
        'Đang check database...' 'Compare..'
    check "silent: the installer's log holds the lines too" \
        grep -qF '; [Thông báo] Đã thực hiện xong!' "$work"/app/LOG/qav-setup-wine.exe.*.log
    columns_of qav >"$work/silent-qav.columns"
    check "silent: qav still has chuan's tables and columns" cmp -s "$work/silent-qav.columns" "$work/chuan.columns"
    check "silent: the password is in no log" test -z "$(grep -rlF -- "$QAV_DB_PASSWORD" "$work/app" "$work/run" 2>/dev/null)"
fi

# ---------------------------------------------------------------------------------------------
# 4. "Cài đặt" pressed twice in one window: the second run works as a fresh start (chuan is
# dropped although the first run's sessions were on it), and both end done.
if [ "$failures" -eq 0 ]; then
    log_lines=$(cat "$work"/app/LOG/qav-setup-wine.exe.*.log | wc -l)
    run_setup again presses=2
    check "again: exit code 0" grep -qx 'exit: 0' "$work/again.txt"
    check "again: both runs say done" test "$(grep -cx 'box: Đã thực hiện xong!' "$work/again.txt")" -eq 2
    check "again: no statement failed" \
        test -z "$(cat "$work"/app/LOG/qav-setup-wine.exe.*.log | tail -n +"$((log_lines + 1))" | grep -E 'ERROR|currently open database')"
    check "again: chuan was rebuilt" test "$(psql_at chuan 'SELECT count(*) FROM public.tai_khoan')" = 11
fi

# ---------------------------------------------------------------------------------------------
# 5. Windows reinstalled with the data kept: no service, the cluster still in the data folder.
# It is registered again (no initdb) and qav keeps every row.
if [ "$failures" -eq 0 ]; then
    wine net stop "$service" >"$work/kept-stop.log" 2>&1 || true
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        wine "$install_unix/postgreSQL17/bin/pg_ctl.exe" stop -D 'C:\QAV 12\data' -m fast -w \
            >>"$work/kept-stop.log" 2>&1 || true
    fi
    wine sc delete "$service" >"$work/kept-delete.log" 2>&1 || true
    for _ in $(seq 1 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
        sleep 0.2
    done
    check "kept: the service is gone before the run" test -z "$(wine sc query "$service" 2>/dev/null | grep -i running)"
    run_setup kept
    expect_clean_end kept
    check "kept: the memo says the old data was found" \
        grep -qF 'memo: Đã tìm thấy dữ liệu cũ trong C:\QAV 12\data, đăng ký lại service PostgreSQL...' "$work/kept.txt"
    check "kept: no new cluster was made" test -z "$(report_lines kept memo | grep -x 'Bắt đầu khởi tạo PostgreSQL...')"
    digest_qav "$work/kept.columns" >"$work/kept-after.digest"
    check "kept: every row is still there" cmp -s "$work/after.digest" "$work/kept-after.digest"
fi

# The options: /? on standard output and exit code 0; a wrong option, exit code 2.
rc=0
timeout 120 wine "$work/app/qav-setup-wine.exe" '/?' >"$work/help.txt" 2>"$work/help.err" || rc=$?
check "/?: exit code 0 ($rc)" test "$rc" -eq 0
check "/?: the options" grep -q '/LOG=file' "$work/help.txt"
rc=0
timeout 120 wine "$work/app/qav-setup-wine.exe" /bogus >"$work/bogus.txt" 2>"$work/bogus.err" || rc=$?
check "/bogus: exit code 2 ($rc)" test "$rc" -eq 2
check "/bogus: says which" grep -q 'Không hiểu tham số: /bogus' "$work/bogus.err"

if [ "$failures" -ne 0 ]; then
    echo "e2e-win: $failures check(s) failed; results in $work"
    exit 1
fi
echo "e2e-win: all checks passed"
