// The ODBC driver against a real ODBC driver: Debian's SQLite ODBC driver registered with
// unixODBC through private odbcinst.ini and odbc.ini files (ODBCSYSINI, ODBCINI), on a demo plant
// database whose data source loads the plant extension. Everything read through "odbc:" is
// compared with what the embedded driver reads from the same file.
#include "moduleconfig.h"
#include "oracle/reportrun.h"

#include "core/error.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "db/odbc/odbcdriver.h"

#include <QCryptographicHash>
#include <sqlite3.h>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace r13;

namespace {

// Runs the same statements through the embedded driver and through "odbc:" on one demo database
// and compares the results as lists of text rows. The suite's set-up writes the database, the ini
// files and the environment before a connection opens; after that each test gets two freshly
// logged-on libraries. both() sends one statement to each, onBoth() runs helper routines on each
// by switching data::Global_Library, and dump() and expectSameRows() turn datasets into text and
// compare them. The last test loads the plant extension into a plain SQLite handle instead.
const QString kRolePassword = QStringLiteral("ODBCROLE7PASSWORD");
// What follows "odbc:" is an ODBC connection string; DSN=plant names the [plant] section of the
// odbc.ini written below.
const QString kOdbc = QStringLiteral("odbc:DSN=plant");

// ASSERT_TRUE needs a void function and leaves only this one: after a failed open the failure is
// recorded and the caller goes on.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Every field of every row as text, with its type. Numbers and dates are written to 15
// significant digits: the SQLite ODBC driver hands every number over as text of that precision,
// so the last bits of a sum or a date-time's fraction may differ from the embedded reading (by a
// few microseconds on a date), never a shown digit.
QStringList dump(db::ClientDataSet &ds)
{
    // Row 0 holds the names and types of the fields, so a dump has one line more than the dataset
    // has records, and an empty result still gives one line.
    QStringList rows;
    QStringList head;
    for (int f = 0; f < ds.fieldCount(); ++f)
        head << ds.fieldDef(f).name + QLatin1Char(':') + db::dataTypeName(ds.fieldDef(f).type);
    rows << head.join(QLatin1Char('|'));
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Variant v = ds.valueAt(r, f);
            cells << (v.isNullOrEmpty() ? QStringLiteral("<null>")
                      : v.isString()    ? v.toString()
                      : v.type() == varBlob ? QString::fromLatin1(QCryptographicHash::hash(v.toBlob(), QCryptographicHash::Sha1).toHex())
                                        : QString::number(v.toDouble(), 'g', 15));
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString checksum(const QStringList &rows)
{
    return QString::fromLatin1(QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Same rows in the same order, or the first row that differs.
void expectSameRows(const QStringList &embedded, const QStringList &odbc, const QString &what)
{
    // A different row count doesn't end the comparison: the rows both sides have are still
    // compared, which often shows where they part. A difference at row 0 is one of field names or
    // types.
    EXPECT_EQ(embedded.size(), odbc.size()) << qPrintable(what);
    for (qsizetype i = 0; i < qMin(embedded.size(), odbc.size()); ++i) {
        if (embedded[i] != odbc[i]) {
            ADD_FAILURE() << qPrintable(what) << ": row " << i << " differs\nembedded: " << qPrintable(embedded[i])
                          << "\nodbc:     " << qPrintable(odbc[i]);
            // Stops at the first difference, since one missing row would make all rows after it
            // differ too.
            return;
        }
    }
    EXPECT_EQ(checksum(embedded), checksum(odbc)) << qPrintable(what);
}

// Fixture whose directory and database last for the whole suite, while the two libraries are made
// anew for each test. Both libraries work on the same file, so what one test writes there can be
// seen by later ones.
class Odbc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Fixes the server's clock on the day also given to makeDemoPlant, so that a test can
        // compare the server time with an exact value.
        qputenv("R13_SERVER_NOW", "2025-03-10 15:30:00");
        // The tests lean on what these arguments produce, such as weighing 1354, a report of more
        // than 256 rows and a logo of more than 8192 bytes. Check them when changing a number
        // here.
        s_dir = tests::makeDemoPlant(1500, kRolePassword, QDate(2025, 3, 10));
        const QString plant = s_dir->filePath(QStringLiteral("plant.db"));
        writeFile(s_dir->filePath(QStringLiteral("odbcinst.ini")),
                  QStringLiteral("[R13 SQLite3]\nDriver=%1\n").arg(QLatin1String(R13_SQLITE_ODBC_DRIVER)));
        // The Driver value must match the section name in odbcinst.ini. Both sources open the same
        // database, but [bare] has no LoadExt, which the refusal test needs. One call of arg with
        // both values fills the text in a single pass, so a percent sign in a path isn't taken for
        // a place to fill.
        writeFile(s_dir->filePath(QStringLiteral("odbc.ini")),
                  QStringLiteral("[plant]\nDriver=R13 SQLite3\nDatabase=%1\nNoCreat=1\nLoadExt=%2\n\n"
                                 "[bare]\nDriver=R13 SQLite3\nDatabase=%1\nNoCreat=1\n")
                      .arg(plant, QLatin1String(R13_PLANT_EXTENSION)));
        // The role password here must be the one the database was built with, or the role can't be
        // enabled after connecting.
        test::writeModuleConfig(s_dir->filePath(QStringLiteral("r13.conf")), test::roleConfig(kRolePassword));
        // Nothing system-wide: the driver manager reads these two files only.
        qputenv("ODBCSYSINI", s_dir->path().toLocal8Bit());
        // ODBCINI names a file, but ODBCSYSINI names a directory in which unixODBC looks for
        // odbcinst.ini, so that file's name can't be chosen freely. Both must be set before the
        // first ODBC connection.
        qputenv("ODBCINI", s_dir->filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the files in it; by now the last test's TearDown
        // has released both libraries.
        delete s_dir;
        s_dir = nullptr;
    }

    static QString plantFile() { return s_dir->filePath(QStringLiteral("plant.db")); }

    // The module's data module connected to database as the host connects it: role, national
    // language parameters and company set up after connecting.
    static std::unique_ptr<data::TGlobal_Library> library(const QString &database, const QString &password = QStringLiteral("demo"))
    {
        auto lib = std::make_unique<data::TGlobal_Library>();
        db::Connection &c = lib->DBXConnection;
        c.setDatabase(database);
        c.setUserName(QStringLiteral("DEMO"));
        c.setPassword(password);
        // Set before open, because the company is set up as part of connecting; the session test
        // expects to read this 1 back.
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c.open();
        return lib;
    }

    // Runs one statement on both drivers through the same calls and returns the two dumps.
    struct Both {
        QStringList embedded, odbc;
    };
    // Calls bind once for each driver, so it must give the same values both times and change
    // nothing but the query it is handed.
    Both both(const QString &sql, const std::function<void(db::Query &)> &bind = {})
    {
        Both out;
        // The pairs hold pointers, so although the loop copies each pair, writing through rows
        // fills the matching list in out.
        for (auto [lib, rows] : {std::pair{m_embedded.get(), &out.embedded}, std::pair{m_odbc.get(), &out.odbc}}) {
            db::Query q(lib->DBXConnection);
            q.setSql(sql);
            // Calling an empty std::function throws, so statements without binds skip this step.
            if (bind)
                bind(q);
            db::ClientDataSet ds;
            ds.loadFrom(q);
            *rows = dump(ds);
        }
        return out;
    }

    void SetUp() override
    {
        m_embedded = library(plantFile());
        m_odbc = library(kOdbc);
        // A plain pointer to a library that m_odbc owns. Helper routines called outside onBoth
        // therefore work through ODBC.
        data::Global_Library = m_odbc.get();
    }
    void TearDown() override
    {
        // Cleared before the libraries go, so that the global never points to a destroyed one.
        data::Global_Library = nullptr;
        m_odbc.reset();
        m_embedded.reset();
    }

    // Runs f with the routines of Part-free helpers on one data module, then the other.
    template <typename F>
    auto onBoth(F f)
    {
        // f takes no argument and must reach its connection through the global library; if it
        // captured a fixed one, that library would be compared with itself. The pair returned has
        // the embedded result first and the ODBC result second, and the global ends on the ODBC
        // library, as SetUp left it.
        data::Global_Library = m_embedded.get();
        auto a = f();
        data::Global_Library = m_odbc.get();
        auto b = f();
        return std::pair{a, b};
    }

    static inline QTemporaryDir *s_dir = nullptr;
    std::unique_ptr<data::TGlobal_Library> m_embedded, m_odbc;
};

TEST_F(Odbc, SessionSetUpRunsThroughTheDataSource)
{
    // Reads back what connecting has set up: the company from DEFAULT COMPANY and the user name.
    db::Query q(m_odbc->DBXConnection);
    q.setSql(QStringLiteral("SELECT TALVA.PKG_TALVA.GET_EMPRESA EMPRESA, TRIM(USER) USUARIO FROM DUAL"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("USUARIO")).asString(), QStringLiteral("DEMO"));
    q.close();

    // Changes the company on the open connection. The query was closed first, so opening it again
    // runs the statement anew and reads the session's new value instead of the old row.
    m_odbc->SetEmpresa(2);
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 2);
}

TEST_F(Odbc, HelperRoutinesGiveWhatTheEmbeddedDriverGives)
{
    // The pairs are nested: the outer one is embedded and ODBC, the inner one is family 201 and
    // the code 987654, which no family has. So family.second.second is the ODBC answer for the
    // missing code, and it must be null.
    const auto family = onBoth([] {
        return std::pair{data::BuscaValorCampo(data::mainConnection(), QStringLiteral("TALVA_PCP.FAMILIA"), QStringLiteral("DESCRICAO"),
                                               QStringLiteral("CODIGO_FAMILIA"), QString(), Variant::fromDouble(201)),
                         data::BuscaValorCampo(data::mainConnection(), QStringLiteral("TALVA_PCP.FAMILIA"), QStringLiteral("DESCRICAO"),
                                               QStringLiteral("CODIGO_FAMILIA"), QString(), Variant::fromDouble(987654))};
    });
    // Without this check two empty answers would pass as equal.
    EXPECT_FALSE(family.first.first.toString().isEmpty());
    EXPECT_EQ(family.first.first, family.second.first);
    EXPECT_TRUE(family.second.second.isNull());

    const auto clock = onBoth([] { return data::DataHoraServidor(data::mainConnection()); });
    EXPECT_EQ(clock.first, encodeDateTime(2025, 3, 10, 15, 30, 0));
    EXPECT_EQ(clock.first, clock.second);

    const auto logo = onBoth([] { return data::LogotipoEmpresa(data::mainConnection()); });
    EXPECT_FALSE(logo.second.isNull());
    EXPECT_EQ(logo.first, logo.second);

    // The IN-list scratch rows of each kind land in their column on both sides.
    const auto scratch = onBoth([this] {
        // Clears key 5 first, so that rows left by an earlier run don't enter the count.
        data::LimpaClausulaIn(data::mainConnection(), 5);
        data::InsereClausulaIn(data::mainConnection(), 5, Variant::fromInt32(42));
        data::InsereClausulaIn(data::mainConnection(), 5, Variant::fromDateTime(encodeDateTime(2025, 3, 10, 6, 0, 0)));
        // The text has letters outside ASCII, so it also shows whether the encoding survives the
        // way in and back.
        data::InsereClausulaIn(data::mainConnection(), 5, Variant::fromString(QStringLiteral("Habilitação")));
        db::Query q(data::Global_Library->DBXConnection);
        q.setSql(QStringLiteral("SELECT CHAVE, NUMERO, DATA, CARACTER FROM TALVA.CLAUSULA_IN WHERE CHAVE = 5 ORDER BY NUMERO, DATA"));
        db::ClientDataSet ds;
        ds.loadFrom(q);
        return dump(ds);
    });
    // The heading line and the three rows inserted.
    EXPECT_EQ(scratch.first.size(), 4);
    expectSameRows(scratch.first, scratch.second, QStringLiteral("scratch rows"));
}

// Runs each case through both(), so the same bind code serves the two drivers. In the first case
// :D occurs twice and is bound once, under a lower-case name. In the null case NVL gives 7 for a
// null, so every family is counted; had the bind arrived as another value than 7, none would be.
TEST_F(Odbc, BindsOfEveryDeclaredTypeSelectTheSameRows)
{
    const DateTime day = encodeDate(2025, 3, 8);
    struct Case {
        const char *name, *sql;
        std::function<void(db::Query &)> bind;
    } cases[] = {
        {"date", "SELECT COUNT(*) N FROM TALVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE BETWEEN :D AND :D + 0.99999",
         [&](db::Query &q) { q.paramByName(QStringLiteral("d")).setAsDate(day); }},
        {"date-time", "SELECT ID_PESAGEM_DESOSSA, PESO, DATA_MOVIMENTO FROM TALVA_PEC.PESAGEM_DESOSSA "
                      "WHERE DATA_MOVIMENTO BETWEEN :INICIO AND :FIM ORDER BY 1",
         [&](db::Query &q) {
             // Date-times count in days, so 6.0 / 24 is 0.25, or 06:00, and the upper bound below
             // is 14:00. Written as 6 / 24 it would be an integer division giving 0.
             q.paramByName(QStringLiteral("INICIO")).setAsDateTime(day + 6.0 / 24);
             q.paramByName(QStringLiteral("FIM")).setAsDateTime(day + 14.0 / 24);
         }},
        {"float", "SELECT DESCRICAO, REFERENCIA_RASTREABILIDADE FROM TALVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :1",
         [](db::Query &q) { q.paramByName(QStringLiteral("1")).setAsFloat(301); }},
        {"integer", "SELECT CODIGO_FAMILIA, DESCRICAO FROM TALVA_PCP.FAMILIA WHERE REFERENCIA_RASTREABILIDADE = :R ORDER BY 1",
         [](db::Query &q) { q.paramByName(QStringLiteral("R")).setAsInteger(1); }},
        {"text", "SELECT ID_DESTINO_ABATE, DESCRICAO FROM TALVA_PEC.DESTINO_ABATE WHERE SIGLA = :SIGLA",
         [](db::Query &q) { q.paramByName(QStringLiteral("SIGLA")).setAsString(QStringLiteral("UE")); }},
        // A value bound as it is stored must find its row: binds travel exactly, not as rounded text.
        {"a stored date-time bound as a float", "SELECT ID_PESAGEM_DESOSSA FROM TALVA_PEC.PESAGEM_DESOSSA WHERE DATA_MOVIMENTO = :T",
         [this](db::Query &q) {
             // Both passes read the value through the embedded driver, so both bind the same
             // number and only the bind itself is tested.
             db::Query stored(m_embedded->DBXConnection);
             stored.setSql(QStringLiteral("SELECT DATA_MOVIMENTO FROM TALVA_PEC.PESAGEM_DESOSSA WHERE ID_PESAGEM_DESOSSA = 1354"));
             stored.open();
             // The statement compares with =, so the last bit counts. A double may need 17
             // significant digits to be told from its neighbours; sent as text of 15 it could miss
             // its own row.
             q.paramByName(QStringLiteral("T")).setAsFloat(stored.value(0).toDouble());
         }},
        {"null", "SELECT COUNT(*) N FROM TALVA_PCP.FAMILIA WHERE NVL(:X, 7) = 7",
         [](db::Query &q) { q.paramByName(QStringLiteral("X")).setValue(Variant::null()); }},
    };
    for (const Case &c : cases) {
        const Both rows = both(QString::fromUtf8(c.sql), c.bind);
        // The heading is one line, so more than one means at least one row; two empty results
        // would agree without testing anything.
        EXPECT_GT(rows.embedded.size(), 1) << c.name << ": the case must select something";
        expectSameRows(rows.embedded, rows.odbc, QString::fromUtf8(c.name));
    }
}

TEST_F(Odbc, BlobComesWholeAndTheSame)
{
    // Compares the logos by their SHA-1 in the dumps; the rest of the test looks at the bytes
    // themselves.
    const Both rows = both(QStringLiteral("SELECT CODIGO_EMPRESA, LOGOTIPO FROM TALVA_FIS.EMPRESA ORDER BY 1"));
    expectSameRows(rows.embedded, rows.odbc, QStringLiteral("logos"));

    db::Query q(m_odbc->DBXConnection);
    q.setSql(QStringLiteral("SELECT LOGOTIPO FROM TALVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1"));
    q.open();
    EXPECT_EQ(q.field(0).dataType(), db::DataType::Blob);
    const QByteArray logo = q.value(0).toBlob();
    EXPECT_GT(logo.size(), 8192) << "read in more than one piece";
    // A bitmap file starts with BM, so the first piece stands at the front of the joined value.
    EXPECT_TRUE(logo.startsWith("BM"));
}

TEST_F(Odbc, ReportAndLegendGiveTheEmbeddedRows)
{
    const DateTime day = encodeDate(2025, 3, 8);
    // A filter set that changes a few fields comes from a lambda called on the spot, which leaves
    // the other fields at their defaults.
    struct Case {
        const char *name;
        tests::ReportFilters filters;
    } cases[] = {
        {"everything on line 1", {}},
        {"by deboning time", [] { tests::ReportFilters f; f.ordenacao = 1; return f; }()},
        {"slaughter day and deboning hours", [&] {
             tests::ReportFilters f;
             // The two flags switch on the date ranges set below: slaughter from 6 to 8 March, and
             // deboning from 8 March 06:00 to 10 March 14:00.
             f.filtrarAbate = f.filtrarDesossa = 1;
             f.abate = day - 2;
             f.abateFinal = day;
             f.inicial = day + 6.0 / 24;
             f.final_ = day + 2 + 14.0 / 24;
             return f;
         }()},
        {"hindquarters without sequestration rooms", [] {
             tests::ReportFilters f;
             f.referencia = 1;
             f.sequestro = 0;
             return f;
         }()},
        {"listed production orders", [] {
             tests::ReportFilters f;
             f.ops = {20, 21, 22, 58, 59};
             return f;
         }()},
    };
    // Gathered over all cases, since a narrow filter may give few rows: one ODBC result of 257
    // rows or more is enough.
    bool crossedBlocks = false;
    for (const Case &c : cases) {
        for (const char *query : {"Q_Relatorio", "Q_Legenda"}) {
            db::ClientDataSet embedded, odbc;
            tests::runReport(m_embedded->DBXConnection, QLatin1String(query), c.filters, embedded);
            tests::runReport(m_odbc->DBXConnection, QLatin1String(query), c.filters, odbc);
            crossedBlocks = crossedBlocks || odbc.recordCount() > 256;
            expectSameRows(dump(embedded), dump(odbc), QStringLiteral("%1, %2").arg(QLatin1String(query), QLatin1String(c.name)));
        }
    }
    EXPECT_TRUE(crossedBlocks) << "one report must span several fetch blocks";
}

TEST_F(Odbc, FormListsGiveTheEmbeddedRows)
{
    for (const char *query : {"Q_LinhaProducao", "Q_Familia"}) {
        const Both rows = both(reports::sqlText(QLatin1String(query)));
        // More than two lines means at least two rows after the heading, so the order of the rows
        // is compared as well.
        EXPECT_GT(rows.embedded.size(), 2) << query;
        expectSameRows(rows.embedded, rows.odbc, QLatin1String(query));
    }
}

// Provokes errors while a statement runs and while a connection opens, and looks in each message
// for the text that explains it. Passwords are looked for too, because an error quotes its
// statement, and a SET ROLE statement or a connection string can hold one.
TEST_F(Odbc, ErrorsCarryTheSqlstateAndNeverThePassword)
{
    db::Query q(m_odbc->DBXConnection);
    q.setSql(QStringLiteral("SELECT TALVA.PERMISSAO_EMPRESA('x') FROM DUAL"));
    try {
        q.open();
        FAIL() << "a routine's error must reach the caller";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("is not a number"))) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QLatin1String("(SQLSTATE "))) << qPrintable(e.message());
        // The statement is quoted with the dotted routine name, as given to setSql, so a
        // maintainer can find it in the sources.
        EXPECT_TRUE(e.message().contains(QLatin1String("Statement: SELECT TALVA.PERMISSAO_EMPRESA"))) << qPrintable(e.message());
    }

    // Uses the same query object again, which also shows that a failed open leaves it usable.
    q.setSql(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY WROBK7UWMV4YQWDCJGC"));
    try {
        q.execSql();
        FAIL() << "a wrong role password must be refused";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("invalid password"))) << qPrintable(e.message());
        EXPECT_FALSE(e.message().contains(QLatin1String("WROBK7UWMV4YQWDCJGC"))) << qPrintable(e.message());
    }

    // The three cases fail at different stages: the logon, the driver manager, which reports IM002
    // for a data source name it doesn't find, and a source that connects without the plant
    // extension. The passwords are unusual strings, so a match in a message can't be chance.
    struct Refusal {
        const char *name, *database, *password, *expected;
    } refusals[] = {
        {"wrong password", "odbc:DSN=plant", "not-demo-7731", "invalid user name or password"},
        {"password in the connection string", "odbc:DSN=nosuchsource;PWD={p;w}", "not-demo-7731", "IM002"},
        {"data source without the extension", "odbc:DSN=bare", "not-demo-7731", "LoadExt="},
    };
    for (const Refusal &r : refusals) {
        db::Connection c;
        c.setDatabase(QLatin1String(r.database));
        c.setUserName(QStringLiteral("DEMO"));
        c.setPassword(QLatin1String(r.password));
        try {
            c.open();
            // ADD_FAILURE, not FAIL, so the other refusals are still tried.
            ADD_FAILURE() << r.name << ": connected";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(r.expected))) << r.name << ": " << qPrintable(e.message());
            EXPECT_FALSE(e.message().contains(QLatin1String(r.password))) << r.name << ": " << qPrintable(e.message());
            // In a connection string braces make the semicolon part of the value. Masking that
            // stopped at the first semicolon would leave the end of the password in the message.
            EXPECT_FALSE(e.message().contains(QLatin1String("p;w"))) << r.name << ": " << qPrintable(e.message());
        }
    }
}

// A driver's message longer than the first buffer it is read into comes whole: the routine's
// refusal quotes its argument, here 400 characters (the driver manager itself keeps 512 of a
// driver's message).
TEST_F(Odbc, LongErrorMessagesComeWhole)
{
    // 405 characters in all; the closing mark shows that the end of the argument arrived and not
    // just its repeated letters.
    const QString argument = QStringLiteral("abcdefghij").repeated(40) + QStringLiteral("<end>");
    db::Query q(m_odbc->DBXConnection);
    q.setSql(QStringLiteral("SELECT TALVA.PERMISSAO_EMPRESA(:v) FROM DUAL"));
    // Bound, not written into the text: the statement quoted in the error then holds only :v, so
    // the argument can be found only in the driver's own message.
    q.paramByName(QStringLiteral("v")).setValue(Variant::fromString(argument));
    try {
        q.open();
        FAIL() << "a routine's error must reach the caller";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1Char('\'') + argument + QStringLiteral("' is not a number")))
            << e.message().size() << " characters: " << qPrintable(e.message().right(200));
        EXPECT_TRUE(e.message().contains(QLatin1String("(SQLSTATE "))) << qPrintable(e.message().right(200));
    }
}

TEST_F(Odbc, StatementOutlivesItsConnection)
{
    db::Query q(m_odbc->DBXConnection);
    q.setSql(QStringLiteral("SELECT CODIGO_FAMILIA FROM TALVA_PCP.FAMILIA ORDER BY 1"));
    q.open();
    // Closes the connection while the query is still open on its first row; reading and moving on
    // must still work.
    m_odbc->DBXConnection.close();
    // The connection handle stays until its last statement goes.
    const qint64 first = q.field(0).asInteger();
    q.next();
    // The rows are sorted by code, so a greater value shows that next() reached another row and
    // didn't repeat the first.
    EXPECT_GT(q.field(0).asInteger(), first);
    q.close();
}

// The extension on a handle of the caller's: it logs on once, opens the tables with the role,
// refuses a second load, and leaves no statement behind that would keep sqlite3_close from
// closing the handle.
TEST_F(Odbc, PlantExtensionLetsItsHandleClose)
{
    sqlite3 *db = nullptr;
    // Opened without the create flag, so a wrong path fails here instead of making an empty
    // database.
    ASSERT_EQ(sqlite3_open_v2(plantFile().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Allows loading through the C function only; the SQL function load_extension() stays off.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db, R13_PLANT_EXTENSION, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // Gives "ok" or SQLite's message. Without a callback the rows are still computed but dropped.
    // The message is copied before it is freed, and freeing a null one does nothing.
    auto run = [&](const QString &sql) {
        char *message = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
        const QString text = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        return rc == SQLITE_OK ? QStringLiteral("ok") : text;
    };
    // The order of the next calls matters: before logon and role the table is refused, after both
    // it opens.
    EXPECT_TRUE(run(QStringLiteral("SELECT COUNT(*) FROM TALVA_PCP.FAMILIA")).contains(QLatin1String("not authorized")));
    EXPECT_EQ(run(QStringLiteral("SELECT r13_logon('demo', 'demo')")), QStringLiteral("ok"));
    EXPECT_EQ(run(QStringLiteral("SELECT r13_set_role('TALVA_USER', '%1')").arg(kRolePassword)), QStringLiteral("ok"));
    // A plain handle gets the routines under names with double underscores, not the dotted ones
    // used through the drivers. Calling them here gives them the chance to leave statements open,
    // which the final close would show.
    EXPECT_EQ(run(QStringLiteral("SELECT TALVA__PERMISSAO_EMPRESA(1), TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(1, 'AB', NULL), "
                                 "COUNT(*) FROM TALVA_PCP.FAMILIA")),
              QStringLiteral("ok"));
    EXPECT_TRUE(run(QStringLiteral("SELECT r13_logon('AUDITOR', 'x')")).contains(QLatin1String("already logged on")));
    EXPECT_NE(sqlite3_load_extension(db, R13_PLANT_EXTENSION, nullptr, &error), SQLITE_OK);
    sqlite3_free(error);
    // sqlite3_close returns SQLITE_BUSY while a prepared statement remains. sqlite3_close_v2 would
    // return OK and put off the closing, so it would prove nothing here.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK) << "a statement of the routines was left unfinalized";
}

} // namespace
