// Summary and content hash of a plant database file.
#include "plantdb/builder/summary.h"

#include "core/datetime.h"
#include "plantdb/openfile.h"
#include "plantdb/schema.h"
#include "plantdb/sqlite_p.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtEndian>

namespace r13::plantdb {

using detail::Stmt;

namespace {

// Reads a plant database without changing its data, to count its weighings, describe it in text or
// hash its contents. The three public functions open the file through ReadOnly, which checks it
// first and closes the handle when the function ends, by return or by exception. weighingKinds()
// and summaryText() share kinds(), so their weighing counts follow the same rules. contentHash()
// walks the schema's table list instead and feeds rows to SHA-256 cell by cell. Statements are
// declared after the ReadOnly object, so they are destroyed before its handle closes.
class ReadOnly {
public:
    explicit ReadOnly(const QString &path)
    {
        const QString notAFile = notADatabaseFile(path);
        if (!notAFile.isEmpty())
            throw DatabaseError(QStringLiteral("Database file '%1' %2").arg(path, notAFile));
        // Plant databases are in WAL mode, whose companion files (-wal, -shm) only a connection
        // that may write removes when it closes last: where the file may be written, it is
        // opened so, and kept from writing by query_only.
        const QFileInfo fi(path);
        // The folder counts as well as the file, because SQLite creates and removes the companion
        // files there.
        const bool writable = fi.isWritable() && QFileInfo(fi.absolutePath()).isWritable();
        // A copy that cannot have its -shm made beside it is read as unchanging (see openName).
        const OpenName target = openName(path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
        if (sqlite3_open_v2(target.name.constData(), &m_db, target.flags, nullptr) != SQLITE_OK ||
            (writable && !target.unchanging && sqlite3_exec(m_db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK)) {
            const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close_v2(m_db);
            throw DatabaseError(QStringLiteral("Cannot open database file '%1': %2").arg(path, msg));
        }
        try {
            checkPlantDatabase(m_db, path);
        } catch (...) {
            // The destructor does not run when the constructor throws, so the handle is closed
            // here.
            sqlite3_close_v2(m_db);
            throw;
        }
    }
    ~ReadOnly() { sqlite3_close_v2(m_db); }
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;
    sqlite3 *db() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

qint64 count(sqlite3 *db, const char *sql)
{
    return detail::scalarInt(db, sql, 0);
}

// Puts each joined weighing row in one kind; the first matching WHEN wins, so a received product
// counts as 4 even if it also names a carcass. For carcass 7 in entry lot 3, a QUARTEIO row with 7
// and 3 gives kind 1, while one with 7 and 4 only gives kind 2. The LEFT JOIN keeps weighings
// without an entry lot. Grouping returns one row per kind found, so absent kinds keep their
// initial 0.
WeighingKinds kinds(sqlite3 *db)
{
    WeighingKinds k;
    Stmt s(db,
           "SELECT CASE"
           " WHEN LE.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL THEN 4"
           " WHEN PD.ID_REGISTRO_ABATE IS NOT NULL THEN"
           "  CASE WHEN EXISTS (SELECT 1 FROM QUARTEIO Q WHERE Q.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE"
           "                    AND Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA) THEN 1 ELSE 2 END"
           " WHEN EXISTS (SELECT 1 FROM QUARTEIO Q WHERE Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
           "              AND Q.FORMA_PESAGEM = 'P') THEN 3"
           " ELSE 0 END AS KIND, COUNT(*)"
           " FROM PESAGEM_DESOSSA PD LEFT JOIN LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
           " GROUP BY KIND");
    while (s.step()) {
        const qint64 n = s.int64(1);
        switch (s.int64(0)) {
        case 1: k.withQuarters = n; break;
        case 2: k.withoutQuarters = n; break;
        case 3: k.pieceLots = n; break;
        case 4: k.received = n; break;
        default: k.other = n; break;
        }
    }
    return k;
}

// Only the day is shown; the time fraction is dropped, so 2.5 prints as 01/01/1900.
QString date(double dayCount)
{
    return toQDate(dayCount).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

WeighingKinds weighingKinds(const QString &path)
{
    ReadOnly f(path);
    return kinds(f.db());
}

QString summaryText(const QString &path)
{
    ReadOnly f(path);
    sqlite3 *db = f.db();
    QString out;
    QTextStream ts(&out);
    // The size is that of the main file alone, in units of 1048576 bytes: 3670016 bytes print as
    // 3.5 MB. Commits still in a -wal file are not counted in it.
    ts << "Plant database " << path << " (" << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 1) << " MB)\n";

    ts << "Companies:\n";
    // P.CODIGO_EMPRESA is selected a second time to tell a missing PARAMETROS row, where it is
    // NULL, from a row whose settings are empty. X'424D' is "BM", the two bytes a BMP file starts
    // with.
    Stmt emp(db, "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.SIF, P.CODIGO_EMPRESA, P.UTILIZA_DESCLASSIFICACAO_BANDA,"
                 " P.DATA_EMISSAO_RELATORIO, LENGTH(E.LOGOTIPO), SUBSTR(E.LOGOTIPO, 1, 2) = X'424D'"
                 " FROM EMPRESA E LEFT JOIN PARAMETROS P ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA ORDER BY 1");
    while (emp.step()) {
        const QString params = emp.isNull(3) ? QStringLiteral("no PARAMETROS row")
                                             : QStringLiteral("sides apart %1, emission date %2")
                                                   .arg(emp.int64(4) == 1 ? QStringLiteral("yes") : QStringLiteral("no"),
                                                        emp.int64(5) == 1 ? QStringLiteral("yes") : QStringLiteral("no"));
        const QString logo = emp.isNull(6) ? QStringLiteral("no logo")
                             : emp.int64(7) ? QStringLiteral("BMP logo %1 bytes").arg(emp.int64(6))
                                            : QStringLiteral("logo not a BMP");
        ts << "  " << emp.int64(0) << " " << emp.text(1).leftJustified(28) << " SIF " << emp.text(2) << "; " << params
           << "; " << logo << "\n";
    }

    ts << "Lines (id, company, type, active, weighings):";
    // Weighings reach a line through their order and its header, so one without an order is in no
    // line's count and the counts may add up to less than the total below.
    Stmt lin(db, "SELECT L.ID_LINHA_PRODUCAO, L.CODIGO_EMPRESA, L.TIPO_PROCESSO, L.ATIVA,"
                 " (SELECT COUNT(*) FROM TABELA_PCP T JOIN ORDEM_PRODUCAO O ON O.ID_TABELA_PCP = T.ID_TABELA_PCP"
                 "  JOIN PESAGEM_DESOSSA PD ON PD.ID_ORDEM_PRODUCAO = O.ID_ORDEM_PRODUCAO"
                 "  WHERE T.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO)"
                 " FROM LINHA_PRODUCAO L ORDER BY 1");
    int n = 0;
    while (lin.step()) {
        // Three lines share a row: counters 0, 3 and 6 start a new one, the others follow a
        // separator.
        ts << (n++ % 3 == 0 ? "\n  " : "  |  ") << lin.int64(0) << " " << lin.int64(1) << " " << lin.text(2) << " "
           << (lin.int64(3) == 1 ? "on " : "off") << " " << lin.int64(4);
    }
    ts << "\n";

    // The cast cuts off the time, so 45000.25 and 45000.75 are one day. On an empty table the
    // query still returns a row, with NULL dates, hence the isNull test.
    Stmt days(db, "SELECT MIN(DATA_MOVIMENTO), MAX(DATA_MOVIMENTO), COUNT(DISTINCT CAST(DATA_MOVIMENTO AS INTEGER)) FROM PESAGEM_DESOSSA");
    if (days.step() && !days.isNull(0))
        ts << "Days: weighings from " << date(days.real(0)) << " to " << date(days.real(1)) << " on " << days.int64(2)
           << " days\n";

    const WeighingKinds k = kinds(db);
    ts << "Weighings: " << k.total() << " = carcasses with quarter rows " << k.withQuarters << ", without "
       << k.withoutQuarters << ", piece lots " << k.pieceLots << ", received " << k.received << ", other " << k.other
       << "\n";
    // IS NULL yields 0 or 1, so <> between the two sides is true when exactly one is classified.
    ts << "Carcasses: " << count(db, "SELECT COUNT(*) FROM REGISTRO_ABATE") << " in "
       << count(db, "SELECT COUNT(*) FROM LOTE_ABATE") << " slaughter lots; with identification "
       << count(db, "SELECT COUNT(*) FROM REGISTRO_ABATE WHERE ID_DIA IS NOT NULL") << ", Chile on one side "
       << count(db, "SELECT COUNT(*) FROM REGISTRO_ABATE WHERE (CLASSIFICACAO_CHILE_A IS NULL) <> (CLASSIFICACAO_CHILE_B IS NULL)")
       << ", on both " << count(db, "SELECT COUNT(*) FROM REGISTRO_ABATE WHERE CLASSIFICACAO_CHILE_A IS NOT NULL AND CLASSIFICACAO_CHILE_B IS NOT NULL")
       << "\n";
    // The last day is the latest slaughter date, not the latest weighing; without dated carcasses
    // MAX is NULL and the line is left out.
    Stmt today(db, "SELECT MAX(CAST(DATA_ABATE AS INTEGER)) FROM REGISTRO_ABATE");
    if (today.step() && !today.isNull(0)) {
        const qint64 last = today.int64(0);
        // The half-open range takes in all times of the day: for 45000 it accepts 45000.99 but not
        // 45001. The one bound value serves every ?1.
        Stmt s(db, "SELECT (SELECT COUNT(*) FROM REGISTRO_ABATE WHERE DATA_ABATE >= ?1 AND DATA_ABATE < ?1 + 1),"
                   " (SELECT COUNT(*) FROM PESAGEM_DESOSSA WHERE DATA_MOVIMENTO >= ?1 AND DATA_MOVIMENTO < ?1 + 1)");
        s.bind(1, last);
        // A SELECT of two subqueries without FROM yields exactly one row, so the result needs no
        // test.
        s.step();
        ts << "Last day " << date(double(last)) << ": " << s.int64(0) << " carcasses slaughtered, " << s.int64(1)
           << " weighings\n";
    }
    ts << "Production orders: " << count(db, "SELECT COUNT(*) FROM TABELA_PCP") << " headers, "
       << count(db, "SELECT COUNT(*) FROM ORDEM_PRODUCAO") << " orders; entry lots "
       << count(db, "SELECT COUNT(*) FROM LOTE_ENTRADA") << "; quarter rows " << count(db, "SELECT COUNT(*) FROM QUARTEIO")
       << "; receptions " << count(db, "SELECT COUNT(*) FROM RECEPCAO_PRODUTO") << "\n";
    ts << "Destinations: " << count(db, "SELECT COUNT(*) FROM DESTINO_ABATE WHERE ATIVO = 1") << " active, "
       << count(db, "SELECT COUNT(*) FROM DESTINO_ABATE WHERE ATIVO <> 1") << " inactive, internal-market piece "
       << count(db, "SELECT COUNT(*) FROM DESTINO_ABATE WHERE TIPO_DESTINO = 'P' AND MERCADO_INTERNO = 1")
       << "; chill rooms " << count(db, "SELECT COUNT(*) FROM CAMARA") << " (sequestration "
       << count(db, "SELECT COUNT(*) FROM CAMARA WHERE TIPO_CAMARA = 'S'") << "), addresses without a room "
       << count(db, "SELECT COUNT(*) FROM ENDERECO_ALMOXARIFADO WHERE ID_CAMARA IS NULL") << "\n";
    ts << "Families: " << count(db, "SELECT COUNT(*) FROM FAMILIA") << "; products "
       << count(db, "SELECT COUNT(*) FROM PRODUTO") << "\n";

    ts << "Users:";
    // The inner query sorts the company numbers before they are joined. A user without grants gets
    // NULL, shown as "none".
    Stmt users(db, "SELECT U.USUARIO, (SELECT GROUP_CONCAT(CODIGO_EMPRESA, ',') FROM"
                   " (SELECT CODIGO_EMPRESA FROM R13_USUARIO_EMPRESA G WHERE G.USUARIO = U.USUARIO ORDER BY 1))"
                   " FROM R13_USUARIO U ORDER BY 1");
    while (users.step())
        ts << " " << users.text(0) << " (companies " << (users.isNull(1) ? QStringLiteral("none") : users.text(1)) << ")";
    ts << "\n";
    return out;
}

QByteArray contentHash(const QString &path)
{
    ReadOnly f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TableInfo &t : tables()) {
        // Server tables hold randomly salted hashes, which differ between builds of the same data.
        if (isServerTable(QLatin1String(t.name)))
            continue;
        // The name marks where a table's rows begin, so equal rows in different tables hash
        // differently and an empty table still counts.
        hash.addData(QByteArray(t.name));
        // Row order is part of the hash: the same rows stored in another order give another
        // result.
        Stmt s(f.db(), QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(t.name)));
        sqlite3_stmt *h = s.handle();
        const int cols = sqlite3_column_count(h);
        while (s.step()) {
            for (int c = 0; c < cols; ++c) {
                // The type goes in ahead of the value, so integer 1 and text "1" differ, and a
                // NULL is the type byte alone.
                const char type = char(sqlite3_column_type(h, c));
                hash.addData(QByteArrayView(&type, 1));
                if (type == SQLITE_INTEGER) {
                    // A fixed byte order makes the hash the same on every machine.
                    const qint64 v = qToLittleEndian(sqlite3_column_int64(h, c));
                    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
                } else if (type == SQLITE_FLOAT) {
                    // Seventeen significant digits are enough to tell any two different doubles
                    // apart.
                    hash.addData(QByteArray::number(sqlite3_column_double(h, c), 'g', 17));
                } else if (type != SQLITE_NULL) {
                    const auto *p = static_cast<const char *>(sqlite3_column_blob(h, c));
                    // The length keeps neighbouring cells apart: "ab","c" and "a","bc" would
                    // otherwise feed the same text bytes.
                    const qint32 len = qToLittleEndian(qint32(sqlite3_column_bytes(h, c)));
                    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&len), sizeof len));
                    hash.addData(QByteArrayView(p, sqlite3_column_bytes(h, c)));
                }
            }
        }
    }
    return hash.result().toHex();
}

} // namespace r13::plantdb
