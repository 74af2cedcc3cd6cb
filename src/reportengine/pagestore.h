// Pages of a screen run kept out of memory: each page is written to a private temporary file
// as it is published and read back on demand, with the last few pages cached. Memory stays flat
// however long the report is.
#pragma once

#include "reportengine/page.h"

#include <QHash>
#include <QTemporaryFile>
#include <list>
#include <vector>

namespace r13::reportengine {

class PageStore {
public:
    PageStore();
    void append(const Page &page);
    int count() const { return int(m_index.size()); }
    // The page (0-based); null when out of range. Throws r13::Error when the spool cannot be read.
    PagePtr page(int index);

private:
    QTemporaryFile m_file;
    std::vector<std::pair<qint64, qint64>> m_index;  // offset, length
    QHash<qint64, QImage> m_images;
    std::list<std::pair<int, PagePtr>> m_cache;
};

} // namespace r13::reportengine
