// What every dataset offers: field definitions found by name without regard to case, the
// current record's values, forward navigation, and per-field provider flags.
#pragma once

#include "db/datatype.h"
#include "core/datetime.h"
#include "core/variant.h"

#include <QHash>
#include <QList>
#include <QString>

namespace r13::db {

enum ProviderFlag : int {
    pfInUpdate = 0x1,  // written by UPDATE and INSERT
    pfInWhere = 0x2,   // old value compared in the WHERE clause of UPDATE and DELETE
    pfInKey = 0x4,     // identifies the row
    pfHidden = 0x8,    // travels with the data but is not visible on the client
};
using ProviderFlags = int;

struct FieldDef {
    QString name;
    DataType type = DataType::Unknown;
    int size = 0;
    int precision = 0;
    int scale = 0;
    ProviderFlags providerFlags = pfInUpdate | pfInWhere;
    bool required = false;
};

class DataSet;

// A light handle on one field of a dataset; reads the dataset's current record.
class Field {
public:
    Field(DataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}
    int index() const { return m_index; }
    const FieldDef &def() const;
    const QString &name() const { return def().name; }
    DataType dataType() const { return def().type; }
    ProviderFlags providerFlags() const { return def().providerFlags; }
    void setProviderFlags(ProviderFlags flags);
    bool required() const { return def().required; }
    void setRequired(bool required);

    Variant value() const;
    bool isNull() const;
    // Conversions: null gives "" / 0, so callers need no null check; text that is no number
    // fails rather than reading as 0.
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    DateTime asDateTime() const;
    void setValue(const Variant &value);  // only datasets that edit in memory allow it

private:
    DataSet *m_dataSet;
    int m_index;
};

class DataSet {
public:
    virtual ~DataSet() = default;

    int fieldCount() const { return int(m_fields.size()); }
    const QList<FieldDef> &fieldDefs() const { return m_fields; }
    const FieldDef &fieldDef(int index) const { return m_fields.at(index); }
    FieldDef &fieldDef(int index) { return m_fields[index]; }
    int fieldIndex(const QString &name) const;  // -1 when absent
    Field field(int index);
    // Throws DatabaseError "Field 'NAME' not found" when the dataset has no such field.
    Field fieldByName(const QString &name);
    Field findField(const QString &name) { return Field(this, fieldIndex(name)); }

    virtual bool isActive() const = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    virtual Variant value(int field) const = 0;  // of the current record
    virtual void setValue(int field, const Variant &value);

protected:
    void setFields(QList<FieldDef> fields);
    virtual QString datasetName() const { return QStringLiteral("dataset"); }

private:
    QList<FieldDef> m_fields;
    QHash<QString, int> m_byName;  // upper-cased name -> index
};

// Converts a driver's raw value to the kind the field type holds.
Variant typedValue(DataType type, const Variant &raw);

} // namespace r13::db
