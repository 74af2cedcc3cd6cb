// The shared database routines on a real plant database: look-ups, the server clock, IN-list
// scratch rows by value type, and the company logo.
#include "plantfixture.h"

#include "data/global_library.h"
#include "data/talva7.h"
#include "core/error.h"
#include "db/query.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::data;

namespace {

// Lets Qt encode a real BMP picture into memory. The size is the caller's choice, so a test can
// recognise the decoded logo by its width and height.
QByteArray bmpBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// GoogleTest builds a new object for each test, so each has its own plant file. The fx member
// creates the database before SetUp adds rows and opens the module's connection. TearDown deletes
// the module, and with it the connection, before fx goes and its temporary folder is removed.
class Talva7 : public ::testing::Test {
protected:
    void SetUp() override
    {
        plantdb::PlantFile f(fx.dbPath);
        // Code 10 has a text and a number, code 11 a null text, and code 12 appears twice with
        // different ATIVO values, so that look-ups can meet several rows and narrow them by a
        // condition.
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 1}, {"CODIGO_FAMILIA", 10}, {"DESCRICAO", "TRASEIRO"}, {"REFERENCIA_RASTREABILIDADE", 3}});
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 2}, {"CODIGO_FAMILIA", 11}, {"DESCRICAO", QVariant()}});
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 3}, {"CODIGO_FAMILIA", 12}, {"DESCRICAO", "PRIMEIRO"}, {"ATIVO", 1}});
        f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 4}, {"CODIGO_FAMILIA", 12}, {"DESCRICAO", "SEGUNDO"}, {"ATIVO", 0}});
        // One company for each kind of logo content: a 3 by 2 bitmap, bytes that are no bitmap,
        // and null.
        f.insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 1}, {"LOGOTIPO", bmpBytes(3, 2)}});
        f.insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 2}, {"LOGOTIPO", QByteArray("GIF89a not a bitmap")}});
        f.insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 3}, {"LOGOTIPO", QVariant()}});

        // The tests reach this object's connection through mainConnection(), so it has to exist
        // before any routine is called.
        Global_Library = new TGlobal_Library;
        db::Connection &c = Global_Library->DBXConnection;
        c.setDatabase(fx.dbPath);
        c.setUserName(QString::fromLatin1(test::kUser));
        c.setPassword(QString::fromLatin1(test::kPassword));
        // Company 1 is in the fixture user's list. RoutinesRunOnTheConnectionGiven relies on this
        // value, as it asks for the main connection's logo without calling SetEmpresa.
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c.open();
    }
    void TearDown() override
    {
        delete Global_Library;
        // Cleared so that nothing between two tests can reach the deleted module; the next SetUp
        // assigns a new one.
        Global_Library = nullptr;
    }

    // Reads the rows of one key back through the module's own connection, because scratch rows are
    // visible only to the connection that wrote them. The selected order NUMERO, DATA, CARACTER
    // gives the column numbers 0, 1 and 2 used in ClausulaInColumnsByType. There is no ORDER BY,
    // so callers must not count on the order of several rows.
    QList<QList<Variant>> scratchRows(int chave)
    {
        db::Query q(Global_Library->DBXConnection);
        q.setSql(QStringLiteral("SELECT NUMERO, DATA, CARACTER FROM TALVA.CLAUSULA_IN WHERE CHAVE = :c"));
        q.paramByName(QStringLiteral("c")).setAsInteger(chave);
        QList<QList<Variant>> rows;
        for (q.open(); !q.eof(); q.next())
            rows.append({q.value(0), q.value(1), q.value(2)});
        return rows;
    }

    test::PlantFixture fx;
};

} // namespace

// The result has two distinct empty outcomes: a null Variant when no row matches, and an empty
// text when the row exists but its column is null. Callers can therefore tell a missing key from a
// missing value.
TEST_F(Talva7, BuscaValorCampo)
{
    const QString tabela = QStringLiteral("TALVA_PCP.FAMILIA");
    struct Case {
        const char *name;
        const char *campo;
        const char *condicao;
        Variant valor;
        bool expectNull;
        const char *expected;
    } cases[] = {
        {"found", "DESCRICAO", "", Variant::fromDouble(10), false, "TRASEIRO"},
        {"integer key variant", "DESCRICAO", "", Variant::fromInt32(10), false, "TRASEIRO"},
        {"numeric column comes back as text", "REFERENCIA_RASTREABILIDADE", "", Variant::fromDouble(10), false, "3"},
        {"no such key: null, not empty", "DESCRICAO", "", Variant::fromDouble(99), true, ""},
        {"null column: empty text, not null", "DESCRICAO", "", Variant::fromDouble(11), false, ""},
        {"several rows: the first", "DESCRICAO", "", Variant::fromDouble(12), false, "PRIMEIRO"},
        {"condition narrows", "DESCRICAO", "ATIVO = 0", Variant::fromDouble(12), false, "SEGUNDO"},
        {"condition excludes all", "DESCRICAO", "ATIVO = 5", Variant::fromDouble(12), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Variant v = BuscaValorCampo(mainConnection(), tabela, QString::fromUtf8(c.campo), QStringLiteral("CODIGO_FAMILIA"),
                                          QString::fromUtf8(c.condicao), c.valor);
        // A null result has no text to compare, so the type and text checks are skipped.
        if (c.expectNull) {
            EXPECT_TRUE(v.isNull());
            continue;
        }
        // The type is a Unicode string whatever the column's own type is: the number 3 comes back
        // as the text "3".
        EXPECT_EQ(v.type(), varUString);
        EXPECT_EQ(v.toString(), QString::fromUtf8(c.expected));
    }
    // Lower-case names as one caller writes them.
    EXPECT_EQ(BuscaValorCampo(mainConnection(), QStringLiteral("talva_pcp.familia"), QStringLiteral("referencia_rastreabilidade"),
                              QStringLiteral("codigo_familia"), QString(), Variant::fromDouble(10)).toString(), QStringLiteral("3"));
    // An unknown table is reported as a database error and not turned into the null that means "no
    // such key".
    EXPECT_THROW(BuscaValorCampo(mainConnection(), QStringLiteral("TALVA_PCP.NADA"), QStringLiteral("X"), QStringLiteral("Y"), QString(), Variant::fromInt32(1)),
                 DatabaseError);
}

TEST_F(Talva7, DataHoraServidorReadsTheServerClock)
{
    // This environment variable fixes the time that DataHoraServidor returns, which makes an exact
    // comparison possible.
    qputenv("R13_SERVER_NOW", "2026-12-14 08:05:09");
    EXPECT_DOUBLE_EQ(DataHoraServidor(mainConnection()), encodeDateTime(2026, 12, 14, 8, 5, 9));
    // The variable belongs to the whole process, so it is removed both for the check that follows
    // and for later tests.
    qunsetenv("R13_SERVER_NOW");
    // Times are counted in days, so 5.0 / 86400 allows five seconds between the two clock
    // readings.
    EXPECT_NEAR(DataHoraServidor(mainConnection()), nowLocal(), 5.0 / 86400);
}

TEST_F(Talva7, ClausulaInColumnsByType)
{
    // The time of 10:30 is there on purpose: a value cut to midnight on its way through the DATA
    // column would fail the comparison.
    const DateTime day = encodeDateTime(2026, 3, 2, 10, 30, 0);
    struct Case {
        const char *name;
        Variant valor;
        int column;  // 0 NUMERO, 1 DATA, 2 CARACTER
    } cases[] = {
        {"16-bit integer", Variant::fromInt16(-7), 0},
        {"32-bit integer", Variant::fromInt32(123456), 0},
        {"single", Variant::fromSingle(2.5f), 0},
        {"double", Variant::fromDouble(1.25), 0},
        {"currency", Variant::fromCurrency(9.99), 0},
        {"byte", Variant::fromByte(200), 0},
        {"date", Variant::fromDateTime(day), 1},
        {"8-bit string", Variant::fromAnsiString(QStringLiteral("abc")), 2},
        {"wide string", Variant::fromString(QStringLiteral("Coxão")), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share key 7 on one connection. Without this the second case would find two
        // rows.
        LimpaClausulaIn(mainConnection(), 7);
        InsereClausulaIn(mainConnection(), 7, c.valor);
        const auto rows = scratchRows(7);
        // An assertion that ends the test, since rows[0] is read right after it.
        ASSERT_EQ(rows.size(), 1);
        // Exactly one column may be filled. For the date case, column 1 must hold a value while
        // columns 0 and 2 are null.
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(rows[0][col].isNull(), col != c.column) << "column " << col;
        if (c.column == 0)
            EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), c.valor.toDouble());
        else if (c.column == 1)
            EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), day);
        else
            EXPECT_EQ(rows[0][2].toString(), c.valor.toString());
    }
}

TEST_F(Talva7, ClausulaInRefusesOtherTypesBeforeTheDatabase)
{
    // Several of these lie close to accepted types: 64-bit and signed 8-bit integers beside the
    // accepted 16-bit, 32-bit and byte values, an OLE string beside the other strings, and a plain
    // integer carrying the array or by-reference flag. A check on the base type alone would let
    // the last two through.
    const Variant refused[] = {
        Variant::fromBool(true), Variant::fromInt64(5), Variant::fromOleString(QStringLiteral("x")),
        Variant(), Variant::null(), Variant::fromInt8(1),
        Variant::withType(varArray | varInteger, 1), Variant::withType(varByRef | varInteger, 1),
    };
    LimpaClausulaIn(mainConnection(), 3);
    for (const Variant &v : refused) {
        SCOPED_TRACE(varTypeName(v.type()));
        // The DatabaseError handler stands first, so that a refusal by the database is told apart
        // from the routine's own type check, whose message is compared exactly.
        try {
            InsereClausulaIn(mainConnection(), 3, v);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError &) {
            ADD_FAILURE() << "reached the database";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8("Tipo de dado inválido!"));
        }
    }
    // None of the refused values left a row behind.
    EXPECT_TRUE(scratchRows(3).isEmpty());
    // Refused even with no database at all: the check comes first.
    delete Global_Library;
    // A module whose connection was given no database, user or password. TearDown deletes this one
    // in place of the module made by SetUp.
    Global_Library = new TGlobal_Library;
    EXPECT_THROW(InsereClausulaIn(mainConnection(), 3, Variant::fromBool(false)), Error);
}

TEST_F(Talva7, LimpaClausulaInClearsOneKeyOnly)
{
    EXPECT_NO_THROW(LimpaClausulaIn(mainConnection(), 42));  // no rows: nothing to do
    // Key 1 gets two rows and key 2 gets one, so the clearing must remove a whole list and yet
    // leave its neighbour.
    InsereClausulaIn(mainConnection(), 1, Variant::fromInt32(10));
    InsereClausulaIn(mainConnection(), 1, Variant::fromInt32(11));
    InsereClausulaIn(mainConnection(), 2, Variant::fromInt32(20));
    LimpaClausulaIn(mainConnection(), 1);
    EXPECT_TRUE(scratchRows(1).isEmpty());
    EXPECT_EQ(scratchRows(2).size(), 1);
    // The report reads a list through its sub-select.
    db::Query q(Global_Library->DBXConnection);
    // DUAL has a single row, so the count is 1 when 20 is in the list of key 2 and 0 when it is
    // not.
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM DUAL WHERE 20 IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 2)"));
    q.open();
    EXPECT_EQ(q.value(0).toInt64(), 1);
}

// Every way of having no usable logo ends in a null image and not in an error, so a caller needs
// only isNull().
TEST_F(Talva7, LogotipoEmpresa)
{
    struct Case {
        const char *name;
        double company;
        bool expectImage;
    } cases[] = {
        {"BMP logo", 1, true},
        {"not a BMP picture", 2, false},
        {"null logo", 3, false},
        {"no company row", 9, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The company is switched on the module while its connection stays open, and the next logo
        // read follows the new company.
        Global_Library->SetEmpresa(c.company);
        const QImage logo = LogotipoEmpresa(mainConnection());
        EXPECT_EQ(!logo.isNull(), c.expectImage);
        if (c.expectImage) {
            // Matches bmpBytes(3, 2) in SetUp, which shows that the stored picture was decoded and
            // not replaced by another.
            EXPECT_EQ(logo.size(), QSize(3, 2));
        }
    }
    // A connection that cannot open: still no error.
    db::Connection nowhere(QStringLiteral("nowhere"));
    // The added suffix names a file that does not exist, so the connection fails when it is first
    // used.
    nowhere.setDatabase(fx.dbPath + QStringLiteral(".missing"));
    EXPECT_TRUE(LogotipoEmpresa(nowhere).isNull());
}

// Each routine works on the connection it is handed, not on the module's: a second data module
// connected with another company sees its own company's logo and its own scratch rows.
TEST_F(Talva7, RoutinesRunOnTheConnectionGiven)
{
    // A local module beside the global one. Global_Library is not replaced, so mainConnection()
    // still means the connection opened in SetUp.
    TGlobal_Library other;
    db::Connection &c = other.DBXConnection;
    c.setDatabase(fx.dbPath);
    c.setUserName(QString::fromLatin1(test::kUser));
    c.setPassword(QString::fromLatin1(test::kPassword));
    // Company 2 is also in the user's list, and its stored logo is not a bitmap. The two
    // connections therefore give different answers to the same call.
    c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("2"));
    c.open();

    EXPECT_FALSE(LogotipoEmpresa(mainConnection()).isNull());  // company 1: a BMP picture
    EXPECT_TRUE(LogotipoEmpresa(c).isNull());                  // company 2: not a BMP picture

    InsereClausulaIn(c, 5, Variant::fromInt32(50));
    EXPECT_TRUE(scratchRows(5).isEmpty());  // scratch rows belong to the connection that wrote them
    db::Query q(c);
    q.setSql(QStringLiteral("SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 5"));
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(0).toInt64(), 50);
    // Closed so that the same statement can be opened again after the clearing; the second open
    // runs it anew and sees the row gone.
    q.close();
    LimpaClausulaIn(c, 5);
    q.open();
    EXPECT_TRUE(q.eof());
    q.close();

    EXPECT_EQ(BuscaValorCampo(c, QStringLiteral("TALVA_PCP.FAMILIA"), QStringLiteral("DESCRICAO"),
                              QStringLiteral("CODIGO_FAMILIA"), QString(), Variant::fromDouble(10)).toString(),
              QStringLiteral("TRASEIRO"));
    // The two readings are taken one after the other, so they may differ slightly; the tolerance
    // is two seconds.
    EXPECT_NEAR(DataHoraServidor(c), DataHoraServidor(mainConnection()), 2.0 / 86400);
}
