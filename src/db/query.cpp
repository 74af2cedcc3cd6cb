// The query: its text, its parameters by name and its forward-only cursor over the driver's
// statement; see query.h.
#include "db/query.h"

#include "core/error.h"
#include "db/oracle/lexer.h"

#include <cmath>

namespace r13::db {

// Keeps a statement's text as lines and its parameters by name, and reads the result one row at a
// time. Each change of text closes the running statement and rebuilds the parameter list from the
// names the text contains, so values are set after the text. open() and execSql() share
// prepareAndRun(), which binds and executes; open() then keeps the statement for next() to step,
// while execSql() steps it to the end and releases it.
void Param::setAsFloat(double v)
{
    m_type = DataType::Double;
    m_value = Variant::fromDouble(v);
}

void Param::setAsInteger(qint32 v)
{
    m_type = DataType::Int32;
    m_value = Variant::fromInt32(v);
}

void Param::setAsSmallInt(qint16 v)
{
    m_type = DataType::Int16;
    m_value = Variant::fromInt16(v);
}

void Param::setAsLargeInt(qint64 v)
{
    m_type = DataType::Int64;
    m_value = Variant::fromInt64(v);
}

void Param::setAsDate(DateTime v)
{
    m_type = DataType::DateTime;
    m_value = Variant::fromDateTime(dateOf(v));
}

void Param::setAsDateTime(DateTime v)
{
    m_type = DataType::DateTimeStamp;
    m_value = Variant::fromDateTime(roundToSecond(v));
}

void Param::setAsString(const QString &v)
{
    m_type = DataType::WideString;
    m_value = Variant::fromString(v);
}

// A type outside the cases throws before either member is assigned, so the parameter keeps what it
// had. Unsigned types go to the next wider signed one: a varWord of 65535 would not fit Int16, so
// it is declared Int32.
void Param::setValue(const Variant &v)
{
    switch (v.type()) {
    case varSmallint: case varShortInt: case varByte: m_type = DataType::Int16; break;
    case varInteger: case varWord: m_type = DataType::Int32; break;
    case varInt64: case varLongWord: m_type = DataType::Int64; break;
    case varSingle: case varDouble: case varCurrency: m_type = DataType::Double; break;
    case varDate: m_type = DataType::DateTimeStamp; break;
    case varString: case varUString: case varOleStr: m_type = DataType::WideString; break;
    case varBoolean: m_type = DataType::Boolean; break;
    case varBlob: m_type = DataType::Blob; break;
    case varNull:
        // A null on an undeclared parameter still needs a type: without one the parameter could
        // pass for unassigned, and prepareAndRun() would refuse it.
        if (m_type == DataType::Unknown)
            m_type = DataType::WideString;
        break;
    default:
        throw DatabaseError(QStringLiteral("Parameter '%1': unsupported data type %2")
                                .arg(m_name, QLatin1String(varTypeName(v.type()))));
    }
    // Dates are rounded here as in setAsDateTime(), so both ways of setting one bind the same
    // value.
    m_value = v.type() == varDate ? Variant::fromDateTime(roundToSecond(v.toDouble())) : v;
}

// Drops the declared type as well as the value, unlike setting null, so the parameter counts as
// unassigned again.
void Param::clear()
{
    m_type = DataType::Unknown;
    m_value = Variant();
}

Query::Query(Connection &connection, QString name) : m_connection(connection), m_name(std::move(name)) {}

Query::~Query() = default;

void Query::setSql(const QString &text)
{
    close();
    // Windows line ends are cut to plain ones: "A\r\nB" is kept as the lines A and B, and text()
    // gives "A\nB".
    m_lines = text.split(QLatin1Char('\n'));
    for (QString &l : m_lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    rebuildParams();
}

void Query::addLine(const QString &line)
{
    close();
    m_lines.append(line);
    rebuildParams();
}

// Unlike setSql(), this also forgets the bound values, so a text set afterwards starts with
// unassigned parameters.
void Query::clearSql()
{
    close();
    m_lines.clear();
    m_params.clear();
}

void Query::rebuildParams()
{
    // Keep the values of parameters that survive the edit: a caller that binds, then changes
    // the text, does not have to bind again.
    QList<Param> old = std::move(m_params);
    // The matching old parameter is copied whole, so its earlier spelling of the name stays too.
    // The list is built anew, so a reference from paramByName() must not be kept across a change
    // of text.
    m_params.clear();
    for (const QString &name : parseParamNames(text())) {
        Param p(name);
        for (const Param &o : old)
            if (o.name().compare(name, Qt::CaseInsensitive) == 0)
                p = o;
        m_params.append(p);
    }
}

Param *Query::findParam(const QString &name)
{
    for (Param &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw DatabaseError(QStringLiteral("%1: Parameter '%2' not found").arg(m_name, name));
}

QStringList Query::parseParamNames(const QString &text)
{
    return oracle::bindNames(text);
}

void Query::prepareAndRun()
{
    close();
    if (text().trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("%1: Command text must not be empty").arg(m_name));
    DriverConnection &driver = m_connection.driverConnection();
    std::unique_ptr<DriverStatement> stmt = driver.prepare(text());
    // The driver's own list sets the bind positions; each name is looked up here without regard to
    // case. A parameter never set is an error, while one set to null is bound as null.
    const QStringList names = stmt->parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        const Param *p = findParam(names[i]);
        if (!p || !p->isAssigned())
            throw DatabaseError(QStringLiteral("%1: Parameter '%2' has no value").arg(m_name, names[i]));
        stmt->bind(i, p->value(), p->dataType());
    }
    stmt->execute();
    // The statement is handed over only after it has executed, so a failure before this leaves the
    // query closed.
    m_statement = std::move(stmt);
}

void Query::open()
{
    prepareAndRun();
    QList<FieldDef> defs;
    for (const ColumnMeta &c : m_statement->columns()) {
        FieldDef d;
        d.name = c.name;
        d.type = mapType(c.source, m_connection.typeMapRules());
        d.size = c.source.size;
        d.precision = c.source.precision;
        d.scale = c.source.scale;
        defs.append(d);
    }
    // Fields and flags must be in place before next(): it returns at once on an inactive query and
    // converts each value by its field's type.
    setFields(std::move(defs));
    m_active = true;
    m_eof = false;
    next();
}

void Query::execSql()
{
    prepareAndRun();
    // Run to completion so that statements returning rows (a routine called through SELECT)
    // still take effect.
    while (m_statement->next()) {
    }
    // Read after the last step and before the reset, since the count comes from the statement
    // itself.
    m_rowsAffected = m_statement->rowsAffected();
    m_statement.reset();
}

void Query::close()
{
    m_statement.reset();
    m_active = false;
    m_eof = true;
    m_row.clear();
}

void Query::next()
{
    if (!m_active || m_eof)
        return;
    if (!m_statement->next()) {
        m_eof = true;
        m_row.clear();
        return;
    }
    m_row.clear();
    for (int i = 0; i < fieldCount(); ++i)
        m_row.append(typedValue(fieldDef(i).type, m_statement->value(i)));
}

// Steps the driver without refilling m_row, so value() does not follow; the caller reads the row
// through cursor().
bool Query::advanceRaw()
{
    if (!m_active || m_eof)
        return false;
    if (!m_statement->next()) {
        m_eof = true;
        m_row.clear();
        return false;
    }
    return true;
}

Variant Query::value(int field) const
{
    if (!m_active)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    // An open query past its last row, or a field out of range, gives null; only a closed query
    // throws.
    if (m_eof || field < 0 || field >= m_row.size())
        return Variant::null();
    return m_row.at(field);
}

} // namespace r13::db
