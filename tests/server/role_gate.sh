#!/usr/bin/env bash
# The role's password is a real gate on the server too: a plant user who logs on with the
# server's own client reads no plant table until the session has given the role's password;
# the rows themselves and the password's hash are out of reach; the IN-list rows are private to
# each session. The module with a wrong role password stops with the server's word for it.
source "$(dirname "$0")/common.sh"
socket=$dir/run/mysqld.sock
as() { local user=$1 pw=$2; shift 2; mariadb --no-defaults --socket="$socket" -u"$user" -p"$pw" --batch --skip-column-names "$@" 2>&1; }
expect() { grep -q -- "$2" <<<"$3" || fail "$1: got '$3'"; }
equals() { [ "$2" = "$3" ] || fail "$1: got '$3', not '$2'"; }

views=$(admin_sql -e "SELECT CONCAT(table_schema, '.', table_name) FROM information_schema.views
                       WHERE table_schema LIKE 'talva\_%' ORDER BY 1")
[ "$(wc -l <<<"$views")" -ge 20 ] || fail "the plant's views are missing: '$views'"
for user in DEMO:demo OPERADOR:operador AUDITOR:auditor VISITANTE:visitante; do
  for v in $views; do
    expect "$user reads $v without the role password" "refused: the role TALVA_USER is not enabled" \
      "$(as "${user%%:*}" "${user#*:}" -e "SELECT COUNT(*) FROM $v" || true)"
  done
done
echo "ok: no plant table is readable without the role password, for every demo user"

expect "the rows themselves" "command denied" "$(as DEMO demo -e "SELECT COUNT(*) FROM r13_plant.pesagem_desossa" || true)"
expect "the password's hash" "command denied" "$(as DEMO demo -e "SELECT * FROM r13_plant.r13_role" || true)"
expect "a wrong role password" "Missing or invalid password for role 'TALVA_USER'" \
  "$(as DEMO demo -e "CALL talva.r13_set_role('TALVA_USER', 'WRONG')" || true)"
expect "a role that does not exist" "Role 'DBA' does not exist" \
  "$(as DEMO demo -e "CALL talva.r13_set_role('DBA', '$(role_password)')" || true)"
expect "the role without its password" "refused: the role TALVA_USER is not enabled" \
  "$(as DEMO demo -e "SET ROLE TALVA_USER; SELECT COUNT(*) FROM talva_pec.pesagem_desossa" || true)"
expect "a plant table changed" "command denied" \
  "$(as DEMO demo -e "CALL talva.r13_set_role('TALVA_USER', '$(role_password)'); DELETE FROM talva_pec.pesagem_desossa" || true)"
want=$(sqlite3 -readonly "$twin" "SELECT COUNT(*) FROM PESAGEM_DESOSSA")
expect "the role with its password" "^$want\$" \
  "$(as DEMO demo -e "CALL talva.r13_set_role('TALVA_USER', '$(role_password)'); SELECT COUNT(*) FROM talva_pec.pesagem_desossa")"
echo "ok: the rows, the hash and changes are out of reach; the role's password opens the plant"

got=$(as DEMO demo -e "CALL talva.r13_set_role('TALVA_USER', '$(role_password)'); CALL talva.pkg_talva.set_empresa(2);
  SELECT talva.pkg_talva.get_empresa(), talva.permissao_empresa(1), talva.permissao_empresa(2), talva.permissao_empresa(3) FROM DUAL;
  INSERT INTO talva.clausula_in (CHAVE, NUMERO) VALUES (1, 77); SELECT COUNT(*) FROM talva.clausula_in WHERE CHAVE = 1;")
equals "DEMO's company and grants, its own IN-list row" $'2\t1\t1\t0\n1' "$got"
equals "OPERADOR's grants and another session's IN-list rows" $'0\t1\t0\n0' \
  "$(as OPERADOR operador -e "SELECT talva.permissao_empresa(1), talva.permissao_empresa(2), talva.permissao_empresa(3) FROM DUAL;
                              SELECT COUNT(*) FROM talva.clausula_in")"
echo "ok: company, grants and private IN-list rows per session"

# The module: a wrong role password in its configuration.
sed "s/^role_password=.*/role_password=WRONG/" "$dir/r13.conf" > "$work/r13.conf"
chmod 600 "$work/r13.conf"
set +e
R13_CONFIG=$work/r13.conf "$R13" render --db "$server" --user DEMO --line 1 --no-sign --pdf "$work/r.pdf" > "$work/out" 2>&1
rc=$?
set -e
[ $rc = 1 ] || fail "a wrong role password: exit $rc, not 1 ($(cat "$work/out"))"
expect "a wrong role password" "invalid password for role" "$(cat "$work/out")"
grep -q "WRONG" "$work/out" && fail "the message shows the role password: $(cat "$work/out")"
[ ! -e "$work/r.pdf" ] || fail "a wrong role password left a PDF"
echo "ok: the module stops on a wrong role password with the server's message, and writes nothing"
