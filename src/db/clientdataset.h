// A client-side dataset: fetches every row of a query into memory and serves them by position,
// with navigation, bookmarks and in-memory edits (nothing is ever written back).
//
// Rows are stored by column: numbers and dates as 8-byte values, texts as 4-byte indexes into a
// pool that keeps each distinct text once, so memory follows the distinct data rather than the
// row count (a month of production repeats the same line, order and destination texts).
//
// The rows can also be fetched on a worker thread (startLoading): a reader on the owning thread
// then takes each row as soon as it has arrived (rowReady, valueAt), so a report can lay out its
// first page while the rest of the rows are still coming. Stored values never move once written,
// which is what lets the reader use them while the worker appends.
#pragma once

#include "db/dataset.h"
#include "db/driver.h"

#include <QHash>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace r13::db {

class Query;

// An append-only array whose elements never move: blocks of doubling size, so the reader on
// another thread may hold on to any element the writer has published.
template <typename T>
class StableArray {
public:
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    T &operator[](std::size_t i) { return at(i); }
    const T &operator[](std::size_t i) const { return const_cast<StableArray *>(this)->at(i); }
    void push_back(const T &v)
    {
        if (m_size == m_capacity)
            grow();
        at(m_size) = v;
        ++m_size;
    }
    void clear()
    {
        for (auto &b : m_blocks)
            b.reset();
        m_size = m_capacity = 0;
    }

private:
    static constexpr int kFirstShift = 10;  // the first block holds 1024 elements
    static int blockOf(std::size_t i) { return 63 - __builtin_clzll((i >> kFirstShift) + 1); }
    T &at(std::size_t i)
    {
        const int b = blockOf(i);
        return m_blocks[b][i - ((std::size_t(1) << b) - 1) * (std::size_t(1) << kFirstShift)];
    }
    void grow()
    {
        const int b = blockOf(m_capacity);
        const std::size_t n = std::size_t(1) << (b + kFirstShift);
        m_blocks[b].reset(new T[n]);  // trivial types stay unwritten until used
        m_capacity += n;
    }
    std::array<std::unique_ptr<T[]>, 40> m_blocks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class ClientDataSet : public DataSet {
public:
    explicit ClientDataSet(QString name = QStringLiteral("ClientDataSet"));
    ~ClientDataSet() override;

    // Opens the query when it is closed, copies every row, and stands on the first record.
    // The query is left at its end and stays open.
    void loadFrom(Query &query);
    // Starts the same copy on a worker thread and returns at once. The worker alone uses the
    // query and its connection until the copy ends: other threads that reach for the
    // connection's driver wait meanwhile. Rows are read with rowReady() and valueAt() as they
    // arrive; every other call first waits for the copy to end (and rethrows its error).
    // REQUIRES: the query outlives the copy (close(), waitForLoad() or the destructor ends it).
    //
    // With `next`, the rows go on after the query's last row with the rows of the query that
    // `next` returns, and so on until it returns null: one result read in parts, each part a query
    // with the same fields. `next` runs on the worker, which alone uses the queries it returns
    // (they are the caller's, on the same connection, and must outlive the copy too).
    //
    // With `done`, the worker calls it once the copy has ended, still holding the connection,
    // with true when every row was read (false after an error, or when close() stopped the
    // copy): what must follow the rows on the same connection before anyone else uses it (more
    // reads in the same transaction, the transaction's end) goes there. The rows count as
    // arrived only once it has returned; an error it throws ends the copy as the rows' would.
    using NextQuery = std::function<Query *()>;
    using Done = std::function<void(bool complete)>;
    void startLoading(Query &query, NextQuery next = {}, Done done = {});
    // True once the row has arrived; waits for it while the copy goes on. False when the rows
    // ended before it. Rethrows the error that ended the copy early.
    bool rowReady(int row) const;
    // Waits until the fields are known (the query has opened); rethrows a failed open.
    void waitForFields() const;
    // Waits for the copy to end; rethrows its error.
    void waitForLoad() const;
    bool isLoading() const { return m_loading.load(std::memory_order_acquire); }

    // Builds an empty dataset with these fields (for tests and locally made data).
    void createDataSet(const QList<FieldDef> &fields);
    void appendRecord(const QList<Variant> &values);
    void close();

    bool isActive() const override;
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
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
    // Waits for the row while a copy is on its way; null past the last row.
    Variant valueAt(int row, int field) const;
    // In-memory edit of the current record (edit, assign and post in one); nothing goes back to
    // the database.
    void setValue(int field, const Variant &value) override;
    void setValueAt(int row, int field, const Variant &value);

    // Bytes held by the rows and the text pool (not counting the dataset object itself).
    std::size_t memoryUsage() const;
    int distinctTexts() const;

protected:
    QString datasetName() const override { return m_name; }

private:
    enum class Kind { Integer, Real, Text, Binary };
    struct Column {
        Kind kind = Kind::Text;
        DataType type = DataType::Unknown;
        StableArray<std::int64_t> ints;
        StableArray<double> reals;
        StableArray<std::uint32_t> texts;
        StableArray<QByteArray> blobs;
        // One bit per row; the worker publishes whole words only, so a published word is never
        // written again while the reader looks at it.
        StableArray<std::uint64_t> nulls;
        bool isNull(std::size_t row) const { return (nulls[row >> 6] >> (row & 63)) & 1; }
        void setNull(std::size_t row, bool null);
    };
    static Kind kindOf(DataType t);
    void build(const QList<FieldDef> &fields);
    void reset();
    std::uint32_t intern(const QString &s);
    std::uint32_t internUtf8(const char *data, int size);
    void pushCell(Column &c, std::size_t row, const Cell &cell);
    void store(Column &c, std::size_t row, const Variant &v);
    void push(Column &c, std::size_t row, const Variant &v);
    void copyRows(Query &query, const NextQuery &next = {});
    void publish(int rows);
    void finishLoading(std::exception_ptr error);
    void rethrowLoadError() const;

    QString m_name;
    std::vector<Column> m_columns;
    StableArray<QString> m_pool;
    // The pool's index by text, made on first need (an edit, a value of an unusual kind): loading
    // finds its texts by their UTF-8 bytes instead, so a large result never holds both.
    QHash<QString, std::uint32_t> m_poolIndex;
    bool m_poolIndexed = false;
    // Texts met while loading, by their UTF-8 bytes, so a repeated text costs one lookup and no
    // conversion: the keys in the order met, their bytes kept once in large blocks, and an
    // open-addressing table of key numbers at most half full. It serves loading only and goes
    // when the rows are in; at a million weighings the report meets some 150,000 texts, so its
    // size shows in the peak memory of a report (some 40 bytes a text, a third of a node-based map).
    struct Utf8Key {
        const char *bytes = nullptr;
        std::uint32_t size = 0;
        std::uint32_t id = 0;
    };
    std::vector<Utf8Key> m_utf8Keys;
    std::vector<std::uint32_t> m_utf8Slots;  // a key's number + 1; 0: free
    std::vector<std::unique_ptr<char[]>> m_utf8Blocks;
    char *m_utf8Free = nullptr;
    std::size_t m_utf8Left = 0;
    const char *keepUtf8(const char *data, std::size_t size);
    void growUtf8Index();
    void forgetUtf8();
    std::uint32_t addToPool(const QString &s);
    int m_rowCount = 0;  // rows written (by the worker while it loads)
    int m_row = -1;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;

    // The copy on a worker: rows below m_published are complete and readable.
    std::thread m_worker;
    std::atomic<int> m_published{0};
    std::atomic<bool> m_loading{false};
    std::atomic<bool> m_fieldsKnown{true};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    mutable int m_waiters = 0;
    std::exception_ptr m_error;
};

} // namespace r13::db
