// Making and filling plant database files: an empty plant database for test fixtures, and a
// handle for writing fixture rows with plain SQLite (no session, no role guard).
//
// A fixture in three steps:
//
//     r13::plantdb::CreateOptions opt;
//     opt.rolePassword = "role-secret";
//     opt.users = {{"ANA", "ana-pw", {1}}};            // user ANA may see company 1
//     r13::plantdb::createDatabase(path, opt);
//
//     r13::plantdb::PlantFile f(path);
//     f.insert("EMPRESA", {{"CODIGO_EMPRESA", 1}, {"SIF", 1234}, {"CIDADE", "PROMISSAO"}, {"UF", "SP"}});
//     f.insert("PESAGEM_DESOSSA", {{"ID_PESAGEM_DESOSSA", 1}, {"DATA_MOVIMENTO", QDateTime(...)}, ...});
//
// then connect with r13::db::Connection (database = path, user "ANA", password "ana-pw") and run
// "SET ROLE TALVA_USER IDENTIFIED BY role-secret" (or, with "SQLDialect=SQLite",
// SELECT r13_set_role('TALVA_USER', 'role-secret')) before reading plant tables.
// Table and column names are those of schema.h (upper case, as the plant's SQL writes them).
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

struct sqlite3;

namespace r13::plantdb {

struct UserAccount {
    QString name;           // stored upper case; logons compare without regard to case
    QString password;       // stored only as a salted hash
    QList<int> companies;   // CODIGO_EMPRESA values this user may see (PERMISSAO_EMPRESA = 1)
};

struct CreateOptions {
    QString rolePassword;     // password of the role TALVA_USER; must not be empty
    QList<UserAccount> users;
    int hashIterations = 0;   // PBKDF2 iterations; 0 for the default
};

// Makes an empty plant database at path (schema, indexes, metadata, role password hash, users
// and their company grants), replacing any file there. The file is written under a temporary
// name in the same folder and renamed when complete, so a failure leaves no half-written file.
// Throws r13::DatabaseError naming the file on failure.
void createDatabase(const QString &path, const CreateOptions &options);

// Day count (1899-12-30 epoch, time as fraction) as stored in DATE columns.
double toDayCount(const QVariant &dateOrDateTime);

// An open plant database file for writing fixture rows directly with SQLite. It is not a
// session: the role guard, the routines and the TALVA scratch schema are absent, and the
// server tables (users, grants) are writable through the helpers below.
class PlantFile {
public:
    // Opens an existing plant database; throws when it is missing or not a plant database.
    explicit PlantFile(const QString &path);
    ~PlantFile();
    PlantFile(const PlantFile &) = delete;
    PlantFile &operator=(const PlantFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    // Runs SQLite statements without results.
    void exec(const QString &sql);
    // Inserts one row. Values by column name: integers and doubles as numbers, QDate and
    // QDateTime as day counts, QByteArray as a BLOB, a null QVariant as NULL, anything else as text.
    void insert(const QString &table, const QVariantMap &values);
    // Several statements in one transaction are much faster.
    void begin();
    void commit();

    void addUser(const UserAccount &user, int hashIterations = 0);
    void grantCompany(const QString &user, int company);
    void setRolePassword(const QString &password, int hashIterations = 0);

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

} // namespace r13::plantdb
