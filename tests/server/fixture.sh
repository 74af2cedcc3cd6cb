#!/usr/bin/env bash
# The test run's private plant server: `fixture.sh start` makes a new one in $R13_TEST_SERVER_DIR
# (a server left there by an earlier run that was cut short is stopped first), `fixture.sh stop`
# stops it. A small demo keeps the tests quick.
set -euo pipefail
dir=$R13_TEST_SERVER_DIR
case "$1" in
  start)
    [ ! -f "$dir/my.cnf" ] || "$R13_PLANT_SERVER" stop "$dir" || true
    rm -rf "$dir"
    "$R13_PLANT_SERVER" start "$dir" --weighings 3000 --r13 "$R13" ;;
  stop)
    "$R13_PLANT_SERVER" stop "$dir" ;;
esac
