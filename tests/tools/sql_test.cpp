// r13 sql: a logon gets a report user's rights, whatever the statement: it reads the plant,
// changes nothing of it, and names only one of its user's companies. --sqlite is another thing:
// raw SQLite on the file for its owner, without a logon, which says so; it reports what the
// database did (rows whenever the statement has columns, changes as SQLite counts them) and runs
// one statement only.
#include "r13run.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace r13::test;

namespace {

QString scalar(const QString &db, const char *sql)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    QString out;
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    else
        out = QStringLiteral("(%1)").arg(QString::fromUtf8(sqlite3_errmsg(h)));
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
}

// What an attacker would change: the schema, the families, the weights, the grants.
QString plantState(const QString &db)
{
    QString out;
    for (const char *sql : {"SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema ORDER BY name)",
                            "SELECT COUNT(*) || ' ' || SUM(ID_FAMILIA) FROM FAMILIA", "SELECT SUM(PESO) FROM PESAGEM_DESOSSA",
                            "SELECT group_concat(USUARIO || CODIGO_EMPRESA) FROM R13_USUARIO_EMPRESA"})
        out += scalar(db, sql) + QLatin1Char('\n');
    return out;
}

} // namespace

TEST(Sql, ALogonHasAReportUsersRights)
{
    DemoPlant plant;
    const QString before = plantState(plant.db);
    const struct {
        const char *user;
        QStringList more;
        const char *statement;
        int exitCode;
        const char *says;
    } cases[] = {
        {"VISITANTE", {}, "DELETE FROM TALVA_PCP.FAMILIA", 1, "insufficient privileges: a report session does not change TALVA_PCP.FAMILIA"},
        {"DEMO", {}, "DELETE FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = 101", 1, "insufficient privileges"},
        {"AUDITOR", {}, "UPDATE TALVA_PEC.PESAGEM_DESOSSA SET PESO = 0", 1,
         "insufficient privileges: a report session does not change TALVA_PEC.PESAGEM_DESOSSA"},
        {"DEMO", {}, "INSERT INTO TALVA_PCP.FAMILIA (ID_FAMILIA) VALUES (99)", 1, "insufficient privileges"},
        {"DEMO", {}, "SELECT COUNT(*) N FROM TALVA_PCP.FAMILIA", 0, "(1 row)"},
        {"DEMO", {}, "INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10)", 0, "1 row(s) affected"},
        {"OPERADOR", {QStringLiteral("--company"), QStringLiteral("2")}, "SELECT 1 X FROM DUAL", 0, "(1 row)"},
        {"OPERADOR", {QStringLiteral("--company"), QStringLiteral("1")}, "SELECT 1 X FROM DUAL", 1, "User OPERADOR has no access to company 1"},
        {"VISITANTE", {QStringLiteral("--company"), QStringLiteral("1")}, "SELECT 1 X FROM DUAL", 1, "User VISITANTE has no access to company 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        SCOPED_TRACE(c.user);
        const ChildRun r = runR13(QStringList{QStringLiteral("sql"), QStringLiteral("--db"), plant.db, QStringLiteral("--user"),
                                              QLatin1String(c.user), QStringLiteral("--password"), QString::fromLatin1(c.user).toLower()} +
                                      c.more + QStringList{QString::fromLatin1(c.statement)},
                                  plant.config);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(c.says)) << (r.out + r.err).toStdString();
    }
    EXPECT_EQ(plantState(plant.db), before);
}

TEST(Sql, RawSqliteIsTheOwnersAndReportsWhatTheDatabaseDid)
{
    DemoPlant plant;
    auto raw = [&](const QStringList &args) {
        return runR13(QStringList{QStringLiteral("sql"), QStringLiteral("--db"), plant.db, QStringLiteral("--sqlite")} + args);
    };
    // No logon: a logon option is a usage error that says what the mode is.
    for (const char *option : {"--user", "--company"}) {
        const ChildRun r = raw({QLatin1String(option), QStringLiteral("1"), QStringLiteral("SELECT 1")});
        EXPECT_EQ(r.exitCode, 2) << option;
        EXPECT_TRUE(r.err.contains("not a plant session")) << r.err.toStdString();
    }

    const int families = scalar(plant.db, "SELECT COUNT(*) FROM FAMILIA").toInt();
    const int above300 = scalar(plant.db, "SELECT COUNT(*) FROM FAMILIA WHERE CODIGO_FAMILIA > 300").toInt();
    ASSERT_GT(above300, 1);
    ASSERT_GT(families - above300, 1);
    const struct {
        const char *statement;
        int exitCode;
        QByteArray out;  // a line of the output
    } cases[] = {
        {"VALUES (1), (2)", 0, "(2 rows)"},
        {"PRAGMA table_info(FAMILIA)", 0, "ID_FAMILIA"},
        {"EXPLAIN SELECT 1", 0, "opcode"},
        {"SELECT 1; -- nothing after the statement but a comment", 0, "(1 row)"},
        {"SELECT 1; DELETE FROM FAMILIA", 1, "at position 10: unexpected 'DELETE' after the end of the statement"},
        {"SELECT 1; SELEC", 1, "unexpected 'SELEC' after the end of the statement"},
        {"DELETE FROM FAMILIA WHERE CODIGO_FAMILIA > 300 RETURNING CODIGO_FAMILIA", 0,
         QStringLiteral("(%1 rows)").arg(above300).toUtf8()},
        {"UPDATE FAMILIA SET ATIVO = ATIVO", 0, QStringLiteral("%1 row(s) affected").arg(families - above300).toUtf8()},
        {"CREATE TABLE NOTAS (X)", 0, "0 row(s) affected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const ChildRun r = raw({QString::fromLatin1(c.statement)});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(c.out)) << (r.out + r.err).toStdString();
        EXPECT_TRUE(r.err.contains("raw SQLite on " + plant.db.toUtf8() + " as its owner: no logon")) << r.err.toStdString();
    }
    // The refused trailing statement did not run; the RETURNING delete did.
    EXPECT_EQ(scalar(plant.db, "SELECT COUNT(*) FROM FAMILIA").toInt(), families - above300);
    EXPECT_EQ(scalar(plant.db, "SELECT COUNT(*) FROM NOTAS"), QStringLiteral("0"));

    // Not the owner: refused before the file is opened. As root the child becomes nobody on a
    // file root owns; as anyone else the file is one root owns.
    const bool root = ::geteuid() == 0;
    if (root)
        ::chmod(QFile::encodeName(plant.dir.path()).constData(), 0755);
    const QString target = root ? plant.db : QStringLiteral("/etc/passwd");
    const ChildRun r = runProgram(QStringLiteral(R13_PROGRAM),
                                  {QStringLiteral("sql"), QStringLiteral("--db"), target, QStringLiteral("--sqlite"),
                                   QStringLiteral("DROP TABLE FAMILIA")},
                                  QString(), {}, [root] {
                                      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                                          ::_exit(99);
                                  });
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--sqlite is for the file's owner")) << r.err.toStdString();
    EXPECT_EQ(scalar(plant.db, "SELECT COUNT(*) FROM FAMILIA").toInt(), families - above300);
}
