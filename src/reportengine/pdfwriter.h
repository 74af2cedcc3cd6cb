// A lean PDF writer for laid-out pages: it turns the page operations straight into PDF content
// streams, with the four Liberation Sans faces embedded as subsets (only the glyphs the report
// uses) and a ToUnicode map so the text stays selectable and searchable.
//
// Pages are written as they arrive and then forgotten; only the set of used glyphs and one copy
// of each picture are kept until finish(). Content streams are compressed with zlib at a fast
// level: the pages are highly repetitive and compress well even so.
#pragma once

#include "reportengine/page.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <array>
#include <bitset>
#include <memory>
#include <vector>

namespace r13::reportengine {

class PdfWriter {
public:
    // Writes to `out` (not owned, open for writing). `title` goes into the document information.
    PdfWriter(QIODevice *out, const QString &title);
    ~PdfWriter();

    void addPage(const Page &page);
    // Writes fonts, pictures, page tree and cross-reference table. Throws r13::Error on a write
    // failure. Returns the number of pages.
    int finish();

private:
    struct FaceUse {
        bool used = false;
        std::unique_ptr<std::bitset<65536>> glyphs = std::make_unique<std::bitset<65536>>();
        QHash<quint16, char16_t> unicode;
    };

    int reserveObject();
    void beginObject(int id);
    void write(const QByteArray &data);
    void writeStream(int id, const QByteArray &dict, const QByteArray &data, bool compress);
    int imageObject(const QImage &image);
    void writeFont(int face);

    QIODevice *m_out;
    QString m_title;
    qint64 m_offset = 0;
    std::vector<qint64> m_xref;  // object offsets, index = id; 0 = not written
    std::vector<int> m_pageIds;
    int m_pagesId, m_resourcesId, m_infoId;
    std::array<int, kFontFaceCount> m_fontIds{};
    std::array<FaceUse, kFontFaceCount> m_faces;
    QHash<qint64, int> m_images;  // image cache key -> object id
    QByteArray m_content;         // reused buffer
};

} // namespace r13::reportengine
