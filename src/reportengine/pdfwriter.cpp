// PDF objects: 1 catalog, then the page tree, the shared resources and the document information
// (reserved first, written last), then per page its content stream and page object, and at the
// end the fonts (Type0 / CIDFontType2 with Identity-H: text is written as two-byte character
// codes given out per face in order of first use, mapped to glyphs by a CIDToGIDMap and back to
// characters by the ToUnicode map, one character per code),
// the pictures and the cross-reference table.
#include "reportengine/pdfwriter.h"

#include "core/error.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/truetypefont.h"
#include "reportengine/textmeasurer.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <libdeflate.h>

namespace r13::reportengine {

namespace {
constexpr double kPtPerMm = 72.0 / 25.4;

// Where a line that continues a run of column lines ends: it is not drawn on its own. No line
// ends above the page.
constexpr float kContinuesRun = -1.0e30f;

// Queued pages: enough to keep the worker busy while the layout runs ahead, few enough that the
// memory stays flat.
constexpr std::size_t kQueuedPages = 8;

// "00" to "99": two digits of a number written at once.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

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
    // REQUIRES: room reserved. A store through a char pointer may alias anything, the buffer's
    // own length included, so what writes many bytes builds them apart and copies them once.
    void put(char c) { m_buf[m_len++] = c; }
    // A literal: its length is known without counting.
    template <std::size_t N>
    void put(const char (&s)[N])
    {
        append(s, N - 1);
    }
    void putText(const char *s) { append(s, std::strlen(s)); }
    void append(const char *s, std::size_t n)
    {
        std::memcpy(m_buf.data() + m_len, s, n);
        m_len += n;
    }
    // Where the next byte goes, for a caller that writes a run of bytes itself, and the end of
    // what it wrote. REQUIRES: room reserved for the whole run.
    char *cursor() { return m_buf.data() + m_len; }
    void advanceTo(const char *end) { m_len = std::size_t(end - m_buf.data()); }
    // A number given in hundredths, written with at most two decimals. Page coordinates fit in
    // 32 bits, which divide by constants faster than 64; two digits at a time from a table.
    void hundredths(long long n)
    {
        // A page repeats its numbers: a column's x on every row, a row's baseline in every
        // column. The last few written are kept as text, by their value.
        Written &known = m_written[std::size_t(n) % kWritten];
        if (known.size && known.n == n) {
            append(known.text, known.size);
            return;
        }
        char text[24];
        char *const end = text + sizeof text;
        char *p = end;
        const bool negative = n < 0;
        const unsigned long long u = negative ? 0ULL - (unsigned long long)n : (unsigned long long)n;
        if (u > 0xffffffffULL) {
            const unsigned fp = unsigned(u % 100);
            unsigned long long ip = u / 100;
            if (fp) {
                if (fp % 10)
                    *--p = char('0' + fp % 10);
                *--p = char('0' + fp / 10);
                *--p = '.';
            }
            do {
                *--p = char('0' + ip % 10);
                ip /= 10;
            } while (ip);
        } else {
            const unsigned v = unsigned(u);
            unsigned ip = v / 100;
            const unsigned fp = v - ip * 100;
            if (fp) {
                if (fp % 10) {
                    p -= 2;
                    std::memcpy(p, kDigitPairs + 2 * fp, 2);
                } else {
                    *--p = char('0' + fp / 10);
                }
                *--p = '.';
            }
            while (ip >= 100) {
                const unsigned q = ip / 100;
                p -= 2;
                std::memcpy(p, kDigitPairs + 2 * (ip - q * 100), 2);
                ip = q;
            }
            if (ip >= 10) {
                p -= 2;
                std::memcpy(p, kDigitPairs + 2 * ip, 2);
            } else {
                *--p = char('0' + ip);
            }
        }
        if (negative)
            *--p = '-';
        const std::size_t size = std::size_t(end - p);
        if (size <= sizeof known.text) {
            known.n = n;
            std::memcpy(known.text, p, size);
            known.size = quint8(size);
        }
        append(p, size);
    }
    // A number with at most two decimals, as num() writes it.
    void num(double v) { hundredths(nearest(v * 100)); }
    // std::llround (halves away from zero) without the library call: the integer part cuts
    // exactly, and what is left of the number is exact too.
    static long long nearest(double x)
    {
        if (!(std::fabs(x) < 4.0e18))
            return std::llround(x);
        const long long i = (long long)x;
        const double rest = x - double(i);
        return rest >= 0.5 ? i + 1 : rest <= -0.5 ? i - 1 : i;
    }
    void color(QRgb c, const char *op)
    {
        num(qRed(c) / 255.0);
        put(' ');
        num(qGreen(c) / 255.0);
        put(' ');
        num(qBlue(c) / 255.0);
        put(' ');
        putText(op);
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
    // Numbers written lately (hundredths), by value modulo kWritten.
    struct Written {
        long long n = 0;
        char text[15];
        quint8 size = 0;  // 0: nothing kept here
    };
    static constexpr std::size_t kWritten = 256;
    std::array<Written, kWritten> m_written{};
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
    try {
        m_worker = std::thread([this] { work(); });
    } catch (const std::system_error &e) {
        throw threadNotStarted(QStringLiteral("the PDF writer"), e);
    }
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

void PdfWriter::setClosingPage(std::function<std::shared_ptr<const Page>()> closingPage)
{
    m_closingPage = std::move(closingPage);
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
            // too large) into its error text, and that text may be translated; the reason is
            // still in errno, cleared just before the write, so it is preferred when set.
            const int reason = errno;
            QString why = m_out->errorString();
            if (reason != 0)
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

quint16 PdfWriter::codeFor(FaceUse &use, FontFace face, char32_t c)
{
    const bool unit = c <= 0xFFFF && !QChar::isSurrogate(c);
    if (!unit) {
        if (const auto it = use.codeOfOther.constFind(c); it != use.codeOfOther.constEnd())
            return *it;
    }
    if (use.glyphOfCode.size() > 0xFFFF)
        return 0;  // more distinct characters in one face than two bytes can number
    const quint16 code = quint16(use.glyphOfCode.size());
    const DrawnGlyph drawn = drawnGlyph(face, c);
    use.glyphOfCode.push_back(drawn.glyph);
    use.advanceOfCode.push_back(drawn.advance);
    use.charOfCode.push_back(c);
    FaceUse::Written written{{0, 0, 0, 0}, 0};
    for (const char b : {char(code >> 8), char(code & 0xff)}) {
        switch (b) {
        case '(': case ')': case '\\':
            written.bytes[written.size++] = '\\';
            written.bytes[written.size++] = b;
            break;
        case '\r':
            written.bytes[written.size++] = '\\';
            written.bytes[written.size++] = 'r';
            break;
        case '\n':
            written.bytes[written.size++] = '\\';
            written.bytes[written.size++] = 'n';
            break;
        default:
            written.bytes[written.size++] = b;
        }
    }
    use.writtenOfCode.push_back(written);
    use.glyphs->set(drawn.glyph);
    if (unit)
        use.codeOfUnit[c] = code;
    else
        use.codeOfOther.insert(c, code);
    return code;
}

QByteArray PdfWriter::hexCodes(FontFace face, const QString &text)
{
    FaceUse &use = m_faces[int(face)];
    if (!use.used) {
        use.used = true;
        use.codeOfUnit.assign(65536, 0);
    }
    if (!m_fontIds[int(face)])
        m_fontIds[int(face)] = reserveObject();
    QByteArray hex;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t ch = text[i].unicode();
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ch = QChar::surrogateToUcs4(char16_t(ch), text[++i].unicode());
        quint16 code = ch <= 0xFFFF && !QChar::isSurrogate(ch) ? use.codeOfUnit[ch] : 0;
        if (!code)
            code = codeFor(use, face, ch);
        hex += QByteArray::number(code, 16).rightJustified(4, '0');
    }
    return hex;
}

void PdfWriter::drawText(Content &c, const DrawOp &op, const QString &text)
{
    const int face = int(op.face);
    FaceUse &use = m_faces[face];
    if (!use.used) {
        use.used = true;
        use.codeOfUnit.assign(65536, 0);
    }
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
    // Character codes as two bytes each, in a literal string: half the bytes of hex.
    const QChar *chars = text.constData();
    const qsizetype n = text.size();
    char *out = c.cursor();  // room for four bytes a unit was reserved above
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = chars[i].unicode();
        quint16 code = use.codeOfUnit[u];
        if (!code) {
            char32_t ch = u;
            if (QChar::isHighSurrogate(u) && i + 1 < n && chars[i + 1].isLowSurrogate())
                ch = QChar::surrogateToUcs4(u, chars[++i].unicode());
            code = codeFor(use, op.face, ch);
        }
        // Four bytes copied whatever the code's length: the room is there, and the next code
        // overwrites what is not its own.
        const FaceUse::Written &written = use.writtenOfCode[code];
        std::memcpy(out, written.bytes, 4);
        out += written.size;
    }
    c.advanceTo(out);
    c.put(") Tj\n");
}

void PdfWriter::endText(Content &c, PageState &state)
{
    if (state.inText) {
        c.put("ET\n");
        state.inText = false;
    }
}

void PdfWriter::setFill(Content &c, PageState &state, QRgb rgb)
{
    if (rgb != state.fill) {
        c.color(rgb, "rg");
        state.fill = rgb;
    }
}

void PdfWriter::setStroke(Content &c, PageState &state, QRgb rgb, float width)
{
    if (rgb != state.stroke) {
        c.color(rgb, "RG");
        state.stroke = rgb;
    }
    if (width != state.lineWidth) {
        c.num(width * kPtPerMm);
        c.put(" w\n");
        state.lineWidth = width;
    }
}

void PdfWriter::textOp(Content &c, PageState &state, const DrawOp &op, const QString &text)
{
    if (!state.inText) {
        c.put("BT\n");
        state.inText = true;
    }
    setFill(c, state, op.color);
    const int face = int(op.face);
    if (face != state.font || op.size != state.fontSize) {
        c.put("/F");
        c.put(char('0' + face));
        c.put(' ');
        c.num(op.size);
        c.put(" Tf\n");
        state.font = face;
        state.fontSize = op.size;
    }
    drawText(c, op, text);
}

void PdfWriter::rectOp(Content &c, PageState &state, const DrawOp &op)
{
    endText(c, state);
    const bool filled = qAlpha(op.color) != 0;
    const bool outlined = op.size > 0;
    if (!filled && !outlined)
        return;
    if (filled)
        setFill(c, state, op.color);
    if (outlined)
        setStroke(c, state, 0xff000000, op.size);
    c.num(op.x * kPtPerMm);
    c.put(' ');
    c.num(m_pageHeight - (op.y + op.h) * kPtPerMm);
    c.put(' ');
    c.num(op.w * kPtPerMm);
    c.put(' ');
    c.num(op.h * kPtPerMm);
    c.putText(filled && outlined ? " re B\n" : filled ? " re f\n" : " re S\n");
}

void PdfWriter::lineOp(Content &c, PageState &state, const DrawOp &op, float y2)
{
    endText(c, state);
    setStroke(c, state, op.color, op.size);
    c.num(op.x * kPtPerMm);
    c.put(' ');
    c.num(m_pageHeight - op.y * kPtPerMm);
    c.put(" m ");
    c.num(op.x2 * kPtPerMm);
    c.put(' ');
    c.num(m_pageHeight - y2 * kPtPerMm);
    c.put(" l S\n");
}

void PdfWriter::mergeColumnLines(const Page &page)
{
    // A grid's column lines come one row at a time, each starting where the one above it ends:
    // drawn as one segment per run they paint the same pixels, in a fraction of the stream. A run
    // is a chain of vertical segments of one x, pen and colour, each beginning exactly where the
    // last one ended. Nothing is moved across a fill (a rectangle or picture drawn later may cover
    // part of a line) or across text of another colour, so every pixel keeps its top-most paint.
    using Run = LineRun;
    const std::size_t n = page.ops.size();
    m_lineEnd.resize(n);
    std::vector<Run> &runs = m_runs;
    runs.clear();
    // Runs are nearly always all black, as the text is: the colour they share, if they do, spares
    // a look at each run at each text.
    QRgb shared = 0;
    bool mixed = false;
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const DrawOp &op = page.ops[i];
        switch (op.kind) {
        case DrawOp::Line: {
            m_lineEnd[i] = op.y2;
            if (op.x != op.x2 || !(op.y2 > op.y))
                break;
            // Each row draws its columns in the same order: the run after the last one found is
            // nearly always the one.
            const auto same = [&](const Run &r) { return r.x == op.x && r.width == op.size && r.color == op.color; };
            auto run = next < runs.size() && same(runs[next]) ? runs.begin() + std::ptrdiff_t(next)
                                                               : std::find_if(runs.begin(), runs.end(), same);
            next = std::size_t(run - runs.begin()) + 1;
            if (run != runs.end() && run->end == op.y) {
                run->end = op.y2;
                m_lineEnd[std::size_t(run->head)] = op.y2;
                m_lineEnd[i] = kContinuesRun;
                break;
            }
            if (run != runs.end()) {
                *run = Run{op.x, op.size, op.color, op.y2, int(i)};
                break;
            }
            if (runs.empty())
                shared = op.color;
            mixed = mixed || op.color != shared;
            runs.push_back(Run{op.x, op.size, op.color, op.y2, int(i)});
            break;
        }
        case DrawOp::Text:
            if (!runs.empty() && (mixed || op.color != shared)) {
                std::erase_if(runs, [&](const Run &r) { return r.color != op.color; });
                shared = op.color;
                mixed = false;
            }
            break;
        case DrawOp::Rect:
        case DrawOp::Image:
            runs.clear();
            break;
        case DrawOp::Box:
            break;
        }
    }
}

void PdfWriter::imageOp(Content &c, PageState &state, const DrawOp &op, const QImage &image)
{
    endText(c, state);
    const int id = imageObject(image);
    c.put("q ");
    c.num(op.w * kPtPerMm);
    c.put(" 0 0 ");
    c.num(op.h * kPtPerMm);
    c.put(' ');
    c.num(op.x * kPtPerMm);
    c.put(' ');
    c.num(m_pageHeight - (op.y + op.h) * kPtPerMm);
    c.put(" cm /Im");
    c.putText(QByteArray::number(id).constData());
    c.put(" Do Q\n");
}

void PdfWriter::writePage(const Page &page)
{
    m_pageHeight = page.sizeMm.height() * kPtPerMm;
    Content &c = *m_content;
    c.clear();
    PageState state;
    mergeColumnLines(page);
    for (std::size_t i = 0; i < page.ops.size(); ++i) {
        const DrawOp &op = page.ops[i];
        // Room for the longest operation but a text's glyphs (drawText reserves those).
        c.reserve(256);
        switch (op.kind) {
        case DrawOp::Text:
            textOp(c, state, op, page.texts.at(op.index));
            break;
        case DrawOp::Rect:
            rectOp(c, state, op);
            break;
        case DrawOp::Line:
            if (m_lineEnd[i] != kContinuesRun)
                lineOp(c, state, op, m_lineEnd[i]);
            break;
        case DrawOp::Image:
            imageOp(c, state, op, page.images.at(op.index));
            break;
        case DrawOp::Box:
            break;
        }
    }
    c.reserve(8);
    endText(c, state);
    const int contentId = reserveObject();
    writeStream(contentId, QByteArray(), c.data(), c.size(), true);
    writePageObject(page, contentId);
}

void PdfWriter::writePageObject(const Page &page, int contentId)
{
    const int pageId = reserveObject();
    beginObject(pageId);
    QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(m_pagesId) + " 0 R /MediaBox [0 0 ";
    num(dict, page.sizeMm.width() * kPtPerMm);
    dict += ' ';
    num(dict, m_pageHeight);
    dict += "] /Resources " + QByteArray::number(m_resourcesId) + " 0 R /Contents " + QByteArray::number(contentId) +
            " 0 R >>\nendobj\n";
    write(dict);
    m_lastPageDict = dict;
    m_pageIds.push_back(pageId);
}

QByteArray PdfWriter::subsetName(int face, const TrueTypeFont &f, std::size_t glyphCount)
{
    // Subset fonts carry a six-letter tag before their name.
    QByteArray tag(6, 'A');
    for (int i = 0; i < 6; ++i)
        tag[i] = char('A' + (face * 7 + i * 3 + int(glyphCount)) % 26);
    return tag + "+" + f.postScriptName().toLatin1();
}

int PdfWriter::writeFontDescriptor(const TrueTypeFont &f, const QByteArray &name, int fileId)
{
    const double scale = 1000.0 / f.unitsPerEm();
    const int descId = reserveObject();
    beginObject(descId);
    int flags = 32;  // non-symbolic
    if (f.italicAngle() != 0)
        flags |= 64;
    write("<< /Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(flags) + " /FontBBox [" +
          QByteArray::number(int(f.bboxXMin() * scale)) + " " + QByteArray::number(int(f.bboxYMin() * scale)) + " " +
          QByteArray::number(int(f.bboxXMax() * scale)) + " " + QByteArray::number(int(f.bboxYMax() * scale)) +
          "] /ItalicAngle " + QByteArray::number(f.italicAngle()) + " /Ascent " +
          QByteArray::number(int(f.ascent() * scale)) + " /Descent " + QByteArray::number(-int(f.descent() * scale)) +
          " /CapHeight " + QByteArray::number(int(f.capHeight() * scale)) + " /StemV " +
          QByteArray(f.isBold() ? "120" : "80") + " /FontFile2 " + QByteArray::number(fileId) + " 0 R >>\nendobj\n");
    return descId;
}

int PdfWriter::writeToUnicode(const FaceUse &use)
{
    // Each code reads back as the one character it was given out for.
    auto utf16 = [](char32_t c) {
        if (QChar::isSurrogate(c) || c > 0x10FFFF)
            c = QChar::ReplacementCharacter;
        QByteArray hex;
        if (QChar::requiresSurrogates(c))
            hex = QByteArray::number(QChar::highSurrogate(c), 16) + QByteArray::number(QChar::lowSurrogate(c), 16);
        else
            hex = QByteArray::number(uint(c), 16).rightJustified(4, '0');
        return hex;
    };
    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const int count = int(use.charOfCode.size());
    for (int i = 1; i < count; i += 100) {
        const int n = std::min(100, count - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (int code = i; code < i + n; ++code)
            cmap += "<" + QByteArray::number(code, 16).rightJustified(4, '0') + "> <" + utf16(use.charOfCode[code]) +
                    ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const int id = reserveObject();
    writeStream(id, QByteArray(), cmap, true);
    return id;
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
    const QByteArray name = subsetName(face, f, glyphs.size());

    const int fileId = reserveObject();
    const QByteArray fontData = f.subset(glyphs);
    writeStream(fileId, "/Length1 " + QByteArray::number(fontData.size()), fontData, true);
    const int descId = writeFontDescriptor(f, name, fileId);

    // Codes are numbered from 1 in order of first use: one run of widths, and a map from code to
    // glyph.
    QByteArray widths = "[1 [";
    QByteArray codeToGlyph;
    codeToGlyph.reserve(2 * qsizetype(use.glyphOfCode.size()));
    for (std::size_t code = 0; code < use.glyphOfCode.size(); ++code) {
        if (code > 0)
            widths += QByteArray::number(qRound(use.advanceOfCode[code] * scale)) + ' ';
        codeToGlyph += char(use.glyphOfCode[code] >> 8);
        codeToGlyph += char(use.glyphOfCode[code] & 0xff);
    }
    widths += "]]";
    const int mapId = reserveObject();
    writeStream(mapId, QByteArray(), codeToGlyph, true);
    const int cidId = reserveObject();
    beginObject(cidId);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          QByteArray::number(descId) + " 0 R /CIDToGIDMap " + QByteArray::number(mapId) + " 0 R /DW 1000 /W " + widths +
          " >>\nendobj\n");

    const int toUnicodeId = writeToUnicode(use);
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
    if (m_signer && m_signer->visible && !placeSignatureLine()) {
        // The last page is full down to its footer: the line goes on one more page, so that the
        // signed document is always written.
        std::shared_ptr<const Page> closing;
        if (m_closingPage) {
            closing = m_closingPage();
        } else {
            auto blank = std::make_shared<Page>();
            if (m_lastPage)
                blank->sizeMm = m_lastPage->sizeMm;
            closing = std::move(blank);
        }
        writePage(*closing);
        m_lastPage = std::move(closing);
        if (!placeSignatureLine())
            throw SignatureError(QStringLiteral("A linha da assinatura visível não coube nem numa página só para ela."));
    }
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
