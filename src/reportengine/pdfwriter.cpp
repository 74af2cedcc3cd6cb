// PDF objects: 1 catalog, then the page tree, the shared resources and the document information
// (reserved first, written last), then per page its content stream and page object, and at the
// end the fonts (Type0 / CIDFontType2 with Identity-H, so text is written as glyph numbers),
// the pictures and the cross-reference table.
#include "reportengine/pdfwriter.h"

#include "core/error.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/truetypefont.h"
#include "reportengine/textmeasurer.h"

#include <QDateTime>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <libdeflate.h>

namespace r13::reportengine {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;

// Queued pages: enough to keep the worker busy while the layout runs ahead, few enough that the
// memory stays flat.
constexpr std::size_t kQueuedPages = 8;

// Appends a number with at most two decimals (hundredths of a point are far below what any
// device shows).
void num(QByteArray &b, double v)
{
    long long n = std::llround(v * 100);
    if (n < 0) {
        b.append('-');
        n = -n;
    }
    char buf[24];
    int len = 0;
    long long ip = n / 100;
    const int fp = int(n % 100);
    do {
        buf[len++] = char('0' + ip % 10);
        ip /= 10;
    } while (ip);
    while (len)
        b.append(buf[--len]);
    if (fp) {
        b.append('.');
        b.append(char('0' + fp / 10));
        if (fp % 10)
            b.append(char('0' + fp % 10));
    }
}

QByteArray pdfString(const QString &s)
{
    // UTF-16BE with a byte-order mark, as hex: safe for any character.
    QByteArray out = "<FEFF";
    for (QChar c : s)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + ">";
}
} // namespace

// A page's content stream as it is written: a growing byte buffer that callers reserve room in
// before each operation and then fill without further checks, and the compressor that packs it
// (reused from stream to stream).
class PdfWriter::Content {
public:
    Content() : m_zip(libdeflate_alloc_compressor(kLevel))
    {
        m_buf.resize(1 << 20);
        if (!m_zip)
            throw Error(QStringLiteral("Cannot start the PDF compressor"));
    }
    ~Content() { libdeflate_free_compressor(m_zip); }
    Content(const Content &) = delete;
    Content &operator=(const Content &) = delete;

    void clear() { m_len = 0; }
    const char *data() const { return m_buf.data(); }
    qint64 size() const { return qint64(m_len); }
    void reserve(std::size_t extra)
    {
        if (m_len + extra > m_buf.size())
            m_buf.resize(std::max(m_buf.size() * 2, m_len + extra));
    }
    // REQUIRES: room reserved.
    void put(char c) { m_buf[m_len++] = c; }
    void put(const char *s)
    {
        const std::size_t n = std::strlen(s);
        std::memcpy(m_buf.data() + m_len, s, n);
        m_len += n;
    }
    // A number given in hundredths, written with at most two decimals.
    void hundredths(long long n)
    {
        if (n < 0) {
            put('-');
            n = -n;
        }
        char digits[24];
        int len = 0;
        long long ip = n / 100;
        const int fp = int(n % 100);
        do {
            digits[len++] = char('0' + ip % 10);
            ip /= 10;
        } while (ip);
        while (len)
            put(digits[--len]);
        if (fp) {
            put('.');
            put(char('0' + fp / 10));
            if (fp % 10)
                put(char('0' + fp % 10));
        }
    }
    // A number with at most two decimals, as num() writes it.
    void num(double v) { hundredths(std::llround(v * 100)); }
    void color(QRgb c, const char *op)
    {
        num(qRed(c) / 255.0);
        put(' ');
        num(qGreen(c) / 255.0);
        put(' ');
        num(qBlue(c) / 255.0);
        put(' ');
        put(op);
        put('\n');
    }
    // The zlib stream of data (what the FlateDecode filter reads), in a buffer of its own.
    void deflate(const char *data, qint64 size, QByteArray &out)
    {
        out.resize(qsizetype(libdeflate_zlib_compress_bound(m_zip, std::size_t(size))));
        const std::size_t n = libdeflate_zlib_compress(m_zip, data, std::size_t(size), out.data(), std::size_t(out.size()));
        if (n == 0)
            throw Error(QStringLiteral("Cannot compress a PDF stream"));
        out.resize(qsizetype(n));
    }

private:
    // The fastest level: content streams are repetitive enough to shrink about five times even so.
    static constexpr int kLevel = 1;
    std::vector<char> m_buf;
    std::size_t m_len = 0;
    libdeflate_compressor *m_zip;
};

PdfWriter::PdfWriter(QIODevice *out, const QString &title, PdfSigner *signer)
    : m_out(out), m_title(title), m_content(std::make_unique<Content>()), m_signer(signer)
{
    if (m_signer) {
        if (m_out->isSequential())
            throw Error(QStringLiteral("A signed PDF needs a file it can go back in; this output is a stream"));
        m_signer->begin();
        m_hashing = true;
    }
    m_xref.push_back(0);
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const int catalog = reserveObject();
    m_pagesId = reserveObject();
    m_resourcesId = reserveObject();
    m_infoId = reserveObject();
    // Fallback faces get their objects when a page first uses them.
    for (int face = 0; face < kPrimaryFaceCount; ++face)
        m_fontIds[face] = reserveObject();
    beginObject(catalog);
    write("<< /Type /Catalog /Pages " + QByteArray::number(m_pagesId) + " 0 R >>\nendobj\n");
    m_worker = std::thread([this] { work(); });
}

PdfWriter::~PdfWriter()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            m_queue.clear();
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

void PdfWriter::addPage(std::shared_ptr<const Page> page)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kQueuedPages || m_failure; });
        if (!m_failure) {
            m_queue.push_back(std::move(page));
            lock.unlock();
            m_changed.notify_all();
            return;
        }
    }
    rethrowFailure();
}

void PdfWriter::work()
{
    for (;;) {
        std::shared_ptr<const Page> page;
        bool failed = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            page = std::move(m_queue.front());
            m_queue.pop_front();
            failed = bool(m_failure);
        }
        m_changed.notify_all();
        if (failed)
            continue;  // the document is lost; only drain the queue
        try {
            writePage(*page);
            m_lastPage = page;
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        m_changed.notify_all();
    }
}

void PdfWriter::rethrowFailure()
{
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_failure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

int PdfWriter::reserveObject()
{
    m_xref.push_back(0);
    return int(m_xref.size()) - 1;
}

void PdfWriter::beginObject(int id)
{
    m_xref[id] = m_offset;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfWriter::write(const QByteArray &data)
{
    write(data.constData(), data.size());
}

void PdfWriter::write(const char *data, qint64 size)
{
    if (m_hashing)
        m_signer->update(data, size);
    // A write that stops short (the disk or the file-size limit reached) reports no error of its
    // own; the next one does, and says why.
    while (size > 0) {
        errno = 0;
        const qint64 n = m_out->write(data, size);
        if (n <= 0) {
            // A file device does not always carry the system's reason (a full disk, a file
            // too large) into its error text; the reason is still in errno then.
            const int reason = errno;
            QString why = m_out->errorString();
            if (reason != 0 && (why.isEmpty() || why == QLatin1String("Unknown error")))
                why = QString::fromLocal8Bit(std::strerror(reason));
            else if (n == 0)
                why = QStringLiteral("the device takes no more");
            throw Error(QStringLiteral("Cannot write the PDF file: %1").arg(why));
        }
        data += n;
        size -= n;
        m_offset += n;
    }
}

void PdfWriter::writeStream(int id, const QByteArray &dict, const char *data, qint64 size, bool compress)
{
    if (compress) {
        m_content->deflate(data, size, m_deflated);
        data = m_deflated.constData();
        size = m_deflated.size();
    }
    beginObject(id);
    write("<< " + dict + (compress ? " /Filter /FlateDecode" : "") + " /Length " + QByteArray::number(size) +
          " >>\nstream\n");
    write(data, size);
    write("\nendstream\nendobj\n");
}

int PdfWriter::imageObject(const QImage &image)
{
    if (auto it = m_images.constFind(image.cacheKey()); it != m_images.constEnd())
        return *it;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(rgb.width() * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    int smask = 0;
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QByteArray alpha;
        alpha.reserve(argb.width() * argb.height());
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                alpha.append(char(qAlpha(line[x])));
        }
        smask = reserveObject();
        writeStream(smask,
                    "/Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) + " /Height " +
                        QByteArray::number(argb.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                    alpha, true);
    }
    const int id = reserveObject();
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) + " /Height " +
                      QByteArray::number(rgb.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    if (smask)
        dict += " /SMask " + QByteArray::number(smask) + " 0 R";
    writeStream(id, dict, pixels, true);
    m_images.insert(image.cacheKey(), id);
    return id;
}

void PdfWriter::drawText(Content &c, const DrawOp &op, const QString &text)
{
    const int face = int(op.face);
    const TrueTypeFont &f = fontFile(op.face);
    FaceUse &use = m_faces[face];
    use.used = true;
    if (!m_fontIds[face])
        m_fontIds[face] = reserveObject();
    c.reserve(64 + 4 * std::size_t(text.size()));
    // Absolute positions: a viewer that sorts texts by position (text extraction) then sees the
    // very numbers the layout gave, not sums of steps.
    c.put("1 0 0 1 ");
    c.num(op.x * kPtPerMm);
    c.put(' ');
    c.num(m_pageHeight - op.y * kPtPerMm);
    c.put(" Tm (");
    // Glyph numbers as two bytes each (Identity-H), in a literal string: half the bytes of hex.
    for (QChar ch : text) {
        const quint16 g = f.glyph(ch.unicode());
        if (!use.glyphs->test(g)) {
            use.glyphs->set(g);
            use.unicode.insert(g, ch.unicode());
        }
        for (const char b : {char(g >> 8), char(g & 0xff)}) {
            switch (b) {
            case '(': case ')': case '\\':
                c.put('\\');
                c.put(b);
                break;
            case '\r':
                c.put("\\r");
                break;
            case '\n':
                c.put("\\n");
                break;
            default:
                c.put(b);
            }
        }
    }
    c.put(") Tj\n");
}

void PdfWriter::writePage(const Page &page)
{
    m_pageHeight = page.sizeMm.height() * kPtPerMm;
    const double pageHeight = m_pageHeight;
    Content &c = *m_content;
    c.clear();
    bool inText = false;
    int font = -1;
    float fontSize = -1;
    QRgb fill = 0xff000000, stroke = 0xff000000;
    float lineWidth = -1;
    auto endText = [&] {
        if (inText) {
            c.put("ET\n");
            inText = false;
        }
    };
    auto setFill = [&](QRgb rgb) {
        if (rgb != fill) {
            c.color(rgb, "rg");
            fill = rgb;
        }
    };
    auto setStroke = [&](QRgb rgb, float width) {
        if (rgb != stroke) {
            c.color(rgb, "RG");
            stroke = rgb;
        }
        if (width != lineWidth) {
            c.num(width * kPtPerMm);
            c.put(" w\n");
            lineWidth = width;
        }
    };
    for (const DrawOp &op : page.ops) {
        // Room for the longest operation but a text's glyphs (drawText reserves those).
        c.reserve(256);
        switch (op.kind) {
        case DrawOp::Text: {
            if (!inText) {
                c.put("BT\n");
                inText = true;
            }
            setFill(op.color);
            const int face = int(op.face);
            if (face != font || op.size != fontSize) {
                c.put("/F");
                c.put(char('0' + face));
                c.put(' ');
                c.num(op.size);
                c.put(" Tf\n");
                font = face;
                fontSize = op.size;
            }
            drawText(c, op, page.texts.at(op.index));
            break;
        }
        case DrawOp::Rect: {
            endText();
            const bool filled = qAlpha(op.color) != 0;
            const bool outlined = op.size > 0;
            if (!filled && !outlined)
                break;
            if (filled)
                setFill(op.color);
            if (outlined)
                setStroke(0xff000000, op.size);
            c.num(op.x * kPtPerMm);
            c.put(' ');
            c.num(pageHeight - (op.y + op.h) * kPtPerMm);
            c.put(' ');
            c.num(op.w * kPtPerMm);
            c.put(' ');
            c.num(op.h * kPtPerMm);
            c.put(filled && outlined ? " re B\n" : filled ? " re f\n" : " re S\n");
            break;
        }
        case DrawOp::Line:
            endText();
            setStroke(op.color, op.size);
            c.num(op.x * kPtPerMm);
            c.put(' ');
            c.num(pageHeight - op.y * kPtPerMm);
            c.put(" m ");
            c.num(op.x2 * kPtPerMm);
            c.put(' ');
            c.num(pageHeight - op.y2 * kPtPerMm);
            c.put(" l S\n");
            break;
        case DrawOp::Image: {
            endText();
            const int id = imageObject(page.images.at(op.index));
            c.put("q ");
            c.num(op.w * kPtPerMm);
            c.put(" 0 0 ");
            c.num(op.h * kPtPerMm);
            c.put(' ');
            c.num(op.x * kPtPerMm);
            c.put(' ');
            c.num(pageHeight - (op.y + op.h) * kPtPerMm);
            c.put(" cm /Im");
            c.put(QByteArray::number(id).constData());
            c.put(" Do Q\n");
            break;
        }
        case DrawOp::Box:
            break;
        }
    }
    c.reserve(8);
    endText();

    const int contentId = reserveObject();
    writeStream(contentId, QByteArray(), c.data(), c.size(), true);
    const int pageId = reserveObject();
    beginObject(pageId);
    QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(m_pagesId) + " 0 R /MediaBox [0 0 ";
    num(dict, page.sizeMm.width() * kPtPerMm);
    dict += ' ';
    num(dict, pageHeight);
    dict += "] /Resources " + QByteArray::number(m_resourcesId) + " 0 R /Contents " + QByteArray::number(contentId) +
            " 0 R >>\nendobj\n";
    write(dict);
    m_lastPageDict = dict;
    m_pageIds.push_back(pageId);
}

void PdfWriter::writeFont(int face)
{
    const TrueTypeFont &f = fontFile(FontFace(face));
    const FaceUse &use = m_faces[face];
    std::set<quint16> glyphs;
    for (int g = 0; g < 65536; ++g)
        if (use.glyphs->test(g))
            glyphs.insert(quint16(g));
    const double scale = 1000.0 / f.unitsPerEm();
    // Subset fonts carry a six-letter tag before their name.
    QByteArray tag(6, 'A');
    for (int i = 0; i < 6; ++i)
        tag[i] = char('A' + (face * 7 + i * 3 + int(glyphs.size())) % 26);
    const QByteArray name = tag + "+" + f.postScriptName().toLatin1();

    const int fileId = reserveObject();
    const QByteArray fontData = f.subset(glyphs);
    writeStream(fileId, "/Length1 " + QByteArray::number(fontData.size()), fontData, true);

    const int descId = reserveObject();
    beginObject(descId);
    int flags = 32;  // non-symbolic
    if (f.italicAngle() != 0)
        flags |= 64;
    QByteArray d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags) +
                   " /FontBBox [" + QByteArray::number(int(f.bboxXMin() * scale)) + " " +
                   QByteArray::number(int(f.bboxYMin() * scale)) + " " + QByteArray::number(int(f.bboxXMax() * scale)) +
                   " " + QByteArray::number(int(f.bboxYMax() * scale)) + "] /ItalicAngle " +
                   QByteArray::number(f.italicAngle()) + " /Ascent " + QByteArray::number(int(f.ascent() * scale)) +
                   " /Descent " + QByteArray::number(-int(f.descent() * scale)) + " /CapHeight " +
                   QByteArray::number(int(f.capHeight() * scale)) + " /StemV " + QByteArray(f.isBold() ? "120" : "80") +
                   " /FontFile2 " + QByteArray::number(fileId) + " 0 R >>\nendobj\n";
    write(d);

    QByteArray widths = "[";
    for (quint16 g : glyphs) {
        widths += QByteArray::number(g) + " [" + QByteArray::number(qRound(f.advance(g) * scale)) + "] ";
    }
    widths += "]";
    const int cidId = reserveObject();
    beginObject(cidId);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          QByteArray::number(descId) + " 0 R /CIDToGIDMap /Identity /DW 1000 /W " + widths + " >>\nendobj\n");

    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<quint16> mapped;
    for (auto it = use.unicode.begin(); it != use.unicode.end(); ++it)
        mapped << it.key();
    std::sort(mapped.begin(), mapped.end());
    for (int i = 0; i < mapped.size(); i += 100) {
        const int n = std::min<int>(100, mapped.size() - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (int k = i; k < i + n; ++k)
            cmap += "<" + QByteArray::number(mapped[k], 16).rightJustified(4, '0') + "> <" +
                    QByteArray::number(use.unicode.value(mapped[k]), 16).rightJustified(4, '0') + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int toUnicodeId = reserveObject();
    writeStream(toUnicodeId, QByteArray(), cmap, true);

    beginObject(m_fontIds[face]);
    write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
          QByteArray::number(cidId) + " 0 R] /ToUnicode " + QByteArray::number(toUnicodeId) + " 0 R >>\nendobj\n");
}

int PdfWriter::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_worker.join();
    rethrowFailure();
    if (m_pageIds.empty()) {
        // A document needs a page; an empty report is one blank A4 page.
        writePage(Page());
    }
    if (m_signer && m_signer->visible)
        placeSignatureLine();
    QByteArray fonts, images;
    for (int face = 0; face < kFontFaceCount; ++face)
        if (m_faces[face].used) {
            writeFont(face);
            fonts += "/F" + QByteArray::number(face) + " " + QByteArray::number(m_fontIds[face]) + " 0 R ";
        }
    for (auto it = m_images.begin(); it != m_images.end(); ++it)
        images += "/Im" + QByteArray::number(*it) + " " + QByteArray::number(*it) + " 0 R ";
    beginObject(m_resourcesId);
    write("<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + fonts + ">> /XObject << " + images + ">> >>\nendobj\n");

    beginObject(m_pagesId);
    QByteArray kids;
    kids.reserve(int(m_pageIds.size()) * 10);
    for (int id : m_pageIds)
        kids += QByteArray::number(id) + " 0 R ";
    write("<< /Type /Pages /Count " + QByteArray::number(qsizetype(m_pageIds.size())) + " /Kids [" + kids + "] >>\nendobj\n");

    beginObject(m_infoId);
    write("<< /Title " + pdfString(m_title) + " /Producer (r13) /CreationDate (D:" +
          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ") >>\nendobj\n");

    const qint64 xref = m_offset;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_xref.size())) + "\n0000000000 65535 f \n";
    for (std::size_t id = 1; id < m_xref.size(); ++id) {
        if (m_xref[id])
            table += QByteArray::number(m_xref[id]).rightJustified(10, '0') + " 00000 n \n";
        else
            table += "0000000000 65535 f \n";
    }
    table += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_xref.size())) + " /Root 1 0 R /Info " +
             QByteArray::number(m_infoId) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(table);
    if (m_signer)
        writeSignature(xref);
    return int(m_pageIds.size());
}

} // namespace r13::reportengine
