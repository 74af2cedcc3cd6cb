// A client-side dataset: fetches every row of a query into memory and serves them by position,
// with navigation, bookmarks and in-memory edits (nothing is ever written back).
//
// Rows are stored by column: numbers and dates as 8-byte values, texts as 4-byte indexes into a
// pool that keeps each distinct text once, so memory follows the distinct data rather than the
// row count (a month of production repeats the same line, order and destination texts).
#pragma once

#include "db/dataset.h"
#include "db/driver.h"

#include <QHash>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <functional>
#include <vector>

namespace r13::db {

class Query;

class ClientDataSet : public DataSet {
public:
    explicit ClientDataSet(QString name = QStringLiteral("ClientDataSet"));
    ~ClientDataSet() override;

    // Opens the query when it is closed, copies every row, and stands on the first record.
    // The query is left at its end and stays open.
    void loadFrom(Query &query);
    // Builds an empty dataset with these fields (for tests and locally made data).
    void createDataSet(const QList<FieldDef> &fields);
    void appendRecord(const QList<Variant> &values);
    void close();

    bool isActive() const override { return m_active; }
    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int recNo() const { return m_row; }  // 0-based; -1 when empty

    void first();
    void last();
    void next() override;
    void prior();
    bool eof() const override { return m_eof; }
    bool bof() const { return m_bof; }
    void moveTo(int row);

    using Bookmark = int;
    Bookmark bookmark() const { return m_row; }
    void gotoBookmark(Bookmark b) { moveTo(b); }

    Variant value(int field) const override;
    Variant valueAt(int row, int field) const;
    // In-memory edit of the current record, as edit, assign, post do on the platform.
    void setValue(int field, const Variant &value) override;
    void setValueAt(int row, int field, const Variant &value);

    // Bytes held by the rows and the text pool (not counting the dataset object itself).
    std::size_t memoryUsage() const;
    int distinctTexts() const { return int(m_pool.size()); }

protected:
    QString datasetName() const override { return m_name; }

private:
    enum class Kind { Integer, Real, Text, Binary };
    struct Column {
        Kind kind = Kind::Text;
        DataType type = DataType::Unknown;
        std::vector<std::int64_t> ints;
        std::vector<double> reals;
        std::vector<std::uint32_t> texts;
        std::vector<QByteArray> blobs;
        std::vector<bool> nulls;
    };
    static Kind kindOf(DataType t);
    std::uint32_t intern(const QString &s);
    std::uint32_t internUtf8(const char *data, int size);
    void pushCell(Column &c, const Cell &cell);
    void store(Column &c, std::size_t row, const Variant &v);
    void push(Column &c, const Variant &v);

    QString m_name;
    std::vector<Column> m_columns;
    std::vector<QString> m_pool;
    QHash<QString, std::uint32_t> m_poolIndex;
    // Texts met while loading, by their UTF-8 bytes, so a repeated text costs one lookup and no
    // conversion. The keys live in m_utf8Keys, whose elements never move.
    std::unordered_map<std::string_view, std::uint32_t> m_utf8Index;
    std::deque<std::string> m_utf8Keys;
    int m_rowCount = 0;
    int m_row = -1;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
};

} // namespace r13::db
