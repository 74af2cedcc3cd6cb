// The MariaDB dialect of the translator, without a server: Oracle text -> the text a MariaDB
// server in Oracle mode gets, Oracle text -> refusal with its position, and every SQL text of the
// module -> a translation. (That the server runs these texts with Oracle's results is tested
// against a real server in tests/odbc.) Every failure names its case.
#include "testcatalog.h"

#include "core/datetime.h"
#include "plantdb/schema.h"
#include "reports/pickqueries.h"
#include "reports/reportresources.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <ostream>

using namespace r13;
using namespace r13::oracle;
using namespace r13::oracle::test;

namespace {

// One row of the table below: the case's name, the text given to the translator and the whole text
// expected back. The members are plain pointers to string literals, which live as long as the
// program, so copies of a row that the test framework makes stay valid.
struct TextCase {
    // Printed by PrintTo and put in front of each failure message. It is free text, so it is not
    // part of the test's registered name.
    const char *name;
    // An ordinary literal, so the source's double backslash is one backslash in the SQL. Where a
    // text is split over two lines the compiler joins the pieces with nothing between them; the
    // space that ends the first piece is what keeps "PD" and "WHERE" two words.
    const char *oracle;
    // A raw literal, so each backslash here is one in the output. The Oracle pattern '50\%' has
    // one backslash and is expected with four: MariaDB's literal reading halves them to two, and
    // LIKE, where a backslash escapes by default, takes those two as one plain backslash. A
    // pattern built from a bind can't be doubled in advance, so it is expected inside a REPLACE
    // that does it when the statement runs.
    const char *mariadb;
};

// The raw strings need the sql delimiter because some expected texts contain a parenthesis
// followed by a double quote, as in "TRIM(USER)", which would end an undelimited one. Day counts
// are expected in seconds: 0.99999 * 86400 = 86399.136 gives 86399, and 0.5 gives 43200; a
// column's count is unknown until the statement runs, so its product is rounded there. The huge
// LIMIT is 2^64 - 1, so it cuts no row, but without a LIMIT MariaDB may drop the ORDER BY of a
// query in FROM.
const TextCase kTextCases[] = {
    {"plain select: names upper-cased and quoted, columns qualified, schemas as databases",
     "select codigo_familia, descricao d from talva_pcp.familia f where ativo = 1",
     R"sql(SELECT "F"."CODIGO_FAMILIA" AS "CODIGO_FAMILIA", "F"."DESCRICAO" AS "D" FROM "TALVA_PCP"."FAMILIA" AS "F" WHERE ("F"."ATIVO" = 1))sql"},
    {"quoted alias with accents kept as written",
     "SELECT CODIGO_FAMILIA \"Código\" FROM TALVA_PCP.FAMILIA",
     R"sql(SELECT "FAMILIA"."CODIGO_FAMILIA" AS "Código" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA")sql"},
    {"SYSDATE is one value per statement, USER the account without its host, DUAL a one-row table",
     "SELECT SYSDATE \"Data\", TRIM(USER) FROM DUAL",
     R"sql(SELECT NOW() AS "Data", TRIM(UPPER(SUBSTRING_INDEX(USER(), '@', 1))) AS "TRIM(USER)" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"binds upper-cased, :1 kept",
     "SELECT DESCRICAO FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :1 and ativo = :Ativo",
     R"sql(SELECT "FAMILIA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" WHERE ("FAMILIA"."CODIGO_FAMILIA" = :1) AND ("FAMILIA"."ATIVO" = :ATIVO))sql"},
    {"'' is NULL",
     "SELECT '' A FROM DUAL",
     R"sql(SELECT NULL AS "A" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"|| is the server's (NULL-aware in Oracle mode); a number literal is written as Oracle writes it",
     "SELECT ID_CAMARA || ' - ' || DESCRICAO A, 0.5 || 'x' C FROM TALVA_MAT.CAMARA",
     R"sql(SELECT ("CAMARA"."ID_CAMARA" || ' - ' || "CAMARA"."DESCRICAO") AS "A", ('.5' || 'x') AS "C" FROM "TALVA_MAT"."CAMARA" AS "CAMARA")sql"},
    {"a date in || is text in the session's date format",
     "SELECT 'Abate: ' || DATA A FROM TALVA_PCP.ORDEM_PRODUCAO",
     R"sql(SELECT ('Abate: ' || DATE_FORMAT("ORDEM_PRODUCAO"."DATA", '%d/%m/%Y')) AS "A" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "ORDEM_PRODUCAO")sql"},
    {"DECODE, NVL, NVL2 and COALESCE are the server's",
     "SELECT DECODE(BANDA,1,'A',2,'B') X, NVL(PESO, 0) Y, NVL2(BANDA, 'com', 'sem') Z, COALESCE(BANDA, ID_ORDEM_PRODUCAO, 0) C FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT DECODE("PESAGEM_DESOSSA"."BANDA", 1, 'A', 2, 'B') AS "X", NVL("PESAGEM_DESOSSA"."PESO", 0) AS "Y", NVL2("PESAGEM_DESOSSA"."BANDA", 'com', 'sem') AS "Z", COALESCE("PESAGEM_DESOSSA"."BANDA", "PESAGEM_DESOSSA"."ID_ORDEM_PRODUCAO", 0) AS "C" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"(+) marks become LEFT JOINs after the inner tables in parentheses",
     "SELECT CA.DESCRICAO FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA, TALVA_PEC.PESAGEM_DESOSSA PD "
     "WHERE EA.ID_CAMARA = CA.ID_CAMARA (+) AND CA.TIPO_CAMARA (+) = 'S' AND PD.ID_PESAGEM_DESOSSA = EA.ID_ENDERECO_ALMOXARIFADO",
     R"sql(SELECT "CA"."DESCRICAO" AS "DESCRICAO" FROM ("TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA", "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD") LEFT JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("EA"."ID_CAMARA" = "CA"."ID_CAMARA") AND ("CA"."TIPO_CAMARA" = 'S') WHERE ("PD"."ID_PESAGEM_DESOSSA" = "EA"."ID_ENDERECO_ALMOXARIFADO"))sql"},
    {"chained marks follow their dependencies; one inner table needs no parentheses",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA, TALVA_MAT.ENDERECO_ALMOXARIFADO EA, TALVA_PEC.PESAGEM_DESOSSA PD "
     "WHERE CA.ID_CAMARA (+) = EA.ID_CAMARA AND EA.ID_ENDERECO_ALMOXARIFADO (+) = PD.ID_PESAGEM_DESOSSA",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" LEFT JOIN "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA" ON ("EA"."ID_ENDERECO_ALMOXARIFADO" = "PD"."ID_PESAGEM_DESOSSA") LEFT JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("CA"."ID_CAMARA" = "EA"."ID_CAMARA"))sql"},
    {"a repeated alias is told apart by its columns, then renamed",
     "SELECT pr.descricao, pr.utiliza_desclassificacao_banda FROM talva_ven.produto pr, talva_pec.parametros pr "
     "WHERE pr.codigo_empresa (+) = pr.tipo_peca",
     R"sql(SELECT "PR"."DESCRICAO" AS "DESCRICAO", "PR_2"."UTILIZA_DESCLASSIFICACAO_BANDA" AS "UTILIZA_DESCLASSIFICACAO_BANDA" FROM "TALVA_VEN"."PRODUTO" AS "PR" LEFT JOIN "TALVA_PEC"."PARAMETROS" AS "PR_2" ON ("PR_2"."CODIGO_EMPRESA" = "PR"."TIPO_PECA"))sql"},
    {"ORDER BY: NULLs last going up and first going down, by a leading IS NULL key",
     "SELECT * FROM (SELECT DESCRICAO, ATIVO FROM TALVA_PCP.FAMILIA UNION ALL SELECT 'x', 0 FROM DUAL) ORDER BY DESCRICAO, 2 DESC",
     R"sql(SELECT "V_1"."DESCRICAO" AS "DESCRICAO", "V_1"."ATIVO" AS "ATIVO" FROM (SELECT "FAMILIA"."DESCRICAO" AS "DESCRICAO", "FAMILIA"."ATIVO" AS "ATIVO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" UNION ALL SELECT 'x' AS "'X'", 0 AS "0" FROM (SELECT 'X' AS "DUMMY") AS "DUAL") AS "V_1" ORDER BY "V_1"."DESCRICAO" IS NULL, "V_1"."DESCRICAO", "V_1"."ATIVO" IS NULL DESC, "V_1"."ATIVO" DESC)sql"},
    {"an ordered query in FROM keeps its order (the pick dialogs' wrapping)",
     "SELECT * FROM (SELECT DESCRICAO FROM TALVA_PCP.FAMILIA ORDER BY 1) WHERE DESCRICAO LIKE 'A%'",
     R"sql(SELECT "V_1"."DESCRICAO" AS "DESCRICAO" FROM (SELECT "FAMILIA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" ORDER BY "FAMILIA"."DESCRICAO" IS NULL, "FAMILIA"."DESCRICAO" LIMIT 18446744073709551615) AS "V_1" WHERE ("V_1"."DESCRICAO" LIKE 'A%'))sql"},
    {"ORDER BY of a union names its result columns; NULLS FIRST and NULLS LAST as written",
     "SELECT DESCRICAO D, ATIVO FROM TALVA_PCP.FAMILIA UNION SELECT 'x', 1 FROM DUAL ORDER BY 1 NULLS FIRST, ATIVO DESC NULLS LAST",
     R"sql(SELECT "FAMILIA"."DESCRICAO" AS "D", "FAMILIA"."ATIVO" AS "ATIVO" FROM "TALVA_PCP"."FAMILIA" AS "FAMILIA" UNION SELECT 'x' AS "'X'", 1 AS "1" FROM (SELECT 'X' AS "DUMMY") AS "DUAL" ORDER BY "D" IS NULL DESC, "D", "ATIVO" IS NULL, "ATIVO" DESC)sql"},
    {"window functions order NULLs as Oracle does",
     "SELECT COUNT(PESO) OVER(PARTITION BY BANDA ORDER BY PESO DESC) N, ROW_NUMBER() OVER (ORDER BY BANDA) R FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT COUNT("PESAGEM_DESOSSA"."PESO") OVER (PARTITION BY "PESAGEM_DESOSSA"."BANDA" ORDER BY "PESAGEM_DESOSSA"."PESO" IS NULL DESC, "PESAGEM_DESOSSA"."PESO" DESC) AS "N", ROW_NUMBER() OVER (ORDER BY "PESAGEM_DESOSSA"."BANDA" IS NULL, "PESAGEM_DESOSSA"."BANDA") AS "R" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"package functions without arguments get ()",
     "SELECT TALVA.PKG_TALVA.Get_Empresa A, TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO(1, 'AB', NULL) B FROM DUAL WHERE TALVA.PERMISSAO_EMPRESA(1) = 1",
     R"sql(SELECT TALVA.PKG_TALVA.GET_EMPRESA() AS "A", TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO(1, 'AB', NULL) AS "B" FROM (SELECT 'X' AS "DUMMY") AS "DUAL" WHERE (TALVA.PERMISSAO_EMPRESA(1) = 1))sql"},
    {"a table column wins over a routine of the same name",
     "SELECT TALVA.PKG_TALVA.GET_EMPRESA FROM TALVA.PKG_TALVA",
     R"sql(SELECT "PKG_TALVA"."GET_EMPRESA" AS "GET_EMPRESA" FROM "TALVA"."PKG_TALVA" AS "PKG_TALVA")sql"},
    {"a block of one call is a CALL",
     "BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;",
     R"sql(CALL TALVA.PKG_TALVA.SET_EMPRESA(:EMPRESA))sql"},
    {"a procedure without arguments is called with ()",
     "BEGIN TALVA.SET_NLS_PARAMETERS; END;",
     R"sql(CALL TALVA.SET_NLS_PARAMETERS())sql"},
    {"a block of several calls stays a block",
     "BEGIN TALVA.SET_NLS_PARAMETERS; TALVA.PKG_TALVA.SET_EMPRESA(1); END;",
     R"sql(BEGIN TALVA.SET_NLS_PARAMETERS(); TALVA.PKG_TALVA.SET_EMPRESA(1); END;)sql"},
    {"SET ROLE goes through the server's role gate",
     "SET ROLE TALVA_USER IDENTIFIED BY ABC123",
     R"sql(CALL TALVA.R13_SET_ROLE('TALVA_USER', 'ABC123'))sql"},
    {"a quoted role password keeps its quotes and backslashes as text",
     "set role talva_user identified by \"a\\b'c\"",
     R"sql(CALL TALVA.R13_SET_ROLE('TALVA_USER', 'a\\b''c'))sql"},
    {"DELETE without FROM gets it",
     "DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave",
     R"sql(DELETE FROM "TALVA"."CLAUSULA_IN" WHERE ("CLAUSULA_IN"."CHAVE" = :CHAVE))sql"},
    {"INSERT of an IN-list row",
     "INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )",
     R"sql(INSERT INTO "TALVA"."CLAUSULA_IN" ("CHAVE", "NUMERO") VALUES (:CHAVE, :DADOS))sql"},
    {"a bind plus a fraction of a day, compared with a date, is a date moved by whole seconds",
     "SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.DATA_MOVIMENTO BETWEEN :D AND :DF + 0.99999 AND PD.DATA_MOVIMENTO > 1 + :D",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."DATA_MOVIMENTO" BETWEEN :D AND (:DF + INTERVAL 86399 SECOND)) AND ("PD"."DATA_MOVIMENTO" > (:D + INTERVAL 86400 SECOND)))sql"},
    {"date arithmetic: a date plus or minus days, days between two dates",
     "SELECT DATA + 0.5 X, DATA - BANDA Y, DATA - DATA_MOVIMENTO Z FROM TALVA_PCP.ORDEM_PRODUCAO, TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT ("ORDEM_PRODUCAO"."DATA" + INTERVAL 43200 SECOND) AS "X", ("ORDEM_PRODUCAO"."DATA" - INTERVAL ROUND("PESAGEM_DESOSSA"."BANDA" * 86400) SECOND) AS "Y", ((TO_SECONDS("ORDEM_PRODUCAO"."DATA") - TO_SECONDS("PESAGEM_DESOSSA"."DATA_MOVIMENTO")) / 86400) AS "Z" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "ORDEM_PRODUCAO", "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"TO_CHAR of a date is DATE_FORMAT, TO_NUMBER of its digits a DECIMAL, TO_DATE of a literal a DATETIME literal",
     "SELECT TO_NUMBER(TO_CHAR(DATA,'DDMMYYYYHH24MISS')) A, TO_DATE('01/02/2025 06:30', 'DD/MM/YYYY HH24:MI') B, TO_CHAR(DATA, 'HH24:MI:SS') C, TO_CHAR(DATA) D FROM TALVA_PCP.ORDEM_PRODUCAO",
     R"sql(SELECT CAST(DATE_FORMAT("ORDEM_PRODUCAO"."DATA", '%d%m%Y%H%i%s') AS DECIMAL(38)) AS "A", TIMESTAMP'2025-02-01 06:30:00' AS "B", DATE_FORMAT("ORDEM_PRODUCAO"."DATA", '%H:%i:%s') AS "C", DATE_FORMAT("ORDEM_PRODUCAO"."DATA", '%d/%m/%Y') AS "D" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "ORDEM_PRODUCAO")sql"},
    {"a date moved from a TO_DATE literal, as the production-order pick writes it",
     "SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.DATA_MOVIMENTO BETWEEN to_date('10/03/2025', 'DD/MM/YYYY') AND to_date('11/03/2025','DD/MM/YYYY') + 0.99999",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."DATA_MOVIMENTO" BETWEEN TIMESTAMP'2025-03-10 00:00:00' AND (TIMESTAMP'2025-03-11 00:00:00' + INTERVAL 86399 SECOND)))sql"},
    {"text literals: quotes doubled, a backslash stands for itself",
     "SELECT 'it''s \\ here' T FROM DUAL",
     R"sql(SELECT 'it''s \\ here' AS "T" FROM (SELECT 'X' AS "DUMMY") AS "DUAL")sql"},
    {"LIKE: no escape character unless ESCAPE names one",
     "SELECT 1 FROM TALVA_MAT.CAMARA WHERE DESCRICAO LIKE '50\\%' AND UPPER(DESCRICAO) NOT LIKE '%' || :P || '%' AND DESCRICAO LIKE 'a!%' ESCAPE '!'",
     R"sql(SELECT 1 AS "1" FROM "TALVA_MAT"."CAMARA" AS "CAMARA" WHERE ("CAMARA"."DESCRICAO" LIKE '50\\\\%') AND (UPPER("CAMARA"."DESCRICAO") NOT LIKE REPLACE(('%' || :P || '%'), '\\', '\\\\')) AND ("CAMARA"."DESCRICAO" LIKE 'a!%' ESCAPE '!'))sql"},
    {"a text literal compared with a number is a number, with a date a date in the session's format",
     "SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA WHERE BANDA = '2' AND DATA_MOVIMENTO >= '10/03/2025' AND BANDA IN ('1', 2)",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA" WHERE ("PESAGEM_DESOSSA"."BANDA" = 2) AND ("PESAGEM_DESOSSA"."DATA_MOVIMENTO" >= TIMESTAMP'2025-03-10 00:00:00') AND ("PESAGEM_DESOSSA"."BANDA" IN (1, 2)))sql"},
    {"a scalar subquery needs no guard: the server fails a second row as Oracle does",
     "SELECT 1 FROM TALVA_MAT.CAMARA CA WHERE CA.ID_CAMARA = (SELECT E.ID_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO E WHERE E.ID_ENDERECO_ALMOXARIFADO = 1)",
     R"sql(SELECT 1 AS "1" FROM "TALVA_MAT"."CAMARA" AS "CA" WHERE ("CA"."ID_CAMARA" = (SELECT "E"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "E" WHERE ("E"."ID_ENDERECO_ALMOXARIFADO" = 1))))sql"},
    {"IN subquery and NOT EXISTS",
     "SELECT 1 FROM TALVA_PCP.ORDEM_PRODUCAO OP WHERE OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1) "
     "AND NOT EXISTS (SELECT 1 FROM TALVA_PEC.PESAGEM_DESOSSA PD WHERE PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO)",
     R"sql(SELECT 1 AS "1" FROM "TALVA_PCP"."ORDEM_PRODUCAO" AS "OP" WHERE ("OP"."ID_TABELA_PCP" IN (SELECT "CLAUSULA_IN"."NUMERO" AS "NUMERO" FROM "TALVA"."CLAUSULA_IN" AS "CLAUSULA_IN" WHERE ("CLAUSULA_IN"."CHAVE" = 1))) AND (NOT EXISTS (SELECT 1 AS "1" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" WHERE ("PD"."ID_ORDEM_PRODUCAO" = "OP"."ID_ORDEM_PRODUCAO"))))sql"},
    {"MINUS is EXCEPT; a parenthesised branch stays one",
     "SELECT ID_CAMARA FROM TALVA_MAT.CAMARA MINUS (SELECT ID_CAMARA FROM TALVA_MAT.ENDERECO_ALMOXARIFADO INTERSECT SELECT 1 FROM DUAL)",
     R"sql(SELECT "CAMARA"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."CAMARA" AS "CAMARA" EXCEPT (SELECT "ENDERECO_ALMOXARIFADO"."ID_CAMARA" AS "ID_CAMARA" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "ENDERECO_ALMOXARIFADO" INTERSECT SELECT 1 AS "1" FROM (SELECT 'X' AS "DUMMY") AS "DUAL"))sql"},
    {"TRUNC of a number is TRUNCATE, of a date its day; ROUND, ABS, REPLACE with two arguments",
     "SELECT TRUNC(PESO) T, TRUNC(PESO, 2) U, TRUNC(DATA_MOVIMENTO) D, ROUND(PESO, 1) R, ABS(BANDA) A, REPLACE('abc', 'b') X FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT TRUNCATE("PESAGEM_DESOSSA"."PESO", 0) AS "T", TRUNCATE("PESAGEM_DESOSSA"."PESO", 2) AS "U", TIMESTAMP(DATE("PESAGEM_DESOSSA"."DATA_MOVIMENTO")) AS "D", ROUND("PESAGEM_DESOSSA"."PESO", 1) AS "R", ABS("PESAGEM_DESOSSA"."BANDA") AS "A", REPLACE('abc', 'b', '') AS "X" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"aggregates, GROUP BY and HAVING",
     "SELECT BANDA, SUM(PESO) S, COUNT(DISTINCT ID_ORDEM_PRODUCAO) N FROM TALVA_PEC.PESAGEM_DESOSSA GROUP BY BANDA HAVING COUNT(*) > 1",
     R"sql(SELECT "PESAGEM_DESOSSA"."BANDA" AS "BANDA", SUM("PESAGEM_DESOSSA"."PESO") AS "S", COUNT(DISTINCT "PESAGEM_DESOSSA"."ID_ORDEM_PRODUCAO") AS "N" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA" GROUP BY "PESAGEM_DESOSSA"."BANDA" HAVING (COUNT(*) > 1))sql"},
    {"division by a number literal",
     "SELECT PESO / 2 X FROM TALVA_PEC.PESAGEM_DESOSSA",
     R"sql(SELECT ("PESAGEM_DESOSSA"."PESO" / 2) AS "X" FROM "TALVA_PEC"."PESAGEM_DESOSSA" AS "PESAGEM_DESOSSA")sql"},
    {"ANSI joins are kept as written",
     "SELECT CA.DESCRICAO FROM TALVA_MAT.ENDERECO_ALMOXARIFADO EA JOIN TALVA_MAT.CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA "
     "LEFT OUTER JOIN TALVA_PEC.PESAGEM_DESOSSA PD ON PD.ID_PESAGEM_DESOSSA = EA.ID_ENDERECO_ALMOXARIFADO",
     R"sql(SELECT "CA"."DESCRICAO" AS "DESCRICAO" FROM "TALVA_MAT"."ENDERECO_ALMOXARIFADO" AS "EA" JOIN "TALVA_MAT"."CAMARA" AS "CA" ON ("CA"."ID_CAMARA" = "EA"."ID_CAMARA") LEFT JOIN "TALVA_PEC"."PESAGEM_DESOSSA" AS "PD" ON ("PD"."ID_PESAGEM_DESOSSA" = "EA"."ID_ENDERECO_ALMOXARIFADO"))sql"},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TextCase. Without it a failing case would be shown as a dump of the struct's bytes, which are
// just pointer values.
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

// Adds no state of its own: it binds the parameter type and gives the suite its name, so the cases
// share nothing and can run in any order or alone.
class MariaDbTranslation : public ::testing::TestWithParam<TextCase> {};

// The body runs once per row of kTextCases as a separate test, so a case that fails, even by an
// ASSERT, doesn't keep the others from running.
TEST_P(MariaDbTranslation, GivesTheExpectedText)
{
    const TextCase &c = GetParam();
    // Text and catalog are both inputs because the text alone doesn't settle the result: the
    // literal '2' becomes the number 2 beside BANDA, while '10/03/2025' becomes a TIMESTAMP
    // literal beside DATA_MOVIMENTO. The catalog is a temporary that ends with this statement;
    // only the result is used afterwards.
    const TranslateResult r = translate(QString::fromUtf8(c.oracle), TestCatalog(), Dialect::MariaDB);
    // Stops the case here, since the comparison below has no meaning for a refused text; the
    // message and position show where the translator gave up.
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error.toStdString() << " at " << r.position;
    // The comparison is exact, down to spaces, letter case and parentheses, so any change in how
    // the translator writes SQL shows up here even when the new text means the same. It also
    // catches a lost sort key: MariaDB sorts NULLs first going up, and the leading IS NULL key, 0
    // for a value and 1 for a NULL, is what moves them last. Both sides are UTF-8, which lets an
    // alias such as "Código" compare equal.
    EXPECT_EQ(r.translation.sql.toStdString(), std::string(c.mariadb)) << c.name;
}

// ValuesIn copies the rows, and each test is numbered by its row, from
// Cases/MariaDbTranslation.GivesTheExpectedText/0 on, so a row inserted in the middle renumbers
// those after it. The Cases/ prefix keeps these apart from the plain MariaDbTranslation test
// further down; a filter needs the prefix to reach them.
INSTANTIATE_TEST_SUITE_P(Cases, MariaDbTranslation, ::testing::ValuesIn(kTextCases));

// One text that must be refused, with what the refusal has to say and the place it has to name. A
// case passes just when all three hold: no translation, the fragment in the message, the exact
// position.
struct ErrorCase {
    const char *name;
    const char *oracle;
    // Kept to the part that identifies the cause, such as an ORA- number alone, so the wording
    // around it may change without touching the table.
    const char *message;  // a fragment of the message
    // Counted from 0 in characters of the Oracle text. In "SELECT 1 / BANDA" the S is 0, the 1 is
    // 7, the slash 9 and BANDA 11, and the division is refused at 11, its divisor. These
    // statements are plain ASCII, so counting bytes gives the same number as an index into the
    // QString.
    int position;
};

// What MariaDB would answer differently from Oracle (NULL or 0 instead of an error, other number
// text) is refused where it stands.
const ErrorCase kErrorCases[] = {
    {"TO_NUMBER of a text column", "SELECT TO_NUMBER(DESCRICAO) FROM TALVA_MAT.CAMARA", "TO_NUMBER of a text that may be no number", 7},
    {"TO_DATE of a bind", "SELECT TO_DATE(:D, 'DD/MM/YYYY') FROM DUAL", "TO_DATE of a value that is not a text literal", 7},
    {"TO_DATE of a text that is no date", "SELECT TO_DATE('31/02/2025', 'DD/MM/YYYY') FROM DUAL", "ORA-01847", 15},
    {"a date format MariaDB cannot write", "SELECT TO_CHAR(SYSDATE, 'DD MON YYYY') FROM DUAL", "'MON'", 24},
    {"division by a column", "SELECT 1 / BANDA FROM TALVA_PEC.PESAGEM_DESOSSA", "division by anything but a number literal", 11},
    {"division by zero", "SELECT 1 / 0 FROM DUAL", "division by anything but a number literal", 11},
    {"a text column compared with a number", "SELECT 1 FROM TALVA_MAT.CAMARA WHERE DESCRICAO = NUMERO_CAMARA",
     "a text used as a number", 37},
    {"a text column compared with a date", "SELECT 1 FROM TALVA_MAT.CAMARA, TALVA_PCP.ORDEM_PRODUCAO WHERE DATA = DESCRICAO",
     "a text compared with a date is supported on MariaDB only as a literal", 70},
    {"a text literal that is no date compared with a date", "SELECT 1 FROM TALVA_PCP.ORDEM_PRODUCAO WHERE DATA = '2025-03-10'",
     "is not a date in the session's format", 52},
    {"a number with decimals as text", "SELECT PESO || ' kg' FROM TALVA_PEC.PESAGEM_DESOSSA", "a number with decimals as text", 7},
    {"LTRIM of a set of characters", "SELECT LTRIM(DESCRICAO, 'x') FROM TALVA_MAT.CAMARA", "LTRIM with a set of characters", 7},
    {"TO_CHAR of a bind without a format", "SELECT TO_CHAR(:X) FROM DUAL", "TO_CHAR of a bind variable without a format", 15},
    {"what no dialect supports is refused as before", "SELECT 1 FROM DUAL CONNECT BY 1 = 1", "CONNECT BY", 19},
};

// ErrorCase needs an overload of its own, as the one for TextCase does not apply to it; it too
// must stay in its type's namespace.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// A second fixture is needed because a parameterised fixture has exactly one parameter type.
class MariaDbTranslationError : public ::testing::TestWithParam<ErrorCase> {};

// A refusal comes back as a result with ok unset, so the test reads it from the same structure as
// a translation and expects no exception.
TEST_P(MariaDbTranslationError, IsRefusedWithItsPlace)
{
    const ErrorCase &c = GetParam();
    const TranslateResult r = translate(QString::fromUtf8(c.oracle), TestCatalog(), Dialect::MariaDB);
    // When a text that should be refused gets through, the SQL it was turned into is printed,
    // which shows what the server would have been sent. The checks below are skipped then, since
    // there is no error to look at.
    ASSERT_FALSE(r.ok) << c.name << ": translated as " << r.translation.sql.toStdString();
    // A fragment is enough, but it must come from the right rule: another refusal of the same
    // text, for instance an unknown column, would leave ok false as well and is told apart here.
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << c.name << ": " << r.error.toStdString();
    // The place is that of the smallest whole part at fault, not of the statement. For the 'DD MON
    // YYYY' format it is 24, the opening quote of the format literal, and not 28, where MON
    // begins; for DATA = DESCRICAO it is 70, the text operand on the right.
    EXPECT_EQ(r.position, c.position) << c.name << ": " << r.error.toStdString();
}

// The same numbering by row applies here, under Cases/MariaDbTranslationError.
INSTANTIATE_TEST_SUITE_P(Cases, MariaDbTranslationError, ::testing::ValuesIn(kErrorCases));

// Oracle gets the text as it is: not read, so nothing it accepts can be refused on the way.
TEST(OracleDialect, GetsTheTextUnchanged)
{
    // The texts are chosen to differ in kind: a query with a mixed-case quoted alias, a role
    // statement, and a MERGE, which does not appear among the MariaDB cases. They share one test,
    // so the checks are EXPECTs and a failure in one text doesn't hide the next.
    for (const char *text : {"SELECT SYSDATE \"Data\" FROM DUAL", "SET ROLE TALVA_USER IDENTIFIED BY X", "MERGE INTO X USING Y ON (1=1)", ""}) {
        const TranslateResult r = translate(QString::fromUtf8(text), TestCatalog(), Dialect::Oracle);
        // ok has to be set as well as the text kept: a caller that looks at ok first would
        // otherwise not send a statement that came through intact.
        EXPECT_TRUE(r.ok) << text;
        // Compared without any normalising, so a changed space, quote or letter case fails. The
        // MariaDB dialect would turn SYSDATE into NOW() in the first of these texts.
        EXPECT_EQ(r.translation.sql, QString::fromUtf8(text));
    }
}

// The plant's tables as their definitions declare them, and the session's IN-list scratch table
// (which the plant database makes for each session), for translating the module's own texts.
class PlantSchemaCatalog : public Catalog {
public:
    // Answers the scratch table from a fixed list; for the rest it searches the plant's table
    // definitions and cuts the matching one's column text into name and type pairs. An engaged
    // result means the table exists, while nullopt means it is unknown, which is a different
    // answer from a table with an empty list.
    std::optional<QList<ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        // Checked before the plant's tables and compared with case, unlike those; the statements
        // spelled out in the test below write this name in upper case. NUMERO, DATA and CARACTER
        // each have an INSERT among those statements, so all three value types are translated.
        if (schema == QLatin1String("TALVA") && table == QLatin1String("CLAUSULA_IN"))
            return QList<ColumnType>{{"CHAVE", "NUMBER(10)"}, {"NUMERO", "NUMBER"}, {"DATA", "DATE"}, {"CARACTER", "VARCHAR2(4000)"}};
        // Takes a name, then a type with an optional size. "CHAVE NUMBER(10) NOT NULL" gives CHAVE
        // and NUMBER(10): the pattern is not anchored at the end, so whatever follows the type is
        // ignored. A size of two numbers is captured whole only without a space after its comma.
        // The expression is static so that it is built once and not on every lookup.
        static const QRegularExpression column(QStringLiteral(R"((\w+)\s+(\w+(?:\(\d+(?:,\d+)?\))?))"));
        for (const plantdb::TableInfo &t : plantdb::tables()) {
            // compare returns 0 for equal names, so a table is passed over unless both its name
            // and its schema match. The schema has to be part of the test because the same table
            // name may stand in more than one of them.
            if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0 ||
                schema.compare(QLatin1String(t.schema), Qt::CaseInsensitive) != 0)
                continue;
            QList<ColumnType> cols;
            // Splits only at a comma that is followed by an upper-case name and a space. In "PESO
            // NUMBER(12,3), BANDA NUMBER(1)" the comma before the 3 is left alone and the one
            // before BANDA splits, giving two pieces. The lookahead does not consume the name, so
            // it stays at the start of its piece. This relies on column names being made of
            // capital letters and underscores.
            for (const QString &def : QString::fromLatin1(t.columns).split(QRegularExpression(QStringLiteral(R"(,\s*(?=[A-Z_]+ ))")))) {
                const auto m = column.match(def.trimmed());
                // A piece without a name and a type is dropped; the others are appended in the
                // order they are declared.
                if (m.hasMatch())
                    cols.append({m.captured(1), m.captured(2)});
            }
            // The first match ends the search, and its list is returned even if no piece gave a
            // column, so the table still counts as known.
            return cols;
        }
        // Reached when no definition matched both names. This lets a text that names a table the
        // plant doesn't declare differ from one that names a declared table.
        return std::nullopt;
    }
};

// Every SQL text the module sends translates for MariaDB (whether the server runs them, and with
// the embedded file's results, the server tests tell).
TEST(MariaDbTranslation, EveryTextOfTheModuleTranslates)
{
    // The list is kept by hand: the first entries are fetched from the reports code, so a change
    // there is tested at once, but the rest are copies that must follow the code they mirror, and
    // a new statement is covered only after it is added here. The long entry wraps the family pick
    // in an outer query as a search does, so its quoted, accented aliases have to resolve from
    // outside the subquery. The order pick needs dates because they are arguments of the function
    // that builds its text.
    const QStringList texts = {
        reports::sqlText(QStringLiteral("Q_Relatorio")),
        reports::sqlText(QStringLiteral("Q_Legenda")),
        reports::sqlText(QStringLiteral("Q_LinhaProducao")),
        reports::familyPickSql(),
        reports::qualificationPickSql(),
        reports::productionOrderPickSql(encodeDate(2025, 3, 1), encodeDate(2025, 3, 10)),
        QStringLiteral("SELECT T.*  FROM (\n") + reports::familyPickSql() + QStringLiteral("\n) T \n/* Clausula WHERE */\n"
                                                                                          "WHERE Upper(\"Descrição\") LIKE '%' || :R13_BUSCA || '%' \n/* Clausula ORDER BY */\nORDER BY \"Código\""),
        QStringLiteral("SELECT LOGOTIPO FROM TALVA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TALVA.PKG_TALVA.GET_EMPRESA"),
        QStringLiteral("SELECT DESCRICAO FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :1"),
        QStringLiteral("SELECT DESCRICAO FROM TALVA_PEC.DESTINO_ABATE WHERE ID_DESTINO_ABATE = :1"),
        QStringLiteral("SELECT referencia_rastreabilidade FROM talva_pcp.familia WHERE codigo_familia = :1"),
        QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"),
        QStringLiteral("DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave"),
        QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nNUMERO ) \nVALUES ( :CHAVE , :DADOS )"),
        QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nDATA )\nVALUES ( :CHAVE , :DADOS )"),
        QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , \nCARACTER ) \nVALUES ( :CHAVE , :DADOS )"),
        QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY ROLE4TESTS"),
        QStringLiteral("BEGIN TALVA.SET_NLS_PARAMETERS; END;"),
        QStringLiteral("BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;"),
        QStringLiteral("SELECT USER \"USUARIO\", TALVA.PKG_TALVA.GET_EMPRESA \"EMPRESA\" FROM DUAL"),
        QStringLiteral("select data_emissao_relatorio\n  from talva_pec.parametros\n  where codigo_empresa = :codigo_empresa"),
        QStringLiteral("SELECT TRIM(USER) USUARIO FROM DUAL"),
        QStringLiteral("SELECT DISTINCT OP.DATA FROM TALVA_PCP.ORDEM_PRODUCAO OP, TALVA_PCP.TABELA_PCP PCP\n"
                       " WHERE OP.ID_TABELA_PCP = PCP.ID_TABELA_PCP AND PCP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
                       "   AND OP.DATA IS NOT NULL\n ORDER BY 1"),
        QStringLiteral("SELECT RAZAO_SOCIAL FROM TALVA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TALVA.PKG_TALVA.GET_EMPRESA"),
    };
    for (const QString &text : texts) {
        // A new catalog for each text costs little, as the class has no members, and means no text
        // can depend on one translated before it.
        const TranslateResult r = translate(text, PlantSchemaCatalog(), Dialect::MariaDB);
        // Checks only that the text was accepted, not what it became; the exact output is the
        // business of the case table above. EXPECT lets one run list all the texts that fail, and
        // the first 80 characters are enough to recognise one without printing a whole report
        // query.
        EXPECT_TRUE(r.ok) << text.left(80).toStdString() << ": " << r.error.toStdString() << " at " << r.position;
    }
}

} // namespace
