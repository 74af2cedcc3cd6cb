// The client-side dataset: its column store, the fetch of a query's rows (on a worker of its own
// when started with startLoading) and the reads by position the report engine makes; see
// clientdataset.h.
#include "db/clientdataset.h"

#include "core/error.h"
#include "db/query.h"

#include <algorithm>
#include <cstring>

namespace r13::db {

ClientDataSet::ClientDataSet(QString name) : m_name(std::move(name)) {}

// Destroying a joinable std::thread ends the program, and the worker writes into these members, so
// it is stopped and joined first. The stop flag is looked at between rows, so this can wait for a
// driver call under way.
ClientDataSet::~ClientDataSet()
{
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
    }
}

// Dates and decimals share the array of doubles; the column keeps its exact DataType beside the
// kind, from which valueAt() gives the value its type back.
ClientDataSet::Kind ClientDataSet::kindOf(DataType t)
{
    switch (t) {
    case DataType::Boolean: case DataType::SByte: case DataType::Int16: case DataType::Int32:
    case DataType::Int64:
        return Kind::Integer;
    case DataType::Double: case DataType::BCD: case DataType::FmtBCD: case DataType::DateTime:
    case DataType::DateTimeStamp:
        return Kind::Real;
    case DataType::Blob:
        return Kind::Binary;
    case DataType::WideString: case DataType::Unknown:
        return Kind::Text;
    }
    return Kind::Text;
}

// Row 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6. New words start at zero, so a row is
// not null until marked.
void ClientDataSet::Column::setNull(std::size_t row, bool null)
{
    const std::size_t word = row >> 6;
    while (nulls.size() <= word)
        nulls.push_back(0);
    const std::uint64_t bit = std::uint64_t(1) << (row & 63);
    nulls[word] = null ? (nulls[word] | bit) : (nulls[word] & ~bit);
}

void ClientDataSet::createDataSet(const QList<FieldDef> &fields)
{
    close();
    build(fields);
}

// The worker calls this from copyRows(), which is why it uses reset() and not close(): close()
// would make the worker join itself.
void ClientDataSet::build(const QList<FieldDef> &fields)
{
    reset();
    setFields(fields);
    m_columns.clear();
    m_columns.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        m_columns[i].kind = kindOf(fields[i].type);
        m_columns[i].type = fields[i].type;
    }
    m_active = true;
}

// m_stop and m_error are cleared only after the join, when no worker can use them any more. Until
// then a failed load's error is thrown again by each call that goes through waitForLoad().
void ClientDataSet::close()
{
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
    }
    m_stop = false;
    m_error = nullptr;
    reset();
}

// Also runs on the worker, inside build(), so it leaves m_stop alone: clearing it here would lose
// a close() made while the query was opening, and the whole result would be read.
void ClientDataSet::reset()
{
    m_columns.clear();
    m_pool.clear();
    m_poolIndex.clear();
    m_poolIndexed = false;
    forgetUtf8();
    m_rowCount = 0;
    m_published.store(0, std::memory_order_relaxed);
    m_row = -1;
    m_active = false;
    m_eof = m_bof = true;
}

std::uint32_t ClientDataSet::addToPool(const QString &s)
{
    const auto id = static_cast<std::uint32_t>(m_pool.size());
    m_pool.push_back(s);
    if (m_poolIndexed)
        m_poolIndex.insert(s, id);
    return id;
}

// The first call indexes the whole pool, the first id winning where a text is there twice; from
// then on addToPool() keeps the index complete.
std::uint32_t ClientDataSet::intern(const QString &s)
{
    if (!m_poolIndexed) {
        m_poolIndex.reserve(qsizetype(m_pool.size()));
        for (std::size_t i = 0; i < m_pool.size(); ++i)
            if (!m_poolIndex.contains(m_pool[i]))
                m_poolIndex.insert(m_pool[i], std::uint32_t(i));
        m_poolIndexed = true;
    }
    auto it = m_poolIndex.constFind(s);
    if (it != m_poolIndex.constEnd())
        return it.value();
    return addToPool(s);
}

// Packs the texts one after another; a block's end too small for the next text stays unused, and a
// text over 256 KB gets a block of its own size. Blocks are separate allocations, so a longer list
// of them leaves the pointers in m_utf8Keys valid.
const char *ClientDataSet::keepUtf8(const char *data, std::size_t size)
{
    constexpr std::size_t kBlock = 256 * 1024;
    if (size > m_utf8Left || !m_utf8Free) {
        const std::size_t n = std::max(kBlock, size);
        m_utf8Blocks.emplace_back(new char[n]);
        m_utf8Free = m_utf8Blocks.back().get();
        m_utf8Left = n;
    }
    char *kept = m_utf8Free;
    std::memcpy(kept, data, size);
    m_utf8Free += size;
    m_utf8Left -= size;
    return kept;
}

// Sizes are 1024, 2048, 4096 and so on, powers of two, so that & mask gives the remainder. Each
// key is placed anew because the mask changed; no bytes are compared, as the stored keys are
// already distinct.
void ClientDataSet::growUtf8Index()
{
    m_utf8Slots.assign(std::max<std::size_t>(1024, m_utf8Slots.size() * 2), 0);
    const std::size_t mask = m_utf8Slots.size() - 1;
    for (std::size_t k = 0; k < m_utf8Keys.size(); ++k) {
        const Utf8Key &key = m_utf8Keys[k];
        std::size_t i = std::hash<std::string_view>{}(std::string_view(key.bytes, key.size)) & mask;
        while (m_utf8Slots[i])
            i = (i + 1) & mask;
        m_utf8Slots[i] = std::uint32_t(k + 1);
    }
}

void ClientDataSet::forgetUtf8()
{
    m_utf8Keys = {};
    m_utf8Slots = {};
    m_utf8Blocks.clear();
    m_utf8Blocks.shrink_to_fit();
    m_utf8Free = nullptr;
    m_utf8Left = 0;
}

// Linear probing by the raw bytes. The probe for a new text stops at a free slot, and i must still
// name that slot when the key is entered, so nothing in between may rebuild the table.
std::uint32_t ClientDataSet::internUtf8(const char *data, int size)
{
    // Grows before probing and counts a key still to come: with 512 keys in 1024 slots, 513 * 2 is
    // over 1024 and the table doubles. Free slots therefore remain, and the probe below ends.
    if ((m_utf8Keys.size() + 1) * 2 > m_utf8Slots.size())
        growUtf8Index();
    const std::size_t mask = m_utf8Slots.size() - 1;
    std::size_t i = std::hash<std::string_view>{}(std::string_view(data, std::size_t(size))) & mask;
    for (; m_utf8Slots[i]; i = (i + 1) & mask) {
        const Utf8Key &k = m_utf8Keys[m_utf8Slots[i] - 1];
        if (k.size == std::uint32_t(size) && std::memcmp(k.bytes, data, std::size_t(size)) == 0)
            return k.id;
    }
    // Every text of the pool came through here unless the pool's own index has been made.
    const QString text = QString::fromUtf8(data, size);
    const std::uint32_t id = m_poolIndexed ? intern(text) : addToPool(text);
    m_utf8Keys.push_back(Utf8Key{keepUtf8(data, std::size_t(size)), std::uint32_t(size), id});
    m_utf8Slots[i] = std::uint32_t(m_utf8Keys.size());
    return id;
}

// Goes straight into the column's array when the kinds agree. An empty text becomes null in a
// number, date or binary column but stays an empty text in a text column.
void ClientDataSet::pushCell(Column &c, std::size_t row, const Cell &cell)
{
    if (cell.kind == Cell::Null || (cell.kind == Cell::Text && cell.size == 0 && c.kind != Kind::Text)) {
        push(c, row, Variant::null());
        return;
    }
    switch (c.kind) {
    case Kind::Integer:
        if (cell.kind == Cell::Integer) {
            c.setNull(row, false);
            c.ints.push_back(cell.integer);
            return;
        }
        break;
    case Kind::Real:
        if (cell.kind == Cell::Integer || cell.kind == Cell::Real) {
            c.setNull(row, false);
            c.reals.push_back(cell.kind == Cell::Integer ? double(cell.integer) : cell.real);
            return;
        }
        break;
    case Kind::Text:
        if (cell.kind == Cell::Text) {
            c.setNull(row, false);
            c.texts.push_back(internUtf8(cell.data, cell.size));
            return;
        }
        break;
    case Kind::Binary:
        break;
    }
    // Unusual combinations (a number in a text column, text in a number column) take the slow,
    // converting path.
    Variant raw;
    switch (cell.kind) {
    case Cell::Integer: raw = Variant::fromInt64(cell.integer); break;
    case Cell::Real: raw = Variant::fromDouble(cell.real); break;
    case Cell::Text: raw = Variant::fromString(QString::fromUtf8(cell.data, cell.size)); break;
    case Cell::Binary: raw = Variant::fromBlob(QByteArray(cell.data, cell.size)); break;
    case Cell::Null: break;
    }
    push(c, row, typedValue(c.type, raw));
}

// Values are found by row, so a null appends a placeholder too; without it the later rows would
// slide up by one. The value lands at the array's end, so row must equal the column's current
// length. The 0 of a null text is no real pool id: valueAt() tests the null bit first.
void ClientDataSet::push(Column &c, std::size_t row, const Variant &v)
{
    const bool null = v.isNullOrEmpty();
    c.setNull(row, null);
    switch (c.kind) {
    case Kind::Integer: c.ints.push_back(null ? 0 : v.toInt64()); break;
    case Kind::Real: c.reals.push_back(null ? 0.0 : v.toDouble()); break;
    case Kind::Text: c.texts.push_back(null ? 0 : intern(v.toString())); break;
    case Kind::Binary: c.blobs.push_back(null ? QByteArray() : v.toBlob()); break;
    }
}

// A replaced text stays in the pool until reset(), so distinctTexts() and memoryUsage() still
// count it.
void ClientDataSet::store(Column &c, std::size_t row, const Variant &v)
{
    const bool null = v.isNullOrEmpty();
    c.setNull(row, null);
    switch (c.kind) {
    case Kind::Integer: c.ints[row] = null ? 0 : v.toInt64(); break;
    case Kind::Real: c.reals[row] = null ? 0.0 : v.toDouble(); break;
    case Kind::Text: c.texts[row] = null ? 0 : intern(v.toString()); break;
    case Kind::Binary: c.blobs[row] = null ? QByteArray() : v.toBlob(); break;
    }
}

// Missing values become null and surplus ones are ignored: two values for three fields leave the
// third null. The first row appended becomes the current record; later ones leave the position
// alone.
void ClientDataSet::appendRecord(const QList<Variant> &values)
{
    waitForLoad();
    if (!m_active)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        push(m_columns[i], std::size_t(m_rowCount), i < std::size_t(values.size()) ? values[int(i)] : Variant::null());
    ++m_rowCount;
    m_published.store(m_rowCount, std::memory_order_release);
    if (m_row < 0)
        first();
}

// The copy itself, on whichever thread runs it: the query's first row is already converted,
// the rest is read straight from the driver. Rows are published in whole words of null bits
// (64 rows), often at first so the first page need not wait, then in larger steps.
void ClientDataSet::copyRows(Query &first, const NextQuery &next)
{
    if (!first.isActive())
        first.open();
    build(first.fieldDefs());
    m_fieldsKnown.store(true, std::memory_order_release);
    // There are no rows yet; the call is made for its notify, which wakes a reader in
    // waitForFields().
    publish(0);
    const int n = first.fieldCount();
    for (Query *query = &first; query && !m_stop.load(std::memory_order_relaxed); query = next ? next() : nullptr) {
        if (!query->isActive())
            query->open();
        if (query->fieldCount() != n)
            throw DatabaseError(QStringLiteral("%1: a part of the rows has %2 fields instead of %3")
                                    .arg(m_name).arg(query->fieldCount()).arg(n));
        if (query->eof())
            continue;
        // The query stands on its first row: read it as the others, straight from the driver.
        const DriverStatement *atFirst = query->cursor();
        const auto firstRow = std::size_t(m_rowCount);
        for (int i = 0; i < n; ++i)
            pushCell(m_columns[i], firstRow, atFirst->cell(i));
        // Counted only once each column has its cell, so an error in mid-row leaves m_rowCount at
        // whole rows.
        ++m_rowCount;
        while (!m_stop.load(std::memory_order_relaxed) && query->advanceRaw()) {
            const DriverStatement *cursor = query->cursor();
            const auto row = std::size_t(m_rowCount);
            for (int i = 0; i < n; ++i)
                pushCell(m_columns[i], row, cursor->cell(i));
            ++m_rowCount;
            // Publishes at 64, 128 and so on up to 4096, then at 5120, 6144 and each further 1024.
            if ((m_rowCount & 63) == 0 && (m_rowCount < 4096 || (m_rowCount & 1023) == 0))
                publish(m_rowCount);
        }
        // The reader may lay out what this part brought while the next one is being sorted.
        if (next)
            publish(m_rowCount & ~63);
    }
    // The byte-keyed index only serves loading.
    forgetUtf8();
}

// The lock after the store closes a gap: a reader that tested the old count holds the mutex until
// it sleeps, so once the mutex is taken here the notify cannot miss it.
void ClientDataSet::publish(int rows)
{
    m_published.store(rows, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    if (m_waiters > 0)
        m_arrived.notify_all();
}

// Hands over the tail copyRows() kept back: of 150 rows it published 128, and the last 22 become
// readable here, when no more null bits will be written. After an error the rows read before it
// are served too. m_fieldsKnown is set even if the query never opened, or waitForFields() would
// wait forever.
void ClientDataSet::finishLoading(std::exception_ptr error)
{
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_published.store(m_rowCount, std::memory_order_release);
        m_fieldsKnown.store(true, std::memory_order_release);
        m_loading.store(false, std::memory_order_release);
    }
    m_arrived.notify_all();
}

void ClientDataSet::loadFrom(Query &query)
{
    close();
    copyRows(query);
    // Adds the rows after the last whole word of 64, which copyRows() left unpublished.
    m_published.store(m_rowCount, std::memory_order_release);
    first();
}

void ClientDataSet::startLoading(Query &query, NextQuery next, Done done)
{
    close();
    // Set before the thread exists, so a caller that asks before the query has opened does not
    // take the dataset for closed.
    m_loading = true;
    m_fieldsKnown = false;
    std::mutex startMutex;
    std::condition_variable started;
    bool holding = false;
    auto load = [this, &query, next = std::move(next), done = std::move(done), &startMutex, &started, &holding] {
        Connection &connection = query.connection();
        connection.hold();
        {
            // Told under the lock: once the starting thread sees `holding` it returns, and the
            // condition variable on its stack is gone; it cannot see it before this call ends.
            std::lock_guard lock(startMutex);
            holding = true;
            started.notify_one();
        }
        // An exception leaving a thread's function ends the program, so errors are kept for
        // finishLoading() and rethrown on the reader's side. If the rows and done both fail, the
        // rows' error is kept.
        std::exception_ptr error;
        try {
            copyRows(query, next);
        } catch (...) {
            error = std::current_exception();
        }
        if (done) {
            try {
                done(!error && !m_stop.load(std::memory_order_relaxed));
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        connection.release();
        finishLoading(error);
    };
    try {
        m_worker = std::thread(std::move(load));
    } catch (const std::system_error &e) {
        m_loading = false;
        throw threadNotStarted(QStringLiteral("the thread that reads its rows"), e);
    }
    // Return only once the worker holds the connection, so that nothing on this thread can
    // reach the driver in between.
    std::unique_lock lock(startMutex);
    started.wait(lock, [&] { return holding; });
}

void ClientDataSet::rethrowLoadError() const
{
    std::exception_ptr error;
    {
        std::lock_guard lock(m_mutex);
        error = m_error;
    }
    if (error)
        std::rethrow_exception(error);
}

// The first test takes no lock: its acquire pairs with the release in publish(), so the cells of a
// published row are visible. With no load going on, the wait returns at once.
bool ClientDataSet::rowReady(int row) const
{
    if (row < m_published.load(std::memory_order_acquire))
        return true;
    std::unique_lock lock(m_mutex);
    ++m_waiters;
    m_arrived.wait(lock, [&] {
        return row < m_published.load(std::memory_order_acquire) || !m_loading.load(std::memory_order_acquire);
    });
    --m_waiters;
    if (row < m_published.load(std::memory_order_acquire))
        return true;
    // Only a row past the last one that arrived gets here; those before the error stay readable.
    if (m_error)
        std::rethrow_exception(m_error);
    return false;
}

void ClientDataSet::waitForFields() const
{
    if (!m_fieldsKnown.load(std::memory_order_acquire)) {
        std::unique_lock lock(m_mutex);
        ++m_waiters;
        m_arrived.wait(lock, [&] { return m_fieldsKnown.load(std::memory_order_acquire); });
        --m_waiters;
    }
    if (!m_active && !isLoading())
        rethrowLoadError();
}

// For the reading thread only. The next and done callbacks must not call it, nor anything that
// waits through it, such as recordCount(): m_loading falls only after they return, so the worker
// would wait for itself.
void ClientDataSet::waitForLoad() const
{
    if (m_loading.load(std::memory_order_acquire)) {
        std::unique_lock lock(m_mutex);
        ++m_waiters;
        m_arrived.wait(lock, [&] { return !m_loading.load(std::memory_order_acquire); });
        --m_waiters;
    }
    if (m_worker.joinable()) {
        // The worker has finished its work; let the thread go and stand on the first record.
        auto *self = const_cast<ClientDataSet *>(this);
        self->m_worker.join();
        if (self->m_row < 0)
            self->first();
    }
    rethrowLoadError();
}

// isLoading() comes first because the worker writes the plain bool m_active during a load; it is
// read only when none is going on.
bool ClientDataSet::isActive() const
{
    return isLoading() || m_active;
}

int ClientDataSet::recordCount() const
{
    waitForLoad();
    return m_rowCount;
}

int ClientDataSet::distinctTexts() const
{
    waitForLoad();
    return int(m_pool.size());
}

// first() leaves the dataset at its beginning (bof) and last() at its end (eof), while moving
// by one record clears those marks: loops written as first(); while (!eof()) next(); see
// every row once, and an empty dataset is at both ends at once.
void ClientDataSet::first()
{
    waitForLoad();
    moveTo(0);
    m_bof = true;
}

void ClientDataSet::last()
{
    waitForLoad();
    moveTo(m_rowCount - 1);
    m_eof = true;
}

// Clamps instead of failing: with 10 rows, 25 goes to row 9 and -3 to row 0. The empty case leaves
// first because std::clamp needs bounds in order. Both marks are cleared, so first() and last()
// set theirs afterwards.
void ClientDataSet::moveTo(int row)
{
    waitForLoad();
    if (m_rowCount == 0) {
        m_row = -1;
        m_eof = m_bof = true;
        return;
    }
    m_row = std::clamp(row, 0, m_rowCount - 1);
    m_eof = m_bof = false;
}

// At the last row only the mark changes: with 3 rows, the third next() after first() sets eof and
// leaves m_row at 2, so value() still gives the last record.
void ClientDataSet::next()
{
    waitForLoad();
    if (m_rowCount == 0 || m_row >= m_rowCount - 1) {
        m_eof = true;
        return;
    }
    ++m_row;
    m_bof = false;
}

void ClientDataSet::prior()
{
    waitForLoad();
    if (m_rowCount == 0 || m_row <= 0) {
        m_bof = true;
        return;
    }
    --m_row;
    m_eof = false;
}

// A row that cannot be had gives null on an open dataset and an error on a closed one. A field out
// of range gives null here, while setValueAt() throws for it.
Variant ClientDataSet::valueAt(int row, int field) const
{
    if (row < 0 || (row >= m_published.load(std::memory_order_acquire) && !rowReady(row))) {
        if (!isActive())
            throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(m_name));
        return Variant::null();
    }
    if (field < 0 || field >= int(m_columns.size()))
        return Variant::null();
    const Column &c = m_columns[field];
    if (c.isNull(std::size_t(row)))
        return Variant::null();
    switch (c.kind) {
    case Kind::Integer: return typedValue(c.type, Variant::fromInt64(c.ints[row]));
    case Kind::Real: return typedValue(c.type, Variant::fromDouble(c.reals[row]));
    case Kind::Text: return Variant::fromString(m_pool[c.texts[row]]);
    case Kind::Binary: return Variant::fromBlob(c.blobs[row]);
    }
    return Variant::null();
}

Variant ClientDataSet::value(int field) const
{
    return valueAt(m_row, field);
}

// Waits for the whole load because store() may add to the pool, which the worker is filling. On an
// empty dataset setValue() passes row -1 and gets the first error.
void ClientDataSet::setValueAt(int row, int field, const Variant &value)
{
    waitForLoad();
    if (!m_active || row < 0 || row >= m_rowCount)
        throw DatabaseError(QStringLiteral("%1: No current record").arg(m_name));
    if (field < 0 || field >= int(m_columns.size()))
        throw DatabaseError(QStringLiteral("%1: Field index %2 out of range").arg(m_name).arg(field));
    store(m_columns[field], std::size_t(row), value);
}

void ClientDataSet::setValue(int field, const Variant &value)
{
    setValueAt(m_row, field, value);
}

std::size_t ClientDataSet::memoryUsage() const
{
    waitForLoad();
    std::size_t bytes = 0;
    for (const Column &c : m_columns) {
        // Blocks are reserved as address space; only the part written is memory.
        bytes += c.ints.size() * sizeof(std::int64_t) + c.reals.size() * sizeof(double) +
                 c.texts.size() * sizeof(std::uint32_t) + c.nulls.size() * sizeof(std::uint64_t);
        for (std::size_t i = 0; i < c.blobs.size(); ++i)
            bytes += sizeof(QByteArray) + std::size_t(c.blobs[i].capacity());
    }
    for (std::size_t i = 0; i < m_pool.size(); ++i)
        bytes += sizeof(QString) + std::size_t(m_pool[i].capacity()) * 2 + (m_poolIndexed ? 32 : 0);  // data, index entry
    return bytes;
}

} // namespace r13::db
