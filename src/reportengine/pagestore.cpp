// The page spool of a screen run.
#include "reportengine/pagestore.h"

#include "core/error.h"

namespace r13::reportengine {

namespace {
// Spools pages to one temporary file and reads them back by 0-based index. append() writes a
// page's bytes at the end of the file and notes their offset and length; page() looks in a small
// cache first, then in the file. Pictures stay in memory under their cache keys, since the bytes
// hold only those keys.
constexpr std::size_t kCachedPages = 4;
}

PageStore::PageStore()
{
    if (!m_file.open())
        throw Error(QStringLiteral("Cannot create the page spool file: %1").arg(m_file.errorString()));
}

void PageStore::append(const Page &page)
{
    for (const QImage &img : page.images)
        m_images.insert(img.cacheKey(), img);
    const QByteArray data = page.serialize();
    const qint64 offset = m_file.size();
    m_file.seek(offset);
    if (m_file.write(data) != data.size())
        throw Error(QStringLiteral("Cannot write the page spool file: %1").arg(m_file.errorString()));
    // Noted only after a full write, so an append that throws leaves count() unchanged.
    m_index.emplace_back(offset, data.size());
}

PagePtr PageStore::page(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->first == index) {
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().second;
        }
    const auto [offset, length] = m_index[index];
    m_file.seek(offset);
    const QByteArray data = m_file.read(length);
    if (data.size() != length)
        throw Error(QStringLiteral("Cannot read the page spool file: %1").arg(m_file.errorString()));
    PagePtr p = Page::deserialize(data, [this](qint64 key) { return m_images.value(key); });
    m_cache.emplace_front(index, p);
    // The back is the page unused for longest: after reading 0, 1, 2, 3, 0 and 4, page 1 is
    // dropped.
    if (m_cache.size() > kCachedPages)
        m_cache.pop_back();
    return p;
}

} // namespace r13::reportengine
