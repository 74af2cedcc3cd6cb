/*
 * Keeps a database session that opens on first use, and lets one thread at a time keep the others
 * away from its driver. Work reaches the driver through driverConnection(), which waits for a
 * holding thread to let go and then opens or reopens the session as needed. open() takes the
 * driver factory from a table shared by all connections, or the ODBC one for an ODBC database, and
 * runs the connect handlers around it. The parameters outlive close(), so the next use can open
 * the session again.
 */
#include "db/connection.h"

#include "core/error.h"
#include "db/odbc/odbcdriver.h"

#include <QMap>
#include <mutex>

namespace r13::db {

int ParamList::indexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ParamList::value(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? QString() : m_items[i].second;
}

bool ParamList::contains(const QString &name) const
{
    return indexOf(name) >= 0;
}

void ParamList::setValue(const QString &name, const QString &value)
{
    const int i = indexOf(name);
    if (i < 0)
        m_items.append({name, value});
    else
        m_items[i].second = value;
}

// Runs backwards so that a removal does not shift items still to be looked at.
void ParamList::remove(const QString &name)
{
    for (int i = m_items.size() - 1; i >= 0; --i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0)
            m_items.removeAt(i);
}

namespace {
std::mutex g_driversMutex;
QMap<QString, Connection::DriverFactory> &drivers()
{
    // Made at the first call, so a driver may register itself while other static objects are still
    // being built.
    static QMap<QString, Connection::DriverFactory> map;
    return map;
}
} // namespace

void Connection::registerDriver(const QString &name, DriverFactory factory)
{
    std::lock_guard lock(g_driversMutex);
    drivers().insert(name.toUpper(), std::move(factory));
}

Connection::Connection(QString name) : m_name(std::move(name)) {}

Connection::~Connection() = default;

void Connection::copyParamsFrom(const Connection &other)
{
    m_driverName = other.m_driverName;
    m_database = other.m_database;
    m_userName = other.m_userName;
    m_password = other.m_password;
    m_params = other.m_params;
}

void Connection::open()
{
    if (m_driver || m_opening)
        return;
    // While this is set, an open() made by a connect handler returns at once instead of recursing;
    // Reset clears it also when something throws.
    m_opening = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_opening};

    if (m_beforeConnect)
        m_beforeConnect(*this);
    const ConnectInfo info{m_database, m_userName, m_password, m_params.items()};
    DriverFactory factory;
    if (odbc::isOdbcDatabase(m_database)) {
        // "odbc:..." names the plant's own server through ODBC, whatever driver is set.
        factory = &odbc::connect;
    } else {
        std::lock_guard lock(g_driversMutex);
        factory = drivers().value(m_driverName.toUpper());
    }
    if (!factory)
        throw DatabaseError(QStringLiteral("Unknown database driver '%1'").arg(m_driverName));
    m_driver = factory(info);
    ++m_openings;

    try {
        if (m_afterConnect)
            m_afterConnect(*this);
    } catch (...) {
        // A session whose set-up failed is dropped, so the next use starts over, handlers
        // included.
        m_driver.reset();
        throw;
    }
}

std::unique_ptr<Connection> Connection::sibling(const QString &name)
{
    std::unique_ptr<DriverConnection> driver = driverConnection().sibling();
    if (!driver)
        return nullptr;
    auto c = std::make_unique<Connection>(name);
    c->copyParamsFrom(*this);
    c->m_rules = m_rules;
    c->m_beforeConnect = m_beforeConnect;
    c->m_afterConnect = m_afterConnect;
    // With the driver in place open() does nothing, so the handlers copied above run only if this
    // connection is opened again later.
    c->m_driver = std::move(driver);
    c->m_openings = 1;
    return c;
}

void Connection::endRead()
{
    waitUntilFree();
    if (m_driver)
        m_driver->endRead();
}

void Connection::close()
{
    waitUntilFree();
    m_driver.reset();
}

// Not recursive: a second hold() by the same thread before release() waits for itself forever.
void Connection::hold()
{
    std::unique_lock lock(m_holdMutex);
    m_released.wait(lock, [this] { return m_holder == std::thread::id(); });
    m_holder = std::this_thread::get_id();
}

void Connection::release()
{
    {
        std::lock_guard lock(m_holdMutex);
        m_holder = std::thread::id();
    }
    m_released.notify_all();
}

void Connection::waitUntilFree()
{
    std::unique_lock lock(m_holdMutex);
    const auto self = std::this_thread::get_id();
    m_released.wait(lock, [&] { return m_holder == std::thread::id() || m_holder == self; });
}

DriverConnection &Connection::driverConnection()
{
    waitUntilFree();
    // A connection that went away (the server restarted, the session was killed) is opened again,
    // as the first use opened it, after-connect set-up included; its failure was told already.
    if (m_driver && !m_opening && m_driver->lost())
        m_driver.reset();
    if (!m_driver) {
        // Met when the before-connect handler reaches for the driver: open() would return at once
        // and leave no driver to dereference below.
        if (m_opening)
            throw DatabaseError(QStringLiteral("Connection '%1' is not open yet").arg(m_name));
        open();
    }
    return *m_driver;
}

} // namespace r13::db
