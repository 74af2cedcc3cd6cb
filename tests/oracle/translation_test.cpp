// Translation cases: Oracle text -> SQLite text, Oracle text -> error (message and position), and
// Oracle text -> result on a small in-memory database. Every failure names its case.
#include "testcatalog.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>
#include <cstdio>
#include <ostream>

// Feeds Oracle statements to translate() and judges the outcome in three ways: by the exact SQLite
// text, by the refusal with its message and position, and by the rows SQLite returns when it runs
// the translation. Each way has a case table that drives one parameterised suite, so a new case is
// one more table entry and needs no new test code. Text cases are also compiled by SQLite, and
// result cases run on tables filled from kFixture, with runQuery turning the rows into comparable
// text. Plain tests after them cover returnsRows, very deep statements, password handling, result
// columns and table placement.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
// PrintTo has to sit in the namespace of QString, because gtest finds it by argument-dependent
// lookup. It serves the comparisons made directly on QString further down, such as those of column
// names and types, and makes a mismatch show as quoted UTF-8 text instead of a list of single
// characters.
QT_END_NAMESPACE

using namespace r13::oracle;
using namespace r13::oracle::test;

namespace {

// One statement with the text it must become. The members point at string literals, which live as
// long as the program, so the copies of a case that gtest makes stay valid. The name takes no part
// in the check but is what a failure report shows, so it should tell the case apart from its
// neighbours.
struct TextCase {
    const char *name;
    const char *oracle;
    const char *sqlite;
};

// The comparison is on the whole text, so spaces, quotes and the parentheses around a predicate
// all count. Expected texts use the raw string delimiter sql because some of them, such as the
// alias "TRIM(USER)", hold a parenthesis followed by a quote, which would end a raw string without
// a delimiter. Neighbouring literals in an input are joined as they stand, so a piece that is
// continued needs its trailing space. A new case must name tables that both the test catalog and
// the test database know: translation refuses an unknown table and SQLite does not compile one.
const TextCase kTextCases[] = {
    {"plain select: names upper-cased, aliases quoted, columns qualified",
     "select codigo_familia, descricao d from talva_pcp.familia f where ativo = 1",
     R"sql(SELECT "F"."CODIGO_FAMILIA" AS "CODIGO_FAMILIA", "F"."DESCRICAO" AS "D" FROM "TALVA_PCP"."FAMILIA" AS "F" WHERE ("F"."ATIVO" = 1))sql"},
    {"quoted alias kept as written",
     "SELECT CODIGO_FAMILIA \"Código\" FROM TALVA_PCP.FAMILIA",
     R"sql(SELECT "FAMILIA"."CODIGO_FAMILIA" AS "Código" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA")sql"},
    {"star expanded in FROM order",
     "SELECT * FROM TALVA_MAT.ENDERECO_ALMOXARIFADO EA",
     R"sql(SELECT "EA"."ID_ENDERECO_ALMOXARIFADO" AS "ID_ENDERECO_ALMOXARIFADO", "EA"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA")sql"},
    {"SYSDATE, USER and DUAL",
     "SELECT SYSDATE \"Data\", TRIM(USER) FROM DUAL",
     R"sql(SELECT r13_sysdate() AS "Data", r13_trim(r13_user()) AS "TRIM(USER)" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"binds upper-cased, :1 kept",
     "SELECT DESCRICAO FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :1 and ativo = :Ativo and ativo = :ATIVO",
     R"sql(SELECT "FAMILIA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" WHERE ("FAMILIA"."CODIGO_FAMILIA" = :1) AND ("FAMILIA"."ATIVO" = :ATIVO) AND ("FAMILIA"."ATIVO" = :ATIVO))sql"},
    {"'' is NULL",
     "SELECT '' A FROM DUAL",
     R"sql(SELECT NULL AS "A" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"|| with NULL rules and number text",
     "SELECT ID_CAMARA || ' - ' || DESCRICAO A, NUMERO_CAMARA || DESCRICAO B, 0.5 || 'x' C FROM TALVA_MAT.CAMARA",
     R"sql(SELECT (ifnull("CAMARA"."ID_CAMARA", '') || ' - ' || ifnull("CAMARA"."DESCRICAO", '')) AS "A", nullif(ifnull("CAMARA"."NUMERO_CAMARA", '') || ifnull("CAMARA"."DESCRICAO", ''), '') AS "B", ('.5' || 'x') AS "C" FROM "TALVA_MAT"."CAMARA" AS "CAMARA")sql"},
    {"DECODE on literals: CASE x WHEN, result kind of the first result",
     "SELECT DECODE(BANDA,1,'A',2,'B') X FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT CASE "PESAGEM_DESOSSA"."BANDA" WHEN 1 THEN 'A' WHEN 2 THEN 'B' END AS "X" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"DECODE with a non-literal search matches NULL with NULL",
     "SELECT DECODE(:R, 0, BANDA, :R) X, DECODE(BANDA, NULL, 'none', 'some') Y FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT CASE :R WHEN 0 THEN "PESAGEM_DESOSSA"."BANDA" ELSE :R END AS "X", CASE WHEN "PESAGEM_DESOSSA"."BANDA" IS NULL THEN 'none' ELSE 'some' END AS "Y" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"NVL is IFNULL",
     "SELECT NVL(TIPO_CAMARA,'X') FROM TALVA_MAT.CAMARA",
     R"sql(SELECT ifnull("CAMARA"."TIPO_CAMARA", 'X') AS "NVL(TIPO_CAMARA,'X')" FROM "TALVA_MAT"."CAMARA" AS "CAMARA")sql"},
    {"(+) marks become LEFT JOINs after the tables they name",
     "SELECT CA.DESCRICAO FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA, TALVA_PEC.PESAGEM_DESOSSA PD "
     "WHERE EA.ID_CAMARA = CA.ID_CAMARA (+) AND CA.TIPO_CAMARA (+) = 'S' AND PD.ID_PESAGEM_DESOSSA = EA.ID_ENDERECO_ALMOXARIFADO",
     R"sql(SELECT "CA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA", "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" LEFT JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("EA"."ID_CAMARA" = "CA"."ID_CAMARA") AND ("CA"."TIPO_CAMARA" = 'S') WHERE ("PD"."ID_PESAGEM_DESOSSA" = "EA"."ID_ENDERECO_ALMOXARIFADO"))sql"},
    {"chained marks follow their dependencies whatever the WHERE order",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA, TALVA_PEC.PESAGEM_DESOSSA PD "
     "WHERE CA.ID_CAMARA (+) = EA.ID_CAMARA AND EA.ID_ENDERECO_ALMOXARIFADO (+) = PD.ID_PESAGEM_DESOSSA",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" LEFT JOIN "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA" ON ("EA"."ID_ENDERECO_ALMOXARIFADO" = "PD"."ID_PESAGEM_DESOSSA") LEFT JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("CA"."ID_CAMARA" = "EA"."ID_CAMARA"))sql"},
    {"an outer-joined table that gives an inner table its key is joined first",
     "SELECT 1 FROM TALVA_MAT.ENDERECO_ALMOXARIFADO EA, TALVA_PEC.PESAGEM_DESOSSA PD, TALVA_PEC.PARAMETROS PR "
     "WHERE PR.CODIGO_EMPRESA (+) = PD.BANDA AND NVL(PR.UTILIZA_DESCLASSIFICACAO_BANDA, PD.ID_ORDEM_PRODUCAO) = EA.ID_ENDERECO_ALMOXARIFADO",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" LEFT JOIN "TALVA_PEC"."PARAMETROS" AS "PR" ON ("PR"."CODIGO_EMPRESA" = "PD"."BANDA"), "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA" WHERE (ifnull("PR"."UTILIZA_DESCLASSIFICACAO_BANDA", "PD"."ID_ORDEM_PRODUCAO") = "EA"."ID_ENDERECO_ALMOXARIFADO"))sql"},
    {"duplicate aliases resolved by column, then renamed",
     "SELECT pr.descricao, pr.utiliza_desclassificacao_banda FROM talva_ven.produto pr, talva_pec.parametros pr "
     "WHERE pr.codigo_empresa (+) = pr.tipo_peca",
     R"sql(SELECT "PR"."DESCRICAO" AS "DESCRICAO", "PR_2"."UTILIZA_DESCLASSIFICACAO_BANDA" AS "UTILIZA_DESCLASSIFICACAO_BANDA" FROM "TALVA_VEN"."PRODUTO" AS "PR" LEFT JOIN "TALVA_PEC"."PARAMETROS" AS "PR_2" ON ("PR_2"."CODIGO_EMPRESA" = "PR"."TIPO_PECA"))sql"},
    {"ORDER BY: NULLS LAST going up, NULLS FIRST going down, names become positions",
     "SELECT * FROM (SELECT DESCRICAO, ATIVO FROM TALVA_PCP.FAMILIA UNION ALL SELECT 'x', 0 FROM DUAL) ORDER BY DESCRICAO, 2 DESC",
     R"sql(SELECT "V_1"."DESCRICAO" AS "DESCRICAO", "V_1"."ATIVO" AS "ATIVO" FROM (SELECT "FAMILIA"."DESCRICAO" AS "DESCRICAO", "FAMILIA"."ATIVO" AS "ATIVO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" UNION ALL SELECT 'x' AS "'X'", 0 AS "0" FROM (SELECT 'X' AS "DUMMY") AS "DUAL") AS "V_1" ORDER BY 1 NULLS LAST, 2 DESC NULLS FIRST)sql"},
    {"window functions get the same NULL order",
     "SELECT COUNT(PESO) OVER(PARTITION BY BANDA ORDER BY PESO) N FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT count("PESAGEM_DESOSSA"."PESO") OVER (PARTITION BY "PESAGEM_DESOSSA"."BANDA" ORDER BY "PESAGEM_DESOSSA"."PESO" NULLS LAST) AS "N" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"routines with and without parentheses",
     "SELECT TALVA.PKG_TALVA.Get_Empresa A, TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO(1, 'AB', NULL) B FROM DUAL WHERE TALVA.PERMISSAO_EMPRESA(1) = 1",
     R"sql(SELECT TALVA__PKG_TALVA__GET_EMPRESA() AS "A", TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(1, 'AB', NULL) AS "B" FROM (SELECT 'X' AS "DUMMY") AS "DUAL" WHERE (TALVA__PERMISSAO_EMPRESA(1) = 1))sql"},
    {"a table column wins over a routine of the same name",
     "SELECT TALVA.PKG_TALVA.GET_EMPRESA FROM TALVA.PKG_TALVA",
     R"sql(SELECT "PKG_TALVA"."GET_EMPRESA" AS "GET_EMPRESA" FROM "TALVA"."PKG_TALVA" AS "PKG_TALVA")sql"},
    {"PL/SQL block calling a procedure",
     "BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;",
     R"sql(SELECT TALVA__PKG_TALVA__SET_EMPRESA(:EMPRESA))sql"},
    {"PL/SQL block without arguments",
     "BEGIN TALVA.SET_NLS_PARAMETERS; END;",
     R"sql(SELECT TALVA__SET_NLS_PARAMETERS())sql"},
    {"SET ROLE",
     "SET ROLE TALVA_USER IDENTIFIED BY ABC123",
     R"sql(SELECT r13_set_role('TALVA_USER', 'ABC123'))sql"},
    {"SET ROLE with a password that starts with a digit",
     "set role talva_user identified by 9ZX8Y7",
     R"sql(SELECT r13_set_role('TALVA_USER', '9ZX8Y7'))sql"},
    {"DELETE without FROM",
     "DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave",
     R"sql(DELETE FROM "TALVA"."CLAUSULA_IN" WHERE ("CLAUSULA_IN"."CHAVE" = :CHAVE))sql"},
    {"INSERT of an IN-list row",
     "INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )",
     R"sql(INSERT INTO "TALVA"."CLAUSULA_IN" ("CHAVE", "NUMERO") VALUES (:CHAVE, :DADOS))sql"},
    {"bind plus a fraction of a day stays a plain, sargable bound",
     "SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.DATA_MOVIMENTO BETWEEN :D AND :DF + 0.99999",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."DATA_MOVIMENTO" BETWEEN :D AND (:DF + 0.99999)))sql"},
    {"a date plus a number is a date of whole seconds",
     "SELECT DATA + 0.5 X FROM TALVA_PCP.ORDEM_PRODUCAO",
     R"sql(SELECT r13_date("ORDEM_PRODUCAO"."DATA" + 0.5) AS "X" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "ORDEM_PRODUCAO")sql"},
    {"TO_CHAR, TO_NUMBER, TO_DATE",
     "SELECT TO_NUMBER(TO_CHAR(DATA,'DDMMYYYYHH24MISS')) A, TO_DATE('01/02/2025', 'DD/MM/YYYY') B FROM TALVA_PCP.ORDEM_PRODUCAO",
     R"sql(SELECT r13_to_number(r13_to_char("ORDEM_PRODUCAO"."DATA", 'DDMMYYYYHH24MISS')) AS "A", r13_to_date('01/02/2025', 'DD/MM/YYYY') AS "B" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "ORDEM_PRODUCAO")sql"},
    {"LIKE is case-sensitive, UPPER knows accents, division is not integer division",
     "SELECT PESO / 2 X FROM TALVA_PEC.PESAGEM_DESOSSA WHERE UPPER(\"BANDA\") LIKE '%A%' AND BANDA NOT LIKE 'x'",
     R"sql(SELECT r13_div("PESAGEM_DESOSSA"."PESO", 2) AS "X" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA" WHERE r13_like(r13_upper("PESAGEM_DESOSSA"."BANDA"), '%A%') AND (NOT r13_like("PESAGEM_DESOSSA"."BANDA", 'x')))sql"},
    {"text compared with a number is read as a number",
     "SELECT T.* FROM (SELECT CODIGO_FAMILIA \"Código\" FROM TALVA_PCP.FAMILIA) T WHERE \"Código\" = '12' ",
     R"sql(SELECT "T"."Código" AS "Código" FROM (SELECT "FAMILIA"."CODIGO_FAMILIA" AS "Código" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA") AS "T" WHERE ("T"."Código" = 12))sql"},
    {"scalar subquery is guarded against a second row",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA WHERE CA.ID_CAMARA = (SELECT E.ID_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO E WHERE E.ID_ENDERECO_ALMOXARIFADO = 1)",
     R"sql(SELECT 1 AS "1" FROM "TALVA_MAT"."CAMARA" AS "CA" WHERE ("CA"."ID_CAMARA" = (SELECT CASE WHEN count(*) > 1 THEN r13_raise('ORA-01427: single-row subquery returns more than one row') ELSE min("ID_CAMARA") END FROM (SELECT "E"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "E" WHERE ("E"."ID_ENDERECO_ALMOXARIFADO" = 1) LIMIT 2))))sql"},
    {"aggregate subquery needs no guard; correlated names keep their block",
     "SELECT (SELECT MAX(PD.PESO) FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO) M FROM TALVA_PCP.ORDEM_PRODUCAO OP",
     R"sql(SELECT (SELECT max("PD"."PESO") AS "MAX(PD.PESO)" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."ID_ORDEM_PRODUCAO" = "OP"."ID_ORDEM_PRODUCAO")) AS "M" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "OP")sql"},
    {"IN subquery and NOT EXISTS",
     "SELECT 1 FROM TALVA_PCP.ORDEM_PRODUCAO OP WHERE OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1) "
     "AND NOT EXISTS (SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO)",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "OP" WHERE ("OP"."ID_TABELA_PCP" IN (SELECT "CLAUSULA_IN"."NUMERO" AS "NUMERO" FROM "TALVA"."CLAUSULA_IN" AS "CLAUSULA_IN" WHERE ("CLAUSULA_IN"."CHAVE" = 1))) AND (NOT EXISTS (SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."ID_ORDEM_PRODUCAO" = "OP"."ID_ORDEM_PRODUCAO"))))sql"},
    {"NVL2 is a CASE on IS NOT NULL, results in the kind of the first",
     "SELECT NVL2(BANDA, 'com', 'sem') X FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT CASE WHEN "PESAGEM_DESOSSA"."BANDA" IS NOT NULL THEN 'com' ELSE 'sem' END AS "X" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"GREATEST and LEAST are SQLite's max and min over the first argument's kind",
     "SELECT GREATEST(PESO, 1, '2') G, LEAST(BANDA, 3) L FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT max("PESAGEM_DESOSSA"."PESO", 1, 2) AS "G", min("PESAGEM_DESOSSA"."BANDA", 3) AS "L" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"INSTR, REPLACE, LTRIM and RTRIM go to their Oracle helpers",
     "SELECT INSTR(DESCRICAO, 'a') I, REPLACE(DESCRICAO, 'a', 'b') R, LTRIM(DESCRICAO, 'x') L, RTRIM(DATA) T FROM TALVA.CLAUSULA_IN, TALVA_MAT.CAMARA",
     R"sql(SELECT r13_instr("CAMARA"."DESCRICAO", 'a') AS "I", r13_replace("CAMARA"."DESCRICAO", 'a', 'b') AS "R", r13_ltrim("CAMARA"."DESCRICAO", 'x') AS "L", r13_rtrim(r13_to_char("CLAUSULA_IN"."DATA", 'DD/MM/YYYY')) AS "T" FROM "TALVA"."CLAUSULA_IN" AS "CLAUSULA_IN", "TALVA_MAT"."CAMARA" AS "CAMARA")sql"},
    {"ROUND and TRUNC of numbers, TRUNC of a date, ABS",
     "SELECT ROUND(PESO, 1) R, TRUNC(PESO) T, TRUNC(DATA_MOVIMENTO) D, TRUNC(DATA_MOVIMENTO, 'DD') E, ABS(BANDA - '10') A FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT r13_round("PESAGEM_DESOSSA"."PESO", 1) AS "R", r13_trunc("PESAGEM_DESOSSA"."PESO") AS "T", r13_trunc_date("PESAGEM_DESOSSA"."DATA_MOVIMENTO") AS "D", r13_trunc_date("PESAGEM_DESOSSA"."DATA_MOVIMENTO") AS "E", abs(("PESAGEM_DESOSSA"."BANDA" - 10)) AS "A" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"MINUS is EXCEPT, INTERSECT stays",
     "SELECT ID_CAMARA FROM TALVA_MAT.CAMARA MINUS SELECT ID_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO INTERSECT SELECT 1 FROM DUAL",
     R"sql(SELECT "CAMARA"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."CAMARA" AS "CAMARA" EXCEPT SELECT "ENDERECO_ALMOXARIFADO"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "ENDERECO_ALMOXARIFADO" INTERSECT SELECT 1 AS "1" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"ANSI joins are kept as written",
     "SELECT CA.DESCRICAO FROM TALVA_MAT.ENDERECO_ALMOXARIFADO EA JOIN TALVA_MAT.CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA "
     "LEFT OUTER JOIN TALVA_PEC.PESAGEM_DESOSSA PD ON PD.ID_PESAGEM_DESOSSA = EA.ID_ENDERECO_ALMOXARIFADO",
     R"sql(SELECT "CA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA" JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("CA"."ID_CAMARA" = "EA"."ID_CAMARA") LEFT JOIN "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" ON ("PD"."ID_PESAGEM_DESOSSA" = "EA"."ID_ENDERECO_ALMOXARIFADO"))sql"},
    {"UPDATE names its columns bare",
     "UPDATE TALVA.CLAUSULA_IN SET NUMERO = NUMERO + 1, CARACTER = 'x' WHERE CHAVE = :C",
     R"sql(UPDATE "TALVA"."CLAUSULA_IN" SET "NUMERO" = ("CLAUSULA_IN"."NUMERO" + 1), "CARACTER" = 'x' WHERE ("CLAUSULA_IN"."CHAVE" = :C))sql"},
    {"ROW_NUMBER and RANK over partitions",
     "SELECT ROW_NUMBER() OVER (ORDER BY PESO DESC) N, RANK() OVER (PARTITION BY BANDA ORDER BY PESO) R FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT row_number() OVER (ORDER BY "PESAGEM_DESOSSA"."PESO" DESC NULLS FIRST) AS "N", rank() OVER (PARTITION BY "PESAGEM_DESOSSA"."BANDA" ORDER BY "PESAGEM_DESOSSA"."PESO" NULLS LAST) AS "R" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"GROUP BY with HAVING",
     "SELECT BANDA, SUM(PESO) S FROM TALVA_PEC.PESAGEM_DESOSSA GROUP BY BANDA HAVING COUNT(*) > 1",
     R"sql(SELECT "PESAGEM_DESOSSA"."BANDA" AS "BANDA", sum("PESAGEM_DESOSSA"."PESO") AS "S" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA" GROUP BY "PESAGEM_DESOSSA"."BANDA" HAVING (count(*) > 1))sql"},
    {"COALESCE, SUBSTR, LOWER and LENGTH; NVL of a bare NULL is its second argument",
     "SELECT COALESCE(BANDA, ID_ORDEM_PRODUCAO, 0) C, SUBSTR(DATA_MOVIMENTO, 1, 2) S, LOWER(BANDA) L, LENGTH(PESO) N, NVL(NULL, PESO) V FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT coalesce("PESAGEM_DESOSSA"."BANDA", "PESAGEM_DESOSSA"."ID_ORDEM_PRODUCAO", 0) AS "C", r13_substr(r13_to_char("PESAGEM_DESOSSA"."DATA_MOVIMENTO", 'DD/MM/YYYY'), 1, 2) AS "S", r13_lower("PESAGEM_DESOSSA"."BANDA") AS "L", r13_length("PESAGEM_DESOSSA"."PESO") AS "N", "PESAGEM_DESOSSA"."PESO" AS "V" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"TO_CHAR and TO_DATE without a format use the session's date format; TO_CHAR of a number is its text",
     "SELECT TO_CHAR(SYSDATE) D, TO_CHAR(NUMERO_CAMARA) N, TO_CHAR(DESCRICAO) T, TO_DATE(DESCRICAO) A FROM TALVA_MAT.CAMARA",
     R"sql(SELECT r13_to_char(r13_sysdate(), 'DD/MM/YYYY') AS "D", r13_text("CAMARA"."NUMERO_CAMARA") AS "N", "CAMARA"."DESCRICAO" AS "T", r13_to_date("CAMARA"."DESCRICAO", 'DD/MM/YYYY') AS "A" FROM "TALVA_MAT"."CAMARA" AS "CAMARA")sql"},
    {"AVG, COUNT(DISTINCT ...) and COUNT(*)",
     "SELECT AVG(PESO) A, COUNT(DISTINCT BANDA) D, COUNT(*) N FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT avg("PESAGEM_DESOSSA"."PESO") AS "A", count(DISTINCT "PESAGEM_DESOSSA"."BANDA") AS "D", count(*) AS "N" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"an aggregate over a partition and DENSE_RANK",
     "SELECT MIN(PESO) OVER (PARTITION BY BANDA) M, DENSE_RANK() OVER (ORDER BY BANDA DESC) R FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT min("PESAGEM_DESOSSA"."PESO") OVER (PARTITION BY "PESAGEM_DESOSSA"."BANDA") AS "M", dense_rank() OVER (ORDER BY "PESAGEM_DESOSSA"."BANDA" DESC NULLS FIRST) AS "R" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"OR keeps its parentheses",
     "SELECT 1 FROM DUAL WHERE ((:F = 1) and (1 = 1)) or (:F = 0)",
     R"sql(SELECT 1 AS "1" FROM (SELECT 'X' AS "DUMMY") AS "DUAL" WHERE (((:F = 1) AND (1 = 1)) OR (:F = 0)))sql"},
};

// Without this overload gtest would describe a case by the raw bytes of its pointers. It must stay
// in the same namespace as TextCase to be found by argument-dependent lookup.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// Holds no state of its own. A separate class is needed because it fixes the parameter type and
// gives the suite its name.
class Translation : public ::testing::TestWithParam<TextCase> {};

// Exact text pins down choices that rows alone might not show. In the || case, ID_CAMARA || ' - '
// || DESCRICAO gets no nullif, since the literal in the middle keeps the result from ever being
// empty. NUMERO_CAMARA || DESCRICAO can be empty when both are NULL, so there the expected text
// wraps the whole in nullif(..., '') to turn the empty text back into Oracle's NULL.
TEST_P(Translation, GivesTheExpectedText)
{
    const TextCase &c = GetParam();
    // The literals hold accented names such as Código, so they are decoded as UTF-8; reading them
    // as Latin-1 would split each accented letter in two.
    const TranslateResult r = translate(QString::fromUtf8(c.oracle), TestCatalog());
    // This has to be fatal, because the translation is only worth comparing when ok is set. It
    // also comes before the database is opened, so leaving the test here leaves nothing to close.
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString() << " at " << r.position;
    // In the chained-marks case CA depends on EA, and EA depends on PD, so the expected FROM list
    // is PD, then LEFT JOIN EA, then LEFT JOIN CA, although the statement lists CA first. Joining
    // in the written order would name EA in an ON clause before EA had been introduced. A mismatch
    // does not stop the test, so the report also tells whether SQLite accepts the text.
    EXPECT_EQ(r.translation.sql.toStdString(), std::string(c.sqlite)) << c.name;
    // Every translation must also be valid SQLite.
    sqlite3 *db = openTestDatabase();
    // Starts as null so that the finalize call below gets a valid argument even when compiling
    // fails.
    sqlite3_stmt *stmt = nullptr;
    // Compiling makes SQLite resolve each table, column and function name, which catches a
    // translation that looks right but calls a helper the database lacks. The statement is never
    // stepped, so binds need no values and the DELETE, INSERT and UPDATE cases change nothing. The
    // length of -1 means that the text is read up to its terminating zero.
    const int rc = sqlite3_prepare_v2(db, r.translation.sql.toUtf8().constData(), -1, &stmt, nullptr);
    // The message has to be read now, since it describes the latest call on this connection and is
    // gone once the connection is closed.
    EXPECT_EQ(rc, SQLITE_OK) << c.name << ": " << sqlite3_errmsg(db);
    // The order matters: sqlite3_close refuses to close a connection that still has an unfinalized
    // statement. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Without this line the cases above would not run at all. gtest numbers them by their place in the
// table, from 0, so Cases/Translation.GivesTheExpectedText/5 is the one about '' being NULL.
// Inserting a case in the middle shifts the numbers after it, which matters to anyone who filters
// by number.
INSTANTIATE_TEST_SUITE_P(Cases, Translation, ::testing::ValuesIn(kTextCases));

// A statement that must be refused. The message is matched as a part of the real one, so a case
// can leave out wording it does not care about, but the position has to agree exactly.
struct ErrorCase {
    const char *name;
    const char *oracle;
    const char *message;  // a fragment of the message
    // Offset from 0 into the Oracle text. In SELECT 1 FROM DUAL WHERE ROWNUM = 1 the text before
    // WHERE takes 19 characters and WHERE with its space takes 6 more, so ROWNUM is reported at
    // 25.
    int position;
};

// The position names the piece at fault, which is not always the start of a clause. The
// unsupported date format is reported at 24, where the format literal begins, while the number
// format is reported at 7, where the TO_CHAR call begins. For the cycle of marked tables it is 14,
// the first table in FROM, and not one of the two predicates. Changing a statement's text before
// the faulty piece means counting its position again.
const ErrorCase kErrorCases[] = {
    {"two marked tables in one predicate",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA WHERE CA.ID_CAMARA(+) = EA.ID_CAMARA(+)",
     "only one outer-joined table", 76},
    {"mark under OR",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA WHERE CA.ID_CAMARA(+) = EA.ID_CAMARA OR 1 = 1",
     "not allowed in an operand of OR", 76},
    {"cycle of marked tables",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA WHERE CA.ID_CAMARA(+) = EA.ID_CAMARA AND EA.ID_CAMARA(+) = CA.ID_CAMARA",
     "cannot be outer-joined to each other", 14},
    {"unknown table", "SELECT 1 FROM TALVA_PCP.NADA", "table or view does not exist: TALVA_PCP.NADA", 14},
    {"unknown column", "SELECT NADA FROM TALVA_MAT.CAMARA", "invalid identifier NADA", 7},
    {"ambiguous column", "SELECT ID_CAMARA FROM TALVA_MAT.CAMARA, TALVA_MAT.ENDERECO_ALMOXARIFADO", "ambiguously defined", 7},
    {"unsupported function", "SELECT SOUNDEX(DESCRICAO) FROM TALVA_MAT.CAMARA", "function SOUNDEX is not supported", 7},
    {"hierarchical query", "SELECT 1 FROM DUAL CONNECT BY 1 = 1", "CONNECT BY", 19},
    {"ROWNUM", "SELECT 1 FROM DUAL WHERE ROWNUM = 1", "pseudo-column ROWNUM", 25},
    {"unsupported date format", "SELECT TO_CHAR(SYSDATE, 'DD MON YYYY') FROM DUAL", "'MON'", 24},
    {"number format", "SELECT TO_CHAR(1, '999') FROM DUAL", "number format", 7},
    {"ORDER BY expression in a union", "SELECT 1 A FROM DUAL UNION ALL SELECT 2 FROM DUAL ORDER BY A + 1", "set operators", 59},
    {"unterminated literal", "SELECT 'abc FROM DUAL", "unterminated text literal", 7},
    {"other statements", "MERGE INTO X", "MERGE", 0},
    {"wrong number of arguments", "SELECT NVL(1) FROM DUAL", "wrong number of arguments for NVL", 7},
    {"'*' outside COUNT", "SELECT SUM(*) FROM DUAL", "'*' is only allowed in COUNT(*)", 7},
    {"window function without OVER", "SELECT RANK() FROM DUAL", "RANK needs an OVER clause", 7},
    {"OVER on a plain function", "SELECT UPPER('a') OVER (ORDER BY 1) FROM DUAL", "UPPER is not a window function", 7},
    {"DISTINCT in a plain function", "SELECT UPPER(DISTINCT 'a') FROM DUAL", "DISTINCT is only allowed in an aggregate", 7},
    {"ROUND of a date", "SELECT ROUND(SYSDATE) FROM DUAL", "ROUND of a date is supported only as TRUNC(date)", 7},
    {"TRUNC of a date to the month", "SELECT TRUNC(SYSDATE, 'MM') FROM DUAL", "TRUNC of a date is supported only as TRUNC(date)", 7},
    {"PL/SQL other than calls", "BEGIN X := 1; END;", "only procedure calls are supported in a PL/SQL block, found ':='", 8},
};

// Overload for this case type, so that a refused statement is also reported by its name.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// A suite of its own, since a parameterised class takes one parameter type and these cases carry a
// message and a position instead of a text.
class TranslationError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TranslationError, IsRefusedWithItsPlace)
{
    const ErrorCase &c = GetParam();
    const TranslateResult r = translate(QString::fromUtf8(c.oracle), TestCatalog());
    // Fatal, because the message and the position mean nothing once a translation has succeeded.
    // The text that came out is printed to show what was wrongly accepted.
    ASSERT_FALSE(r.ok) << c.name << ": translated as " << r.translation.sql.toStdString();
    // The message and the position are checked without stopping, so one run shows whether both are
    // off or only one of them.
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << c.name << ": " << r.error.toStdString();
    EXPECT_EQ(r.position, c.position) << c.name << ": " << r.error.toStdString();
}

// The prefix Cases can be used again here because gtest joins it to the suite name, which differs
// for each table.
INSTANTIATE_TEST_SUITE_P(Cases, TranslationError, ::testing::ValuesIn(kErrorCases));

// ---- what a statement is ----

TEST(StatementKind, QueriesAreToldByTheirFirstWordWhateverComesBefore)
{
    // The first real word decides, after blanks, both kinds of comment and opening parentheses
    // have been passed over. WITH counts as a query. INSERT INTO T SELECT does not, because its
    // first word is INSERT, and neither does a SELECT that stands inside a comment or a text
    // literal. The comment that is never closed and the empty text must give false instead of
    // failing. The query that breaks off after WHERE is still expected to give true, so the answer
    // cannot depend on the whole statement being valid.
    const struct {
        const char *text;
        bool rows;
    } cases[] = {
        {"SELECT 1 FROM DUAL", true},
        {"select\n1 from dual", true},
        {"SELECT\t1 FROM DUAL", true},
        {"  \n\t -- the weighings\n/* of today */ SELECT 1 FROM DUAL", true},
        {"((SELECT 1 FROM DUAL) UNION (SELECT 2 FROM DUAL))", true},
        {"WITH T AS (SELECT 1 X FROM DUAL) SELECT X FROM T", true},
        {"SELECT 'it''s' FROM DUAL WHERE", true},  // unfinished, still a query
        {"DELETE TALVA.CLAUSULA_IN WHERE CHAVE = 1", false},
        {"INSERT INTO T SELECT 1 FROM DUAL", false},
        {"UPDATE T SET A = (SELECT 1 FROM DUAL)", false},
        {"BEGIN TALVA.SET_NLS_PARAMETERS; END;", false},
        {"SET ROLE TALVA_USER IDENTIFIED BY X", false},
        {"-- SELECT\nDELETE T", false},
        {"/* SELECT", false},
        {"'SELECT'", false},
        {"", false},
        {"#$%", false},
    };
    // The check is not fatal, so one run lists all the texts that are judged wrongly.
    for (const auto &c : cases)
        EXPECT_EQ(returnsRows(QString::fromUtf8(c.text)), c.rows) << c.text;
}

// ---- depth ----

QString repeated(const char *piece, int n)
{
    // Gives piece written n times in a row, or an empty string when n is 0. The piece is read as
    // Latin-1, so it should be plain ASCII, as it is in the calls below.
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1String(piece);
    return s;
}

// Statements far deeper or longer than a person writes get an answer, never a crash: deep
// nesting is refused with a clear error, flat AND/OR lists of any length translate. Every case
// runs on a thread with a 4 MB stack (the deepest statement allowed takes well under 1 MB), so a
// pass that recursed once per term of a long list would be caught here.
TEST(TranslationDepth, DeepStatementsAreRefusedLongListsTranslate)
{
    // The statements are built at run time, which is why they are QString here and not literals. A
    // list of n terms is one written term plus n - 1 repeats, so the 20,000-term sum repeats +1
    // 19,999 times. Sums and concatenations count as nesting and are refused when long, while AND
    // and OR lists are not. The cases only bracket the limits: 50 parentheses must pass and 10,000
    // must fail, a sum of 60 terms must pass and one of 20,000 must fail. A limit moved within
    // such a bracket goes unnoticed.
    const struct {
        const char *name;
        QString oracle;
        bool ok;
    } cases[] = {
        {"10,000 nested parentheses", QStringLiteral("SELECT ") + repeated("(", 10000) + QStringLiteral("1") + repeated(")", 10000) + QStringLiteral(" FROM DUAL"), false},
        {"20,000-term sum", QStringLiteral("SELECT 1") + repeated("+1", 19999) + QStringLiteral(" FROM DUAL"), false},
        {"20,000-term concatenation", QStringLiteral("SELECT 'a'") + repeated("||'a'", 19999) + QStringLiteral(" FROM DUAL"), false},
        {"10,000 NOTs", QStringLiteral("SELECT 1 FROM DUAL WHERE ") + repeated("NOT ", 10000) + QStringLiteral("1 = 1"), false},
        {"10,000 signs", QStringLiteral("SELECT ") + repeated("- ", 10000) + QStringLiteral("1 FROM DUAL"), false},
        {"1,000 nested subqueries", repeated("SELECT * FROM (", 1000) + QStringLiteral("SELECT 1 X FROM DUAL") + repeated(")", 1000), false},
        {"1,000 nested function calls", QStringLiteral("SELECT ") + repeated("NVL(", 1000) + QStringLiteral("1") + repeated(", 2)", 1000) + QStringLiteral(" FROM DUAL"), false},
        {"80,000 AND terms", QStringLiteral("SELECT 1 FROM DUAL WHERE 1 = 1") + repeated(" AND 1 = 1", 79999), true},
        {"80,000 OR terms", QStringLiteral("SELECT 1 FROM DUAL WHERE 1 = 1") + repeated(" OR 1 = 1", 79999), true},
        {"50 nested parentheses", QStringLiteral("SELECT ") + repeated("(", 50) + QStringLiteral("1") + repeated(")", 50) + QStringLiteral(" FROM DUAL"), true},
        {"a 60-term sum", QStringLiteral("SELECT 1") + repeated("+1", 59) + QStringLiteral(" FROM DUAL"), true},
        {"30 nested subqueries", repeated("SELECT * FROM (", 30) + QStringLiteral("SELECT 1 X FROM DUAL") + repeated(")", 30), true},
    };
    for (const auto &c : cases) {
        // A fresh result for each case, so nothing from an earlier statement can be mistaken for
        // this one's answer. The worker fills it through a reference.
        TranslateResult r;
        // The lambda captures by reference, which holds only because the worker is waited for
        // before c and r go out of scope. A stack overflow in translate would end the whole test
        // program, so that kind of failure shows up as a crash and not as a failed expectation.
        // The checks themselves stay on the main thread.
        QThread *worker = QThread::create([&] { r = translate(c.oracle, TestCatalog()); });
        // Has to come before start, since the size is taken when the thread is created and has no
        // effect on one that is already running.
        worker->setStackSize(4 * 1024 * 1024);
        worker->start();
        // Until this returns the worker may still be writing r, so reading it any earlier would be
        // a data race.
        worker->wait();
        // QThread::create hands ownership to the caller. Deleting is allowed here because the
        // thread has finished; destroying a QThread that is still running aborts the program.
        delete worker;
        if (c.ok) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error.toStdString();
        } else {
            EXPECT_FALSE(r.ok) << c.name;
            // Being refused is not enough: another error, such as a syntax error, would mean that
            // the statement was misread before the depth check applied.
            EXPECT_TRUE(r.error.contains(QStringLiteral("nested too deeply"))) << c.name << ": " << r.error.toStdString();
            // Only asks that some position is given. The exact place depends on the depth limit,
            // which these cases leave open.
            EXPECT_GE(r.position, 0) << c.name;
        }
    }
}

// ---- results ----

// Rows as text: columns joined by '|', rows by ';', NULL as "NULL", reals with 15 digits and
// an 'r' (so that 2 and 2.0 differ).
std::string runQuery(sqlite3 *db, const QString &sql, std::string *error)
{
    // Runs one statement to its end. A failure is reported through error, which is written only
    // when something goes wrong, so the caller must pass in an empty string to be able to tell
    // success from failure. Only the first statement in the text is compiled and run.
    sqlite3_stmt *stmt = nullptr;
    // The UTF-8 copy is a temporary that lives until the call returns, which is long enough
    // because SQLite keeps its own copy of the statement. On failure stmt stays null, so the early
    // return has nothing to finalize.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return {};
    }
    std::string out;
    // Declared outside the loop because its last value is needed afterwards to tell a normal end
    // from an error.
    int rc;
    // Errors raised by the data, such as a division by zero or a second row in a scalar subquery,
    // come up while stepping and not while compiling.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!out.empty())
            out += ';';
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (i)
                out += '|';
            // The type is asked before any value is fetched, because reading a column as another
            // type can convert it, after which its type is no longer defined. It is asked for each
            // row, since SQLite ties types to values and not to columns.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL: out += "NULL"; break;
            // Read as 64 bits because values such as 28022025235000, a date and time written as
            // one number, do not fit in 32.
            case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(stmt, i)); break;
            // The braces are needed: without them the jump to default would enter the scope of
            // buf.
            case SQLITE_FLOAT: {
                char buf[40];
                // Fifteen significant digits hide the noise of binary fractions, so a rounded 1.23
                // prints as 1.23r. A sign, the digits, the point, an exponent, the r and the
                // closing zero come to under 30 characters, well within the buffer.
                std::snprintf(buf, sizeof buf, "%.15gr", sqlite3_column_double(stmt, i));
                out += buf;
                break;
            }
            // Text is appended as the UTF-8 bytes SQLite returns. NULL was dealt with above, which
            // matters because sqlite3_column_text gives a null pointer for it.
            default: out += reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)); break;
            }
        }
    }
    // Any end other than SQLITE_DONE is a failure. Rows gathered before it are still returned, so
    // a failed test can print them beside the error.
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    // Must happen before the caller closes the database, which would otherwise stay open.
    sqlite3_finalize(stmt);
    return out;
}

// A statement judged by what it returns and not by how it is written, so these cases keep passing
// when the generated text changes but its meaning does not. A result of 1|7;2|NULL;3|NULL stands
// for three rows of two columns.
struct ResultCase {
    const char *name;
    const char *oracle;
    const char *result;  // rows as runQuery writes them, or "error: fragment"
};

// Fixture rows, written straight into the test database. 45719.6042245370 is 03/03/2025
// 14:30:05 and 45716.9930555556 is 28/02/2025 23:50:00.
const char *const kFixture =
    "INSERT INTO TALVA_PCP.FAMILIA VALUES (1, 10, 'Traseiro', 1, 1), (2, 20, 'Dianteiro', 1, 3), (3, 30, 'ação', 0, NULL);"
    "INSERT INTO TALVA_PEC.PESAGEM_DESOSSA VALUES (1, 100, 1, 12.5, 45719.6042245370), (2, 100, 2, 10, 45716.9930555556), (3, 101, NULL, NULL, NULL);"
    "INSERT INTO TALVA_MAT.CAMARA VALUES (1, 7, 'Resfriamento', 'R'), (2, 8, 'Sequestro', 'S');"
    "INSERT INTO TALVA_MAT.ENDERECO_ALMOXARIFADO VALUES (1, 1), (2, NULL), (3, 2);";

// Every case that gives several rows sorts them, since SQL promises no order otherwise. In the
// first outer-join case, addresses 1 and 3 point to rooms 1 and 2, and address 2 points to none.
// The marked filter on 'R' belongs to the join, so room 2, of type 'S', fails to match and address
// 3 stays with NULL. In the next case the unmarked filter runs after the join: address 3 is
// dropped because its room is 'S', while address 2 stays because NVL turns its NULL into 'X'.
const ResultCase kResultCases[] = {
    {"number text", "SELECT 0.5 || '', 100 || '', -3 || '', 1.5 || '', 12.5 * 2 || '', 1/4 || '' FROM DUAL", ".5|100|-3|1.5|25|.25"},
    {"|| is NULL only when every part is", "SELECT NULL || NULL, NULL || 'a', 'a' || NULL FROM DUAL", "NULL|a|a"},
    {"DECODE matches NULL with NULL",
     "SELECT DECODE(BANDA, NULL, 'none', 1, 'one', 'other') FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY ID_PESAGEM_DESOSSA",
     "one;other;none"},
    {"DECODE is lazy", "SELECT DECODE(1, 1, 'ok', 1/0) FROM DUAL", "ok"},
    {"DECODE takes the kind of its first result", "SELECT DECODE(2, 1, 'x', 2, 5) || '' FROM DUAL", "5"},
    {"SUBSTR with Oracle's positions",
     "SELECT SUBSTR('abcdef', 0, 2), SUBSTR('abcdef', -2), SUBSTR('abcdef', 3, 0), SUBSTR('ação', 2, 2), SUBSTR('abc', 5) FROM DUAL",
     "ab|ef|NULL|çã|NULL"},
    {"TRIM of blanks only gives NULL", "SELECT TRIM('  a b  '), TRIM('   ') FROM DUAL", "a b|NULL"},
    {"UPPER and LOWER on accented text", "SELECT UPPER('ação é'), LOWER('AÇÃO É') FROM DUAL", "AÇÃO É|ação é"},
    {"LIKE is case-sensitive",
     "SELECT DESCRICAO FROM TALVA_PCP.FAMILIA WHERE DESCRICAO LIKE '%a%' AND DESCRICAO NOT LIKE 'D%' ORDER BY 1",
     "Traseiro;ação"},
    {"LIKE with ESCAPE", "SELECT 1 FROM DUAL WHERE '50%' LIKE '50\\%' ESCAPE '\\' AND '500' NOT LIKE '50\\%' ESCAPE '\\'", "1"},
    {"division is not integer division", "SELECT 7 / 2, 4 / 2 FROM DUAL", "3.5r|2"},
    {"division by zero fails", "SELECT 1 / 0 FROM DUAL", "error: ORA-01476"},
    {"TO_NUMBER gives an integer for whole values", "SELECT TO_NUMBER('12'), TO_NUMBER('1.50'), TO_NUMBER(' 3 ') FROM DUAL", "12|1.5r|3"},
    {"TO_NUMBER of text that is no number fails", "SELECT TO_NUMBER('1a') FROM DUAL", "error: ORA-01722"},
    {"ORDEM numbers day first",
     "SELECT TO_NUMBER(TO_CHAR(DATA_MOVIMENTO,'DDMMYYYYHH24MISS')) FROM TALVA_PEC.PESAGEM_DESOSSA WHERE BANDA IS NOT NULL ORDER BY 1",
     "3032025143005;28022025235000"},
    {"TO_CHAR and TO_DATE round trip",
     "SELECT TO_CHAR(TO_DATE('10/03/2025 06:00:00', 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS') FROM DUAL",
     "10/03/2025 06:00:00"},
    {"a date plus 0.99999 day is 23:59:59 of that day",
     "SELECT TO_CHAR(TO_DATE('10/03/2025', 'DD/MM/YYYY') + 0.99999, 'DD/MM/YYYY HH24:MI:SS') FROM DUAL",
     "10/03/2025 23:59:59"},
    {"TO_DATE refuses an impossible date", "SELECT TO_DATE('31/02/2025', 'DD/MM/YYYY') FROM DUAL", "error: ORA-01847"},
    {"ascending order puts NULLs last", "SELECT BANDA FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY BANDA", "1;2;NULL"},
    {"descending order puts NULLs first", "SELECT BANDA FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY BANDA DESC", "NULL;2;1"},
    {"outer join keeps rows without a room, ON filter inside the join",
     "SELECT EA.ID_ENDERECO_ALMOXARIFADO, CA.NUMERO_CAMARA FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA "
     "WHERE EA.ID_CAMARA = CA.ID_CAMARA(+) AND CA.TIPO_CAMARA(+) = 'R' ORDER BY 1",
     "1|7;2|NULL;3|NULL"},
    {"a condition on the outer table without the mark filters after the join",
     "SELECT EA.ID_ENDERECO_ALMOXARIFADO FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA "
     "WHERE EA.ID_CAMARA = CA.ID_CAMARA(+) AND NVL(CA.TIPO_CAMARA, 'X') <> 'S' ORDER BY 1",
     "1;2"},
    {"scalar subquery with one row", "SELECT (SELECT NUMERO_CAMARA FROM TALVA_MAT.CAMARA WHERE TIPO_CAMARA = 'S') FROM DUAL", "8"},
    {"scalar subquery with no row is NULL", "SELECT (SELECT NUMERO_CAMARA FROM TALVA_MAT.CAMARA WHERE TIPO_CAMARA = 'Z') FROM DUAL", "NULL"},
    {"scalar subquery with two rows fails", "SELECT (SELECT NUMERO_CAMARA FROM TALVA_MAT.CAMARA) FROM DUAL",
     "error: single-row subquery returns more than one row"},
    {"text compared with a number column", "SELECT DESCRICAO FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = '20'", "Dianteiro"},
    {"NVL2 chooses by NULL", "SELECT NVL2(BANDA, 'com', 'sem') FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY ID_PESAGEM_DESOSSA", "com;com;sem"},
    {"GREATEST and LEAST, NULL when any argument is",
     "SELECT GREATEST(1, 3, '2'), LEAST('b', 'a'), GREATEST(1, NULL) FROM DUAL", "3|a|NULL"},
    {"INSTR counts characters, 0 when absent", "SELECT INSTR('ação', 'o'), INSTR('abc', 'z'), INSTR(NULL, 'a') FROM DUAL", "4|0|NULL"},
    {"REPLACE without a third argument removes", "SELECT REPLACE('abcabc', 'b'), REPLACE('abc', 'b', 'xy'), REPLACE('bb', 'b') FROM DUAL",
     "acac|axyc|NULL"},
    {"LTRIM and RTRIM of a set of characters", "SELECT LTRIM('xxyabcx', 'xy'), RTRIM('abc  '), LTRIM('xx', 'x') FROM DUAL", "abcx|abc|NULL"},
    {"ROUND goes half away from zero, TRUNC toward zero",
     "SELECT ROUND(2.5), ROUND(-2.5), ROUND(1.2345, 2), TRUNC(-2.7), TRUNC(1.2399, 2), ROUND(1234, -2) FROM DUAL", "3|-3|1.23r|-2|1.23r|1200"},
    {"TRUNC of a date keeps the day", "SELECT TO_CHAR(TRUNC(DATA_MOVIMENTO), 'DD/MM/YYYY HH24:MI:SS') FROM TALVA_PEC.PESAGEM_DESOSSA WHERE ID_PESAGEM_DESOSSA = 1",
     "03/03/2025 00:00:00"},
    {"ABS of a number and of numeric text", "SELECT ABS(-3), ABS('-2.5'), ABS(NULL) FROM DUAL", "3|2.5r|NULL"},
    {"MINUS and INTERSECT, left to right",
     "SELECT ID_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO MINUS SELECT 2 FROM DUAL INTERSECT SELECT ID_CAMARA FROM TALVA_MAT.CAMARA ORDER BY 1",
     "1"},
    {"ANSI LEFT JOIN keeps the rows without a match",
     "SELECT EA.ID_ENDERECO_ALMOXARIFADO, CA.NUMERO_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO EA LEFT JOIN TALVA_MAT.CAMARA CA "
     "ON CA.ID_CAMARA = EA.ID_CAMARA AND CA.TIPO_CAMARA = 'R' ORDER BY 1",
     "1|7;2|NULL;3|NULL"},
    {"ROW_NUMBER and RANK", "SELECT ID_PESAGEM_DESOSSA, ROW_NUMBER() OVER (ORDER BY PESO DESC), RANK() OVER (ORDER BY BANDA) FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY 1",
     "1|2|1;2|3|2;3|1|3"},
    {"HAVING filters the groups", "SELECT ID_ORDEM_PRODUCAO, SUM(PESO) FROM TALVA_PEC.PESAGEM_DESOSSA GROUP BY ID_ORDEM_PRODUCAO HAVING COUNT(*) > 1",
     "100|22.5r"},
    {"COALESCE skips NULL and empty text; LENGTH counts characters; the session's date format both ways",
     "SELECT COALESCE(NULL, '', 'x'), LENGTH('ação'), LENGTH(''), TO_CHAR(TO_DATE('10/03/2025')) FROM DUAL", "x|4|NULL|10/03/2025"},
    {"AVG and the counts", "SELECT AVG(PESO), COUNT(DISTINCT ID_ORDEM_PRODUCAO), COUNT(*), COUNT(BANDA) FROM TALVA_PEC.PESAGEM_DESOSSA",
     "11.25r|2|3|2"},
    {"DENSE_RANK leaves no gaps",
     "SELECT ID_PESAGEM_DESOSSA, DENSE_RANK() OVER (ORDER BY ID_ORDEM_PRODUCAO DESC) FROM TALVA_PEC.PESAGEM_DESOSSA ORDER BY 1", "1|2;2|2;3|1"},
    {"searching a wrapped query the way the dialogs do",
     "SELECT T.*  FROM (\nselect * from (select codigo_familia \"Código\", descricao \"Descrição\", ativo from talva_pcp.familia "
     "union select 0, '<Todas>', 0 from dual) order by 1\n) T \n/* Clausula WHERE */\nWHERE Upper(\"Descrição\") LIKE '%AÇ%' \n"
     "/* Clausula ORDER BY */\n AND ATIVO = 0 ",
     "30|ação|0"},
};

// Same purpose as the two overloads above, for the result cases.
void PrintTo(const ResultCase &c, std::ostream *os) { *os << c.name; }

// Keeps no database between cases. Each test opens its own, so the fixture rows are inserted once
// for each case and cannot pile up.
class TranslationResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(TranslationResult, MatchesOracle)
{
    const ResultCase &c = GetParam();
    // Goes through the same entry point as the text cases, so a wrong result here can be compared
    // with the text that translate produced.
    const TranslateResult r = translate(QString::fromUtf8(c.oracle), TestCatalog());
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString() << " at " << r.position;
    sqlite3 *db = openTestDatabase();
    // Fatal, because with missing rows the results below would be wrong for a reason that has
    // nothing to do with translation. sqlite3_exec runs all the INSERT statements in the one
    // string, and as no message pointer is passed, the cause is read from the connection.
    ASSERT_EQ(sqlite3_exec(db, kFixture, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string error;
    const std::string rows = runQuery(db, r.translation.sql, &error);
    // The database can be closed before the checks because rows and error are copies that no
    // longer depend on it.
    sqlite3_close(db);
    const std::string want = c.result;
    // Asks whether the text starts with the marker: rfind limited to position 0 can only match
    // there. The marker has 7 characters, so substr(7) turns "error: ORA-01476" into "ORA-01476".
    // It follows that a case cannot expect a row whose own text starts with this marker.
    if (want.rfind("error: ", 0) == 0) {
        // A statement that wrongly succeeds fails here too, because its error is empty and the
        // fragment cannot be found in it.
        EXPECT_NE(error.find(want.substr(7)), std::string::npos) << c.name << ": got rows '" << rows << "', error '" << error << "'";
    } else {
        // The error is compared as well as the rows, since a statement that fails halfway may
        // already have given rows that look right. The generated SQL is printed to help find the
        // cause.
        EXPECT_EQ(error, "") << c.name << "\n" << r.translation.sql.toStdString();
        EXPECT_EQ(rows, want) << c.name << "\n" << r.translation.sql.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslationResult, ::testing::ValuesIn(kResultCases));

// A statement that carries a password never has it quoted back in an error.
TEST(TranslationError, SetRoleErrorsNeverQuoteThePassword)
{
    // EXTRA makes the statement invalid right after the password, where an error message would
    // normally quote the text it met.
    const TranslateResult r = translate(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY SECRET99 EXTRA"), TestCatalog());
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.error.contains(QStringLiteral("SECRET99"))) << r.error.toStdString();
    // The trailing word must stay out as well, since it may be the rest of a password that was
    // typed with a blank in it.
    EXPECT_FALSE(r.error.contains(QStringLiteral("EXTRA"))) << r.error.toStdString();
}

// Result column names and declared types reach the caller through UNION and inline views.
TEST(TranslationColumns, NamesAndTypesThroughUnionAndInlineViews)
{
    // The outer * takes its columns from the inline view, and the view takes names from the first
    // branch of the UNION ALL. A type has to be settled across both branches, which is why three
    // of the four columns have a bare NULL on one side.
    const TranslateResult r = translate(
        QStringLiteral("SELECT * FROM (SELECT NULL X, OP.DATA, OP.ID_TABELA_PCP \"Código\", 'a' || 'b' T FROM TALVA_PCP.ORDEM_PRODUCAO OP "
                       "UNION ALL SELECT 1, NULL, 2, NULL FROM DUAL)"),
        TestCatalog());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Only a reference into r, so it must not be used after r is gone.
    const QList<ColumnType> &cols = r.translation.columns;
    // Fatal, because the lines below index the list and an index beyond its end is not allowed.
    ASSERT_EQ(cols.size(), 4);
    EXPECT_EQ(cols[0].name, QStringLiteral("X"));
    // The first branch gives a bare NULL, which has no type of its own, so NUMBER can only come
    // from the literal 1 in the second.
    EXPECT_EQ(cols[0].declType, QStringLiteral("NUMBER"));
    EXPECT_EQ(cols[1].name, QStringLiteral("DATA"));
    // The other way round from X: here the second branch is the NULL, and it must not take the
    // type of the first away.
    EXPECT_EQ(cols[1].declType, QStringLiteral("DATE"));
    // A quoted alias keeps its case and its accent, and it replaces the column's own name,
    // ID_TABELA_PCP.
    EXPECT_EQ(cols[2].name, QStringLiteral("Código"));
    // NUMBER(10) united with a literal loses its precision, as in Oracle.
    EXPECT_EQ(cols[2].declType, QStringLiteral("NUMBER"));
    EXPECT_EQ(cols[3].name, QStringLiteral("T"));
    // A concatenation has no declared column to take a length from, and 'a' || 'b' is still
    // expected to be reported with length 4000, not 2.
    EXPECT_EQ(cols[3].declType, QStringLiteral("VARCHAR2(4000)"));
}

// A catalog that keeps the plant's schemas in one database: every table it holds is written in
// that database, whatever statement names it; a table without a schema stays unqualified.
TEST(TranslationPlacement, TablesAreWrittenInTheDatabaseTheCatalogNames)
{
    // Changes only where tables are placed. The tables and columns that can be found stay those of
    // TestCatalog, so the statements below resolve as they do in the other tests.
    class OneFile : public TestCatalog {
    public:
        QString databaseOf(const QString &schema) const override
        {
            // Every schema except TALVA is sent to main, SQLite's name for the database a
            // connection was opened on. TALVA_PCP.FAMILIA therefore becomes "main"."FAMILIA",
            // while TALVA.CLAUSULA_IN keeps its own name.
            return schema == QLatin1String("TALVA") ? schema : QStringLiteral("main");
        }
    };
    // Each kind of statement writes its table names on its own path, so SELECT with a subquery,
    // DELETE, UPDATE and INSERT from a SELECT all have a case. Only the table reference carries
    // the database. Columns stay qualified by alias or table name, as in "CAMARA"."ID_CAMARA", and
    // so do not change when a table moves. In the first case CAMARA has no schema and must come
    // out without main.
    const struct {
        const char *oracle;
        const char *sqlite;
    } cases[] = {
        {"SELECT 1 FROM TALVA_PCP.FAMILIA F, CAMARA C WHERE EXISTS (SELECT 1 FROM TALVA.CLAUSULA_IN I WHERE I.NUMERO = F.ID_FAMILIA)",
         R"sql(SELECT 1 AS "1" FROM "main"."FAMILIA" AS "F", "CAMARA" AS "C" WHERE EXISTS (SELECT 1 AS "1" FROM "TALVA"."CLAUSULA_IN" AS "I" WHERE ("I"."NUMERO" = "F"."ID_FAMILIA")))sql"},
        {"DELETE TALVA_MAT.CAMARA WHERE ID_CAMARA = 1", R"sql(DELETE FROM "main"."CAMARA" WHERE ("CAMARA"."ID_CAMARA" = 1))sql"},
        {"UPDATE TALVA_MAT.CAMARA SET NUMERO_CAMARA = 2", R"sql(UPDATE "main"."CAMARA" SET "NUMERO_CAMARA" = 2)sql"},
        {"INSERT INTO TALVA_MAT.CAMARA (ID_CAMARA) SELECT ID_FAMILIA FROM TALVA_PCP.FAMILIA",
         R"sql(INSERT INTO "main"."CAMARA" ("ID_CAMARA") SELECT "FAMILIA"."ID_FAMILIA" AS "ID_FAMILIA" FROM "main"."FAMILIA" AS "FAMILIA")sql"},
    };
    for (const auto &c : cases) {
        const TranslateResult r = translate(QString::fromUtf8(c.oracle), OneFile());
        // Fatal inside the loop, so the first statement that is refused also ends the check of
        // those after it.
        ASSERT_TRUE(r.ok) << c.oracle << ": " << r.error.toStdString();
        // Compares the text only. SQLite does not compile these statements, so a mistake in an
        // expected text is not caught by a second check as it is for the text cases.
        EXPECT_EQ(r.translation.sql, QString::fromUtf8(c.sqlite)) << c.oracle;
    }
}

} // namespace
