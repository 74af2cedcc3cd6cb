#!/usr/bin/env bash
# Fills a new private plant server from its embedded twin: the plant's tables as the file declares
# them (src/plantdb/schema.cpp), every row, the stored routines, the plant schemas as views behind
# the role password, the role, and the users with their companies. Then checks that every table
# holds what the file holds (rows, sums, NULLs, text and picture lengths).
# Called by scripts/plant-server: load.sh PLANT_DB R13_CONF ADMIN_CNF SQL_DIR WORK_DIR
set -euo pipefail
db=$1 conf=$2 admin=$3 sqldir=$4 work=$5
mkdir -p "$work"
cd "$work"

lite() { sqlite3 -readonly -batch -noheader "$db" "$@"; }
server() { mariadb --defaults-file="$admin" --batch --skip-column-names "$@"; }

# Where the plant system keeps each table. A table the file gains must be placed here first.
declare -A schema_of=(
  [EMPRESA]=TALVA_FIS
  [PARAMETROS]=TALVA_PEC [DESTINO_ABATE]=TALVA_PEC [DIA]=TALVA_PEC [LOTE_ABATE]=TALVA_PEC
  [CARCACA_PESAGEM]=TALVA_PEC [REGISTRO_ABATE]=TALVA_PEC [PESAGEM_DESOSSA]=TALVA_PEC
  [CONFORMIDADE_DESTINO]=TALVA_PEC
  [LINHA_PRODUCAO]=TALVA_PCP [FAMILIA]=TALVA_PCP [TABELA_PCP]=TALVA_PCP [ORDEM_PRODUCAO]=TALVA_PCP
  [LOTE_ENTRADA]=TALVA_PCP [QUARTEIO]=TALVA_PCP [RECEPCAO_ITEM_RASTREADO]=TALVA_PCP
  [CAMARA]=TALVA_MAT [ENDERECO_ALMOXARIFADO]=TALVA_MAT
  [ENTIDADE]=TALVA_VEN [PRODUTO]=TALVA_VEN [RECEPCAO_PRODUTO]=TALVA_VEN [ITEM_RECEPCAO_PRODUTO]=TALVA_VEN
)
# The demo's users and their passwords (src/plantdb/builder/demodata.cpp keeps only their hashes).
declare -A password_of=([DEMO]=demo [OPERADOR]=operador [AUDITOR]=auditor [VISITANTE]=visitante)

role_password=$(sed -n 's/^role_password=//p' "$conf")
[[ "$role_password" =~ ^[A-Za-z0-9_\$#]+$ ]] || { echo "no plain role_password in $conf"; exit 1; }

# The file's tables: the plant's, and the company grants of the users (R13_USUARIO_EMPRESA). The
# users' password hashes and the file's own marks stay in the file.
mapfile -t tables < <(lite "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'
                           AND name NOT IN ('R13_INFO', 'R13_USUARIO') ORDER BY rowid")
for t in "${tables[@]}"; do
  [ "$t" = R13_USUARIO_EMPRESA ] || [ -n "${schema_of[$t]:-}" ] ||
    { echo "the plant file has a table $t that the server does not place in a schema (load.sh)"; exit 1; }
done
mapfile -t users < <(lite "SELECT USUARIO FROM R13_USUARIO ORDER BY USUARIO")
for u in "${users[@]}"; do
  [ -n "${password_of[$u]:-}" ] || { echo "the plant file has a user $u whose password the server does not know (load.sh)"; exit 1; }
done

# ---- tables and rows ----------------------------------------------------------------------------
{
  echo "SET SESSION sql_mode = 'ORACLE,STRICT_ALL_TABLES';"
  for s in TALVA TALVA_PCP TALVA_PEC TALVA_FIS TALVA_MAT TALVA_VEN R13_PLANT; do
    echo "CREATE DATABASE $s CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin;"
  done
  for t in "${tables[@]}"; do
    # The file's own declaration (NUMBER(p,s), VARCHAR2(n), DATE, BLOB): Oracle mode reads it as
    # DECIMAL, VARCHAR, DATETIME and LONGBLOB.
    lite "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '$t'" | sed -E 's/^CREATE TABLE /CREATE TABLE r13_plant./; s/$/;/'
    # Indexes as the file has them; a partial index is a whole one here.
    lite "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = '$t' AND sql IS NOT NULL" |
      sed -E "s/ WHERE .*$//; s/ ON $t ?\\(/ ON r13_plant.$t (/; s/$/;/"
  done
} > schema.sql
server < schema.sql

: > rows.sql
for t in "${tables[@]}"; do
  exprs=() cols=() sets=()
  while IFS='|' read -r name type; do
    q="\"$name\""
    case "${type^^}" in
      DATE*)
        exprs+=("CASE WHEN $q IS NULL THEN '\\N' ELSE strftime('%Y-%m-%d %H:%M:%S', CAST(round(($q - 25569.0) * 86400.0) AS INTEGER), 'unixepoch') END")
        cols+=("$name") ;;
      BLOB*)
        exprs+=("CASE WHEN $q IS NULL THEN '\\N' ELSE hex($q) END")
        cols+=("@$name") sets+=("$name = UNHEX(@$name)") ;;
      VARCHAR*|CHAR*)
        exprs+=("CASE WHEN $q IS NULL THEN '\\N' ELSE replace(replace(replace(replace($q, '\\', '\\\\'), char(9), '\\t'), char(10), '\\n'), char(13), '\\r') END")
        cols+=("$name") ;;
      *)
        exprs+=("CASE WHEN $q IS NULL THEN '\\N' ELSE $q END")
        cols+=("$name") ;;
    esac
  done < <(lite "SELECT name, type FROM pragma_table_info('$t') ORDER BY cid")
  (IFS=,; lite -separator $'\t' "SELECT ${exprs[*]} FROM \"$t\" ORDER BY rowid") > "$t.tsv"
  set_clause=""
  [ ${#sets[@]} -eq 0 ] || set_clause=" SET $(IFS=,; echo "${sets[*]}")"
  echo "LOAD DATA LOCAL INFILE '$t.tsv' INTO TABLE r13_plant.$t CHARACTER SET utf8mb4 ($(IFS=,; echo "${cols[*]}"))$set_clause;" >> rows.sql
done
# A value the server would have to change (a longer text, more decimals than declared) is a
# warning with LOCAL: any warning is a failed load.
warnings=$( (echo "SET SESSION sql_mode = 'ORACLE,STRICT_ALL_TABLES'; START TRANSACTION;"; cat rows.sql; echo "COMMIT;") |
  server --local-infile=1 --show-warnings 2>&1 | grep -i -E "warning|error" | head -5 || true)
[ -z "$warnings" ] || { echo "loading the rows: $warnings"; exit 1; }

# ---- the scratch rows, the role's password, the routines ---------------------------------------
salt=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
server <<EOF
-- The IN-list rows of every session in one table, each session seeing only its own through the
-- view TALVA.CLAUSULA_IN. Connection ids only grow while the server runs; the server empties
-- the table when it starts (init-file), and each logon drops the rows of sessions gone.
CREATE TABLE r13_plant.clausula_in (
  sessao BIGINT NOT NULL DEFAULT CONNECTION_ID(),
  CHAVE NUMBER(10), NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000),
  KEY clausula_in_chave (sessao, CHAVE, NUMERO));
CREATE SQL SECURITY DEFINER VIEW talva.clausula_in AS
  SELECT CHAVE, NUMERO, DATA, CARACTER FROM r13_plant.clausula_in WHERE sessao = CONNECTION_ID()
  WITH CHECK OPTION;
CREATE TABLE r13_plant.r13_role (role_name VARCHAR2(128) PRIMARY KEY, salt VARCHAR2(64) NOT NULL, hash VARCHAR2(128) NOT NULL);
INSERT INTO r13_plant.r13_role VALUES ('TALVA_USER', '$salt', SHA2('$salt' || '$role_password', 256));
EOF
server < "$sqldir/routines.sql"

# ---- the plant schemas: views behind the role's password ---------------------------------------
{
  for t in "${tables[@]}"; do
    s=${schema_of[$t]:-}
    [ -n "$s" ] || continue
    cols=$(lite "SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_table_info('$t') ORDER BY cid)")
    echo "CREATE SQL SECURITY DEFINER VIEW $s.$t AS SELECT $cols FROM r13_plant.$t WHERE talva.pkg_r13_role.role_enabled('$s.$t') = 1;"
  done
  echo "CREATE ROLE TALVA_USER;"
  for s in TALVA_PCP TALVA_PEC TALVA_FIS TALVA_MAT TALVA_VEN; do
    echo "GRANT SELECT ON $s.* TO TALVA_USER;"
  done
  echo "GRANT EXECUTE ON talva.* TO TALVA_USER;"
  echo "GRANT EXECUTE ON talva_pec.* TO TALVA_USER;"
  echo "GRANT SELECT, INSERT, DELETE ON talva.clausula_in TO TALVA_USER;"
  for u in "${users[@]}"; do
    echo "CREATE USER '$u'@'localhost' IDENTIFIED BY '${password_of[$u]}';"
    echo "GRANT TALVA_USER TO '$u'@'localhost';"
    echo "SET DEFAULT ROLE TALVA_USER FOR '$u'@'localhost';"
    # Enabling the role's rows must work whatever roles the session has.
    echo "GRANT EXECUTE ON PROCEDURE talva.r13_set_role TO '$u'@'localhost';"
  done
  echo "FLUSH PRIVILEGES;"
  for t in "${tables[@]}"; do
    echo "ANALYZE TABLE r13_plant.$t;"
  done
} > access.sql
server < access.sql > /dev/null

# ---- the check: each table as the file holds it ------------------------------------------------
for t in "${tables[@]}"; do
  lexprs=("COUNT(*)") mexprs=("COUNT(*)")
  while IFS='|' read -r name type; do
    q="\"$name\""
    lexprs+=("SUM($q IS NULL)")
    mexprs+=("COALESCE(SUM($name IS NULL), 0)")
    case "${type^^}" in
      DATE*)
        lexprs+=("COALESCE(SUM(CAST(round(($q - 25569.0) * 86400.0) AS INTEGER)), 0)")
        mexprs+=("COALESCE(SUM(TIMESTAMPDIFF(SECOND, TIMESTAMP '1970-01-01 00:00:00', $name)), 0)") ;;
      BLOB*|VARCHAR*|CHAR*)
        lexprs+=("COALESCE(SUM(length($q)), 0)")
        mexprs+=("COALESCE(SUM(CASE WHEN $name IS NULL THEN NULL ELSE $( [[ "${type^^}" == BLOB* ]] && echo LENGTH || echo CHAR_LENGTH )($name) END), 0)") ;;
      *)
        # A NUMBER(p,s) holds s decimals, as on the plant's own server: the file may hold more
        # (the demo's carcass side weights), which the server rounds.
        scale=0
        [[ "${type^^}" =~ ^NUMBER\([0-9]+,([0-9]+)\) ]] && scale=${BASH_REMATCH[1]}
        if [ "$scale" -gt 0 ]; then q="round($q, $scale)"; fi
        lexprs+=("COALESCE(CAST(round(SUM($q) * 1000) AS INTEGER), 0)")
        mexprs+=("COALESCE(CAST(ROUND(SUM($name) * 1000) AS SIGNED), 0)") ;;
    esac
  done < <(lite "SELECT name, type FROM pragma_table_info('$t') ORDER BY cid")
  want=$(IFS=,; lite -separator ' ' "SELECT ${lexprs[*]} FROM \"$t\"")
  got=$(IFS=,; server -e "SELECT ${mexprs[*]} FROM r13_plant.$t" | tr '\t' ' ')
  [ "$want" = "$got" ] || { echo "table $t differs from the file after loading: file '$want', server '$got'"; exit 1; }
done
echo "loaded ${#tables[@]} tables"
