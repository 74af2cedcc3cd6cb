// What a plant database file holds, read with SQLite directly: a one-screen summary for people,
// and a content hash for checking that two files hold the same plant data.
#pragma once

#include <QByteArray>
#include <QString>

namespace r13::plantdb {

// Counts of deboning weighings by the kind of entry the report query's branches read:
// 1 carcasses with quarter rows for the weighing's record and entry lot, 2 carcasses without,
// 3 piece-weighed lots not from a received product, 4 received products; other: none of these.
struct WeighingKinds {
    qint64 withQuarters = 0, withoutQuarters = 0, pieceLots = 0, received = 0, other = 0;
    qint64 total() const { return withQuarters + withoutQuarters + pieceLots + received + other; }
};

// Opens path read-only; throws r13::DatabaseError naming the file when it is missing or not a
// plant database.
WeighingKinds weighingKinds(const QString &path);

// A screenful of text: companies with their report settings, lines, days, weighings per kind,
// production orders, destinations, chill rooms and users with their companies.
QString summaryText(const QString &path);

// SHA-256 (hex) over every row of the plant tables in storage order; the server's own tables
// (users, salted hashes) are left out, so two files made from the same seed compare equal.
QByteArray contentHash(const QString &path);

} // namespace r13::plantdb
