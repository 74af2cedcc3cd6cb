// Creating plant database files and writing fixture rows into them.
#include "plantdb/builder/plantfile.h"

#include "core/datetime.h"
#include "plantdb/builder/filebuilder_p.h"
#include "plantdb/builder/hashpassword.h"
#include "plantdb/builder/schemabuild.h"
#include "plantdb/openfile.h"
#include "plantdb/schema.h"
#include "plantdb/sqlite_p.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace r13::plantdb {

using detail::Stmt;

namespace detail {

// Builds a plant database in a temporary file and swaps it into place, and opens finished ones for
// adding rows. createDatabase() drives the first path: FileBuilder opens the temporary file, the
// tables, role hash, users and indexes go in within one transaction, and finish() closes and
// renames it. PlantFile holds a handle on an existing file; its addUser() and setRolePassword() go
// through the same helpers as createDatabase(), so both paths normalise names and hash passwords
// alike. Both constructors close the handle themselves when they fail, since a constructor that
// throws gets no destructor call.
FileBuilder::FileBuilder(const QString &path) : m_path(path)
{
    try {
        // A short fixed name inside the private folder: SQLite adds "-journal" to it.
        m_output = std::make_unique<OutputFile>(path, QStringLiteral("new.db"), true);
    } catch (const Error &e) {
        throw DatabaseError(e.message());
    }
    m_temp = m_output->path();
    if (sqlite3_open_v2(QFile::encodeName(m_temp).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The message belongs to the handle, so it is read before the close. SQLite hands back a
        // handle even for a failed open, unless it had no memory for one.
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(QStringLiteral("Cannot write '%1': %2").arg(path, msg));
    }
}

FileBuilder::~FileBuilder()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    // The private folder goes with the output object, with whatever SQLite left in it.
}

void FileBuilder::finish()
{
    // Plant databases are read by several workstations while others write: in WAL mode readers
    // and a writer do not wait for each other. The mode is kept in the file; closing the last
    // connection folds the log back into it, so only the one file is renamed.
    exec(m_db, "PRAGMA journal_mode = WAL");
    // Unlike the v2 form, sqlite3_close refuses while a statement is unfinalized and leaves the
    // handle valid, so the message can still be read and the destructor can still close it.
    if (sqlite3_close(m_db) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot finish '%1': %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
    m_db = nullptr;
    // The log of the file being replaced holds commits of that file, not of this one: left
    // beside the new file, SQLite would apply it on the next open.
    if (QFileInfo(m_path).isFile()) {
        // SQLite names the log after the file a symbolic link leads to, so the link is resolved
        // before the suffixes are added.
        const QString real = QFileInfo(m_path).canonicalFilePath();
        for (const char *suffix : {"-wal", "-shm"}) {
            const QByteArray companion = QFile::encodeName(real + QLatin1String(suffix));
            // ENOENT means there was no such companion, and a name too long for the file system
            // cannot exist either. Another error stops here, before the rename, so the new file is
            // not put beside an old log.
            if (::unlink(companion.constData()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
                throw DatabaseError(QStringLiteral("Cannot remove '%1' of the database being replaced: %2")
                                        .arg(QFile::decodeName(companion), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    try {
        m_output->commit();
    } catch (const Error &e) {
        throw DatabaseError(e.message());
    }
}

} // namespace detail

namespace {

void insertUser(sqlite3 *db, const UserAccount &user, int iterations)
{
    if (user.name.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("A plant database user needs a name"));
    Stmt s(db, "INSERT INTO R13_USUARIO (USUARIO, SENHA) VALUES (?1, ?2)");
    s.bind(1, user.name.trimmed().toUpper()).bind(2, hashPassword(user.password, iterations)).run();
    for (int company : user.companies) {
        Stmt g(db, "INSERT OR IGNORE INTO R13_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (?1, ?2)");
        g.bind(1, user.name.trimmed().toUpper()).bind(2, company).run();
    }
}

void storeRolePassword(sqlite3 *db, const QString &password, int iterations)
{
    if (password.isEmpty())
        throw DatabaseError(QStringLiteral("The role %1 needs a password").arg(QLatin1String(kRoleName)));
    Stmt s(db, "INSERT OR REPLACE INTO R13_INFO (CHAVE, VALOR) VALUES (?1, ?2)");
    s.bind(1, QStringLiteral("ROLE %1").arg(QLatin1String(kRoleName))).bind(2, hashPassword(password, iterations)).run();
}

} // namespace

void createDatabase(const QString &path, const CreateOptions &options)
{
    if (options.rolePassword.isEmpty())
        throw DatabaseError(QStringLiteral("Cannot create '%1': the role %2 needs a password").arg(path, QLatin1String(kRoleName)));
    try {
        detail::FileBuilder file(path);
        sqlite3 *db = file.db();
        // One transaction spares a disk sync per statement. It must be committed before finish(),
        // because SQLite cannot switch to WAL mode inside a transaction.
        detail::exec(db, "BEGIN");
        createTables(db);
        storeRolePassword(db, options.rolePassword, options.hashIterations);
        for (const UserAccount &u : options.users)
            insertUser(db, u, options.hashIterations);
        createIndexes(db);
        detail::exec(db, "COMMIT");
        file.finish();
    } catch (const DatabaseError &e) {
        // A message that already holds the path, such as the "Cannot write" one from FileBuilder,
        // passes unchanged; others, such as a nameless user's, get the path put in front. By now
        // the builder is destroyed and its temporary file gone.
        if (e.message().contains(path))
            throw;
        throw DatabaseError(QStringLiteral("Cannot create '%1': %2").arg(path, e.message()));
    }
}

double toDayCount(const QVariant &v)
{
    // A plain date gives a whole number and a date with time adds the fraction: 1900-01-01 is 2,
    // and noon that day is 2.5.
    if (v.typeId() == QMetaType::QDate)
        return fromQDate(v.toDate());
    return fromQDateTime(v.toDateTime());
}

PlantFile::PlantFile(const QString &path) : m_path(path)
{
    const QString notAFile = notADatabaseFile(path);
    if (!notAFile.isEmpty())
        throw DatabaseError(QStringLiteral("Database file '%1' %2").arg(path, notAFile));
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        throw DatabaseError(QStringLiteral("Cannot open database file '%1': %2").arg(path, msg));
    }
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    try {
        checkPlantDatabase(m_db, path);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

PlantFile::~PlantFile()
{
    sqlite3_close_v2(m_db);
}

void PlantFile::exec(const QString &sql)
{
    detail::exec(m_db, sql);
}

void PlantFile::insert(const QString &table, const QVariantMap &values)
{
    QStringList cols, marks;
    // Both loops walk the map in its key order, so placeholder n and bind index n mean the same
    // column: UF and SIF become "SIF","UF" with ?1,?2.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        cols << QStringLiteral("\"%1\"").arg(it.key().toUpper());
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
    }
    Stmt s(m_db, QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(table.toUpper(), cols.join(u','), marks.join(u',')));
    int i = 1;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++i) {
        const QVariant &v = it.value();
        // A null variant can still carry a type such as QDate, so null is sorted out before the
        // type is looked at.
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType: s.bindNull(i); break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short: s.bind(i, v.toLongLong()); break;
        case QMetaType::Double:
        case QMetaType::Float: s.bind(i, v.toDouble()); break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: s.bind(i, toDayCount(v)); break;
        case QMetaType::QByteArray: s.bindBlob(i, v.toByteArray()); break;
        default: s.bind(i, v.toString()); break;
        }
    }
    s.run();
}

void PlantFile::begin()
{
    detail::exec(m_db, "BEGIN");
}

void PlantFile::commit()
{
    detail::exec(m_db, "COMMIT");
}

// The user row and the grants are separate statements; call this between begin() and commit() to
// have them land together.
void PlantFile::addUser(const UserAccount &user, int hashIterations)
{
    insertUser(m_db, user, hashIterations);
}

void PlantFile::grantCompany(const QString &user, int company)
{
    Stmt g(m_db, "INSERT OR IGNORE INTO R13_USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (?1, ?2)");
    // The name is trimmed and upper-cased as insertUser() does, so " ana " matches the stored ANA.
    g.bind(1, user.trimmed().toUpper()).bind(2, company).run();
}

void PlantFile::setRolePassword(const QString &password, int hashIterations)
{
    storeRolePassword(m_db, password, hashIterations);
}

} // namespace r13::plantdb
