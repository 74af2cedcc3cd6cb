#!/usr/bin/env bash
# Faults of the server and its network: a wrong password, a server that is not there, a server
# frozen (SIGSTOP) at logon and in the middle of a report, a server killed in the middle of a
# report, and the report's connection killed on the server. Each ends the run within a bounded
# time with exit status 1, a message that names the server and no output file; a frozen server
# is waited for no longer than the [database] timeout setting. After the server is back, the
# next run works.
source "$(dirname "$0")/common.sh"
timeout=4
sed "/^\[database\]/a timeout=$timeout" "$dir/r13.conf" > "$work/r13.conf"
chmod 600 "$work/r13.conf"
export R13_CONFIG=$work/r13.conf
pid() { cat "$dir/server.pid"; }
filters=(--line 1 --slaughter-filter 0)

# run NAME DB [extra options]: a report run in the background; its pid in $run.
start_run() {
  local name=$1 db=$2
  shift 2
  rm -f "$work/$name.pdf"
  date +%s%N > "$work/$name.t0"
  "$R13" render --db "$db" --user DEMO "${filters[@]}" --no-sign --pdf "$work/$name.pdf" "$@" > "$work/$name.out" 2>&1 &
  run=$!
}
# failed NAME MAX_SECONDS: the run ended with status 1, in time, naming the server, with no PDF.
failed() {
  local name=$1 max=$2 rc=0
  wait "$run" || rc=$?
  local took=$(( ($(date +%s%N) - $(cat "$work/$name.t0")) / 1000000 ))
  [ "$rc" = 1 ] || fail "$name: exit status $rc, not 1: $(cat "$work/$name.out")"
  [ "$took" -lt $((max * 1000)) ] || fail "$name: took $took ms (at most $max s)"
  grep -qF "$3" "$work/$name.out" || fail "$name: the message does not name the server ($3): $(cat "$work/$name.out")"
  [ ! -e "$work/$name.pdf" ] || fail "$name: a PDF was left behind"
  echo "ok: $name: exit 1 after $took ms: $(head -c 300 "$work/$name.out" | tr '\n' ' ')"
}
socket=$dir/run/mysqld.sock

# A report that takes a few seconds on the server: each row's destinations wait 2 ms there.
slow_down() {
  admin_sql <<'SQL'
SET sql_mode = ORACLE;
CREATE OR REPLACE PACKAGE BODY talva_pec.pkg_destino_abate AS
  FUNCTION concatena_destino(p_registro NUMBER, p_banda VARCHAR2, p_lote NUMBER) RETURN VARCHAR2 AS
  BEGIN
    DO SLEEP(0.002);
    RETURN NULL;
  END;
END;
SQL
}
restore() { admin_sql < "$(dirname "$R13_PLANT_SERVER")/plant-server.d/routines.sql"; }
server_back() {
  kill -CONT "$(pid)" 2>/dev/null || true
  if ! mariadb-admin --defaults-file="$dir/admin.cnf" --connect-timeout=2 ping > /dev/null 2>&1; then
    "$R13_PLANT_SERVER" start "$dir" > /dev/null
  fi
}
cleanup() { server_back; restore || true; rm -rf "$work"; }
trap cleanup EXIT
# Waits until the report's statement runs on the server.
report_running() {
  for _ in $(seq 200); do
    [ "$(admin_sql -e "SELECT COUNT(*) FROM information_schema.processlist WHERE user = 'DEMO' AND info LIKE '%CONCATENA_DESTINO%'")" -gt 0 ] && return 0
    sleep 0.05
  done
  fail "the report's statement never ran on the server"
}
demo_connection() { admin_sql -e "SELECT id FROM information_schema.processlist WHERE user = 'DEMO' AND info LIKE '%CONCATENA_DESTINO%' LIMIT 1"; }

# A wrong password, a server that is not there.
start_run wrong-password "$server" --password wrong
failed wrong-password 20 "$socket"
grep -q "wrong" "$work/wrong-password.out" && fail "the message shows the password"
start_run server-down "${server/$socket/$work/none.sock}"
failed server-down 20 "$work/none.sock"

# Frozen at logon: the connection is never answered.
kill -STOP "$(pid)"
start_run frozen-at-logon "$server"
failed frozen-at-logon $((3 * timeout + 10)) "$socket"
kill -CONT "$(pid)"

slow_down
# The control: the slow report ends well within the timeout when nothing goes wrong.
start_run slow "$server"
wait "$run" || fail "the slowed report failed by itself: $(cat "$work/slow.out")"
[ -s "$work/slow.pdf" ] || fail "the slowed report wrote no PDF"

# Frozen in the middle of the report.
start_run frozen-mid-report "$server"
report_running
kill -STOP "$(pid)"
failed frozen-mid-report $((3 * timeout + 10)) "$socket"
kill -CONT "$(pid)"

# The report's connection killed on the server.
start_run connection-killed "$server"
report_running
admin_sql -e "KILL CONNECTION $(demo_connection)"
failed connection-killed 20 "$socket"

# The server killed in the middle of the report; then back, and the next run works.
start_run server-killed "$server"
report_running
kill -KILL "$(pid)"
failed server-killed 20 "$socket"
"$R13_PLANT_SERVER" start "$dir" > /dev/null
restore
start_run back "$server"
wait "$run" || fail "the first run after the server came back failed: $(cat "$work/back.out")"
[ -s "$work/back.pdf" ] || fail "the first run after the server came back wrote no PDF"
echo "ok: the server restarted; the next run works"
