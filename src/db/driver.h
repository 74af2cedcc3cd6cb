// The seam between the data-access layer and a database driver. A driver connection prepares
// statements; a statement binds parameters by position in its own parameter list, runs, and
// hands out rows as raw variants (integers as Int64, numbers as Double, text as UString, dates
// as day counts in Double, binary as Blob, SQL NULL as Null). The layer above applies types.
#pragma once

#include "datatype.h"
#include "core/variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace r13::db {

// A value of the current row as the driver holds it, without conversion: text and binary point
// into the driver's buffers and stay valid until the next call to next().
struct Cell {
    enum Kind { Null, Integer, Real, Text, Binary } kind = Null;
    qint64 integer = 0;
    double real = 0.0;
    const char *data = nullptr;  // UTF-8 text or bytes
    int size = 0;
};

struct ColumnMeta {
    QString name;
    SourceType source;
};

// Drivers own handles of their database library: statements and connections are never copied.
class DriverStatement {
public:
    DriverStatement() = default;
    virtual ~DriverStatement() = default;
    DriverStatement(const DriverStatement &) = delete;
    DriverStatement &operator=(const DriverStatement &) = delete;
    // Parameter names as the statement writes them, without the colon, one per distinct name
    // (compared without regard to case), in order of first occurrence.
    virtual QStringList parameterNames() const = 0;
    virtual void bind(int index, const Variant &value) = 0;
    // Binds with the parameter's declared type (Unknown: the value's own); a driver whose server
    // types values by themselves keeps this default.
    virtual void bind(int index, const Variant &value, DataType declared) { bind(index, value); }
    // Runs the statement. A query is then positioned before its first row.
    virtual void execute() = 0;
    virtual const QList<ColumnMeta> &columns() const = 0;
    virtual bool next() = 0;                      // false at the end of the rows
    virtual Variant value(int column) const = 0;  // of the current row
    virtual Cell cell(int column) const = 0;      // of the current row, unconverted
    virtual qint64 rowsAffected() const = 0;
};

struct ConnectInfo {
    QString database;
    QString userName;
    QString password;
    QList<QPair<QString, QString>> params;  // the connection's extra parameters
};

class DriverConnection {
public:
    DriverConnection() = default;
    virtual ~DriverConnection() = default;
    DriverConnection(const DriverConnection &) = delete;
    DriverConnection &operator=(const DriverConnection &) = delete;
    virtual std::unique_ptr<DriverStatement> prepare(const QString &sql) = 0;
    // The steps the database would take to run the statement that decide in which order it
    // visits the rows, one line each (nested steps indented), without running it; empty when the
    // database cannot say. Two statements with the same steps visit their rows in the same order,
    // which lets a caller run a statement in parts, each restricted by a filter, and get the rows
    // of the whole in their order.
    virtual QStringList queryPlan(const QString &/*sql*/) { return {}; }
    // Every statement from beginRead() to endRead() reads one and the same committed state of
    // the database, whatever others commit meanwhile: a result read with several statements
    // (in parts, or a report and its summary) then adds up. A driver whose database cannot
    // promise it keeps these defaults, and each statement reads its own state. endRead() is
    // called once for each beginRead() that returned, on whichever thread then holds the
    // connection.
    virtual void beginRead() {}
    virtual void endRead() {}
    // Another connection to the same database in the same session: the same user with the same
    // rights and session settings, made without logging on again, for reading beside this one on
    // another thread (each connection serves one thread at a time). Null when the driver cannot
    // make one.
    virtual std::unique_ptr<DriverConnection> sibling() { return nullptr; }
    // beginRead() on this connection and on `other` (a sibling of it) at one and the same
    // committed state, so that what the two read adds up as if read on one connection; the
    // other's session-private rows (its scratch rows) are made this one's first. Each read ends
    // with its own endRead(). False when the driver cannot promise the one state just now (a
    // database nobody may write, a long write going on, not a sibling): then neither read has
    // begun, and the caller reads on one connection. Throws where beginRead() would.
    virtual bool beginReadWith(DriverConnection &/*other*/) { return false; }
    // Makes the statement under way on this connection (on whichever thread) stop soon with an
    // error; one that starts later runs as usual. Safe from another thread as long as the
    // connection is not closed meanwhile. A driver that cannot keeps this default and its
    // statement runs to its end.
    virtual void interrupt() {}
    // True once a call has failed because the connection to the database is gone (or stopped
    // answering): nothing more will come through it, and its owner opens a new one.
    virtual bool lost() const { return false; }
};

} // namespace r13::db
