// A database connection as the module's forms and routines see it: database, user name,
// password and a list of extra parameters (Name=Value, names without regard to case), an
// after-connect hook for session set-up, and data-type map rules inherited by every query.
// It opens itself on first use with whatever parameters it holds at that moment.
#pragma once

#include "db/datatype.h"
#include "db/driver.h"

#include <QHash>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace r13::db {

// Name=Value lines in order; lookups ignore the letter case of names; the first occurrence wins.
class ParamList {
public:
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    void setValue(const QString &name, const QString &value);  // replaces the first, or appends
    void remove(const QString &name);                          // every occurrence
    void clear() { m_items.clear(); }
    const QList<QPair<QString, QString>> &items() const { return m_items; }
    void setItems(const QList<QPair<QString, QString>> &items) { m_items = items; }

private:
    int indexOf(const QString &name) const;
    QList<QPair<QString, QString>> m_items;
};

class Connection {
public:
    using Hook = std::function<void(Connection &)>;
    using DriverFactory = std::function<std::unique_ptr<DriverConnection>(const ConnectInfo &)>;

    explicit Connection(QString name = QString());
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    // The registered driver to open with; "Embedded" (the default) is the plant database file
    // named by database(), registered by the plant database layer.
    void setDriverName(const QString &driver) { m_driverName = driver; }
    const QString &driverName() const { return m_driverName; }
    void setDatabase(const QString &database) { m_database = database; }
    const QString &database() const { return m_database; }
    void setUserName(const QString &user) { m_userName = user; }
    const QString &userName() const { return m_userName; }
    // Kept only to hand to the driver; never logged or shown.
    void setPassword(const QString &password) { m_password = password; }
    ParamList &params() { return m_params; }
    const ParamList &params() const { return m_params; }
    // Takes over the other connection's driver, database, user name, password and extra
    // parameters (the password stays inside the data layer).
    void copyParamsFrom(const Connection &other);

    void setTypeMapRules(QList<TypeMapRule> rules) { m_rules = std::move(rules); }
    const QList<TypeMapRule> &typeMapRules() const { return m_rules; }

    void setBeforeConnect(Hook hook) { m_beforeConnect = std::move(hook); }
    void setAfterConnect(Hook hook) { m_afterConnect = std::move(hook); }
    // The session set-up, for a second connection that must start its sessions the same way.
    const Hook &afterConnect() const { return m_afterConnect; }

    // Opens the connection and runs the after-connect hook; a failure of either leaves the
    // connection closed and propagates.
    void open();
    void close();
    bool isOpen() const { return m_driver != nullptr; }
    // The driver connection, opening first when closed. While a worker holds the connection,
    // other threads wait here for its release.
    DriverConnection &driverConnection();
    // The database's plan for a statement, without running it (DriverConnection::queryPlan).
    QStringList queryPlan(const QString &sql) { return driverConnection().queryPlan(sql); }
    // One committed state for every statement in between (DriverConnection::beginRead).
    void beginRead() { driverConnection().beginRead(); }
    // Ends the read on the connection it began on; never opens one (a lost connection is opened
    // again by the next statement, not by the clean-up of the failed one).
    void endRead();
    // A second connection in this one's session (DriverConnection::sibling), open, named `name`,
    // with this one's parameters, type map rules and hooks (closed and opened again, it opens as
    // this one does). Null when the driver cannot make one. Opens this one first when closed.
    std::unique_ptr<Connection> sibling(const QString &name);
    // Begins a read here and on `other`, a sibling of this connection, at one committed state
    // (DriverConnection::beginReadWith); false when the driver cannot, and neither has begun.
    bool beginReadWith(Connection &other) { return driverConnection().beginReadWith(other.driverConnection()); }
    // Counts the openings of this connection: a caller that keeps something made from the open
    // connection (a sibling) can tell that it was closed and opened again since.
    int openings() const { return m_openings; }
    // From the thread that owns the connection while a worker holds it: the worker's statement
    // stops soon with an error (DriverConnection::interrupt). Does not wait.
    void interrupt()
    {
        if (m_driver)
            m_driver->interrupt();
    }

    // A worker that fetches on this connection (ClientDataSet::startLoading) holds it for the
    // length of the fetch, because a driver connection serves one thread at a time: any other
    // thread that reaches for the driver, or closes, waits until release(). hold() waits for
    // another thread's hold to end first. Both are called on the worker.
    void hold();
    void release();

    // Drivers register themselves under a name (without regard to case) before a connection
    // opens with it; opening with a name nobody registered is an error.
    static void registerDriver(const QString &name, DriverFactory factory);

private:
    QString m_name;
    QString m_driverName = QStringLiteral("Embedded");
    QString m_database, m_userName, m_password;
    ParamList m_params;
    QList<TypeMapRule> m_rules;
    Hook m_beforeConnect, m_afterConnect;
    std::unique_ptr<DriverConnection> m_driver;
    bool m_opening = false;
    int m_openings = 0;

    void waitUntilFree();
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    std::thread::id m_holder;
};

} // namespace r13::db
