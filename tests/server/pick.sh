#!/usr/bin/env bash
# The report form's pick dialogs on the server: the family list, the qualifications (all, and
# with the inactive ones) and the production orders of a date window open on the embedded file's
# rows, drawn the same; a search that finds one family picks it and prints the same code.
source "$(dirname "$0")/common.sh"
from=$(date -d '-15 days' +%d/%m/%Y) to=$(date -d '-5 days' +%d/%m/%Y)
cases=(
  "family"
  "family --inactive"
  "qualification"
  "qualification --inactive"
  "orders --from $from --to $to"
)
for i in "${!cases[@]}"; do
  read -r -a args <<< "${cases[$i]}"
  for side in twin server; do
    db=$twin
    [ $side = twin ] || db=$server
    "$R13" pick "${args[@]}" --db "$db" --user DEMO --screenshot "$work/$side.$i.png" > "$work/$side.$i.out" 2>&1 ||
      fail "r13 pick ${cases[$i]} on the $side: $(cat "$work/$side.$i.out")"
  done
  cmp -s "$work/twin.$i.png" "$work/server.$i.png" || fail "r13 pick ${cases[$i]}: the dialog on the server is drawn differently"
  echo "ok: r13 pick ${cases[$i]}: the dialog shows the embedded file's rows"
done
family=$(sqlite3 -readonly "$twin" "SELECT DESCRICAO FROM FAMILIA WHERE ATIVO = 1 ORDER BY CODIGO_FAMILIA LIMIT 1")
for side in twin server; do
  db=$twin
  [ $side = twin ] || db=$server
  "$R13" pick family --db "$db" --user DEMO --search "$family" --screenshot "$work/$side.search.png" > "$work/$side.search.out" 2>&1 ||
    fail "r13 pick family --search on the $side: $(cat "$work/$side.search.out")"
done
same "r13 pick family --search '$family'" "$work/twin.search.out" "$work/server.search.out"
echo "ok: a search for '$family' picks the same row on the server: $(tr '\n' ' ' < "$work/server.search.out")"
