// The plant database session: logon, the role guard, the private scratch table and the stored
// routines, on raw SQLite handles and through the data layer's embedded driver.
#include "fixture.h"

#include "db/connection.h"
#include "core/error.h"
#include "db/query.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

using plantdbtest::Handle;
using plantdbtest::SmallPlant;
using r13::DatabaseError;

namespace {

// Returns the message of the r13::Error that f throws, or an empty string when f throws nothing,
// so comparing the result with an expected text also fails when no error came. Exceptions of other
// types pass through to the test framework.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const r13::Error &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(PlantSession, LogonAcceptsTheRightPasswordOnly)
{
    SmallPlant plant;
    {
        // The fixture creates this user as "ana" and the logon here says "Ana": case does not
        // matter in user names, and the session reports the name in upper case.
        Handle h(plant.path(), QStringLiteral("Ana"), QStringLiteral("ana-pw"));
        EXPECT_EQ(h.session().userName(), QStringLiteral("ANA"));
        EXPECT_EQ(h.scalar(QStringLiteral("SELECT r13_user()")).toString(), QStringLiteral("ANA"));
    }
    // A wrong password and an unknown user give the same message, naming neither.
    const QString wrongPassword = errorOf([&] { Handle(plant.path(), QStringLiteral("ANA"), QStringLiteral("bruno-pw")); });
    // The password is a valid one, but it belongs to ANA, so it must not help a name that does not
    // exist.
    const QString unknownUser = errorOf([&] { Handle(plant.path(), QStringLiteral("CARLA"), QStringLiteral("ana-pw")); });
    const QString empty = errorOf([&] { Handle(plant.path(), QString(), QString()); });
    EXPECT_TRUE(wrongPassword.contains(QStringLiteral("invalid user name or password"))) << qPrintable(wrongPassword);
    EXPECT_TRUE(wrongPassword.contains(plant.path()));
    // Whole messages are compared, since any difference would tell the caller which user names
    // exist.
    EXPECT_EQ(wrongPassword, unknownUser);
    EXPECT_EQ(wrongPassword, empty);
    EXPECT_FALSE(wrongPassword.contains(QStringLiteral("bruno-pw")));
}

TEST(PlantSession, RefusesFilesThatAreNotPlantDatabases)
{
    SmallPlant plant;
    // An SQLite file without the plant metadata, and a file that is not SQLite at all.
    const QString other = plant.file(QStringLiteral("other.db"));
    {
        sqlite3 *db = nullptr;
        // sqlite3_open creates the file when it is missing, unlike the open in Handle.
        sqlite3_open(QFile::encodeName(other).constData(), &db);
        // The table bears the name of a real plant table, so the file has to be told apart by its
        // missing metadata and not by its table names.
        sqlite3_exec(db, "CREATE TABLE FAMILIA (ID_FAMILIA INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString text = plant.file(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' do not begin with the header of an SQLite file, which leads to the
        // longer of the two messages below.
        f.write(QByteArray(4096, 'x'));
    }
    // Only the path is made here. The file must not exist, as the last check of the test relies on
    // it.
    const QString missing = plant.file(QStringLiteral("missing.db"));
    struct Case {
        QString file, expected;
    } cases[] = {
        {other, QStringLiteral("'%1' is not a plant database").arg(other)},
        {text, QStringLiteral("'%1' is not a plant database (not an SQLite database file)").arg(text)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf([&] { Handle(c.file, QStringLiteral("ANA"), QStringLiteral("ana-pw")); }), c.expected);

    // Through the data layer, a missing file is named too, and nothing is created.
    for (const QString &file : {missing, other, text}) {
        // A new connection for each file, so that one failed open cannot influence the next.
        r13::db::Connection conn;
        conn.setDatabase(file);
        conn.setUserName(QStringLiteral("ANA"));
        conn.setPassword(QStringLiteral("ana-pw"));
        const QString msg = errorOf([&] { conn.open(); });
        // Only the path is looked for, because the three files fail for different reasons and with
        // different texts.
        EXPECT_TRUE(msg.contains(file)) << qPrintable(msg);
        EXPECT_FALSE(conn.isOpen());
    }
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(PlantSession, PlantTablesNeedTheRole)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    // Covers a bare table name, names qualified by two schemas, and a write; without the role all
    // four must fail.
    for (const char *sql : {"SELECT COUNT(*) FROM FAMILIA", "SELECT COUNT(*) FROM TALVA_PCP.FAMILIA",
                            "SELECT SIGLA FROM TALVA_PEC.DESTINO_ABATE", "DELETE FROM EMPRESA"})
        EXPECT_THROW(h.scalar(QString::fromLatin1(sql)), DatabaseError) << sql;

    // The scratch table and the session functions work without it.
    h.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10)"));
    EXPECT_EQ(h.scalar(QStringLiteral("SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1")).toInt(), 10);
    // No company has been set on this session yet, so the function gives NULL rather than 0.
    EXPECT_TRUE(h.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__GET_EMPRESA()")).isNull());

    // A failed attempt must leave the role off, which is checked both through roleEnabled() and by
    // reading a plant table again.
    const QString wrong = errorOf([&] { h.scalar(QStringLiteral("SELECT r13_set_role('TALVA_USER', 'guess')")); });
    EXPECT_EQ(wrong, QStringLiteral("Missing or invalid password for role 'TALVA_USER'"));
    EXPECT_FALSE(h.session().roleEnabled());
    EXPECT_THROW(h.scalar(QStringLiteral("SELECT COUNT(*) FROM FAMILIA")), DatabaseError);
    // An unknown role gets a message of its own, whatever the password.
    EXPECT_EQ(errorOf([&] { h.scalar(QStringLiteral("SELECT r13_set_role('DBA', 'x')")); }),
              QStringLiteral("Role 'DBA' does not exist"));

    // From here on the same session can read plant tables, by qualified and by bare name. The
    // counts are the fixture's two companies and four destinations.
    h.enableRole();
    EXPECT_TRUE(h.session().roleEnabled());
    EXPECT_EQ(h.scalar(QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")).toInt(), 2);
    EXPECT_EQ(h.scalar(QStringLiteral("SELECT COUNT(*) FROM DESTINO_ABATE")).toInt(), 4);

    // Users, grants and hashes stay out of reach, and no other file can be attached.
    for (const char *sql : {"SELECT SENHA FROM R13_USUARIO", "SELECT * FROM TALVA_PCP.R13_USUARIO",
                            "SELECT VALOR FROM R13_INFO", "INSERT INTO R13_USUARIO_EMPRESA VALUES ('BRUNO', 1)",
                            "DROP TABLE R13_USUARIO"})
        EXPECT_THROW(h.scalar(QString::fromLatin1(sql)), DatabaseError) << sql;
    EXPECT_THROW(h.exec(QStringLiteral("ATTACH DATABASE ':memory:' AS X")), DatabaseError);
}

TEST(PlantSession, ScratchRowsArePrivateToEachConnection)
{
    SmallPlant plant;
    // Both handles are open on the same file at the same time, and both use CHAVE 1, so a shared
    // table would show up as mixed rows.
    Handle ana(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    Handle bruno(plant.path(), QStringLiteral("BRUNO"), QStringLiteral("bruno-pw"));
    ana.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 10), (1, 20)"));
    bruno.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 99)"));
    EXPECT_EQ(ana.scalar(QStringLiteral("SELECT GROUP_CONCAT(NUMERO) FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1")).toString(),
              QStringLiteral("10,20"));
    EXPECT_EQ(bruno.scalar(QStringLiteral("SELECT GROUP_CONCAT(NUMERO) FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1")).toString(),
              QStringLiteral("99"));
    // If the table were shared, this would also delete ana's two rows, which the next check
    // counts.
    bruno.exec(QStringLiteral("DELETE FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1"));
    EXPECT_EQ(ana.scalar(QStringLiteral("SELECT COUNT(*) FROM TALVA.CLAUSULA_IN")).toInt(), 2);
    // The declared types the data-type map rules read.
    EXPECT_EQ(ana.scalar(QStringLiteral("SELECT type FROM pragma_table_info('CLAUSULA_IN', 'TALVA') WHERE name = 'CARACTER'")).toString(),
              QStringLiteral("VARCHAR2(4000)"));
}

TEST(PlantSession, CompanyRoutines)
{
    SmallPlant plant;
    Handle ana(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    Handle bruno(plant.path(), QStringLiteral("BRUNO"), QStringLiteral("bruno-pw"));
    // ANA is granted company 1 only, yet setting 2 succeeds: choosing the current company does not
    // check the grant, which is the job of TALVA__PERMISSAO_EMPRESA below.
    ana.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__SET_EMPRESA(2)"));
    EXPECT_EQ(ana.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__GET_EMPRESA()")).toInt(), 2);
    EXPECT_TRUE(bruno.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__GET_EMPRESA()")).isNull()) << "per session";
    EXPECT_EQ(ana.session().currentCompany(), 2);
    // A value that is not a number is refused, and the company set before, 2, must stay in force.
    EXPECT_THROW(ana.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__SET_EMPRESA('abc')")), DatabaseError);
    EXPECT_EQ(ana.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__GET_EMPRESA()")).toInt(), 2);

    // The argument is pasted as SQL, so "1.0" arrives as a real number and must still match
    // company 1. toInt() turns a NULL answer into 0 as well, so an expected 0 only means that
    // permission was not given.
    struct Case {
        Handle *h;
        const char *arg;
        int expected;
    } cases[] = {{&ana, "1", 1}, {&ana, "2", 0}, {&ana, "1.0", 1}, {&ana, "NULL", 0}, {&bruno, "1", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.h->scalar(QStringLiteral("SELECT TALVA__PERMISSAO_EMPRESA(%1)").arg(QLatin1String(c.arg))).toInt(), c.expected)
            << c.h->session().userName().toStdString() << " " << c.arg;

    // The flag starts off and is turned on by calling the routine, not by logging on.
    EXPECT_FALSE(ana.session().nlsParametersSet());
    ana.scalar(QStringLiteral("SELECT TALVA__SET_NLS_PARAMETERS()"));
    EXPECT_TRUE(ana.session().nlsParametersSet());
}

// A row without a side counts for both sides, and 'AB' keeps only destinations that hold on A and
// on B. So MI, which has a row for side A alone, appears for 'A' but not for 'AB'. Rows tied to an
// entry lot count only when that lot is passed, while rows without a lot count for every lot: 50
// adds HILTON, 51 does not. The names come out in alphabetical order, not by ID.
TEST(PlantSession, ConcatenaDestinoBySide)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    h.enableRole();
    // The side may be in lower case, as 'ab' shows. A carcass without rows, a NULL carcass and a
    // NULL side give NULL, not an empty string or an error.
    struct Case {
        const char *args;
        QVariant expected;
    } cases[] = {
        {"7, 'A', NULL", "CHINA, MI, UE"},
        {"7, 'B', NULL", "CHINA, UE"},
        {"7, 'AB', NULL", "CHINA, UE"},        // the whole carcass: UE, and CHINA on both sides
        {"7, 'A', 50", "CHINA, HILTON, MI, UE"},  // HILTON only within entry lot 50
        {"7, 'ab', 51", "CHINA, UE"},
        {"8, 'A', NULL", QVariant()},           // no conformity rows
        {"NULL, 'A', NULL", QVariant()},
        {"7, NULL, NULL", QVariant()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(h.scalar(QStringLiteral("SELECT TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(%1)").arg(QLatin1String(c.args))),
                  c.expected)
            << c.args;
    // The message uses the dotted name of the routine, although SQL calls it with double
    // underscores.
    EXPECT_EQ(errorOf([&] { h.scalar(QStringLiteral("SELECT TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(7, 'C', NULL)")); }),
              QStringLiteral("TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO: side must be 'A', 'B' or 'AB', not 'C'"));

    // A conformity row the plant writes later (a session writes none) is seen by the next call:
    // no stale answer.
    {
        // A plain connection without a session does the writing, while h stays open on the same
        // file.
        sqlite3 *plantDb = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(plant.path()).constData(), &plantDb), SQLITE_OK);
        // This puts destination 3, MI, on side B as well. Together with the fixture's row for side
        // A, it now covers the whole carcass, so 'AB' must gain MI.
        const int rc = sqlite3_exec(plantDb, "INSERT INTO CONFORMIDADE_DESTINO VALUES (99, 7, 'B', 3, NULL)", nullptr, nullptr, nullptr);
        // Closed before rc is checked, because a failing ASSERT leaves the test at once and would
        // leak the connection.
        sqlite3_close(plantDb);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    EXPECT_EQ(h.scalar(QStringLiteral("SELECT TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(7, 'AB', NULL)")).toString(),
              QStringLiteral("CHINA, MI, UE"));
}

TEST(PlantSession, ServerClockFollowsR13ServerNow)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    // The variable is set after the session was opened, so the clock has to read it at the call
    // and not at logon.
    qputenv("R13_SERVER_NOW", "2025-03-10 14:30:05");
    const double fixed = h.scalar(QStringLiteral("SELECT r13_sysdate()")).toDouble();
    // Dates are day numbers counted from 30 December 1899, which makes 10 March 2025 day 45726.
    // The time is the fraction of the day: 14:30:05 is 52205 seconds, about 0.6042.
    EXPECT_DOUBLE_EQ(fixed, 45726.0 + (14 * 3600 + 30 * 60 + 5) / 86400.0);
    // The same day in another notation must raise an error and not fall back to the real clock.
    qputenv("R13_SERVER_NOW", "10/03/2025");
    EXPECT_THROW(h.scalar(QStringLiteral("SELECT r13_sysdate()")), DatabaseError);
    // The environment belongs to the whole process, so a value left behind would also reach later
    // tests; the checks below need the real clock.
    qunsetenv("R13_SERVER_NOW");
    const double now = h.scalar(QStringLiteral("SELECT r13_sysdate()")).toDouble();
    EXPECT_DOUBLE_EQ(now * 86400.0, std::round(now * 86400.0)) << "whole seconds";
    // The day number of today is worked out from the known 45726. The time of day adds less than
    // one, hence the tolerance of 1.0.
    EXPECT_NEAR(now, 45726.0 + QDate(2025, 3, 10).daysTo(QDate::currentDate()), 1.0);
}

TEST(PlantSession, WorksThroughTheEmbeddedDriver)
{
    SmallPlant plant;
    r13::db::Connection conn;
    conn.setDatabase(plant.path());
    conn.setUserName(QStringLiteral("ana"));
    conn.setPassword(QStringLiteral("ana-pw"));
    conn.params().setValue(QStringLiteral("SQLDialect"), QStringLiteral("SQLite"));
    // Before the role, the refusal names the table and the reason.
    r13::db::Query early(conn);
    // The connection has only been configured so far; opening this query has to bring up the
    // session too, and then fails on the role and not on the logon.
    early.setSql(QStringLiteral("SELECT COUNT(*) FROM TALVA_PCP.FAMILIA"));
    EXPECT_TRUE(errorOf([&] { early.open(); }).startsWith(QStringLiteral(
        "Access to TALVA_PCP.FAMILIA refused: the role TALVA_USER is not enabled on this session")));
    r13::db::Query role(conn);
    role.setSql(QStringLiteral("SELECT r13_set_role('TALVA_USER', :p)"));
    // The SQL says :p and the lookup says "P": parameter names are matched without regard to case.
    // Binding the password also keeps it out of the SQL text.
    role.paramByName(QStringLiteral("P")).setAsString(plantdbtest::kRolePassword);
    // Opening the query runs the function. The role then belongs to the session of conn, so the
    // next query on that connection can read plant tables.
    role.open();
    r13::db::Query q(conn);
    q.setSql(QStringLiteral("SELECT SIF FROM TALVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :c"));
    q.paramByName(QStringLiteral("C")).setAsInteger(2);
    q.open();
    // An ASSERT, because reading value(0) makes no sense without a row.
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(0).toInt64(), 2345);

    r13::db::Connection wrong;
    wrong.setDatabase(plant.path());
    wrong.setUserName(QStringLiteral("ana"));
    wrong.setPassword(QStringLiteral("nope"));
    EXPECT_THROW(wrong.open(), DatabaseError);
}

TEST(PlantSession, ASiblingHasTheSessionsRightsWithoutALogonAgain)
{
    SmallPlant plant;
    Handle ana(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    // ana gets the role, a company and the NLS flag, while bruno stays as he logged on, so the
    // siblings show that set and unset state are both carried over.
    ana.enableRole();
    ana.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__SET_EMPRESA(2)"));
    ana.scalar(QStringLiteral("SELECT TALVA__SET_NLS_PARAMETERS()"));
    Handle bruno(plant.path(), QStringLiteral("BRUNO"), QStringLiteral("bruno-pw"));
    {
        // Passwords changed since the logons: a sibling does not log on again.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(plant.path()).constData(), &db), SQLITE_OK);
        // The new value is not a valid password hash, so any logon after this point would fail.
        // The siblings below can only open if they skip it.
        ASSERT_EQ(sqlite3_exec(db, "UPDATE R13_USUARIO SET SENHA = 'changed'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Handle anaSibling(plant.path(), ana), brunoSibling(plant.path(), bruno);

    // The company is compared as a whole QVariant: scalar() gives integers as qlonglong, hence
    // qlonglong(2), and NULL as an empty QVariant.
    const struct {
        const Handle *sibling;
        const char *user;
        bool role;
        QVariant company;
        bool nls;
    } cases[] = {{&anaSibling, "ANA", true, QVariant(qlonglong(2)), true}, {&brunoSibling, "BRUNO", false, QVariant(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        const Handle &s = *c.sibling;
        EXPECT_EQ(s.session().userName(), QLatin1String(c.user));
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT r13_user()")).toString(), QLatin1String(c.user));
        EXPECT_EQ(s.session().roleEnabled(), c.role);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__GET_EMPRESA()")), c.company);
        EXPECT_EQ(s.session().nlsParametersSet(), c.nls);
        if (c.role)
            EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")).toInt(), 2);
        else
            EXPECT_THROW(s.scalar(QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")), DatabaseError);
        // Password hashes stay closed to both siblings, including the one that has the role.
        EXPECT_THROW(s.scalar(QStringLiteral("SELECT SENHA FROM R13_USUARIO")), DatabaseError);
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM TALVA.CLAUSULA_IN")).toInt(), 0);
    }
    // Its own session from then on: a change of company stays with the sibling.
    anaSibling.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__SET_EMPRESA(1)"));
    // The sibling now has company 1; the session it came from must still have 2, so the state was
    // copied and not shared.
    EXPECT_EQ(ana.session().currentCompany(), 2);
}

TEST(PlantSession, ScratchRowsAreCopiedAsTheyAre)
{
    SmallPlant plant;
    Handle ana(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    Handle sibling(plant.path(), ana);
    // The rows cover what a careless copy would lose: a repeated CHAVE, an order that is not
    // sorted (30 before 10), NULLs, fractions, and a blob that contains a zero byte.
    ana.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER) VALUES "
                            "(1, 30, NULL, NULL), (1, 10, NULL, NULL), (2, 2.5, 45000.25, 'texto'), (3, NULL, NULL, x'00ff')"));
    // These two rows must be gone afterwards: the copy replaces what the target holds and does not
    // add to it.
    sibling.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 99), (7, 7)"));
    // quote() shows the storage type along with the value, so a blob that became text, or a NULL
    // that became 0, would change the string. Ordering by rowid makes the order of insertion part
    // of the comparison.
    const QString rows = QStringLiteral("SELECT GROUP_CONCAT(quote(CHAVE) || ' ' || quote(NUMERO) || ' ' || quote(DATA) || ' ' || "
                                        "quote(CARACTER), '; ') FROM (SELECT * FROM TALVA.CLAUSULA_IN ORDER BY rowid)");
    // The source comes first and the target second.
    r13::plantdb::copyScratchRows(ana.db(), sibling.db());
    EXPECT_EQ(sibling.scalar(rows).toString(), ana.scalar(rows).toString());
    EXPECT_EQ(sibling.scalar(rows).toString(),
              QStringLiteral("1 30 NULL NULL; 1 10 NULL NULL; 2 2.5 45000.25 'texto'; 3 NULL NULL X'00FF'"));
    // Autocommit is on again, so the copy has left no transaction open on the target.
    EXPECT_EQ(sqlite3_get_autocommit(sibling.db()), 1);
}
