#!/usr/bin/env bash
# Faults of the server and its network: a wrong password, a server that is not there, a server
# frozen (SIGSTOP) at logon and in the middle of a report (a statement of the run under way on
# the server), a server killed in the middle of a report, and the report's connection killed on
# the server. Each ends the run within a bounded
# time with exit status 1, a message that names the server and no output file; a frozen server
# is waited for no longer than the [database] timeout setting. After the server is back, the
# next run works.
source "$(dirname "$0")/common.sh"
timeout=6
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

# A report held on the server: an administrator's session locks the weighings, so the
# report query waits on the server for them.
hold_report() {
  mariadb --defaults-file="$dir/admin.cnf" --batch --skip-column-names --unbuffered \
    -e "SELECT CONNECTION_ID() FROM DUAL; LOCK TABLES r13_plant.pesagem_desossa WRITE; DO SLEEP(300)" > "$work/locker" 2>&1 &
  locker=$!
  for _ in $(seq 100); do
    [ -s "$work/locker" ] && return 0
    sleep 0.05
  done
  fail "the administrator's session never locked the weighings: $(cat "$work/locker")"
}
release_report() {
  [ -z "${locker:-}" ] && return 0
  admin_sql -e "KILL CONNECTION $(head -1 "$work/locker")" > /dev/null 2>&1 || true
  kill "$locker" 2>/dev/null || true
  wait "$locker" 2>/dev/null || true
  locker=""
}
server_back() {
  kill -CONT "$(pid)" 2>/dev/null || true
  if ! mariadb-admin --defaults-file="$dir/admin.cnf" --connect-timeout=2 ping > /dev/null 2>&1; then
    "$R13_PLANT_SERVER" start "$dir" > /dev/null
  fi
}
cleanup() { server_back; release_report; rm -rf "$work"; }
trap cleanup EXIT
# Waits until the report's statement waits on the server, and names its connection.
report_held() {
  for _ in $(seq 200); do
    held=$(admin_sql -e "SELECT id FROM information_schema.processlist WHERE user = 'DEMO' AND state LIKE 'Waiting for table%' LIMIT 1")
    [ -n "$held" ] && return 0
    kill -0 "$run" 2>/dev/null || fail "the report ended before it reached the server: $(cat "$work"/*.out)"
    sleep 0.05
  done
  fail "the report's statement never reached the server"
}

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

# Frozen in the middle of the report.
hold_report
start_run frozen-mid-report "$server"
report_held
kill -STOP "$(pid)"
failed frozen-mid-report $((3 * timeout + 10)) "$socket"
kill -CONT "$(pid)"
release_report

# The report's connection killed on the server.
hold_report
start_run connection-killed "$server"
report_held
admin_sql -e "KILL CONNECTION $held"
failed connection-killed 20 "$socket"
release_report

# The server killed in the middle of the report; then back, and the next run works.
hold_report
start_run server-killed "$server"
report_held
kill -KILL "$(pid)"
failed server-killed 20 "$socket"
release_report
"$R13_PLANT_SERVER" start "$dir" > /dev/null
start_run back "$server"
wait "$run" || fail "the first run after the server came back failed: $(cat "$work/back.out")"
[ -s "$work/back.pdf" ] || fail "the first run after the server came back wrote no PDF"
echo "ok: the server restarted; the next run works"
