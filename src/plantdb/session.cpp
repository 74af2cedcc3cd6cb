// The session of the embedded plant database: logon against the stored password hashes, the
// schemas attached under their Oracle names, the private IN-list scratch table, the role guard
// (an SQLite authorizer) and the stored routines as SQLite functions.
#include "plantdb/session.h"

#include "core/datetime.h"
#include "core/error.h"
#include "plantdb/openfile.h"
#include "plantdb/passwordhash.h"
#include "plantdb/schema.h"
#include "plantdb/sqlite_p.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>
#include <span>
#include <vector>
#include <sqlite3.h>

namespace r13::plantdb {

using detail::Stmt;

namespace {

QString textArg(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_text64(ctx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void resultError(sqlite3_context *ctx, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), int(utf8.size()));
}

// Numeric value of an argument, or nothing when it is NULL; throws when it is not a number.
std::optional<double> numberArg(sqlite3_value *v, const char *routine)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    const int t = sqlite3_value_numeric_type(v);
    if (t != SQLITE_INTEGER && t != SQLITE_FLOAT)
        throw DatabaseError(QStringLiteral("%1: '%2' is not a number").arg(QLatin1String(routine), textArg(v)));
    return sqlite3_value_double(v);
}

// CONCATENA_DESTINO's side argument ('A', 'B' or 'AB', blanks and case ignored) as bits: 1 for
// side A, 2 for side B, 3 for both. Plain ASCII text (every row of a report) is read without a
// QString; anything else goes the general way, which also words the error.
int destinationSide(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    int n = sqlite3_value_bytes(v);
    if (p) {
        int b = 0;
        while (b < n && (p[b] == ' ' || (p[b] >= '\t' && p[b] <= '\r')))
            ++b;
        while (n > b && (p[n - 1] == ' ' || (p[n - 1] >= '\t' && p[n - 1] <= '\r')))
            --n;
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (n - b == 1 && up(p[b]) == 'A')
            return 1;
        if (n - b == 1 && up(p[b]) == 'B')
            return 2;
        if (n - b == 2 && up(p[b]) == 'A' && up(p[b + 1]) == 'B')
            return 3;
    }
    const QString side = textArg(v).trimmed().toUpper();
    if (side == QLatin1String("A"))
        return 1;
    if (side == QLatin1String("B"))
        return 2;
    if (side == QLatin1String("AB"))
        return 3;
    throw DatabaseError(QStringLiteral("TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO: side must be 'A', 'B' or 'AB', not '%1'").arg(side));
}

// Upper-case names of every table of the plant file.
const QSet<QString> &guardedTables()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const TableInfo &t : tables())
            out.insert(QString::fromLatin1(t.name));
        return out;
    }();
    return names;
}

// A plant table as the plant system names it, SCHEMA.TABLE.
QString schemaQualified(const QString &table)
{
    for (const TableInfo &t : tables())
        if (table == QLatin1String(t.name))
            return QLatin1String(t.schema) + QLatin1Char('.') + table;
    return table;
}

const char *const kPermissionSql = "SELECT 1 FROM main.R13_USUARIO_EMPRESA WHERE USUARIO = ?1 AND CODIGO_EMPRESA = ?2";
const char *const kConformitySql =
    "SELECT D.SIGLA, C.BANDA, C.ID_LOTE_ENTRADA FROM main.CONFORMIDADE_DESTINO C "
    "JOIN main.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = C.ID_DESTINO_ABATE "
    "WHERE C.ID_REGISTRO_ABATE = ?1 "
    "ORDER BY D.SIGLA, D.ID_DESTINO_ABATE";
const char *const kRoleHashSql = "SELECT VALOR FROM main.R13_INFO WHERE CHAVE = ?1";

// Whether a PRAGMA only reads. With an argument, only the pragmas that describe a table or an
// index, or check the file, read (any other sets what it names); without one, a pragma reads its
// setting, except those that act: optimize (runs ANALYZE), wal_checkpoint and incremental_vacuum
// (rewrite the file).
bool pragmaOnlyReads(const char *name, const char *argument)
{
    if (!name)
        return false;
    static const char *const describe[] = {"table_info",        "table_xinfo",       "index_info",      "index_xinfo", "index_list",
                                           "foreign_key_list", "foreign_key_check", "integrity_check", "quick_check"};
    for (const char *d : describe)
        if (qstricmp(name, d) == 0)
            return true;
    if (argument)
        return false;
    for (const char *act : {"optimize", "wal_checkpoint", "incremental_vacuum"})
        if (qstricmp(name, act) == 0)
            return false;
    return true;
}

// The logon check: the stored name (upper case) of the user whose password matches; throws the
// one message that does not say whether the user or the password was wrong.
QString authenticate(sqlite3 *db, const QString &file, const QString &user, const QString &password)
{
    const QString userName = user.trimmed().toUpper();
    QString stored;
    {
        Stmt s(db, "SELECT SENHA FROM main.R13_USUARIO WHERE USUARIO = ?1");
        s.bind(1, userName);
        if (s.step())
            stored = s.text(0);
    }
    bool ok;
    if (stored.isEmpty() || userName.isEmpty()) {
        spendVerificationTime(password);
        ok = false;
    } else {
        ok = verifyPassword(password, stored);
    }
    if (!ok)
        throw DatabaseError(QStringLiteral("Logon to '%1' denied: invalid user name or password").arg(file));
    return userName;
}

// The schemas of the plant under their Oracle names on the file itself, and TALVA, the private
// in-memory database of the session's IN-list scratch rows.
void attachSchemas(sqlite3 *db, const QString &file);

class PlantSession : public Session {
public:
    // An empty user is a session not logged on yet (r13_logon names the user later). A session
    // owned by its handle is deleted by SQLite when the handle closes.
    PlantSession(sqlite3 *db, QString user, bool ownedByHandle = false)
        : m_db(db), m_user(std::move(user)), m_ownedByHandle(ownedByHandle) {}
    ~PlantSession() override;

    QString userName() const override { return m_user; }
    double currentCompany() const override { return m_company.value_or(0); }
    bool hasCurrentCompany() const override { return m_company.has_value(); }
    bool roleEnabled() const override { return m_role; }
    bool nlsParametersSet() const override { return m_nls; }
    QString lastRefusal() const override { return m_refusal; }

    // The rights of `other` (a session of the same file), taken as they are now.
    void takeRightsOf(const Session &other)
    {
        m_role = other.roleEnabled();
        m_company = other.hasCurrentCompany() ? std::optional<double>(other.currentCompany()) : std::nullopt;
        m_nls = other.nlsParametersSet();
    }

    void install();

private:
    // Own statements pass the role guard (they run for the routines, not for the caller's SQL).
    struct Internal {
        explicit Internal(PlantSession *s) : s(s) { ++s->m_internal; }
        ~Internal() { --s->m_internal; }
        PlantSession *s;
    };
    // A routine's statement, prepared on first use and reset after it. A session owned by its
    // handle finalizes it after each use instead: the program that owns the handle closes it
    // with sqlite3_close, which refuses while a statement is left unfinalized.
    class Use {
    public:
        Use(PlantSession *s, Stmt &slot, const char *sql) : m_session(s), m_slot(slot)
        {
            if (!m_slot.isValid())
                m_slot = Stmt(s->m_db, sql);
        }
        ~Use()
        {
            if (m_session->m_ownedByHandle)
                m_slot = Stmt();
            else if (m_slot.isValid())
                m_slot.reset();
        }
        Stmt *operator->() { return &m_slot; }
        Stmt &operator*() { return m_slot; }

    private:
        PlantSession *m_session;
        Stmt &m_slot;
    };
    static void destroyOwned(void *self) { delete static_cast<PlantSession *>(self); }
    static void unregisterAll(sqlite3 *db);

public:
    // Installs a session not logged on yet whose lifetime is the handle's (see installHandleSession).
    static void installOwned(sqlite3 *db);

private:

    static int authorize(void *self, int action, const char *a1, const char *a2, const char *db, const char *);
    template <void (PlantSession::*F)(sqlite3_context *, int, sqlite3_value **)>
    static void call(sqlite3_context *ctx, int argc, sqlite3_value **argv);

    void getEmpresa(sqlite3_context *ctx, int, sqlite3_value **);
    void setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv);
    void permissaoEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv);
    void concatenaDestino(sqlite3_context *ctx, int, sqlite3_value **argv);
    void setNlsParameters(sqlite3_context *ctx, int, sqlite3_value **);
    void user(sqlite3_context *ctx, int, sqlite3_value **);
    void schemaDatabase(sqlite3_context *ctx, int, sqlite3_value **argv);
    void sysdate(sqlite3_context *ctx, int, sqlite3_value **);
    void setRole(sqlite3_context *ctx, int, sqlite3_value **argv);
    void logon(sqlite3_context *ctx, int, sqlite3_value **argv);

    struct Function {
        const char *name;
        int argc;
        bool deterministic;  // within one statement
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
    };
    // A plain constant table: the unload hook may destroy a session after the module's static
    // objects are gone (a host that exits without LibExit), so nothing here may need destroying.
    static std::span<const Function> functions();

    sqlite3 *m_db;
    QString m_user;
    std::optional<double> m_company;
    bool m_role = false;
    bool m_nls = false;
    bool m_ownedByHandle = false;
    int m_internal = 0;
    QString m_refusal;
    Stmt m_permission, m_conformity, m_roleHash;
    // CONCATENA_DESTINO is called once per report row and rows of one carcass come together;
    // answers stay valid while no change has been written to the file by anyone.
    struct DestinationKey {
        qint64 record, lot;
        int side;
        bool hasLot;
        bool operator==(const DestinationKey &o) const
        {
            return record == o.record && lot == o.lot && side == o.side && hasLot == o.hasLot;
        }
        friend size_t qHash(const DestinationKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.record, k.lot, k.side, k.hasLot);
        }
    };
    QHash<DestinationKey, QByteArray> m_destinations;  // UTF-8, as handed to SQLite
    struct Conformity {
        QString sigla;
        int bit;          // 1: side A, 2: side B, 4: whole carcass
        bool anyLot;      // not tied to an entry lot
        bool numericLot;  // tied to the entry lot below
        double lot;
    };
    QHash<qint64, std::vector<Conformity>> m_conformities;  // by record, in abbreviation order
    sqlite3_int64 m_cacheChanges = -1;
    unsigned m_cacheVersion = 0;
};

template <void (PlantSession::*F)(sqlite3_context *, int, sqlite3_value **)>
void PlantSession::call(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *self = static_cast<PlantSession *>(sqlite3_user_data(ctx));
    try {
        (self->*F)(ctx, argc, argv);
    } catch (const Error &e) {
        resultError(ctx, e.message());
    } catch (const std::exception &e) {
        resultError(ctx, QString::fromUtf8(e.what()));
    }
}

std::span<const PlantSession::Function> PlantSession::functions()
{
    static constexpr Function list[] = {
        {"TALVA__PKG_TALVA__GET_EMPRESA", 0, false, &call<&PlantSession::getEmpresa>},
        {"TALVA__PKG_TALVA__SET_EMPRESA", 1, false, &call<&PlantSession::setEmpresa>},
        {"TALVA__PERMISSAO_EMPRESA", 1, false, &call<&PlantSession::permissaoEmpresa>},
        {"TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO", 3, false, &call<&PlantSession::concatenaDestino>},
        {"TALVA__SET_NLS_PARAMETERS", 0, false, &call<&PlantSession::setNlsParameters>},
        {"r13_user", 0, true, &call<&PlantSession::user>},
        {"r13_schema_database", 1, true, &call<&PlantSession::schemaDatabase>},
        {"r13_sysdate", 0, false, &call<&PlantSession::sysdate>},
        {"r13_set_role", 2, false, &call<&PlantSession::setRole>},
        {"r13_logon", 2, false, &call<&PlantSession::logon>},
    };
    return list;
}

void PlantSession::install()
{
    if (!m_ownedByHandle) {
        Internal guard(this);
        // Prepared now, so that a plant file without these tables fails at logon, not mid-report.
        m_permission = Stmt(m_db, kPermissionSql);
        m_conformity = Stmt(m_db, kConformitySql);
        m_roleHash = Stmt(m_db, kRoleHashSql);
    }
    try {
        for (const Function &f : functions()) {
            const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
            if (sqlite3_create_function_v2(m_db, f.name, f.argc, flags, this, f.fn, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw DatabaseError(QStringLiteral("Cannot register %1: %2").arg(QLatin1String(f.name), QString::fromUtf8(sqlite3_errmsg(m_db))));
        }
    } catch (...) {
        unregisterAll(m_db);
        throw;
    }
    // fts3_tokenizer(name, pointer) would hand SQLite a function pointer taken from SQL text;
    // defensive mode keeps SQL from corrupting the file (writable_schema, journal_mode=OFF,
    // schema_version writes), whatever the authorizer lets through.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_set_authorizer(m_db, &PlantSession::authorize, this);
}

void PlantSession::unregisterAll(sqlite3 *db)
{
    for (const Function &f : functions())
        sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PlantSession::installOwned(sqlite3 *db)
{
    auto *session = new PlantSession(db, QString(), true);
    try {
        session->install();
    } catch (...) {
        delete session;
        throw;
    }
    // From here SQLite owns the session: it deletes it when the handle closes, and at once when
    // this registration fails.
    if (sqlite3_create_function_v2(db, "r13_session", 0, SQLITE_UTF8, session, &call<&PlantSession::user>, nullptr,
                                   nullptr, &PlantSession::destroyOwned) != SQLITE_OK) {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        unregisterAll(db);
        throw DatabaseError(QStringLiteral("Cannot register r13_session: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
}

PlantSession::~PlantSession()
{
    // A session owned by its handle goes while SQLite closes the handle: nothing to undo there.
    if (m_ownedByHandle)
        return;
    // The handle may outlive the session for a moment: leave no pointer to it behind.
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    for (const Function &f : functions())
        sqlite3_create_function_v2(m_db, f.name, f.argc, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A report session reads; of the plant it writes nothing. The only rows it may change are its
// own scratch rows (the private TALVA schema), and it changes no schema at all, in any database
// and whatever its role: no CREATE, DROP or ALTER of tables, indexes, views, triggers or virtual
// tables (temporary ones included), no ANALYZE or REINDEX (they rewrite sqlite_stat1 and the
// indexes), no ATTACH or DETACH, and no PRAGMA that sets anything (writable_schema among them).
// Whatever is not known to read is refused, so an action SQLite adds later is refused too.
int PlantSession::authorize(void *p, int action, const char *a1, const char *a2, const char *dbName, const char *)
{
    auto *self = static_cast<PlantSession *>(p);
    if (self->m_internal > 0)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        self->m_refusal = QStringLiteral("insufficient privileges: ATTACH and DETACH are not allowed on a plant database session");
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        if (a2 && qstricmp(a2, "fts3_tokenizer") == 0) {
            self->m_refusal = QStringLiteral("insufficient privileges: fts3_tokenizer() is not allowed on a plant database session");
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_PRAGMA:
        if (pragmaOnlyReads(a1, a2))
            return SQLITE_OK;
        self->m_refusal = QStringLiteral("insufficient privileges: PRAGMA %1%2 is not allowed on a plant database session")
                              .arg(QString::fromUtf8(a1 ? a1 : ""), a2 ? QStringLiteral(" = %1").arg(QString::fromUtf8(a2)) : QString());
        return SQLITE_DENY;
    case SQLITE_READ: {
        // TALVA (the private scratch schema) and temp are the session's own. SQLite leaves the
        // schema out when a statement only counts a table's rows, so the guard goes by the
        // table's name: the plant's table names are unique across its schemas.
        if (!a1 || (dbName && (qstrcmp(dbName, kScratchSchema) == 0 || qstrcmp(dbName, "temp") == 0)))
            return SQLITE_OK;
        const QString table = QString::fromUtf8(a1).toUpper();
        if (!guardedTables().contains(table))
            return SQLITE_OK;
        const bool throughMain = !dbName || qstrcmp(dbName, "main") == 0;
        const QString name = throughMain ? table : QString::fromUtf8(dbName) + QLatin1Char('.') + table;
        if (isServerTable(table)) {
            self->m_refusal = QStringLiteral("Access to %1 refused: the table belongs to the database server").arg(name);
            return SQLITE_DENY;
        }
        if (self->m_role)
            return SQLITE_OK;
        // Translated statements read every plant schema through main: the message names the
        // table as the plant system does, by its schema.
        self->m_refusal = QStringLiteral("Access to %1 refused: the role %2 is not enabled on this session")
                              .arg(throughMain ? schemaQualified(table) : name, QLatin1String(kRoleName));
        return SQLITE_DENY;
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        if (dbName && qstrcmp(dbName, kScratchSchema) == 0)
            return SQLITE_OK;
        // SQLite asks about an UPDATE of the schema table when it declares a table-valued
        // pragma (pragma_table_info(...)) for a statement. SQL cannot write that table itself
        // unless writable_schema is on, which the guard refuses in SQL and defensive mode
        // refuses from C; every real schema change is refused by its own action code.
        if (action == SQLITE_UPDATE && a1 && (qstrcmp(a1, "sqlite_master") == 0 || qstrcmp(a1, "sqlite_temp_master") == 0)) {
            int writableSchema = 1;
            sqlite3_db_config(self->m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, -1, &writableSchema);
            if (!writableSchema)
                return SQLITE_OK;
        }
        const QString table = QString::fromUtf8(a1 ? a1 : "").toUpper();
        const bool throughMain = !dbName || qstrcmp(dbName, "main") == 0;
        const QString name = throughMain && guardedTables().contains(table)
                                 ? schemaQualified(table)
                                 : (dbName ? QString::fromUtf8(dbName) + QLatin1Char('.') : QString()) + table;
        self->m_refusal = QStringLiteral("insufficient privileges: a report session does not change %1").arg(name);
        return SQLITE_DENY;
    }
    default:
        // Every other action changes a schema or the file's structure.
        self->m_refusal = QStringLiteral("insufficient privileges: a report session changes no schema");
        return SQLITE_DENY;
    }
}

void PlantSession::getEmpresa(sqlite3_context *ctx, int, sqlite3_value **)
{
    if (!m_company)
        sqlite3_result_null(ctx);
    else if (*m_company == double(qint64(*m_company)))
        sqlite3_result_int64(ctx, qint64(*m_company));
    else
        sqlite3_result_double(ctx, *m_company);
}

void PlantSession::setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    m_company = numberArg(argv[0], "TALVA.PKG_TALVA.SET_EMPRESA");
    sqlite3_result_null(ctx);
}

void PlantSession::permissaoEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const std::optional<double> company = numberArg(argv[0], "TALVA.PERMISSAO_EMPRESA");
    if (!company) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    if (m_user.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    Internal guard(this);
    Use permission(this, m_permission, kPermissionSql);
    permission->bind(1, m_user).bind(2, *company);
    sqlite3_result_int(ctx, permission->step() ? 1 : 0);
}

// The destinations the carcass (record id) conforms to, by side: 'A' or 'B' lists the side's own
// rows and the whole-carcass rows; 'AB' (sides not handled apart) lists what holds for the whole
// carcass: whole-carcass rows and destinations recorded for both sides. Rows tied to an entry
// lot count only for that lot. Abbreviations in alphabetical order joined by ", "; NULL when
// there are none, or when the record or the side is NULL.
void PlantSession::concatenaDestino(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 record = qint64(*numberArg(argv[0], "TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO"));
    const int wanted = destinationSide(argv[1]);  // 1: side A, 2: side B, 3: both (AB)
    const std::optional<double> lot = numberArg(argv[2], "TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO");

    unsigned version = 0;
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    const sqlite3_int64 changes = sqlite3_total_changes64(m_db);
    // The file's data version is brought up to date only when a read of main begins: a caller
    // whose statement reads no plant table (SELECT ... FROM DUAL) has no read open, and the
    // version may predate another connection's commit. Nothing cached is trusted then.
    const bool readOpen = sqlite3_txn_state(m_db, "main") != SQLITE_TXN_NONE;
    if (!readOpen || changes != m_cacheChanges || version != m_cacheVersion || m_destinations.size() > 20000 ||
        m_conformities.size() > 20000) {
        m_destinations.clear();
        m_conformities.clear();
        m_cacheChanges = changes;
        m_cacheVersion = version;
    }
    const DestinationKey key{record, lot ? qint64(*lot) : 0, wanted, lot.has_value()};
    auto it = m_destinations.constFind(key);
    if (it == m_destinations.constEnd()) {
        // The carcass's rows are read once and serve every side and entry lot asked for it.
        auto rows = m_conformities.constFind(record);
        if (rows == m_conformities.constEnd()) {
            std::vector<Conformity> list;
            Internal guard(this);
            Use conformity(this, m_conformity, kConformitySql);
            conformity->bind(1, record);
            while (conformity->step()) {
                const QString b = conformity->text(1).trimmed().toUpper();
                const int type = sqlite3_column_type(conformity->handle(), 2);
                list.push_back({conformity->text(0), b == QLatin1String("A") ? 1 : b == QLatin1String("B") ? 2 : 4,
                                type == SQLITE_NULL, type == SQLITE_INTEGER || type == SQLITE_FLOAT, conformity->real(2)});
            }
            rows = m_conformities.insert(record, list);
        }
        // (abbreviation, bits) in the rows' order; bit 1: side A, 2: side B, 4: whole carcass.
        // Rows tied to an entry lot count only when that lot is asked for.
        std::vector<std::pair<QString, int>> sides;
        for (const Conformity &c : *rows) {
            if (!c.anyLot && !(lot && c.numericLot && c.lot == double(qint64(*lot))))
                continue;
            auto found = std::find_if(sides.begin(), sides.end(), [&](const auto &e) { return e.first == c.sigla; });
            if (found == sides.end())
                sides.emplace_back(c.sigla, c.bit);
            else
                found->second |= c.bit;
        }
        QStringList names;
        for (const auto &[sigla, have] : sides) {
            if ((have & 4) || (have & wanted) == wanted)
                names << sigla;
        }
        it = m_destinations.insert(key, names.join(QLatin1String(", ")).toUtf8());
    }
    if (it->isEmpty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text64(ctx, it->constData(), sqlite3_uint64(it->size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void PlantSession::setNlsParameters(sqlite3_context *ctx, int, sqlite3_value **)
{
    // The embedded server always speaks the plant's conventions (dates as day counts, '.' as
    // the decimal separator in SQL); the call only records that the session asked for them.
    m_nls = true;
    sqlite3_result_null(ctx);
}

void PlantSession::user(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, m_user);
}

// Where this handle holds a schema's tables, for a translator reading the plant through SQL alone
// (a data source that loaded the plant extension).
void PlantSession::schemaDatabase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, plantdb::schemaDatabase(textArg(argv[0])));
}

void PlantSession::sysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, serverNow());
}

void PlantSession::setRole(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (m_user.isEmpty())
        throw DatabaseError(QStringLiteral("Not logged on: r13_logon(user, password) comes before the role"));
    const QString role = textArg(argv[0]).trimmed().toUpper();
    QString stored;
    {
        Internal guard(this);
        Use roleHash(this, m_roleHash, kRoleHashSql);
        roleHash->bind(1, QStringLiteral("ROLE %1").arg(role));
        if (roleHash->step())
            stored = roleHash->text(0);
    }
    if (stored.isEmpty())
        throw DatabaseError(QStringLiteral("Role '%1' does not exist").arg(role));
    if (!verifyPassword(textArg(argv[1]), stored))
        throw DatabaseError(QStringLiteral("Missing or invalid password for role '%1'").arg(role));
    if (role == QLatin1String(kRoleName))
        m_role = true;
    sqlite3_result_int(ctx, 1);
}

// Names the session's user once; a session is never logged on twice (its role and company
// belong to the first user).
void PlantSession::logon(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (!m_user.isEmpty())
        throw DatabaseError(QStringLiteral("The session is already logged on"));
    const char *name = sqlite3_db_filename(m_db, "main");
    Internal guard(this);
    m_user = authenticate(m_db, QString::fromUtf8(name ? name : ""), textArg(argv[0]), textArg(argv[1]));
    sqlite3_result_int(ctx, 1);
}

void attach(sqlite3 *db, const QString &file, const QString &schema)
{
    // A file read as unchanging (see openName) is attached the same way.
    Stmt s(db, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema));
    s.bind(1, file == QLatin1String(":memory:") ? file : attachName(db, file)).run();
}

void attachSchemas(sqlite3 *db, const QString &file)
{
    for (const QString &schema : plantSchemas())
        attach(db, file, schema);
    attach(db, QStringLiteral(":memory:"), QLatin1String(kScratchSchema));
    detail::exec(db,
                 "CREATE TABLE TALVA.CLAUSULA_IN (CHAVE NUMBER(10), NUMERO NUMBER, DATA DATE, CARACTER VARCHAR2(4000));"
                 "CREATE INDEX TALVA.CLAUSULA_IN_CHAVE ON CLAUSULA_IN (CHAVE, NUMERO)");
}

} // namespace

double serverNow()
{
    const QByteArray fixed = qgetenv("R13_SERVER_NOW");
    if (!fixed.isEmpty()) {
        const QDateTime dt = QDateTime::fromString(QString::fromLatin1(fixed).trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            throw DatabaseError(QStringLiteral("R13_SERVER_NOW must read YYYY-MM-DD HH:MM:SS, not '%1'").arg(QString::fromLatin1(fixed)));
        return fromQDateTime(dt);
    }
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return fromQDateTime(now);
}

std::unique_ptr<Session> openSession(sqlite3 *db, const QString &user, const QString &password)
{
    const char *name = sqlite3_db_filename(db, "main");
    const QString file = QString::fromUtf8(name ? name : "");
    checkPlantDatabase(db, file);
    const QString userName = authenticate(db, file, user, password);
    attachSchemas(db, file);
    auto session = std::make_unique<PlantSession>(db, userName);
    session->install();
    return session;
}

std::unique_ptr<Session> openSiblingSession(sqlite3 *db, const Session &of)
{
    const char *name = sqlite3_db_filename(db, "main");
    const QString file = QString::fromUtf8(name ? name : "");
    checkPlantDatabase(db, file);
    attachSchemas(db, file);
    auto session = std::make_unique<PlantSession>(db, of.userName());
    session->takeRightsOf(of);
    session->install();
    return session;
}

void copyScratchRows(sqlite3 *from, sqlite3 *to)
{
    const QString table = QLatin1String(kScratchSchema) + QStringLiteral(".CLAUSULA_IN");
    Stmt read(from, QStringLiteral("SELECT CHAVE, NUMERO, DATA, CARACTER FROM %1 ORDER BY rowid").arg(table));
    detail::exec(to, "BEGIN");
    try {
        detail::exec(to, QStringLiteral("DELETE FROM %1").arg(table));
        Stmt write(to, QStringLiteral("INSERT INTO %1 (CHAVE, NUMERO, DATA, CARACTER) VALUES (?1, ?2, ?3, ?4)").arg(table));
        while (read.step()) {
            // The values as stored, whatever their type.
            for (int i = 0; i < 4; ++i)
                sqlite3_bind_value(write.handle(), i + 1, sqlite3_column_value(read.handle(), i));
            write.run();
        }
        detail::exec(to, "COMMIT");
    } catch (...) {
        sqlite3_exec(to, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void installHandleSession(sqlite3 *db)
{
    const char *name = sqlite3_db_filename(db, "main");
    const QString file = QString::fromUtf8(name ? name : "");
    checkPlantDatabase(db, file);
    attachSchemas(db, file);
    PlantSession::installOwned(db);
}

} // namespace r13::plantdb
