// A query on a connection: SQL text as lines, parameters bound by name without regard to letter
// case (each with a declared type), and a forward-only cursor over the result. A routine creates
// one, uses it and lets it go; the statement is released with it in every case.
#pragma once

#include "db/connection.h"
#include "db/dataset.h"

#include <QStringList>
#include <memory>

namespace r13::db {

class Param {
public:
    explicit Param(QString name = QString()) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    DataType dataType() const { return m_type; }
    const Variant &value() const { return m_value; }
    bool isAssigned() const { return m_type != DataType::Unknown || !m_value.isEmpty(); }

    void setAsFloat(double v);
    void setAsInteger(qint32 v);
    void setAsSmallInt(qint16 v);
    void setAsLargeInt(qint64 v);
    void setAsDate(DateTime v);      // keeps the date part only
    void setAsDateTime(DateTime v);  // kept to whole seconds, as the server stores dates
    void setAsString(const QString &v);
    // The variant's own type decides the declared type; null keeps the declared type.
    void setValue(const Variant &v);
    void clear();

private:
    QString m_name;
    DataType m_type = DataType::Unknown;
    Variant m_value;
};

class Query : public DataSet {
public:
    explicit Query(Connection &connection, QString name = QStringLiteral("Query"));
    ~Query() override;

    Connection &connection() const { return m_connection; }
    void setSql(const QString &text);
    void addLine(const QString &line);
    void clearSql();
    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

    QList<Param> &params() { return m_params; }
    Param *findParam(const QString &name);
    // Throws DatabaseError naming the parameter when the text has no such parameter.
    Param &paramByName(const QString &name);

    void open();      // runs the query and stands on its first row
    void execSql();   // runs a statement that returns no rows
    void close();
    qint64 rowsAffected() const { return m_rowsAffected; }

    bool isActive() const override { return m_active; }
    bool eof() const override { return m_eof; }
    void next() override;
    Variant value(int field) const override;

    // The parameter names of an Oracle text as the translator's lexer reads them: ":NAME" and
    // ":1" outside quotes and comments; "::" and ":=" are not parameters. One entry per name
    // (without regard to case). Never fails, whatever the text.
    static QStringList parseParamNames(const QString &text);

protected:
    QString datasetName() const override { return m_name; }

private:
    friend class ClientDataSet;
    // For bulk readers: the driver cursor standing on the current row (null when closed or at
    // the end), and a way to step it without converting the row.
    DriverStatement *cursor() const { return m_active && !m_eof ? m_statement.get() : nullptr; }
    bool advanceRaw();

    void prepareAndRun();
    void rebuildParams();

    Connection &m_connection;
    QString m_name;
    QStringList m_lines;
    QList<Param> m_params;
    std::unique_ptr<DriverStatement> m_statement;
    QList<Variant> m_row;
    bool m_active = false;
    bool m_eof = true;
    qint64 m_rowsAffected = 0;
};

} // namespace r13::db
