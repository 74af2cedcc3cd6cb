// A lean PDF writer for laid-out pages: it turns the page operations straight into PDF content
// streams, with the Liberation Sans faces (and the fallback faces, when a page uses them)
// embedded as subsets (only the glyphs the report uses) and a ToUnicode map so the text stays
// selectable and searchable.
//
// Pages are handed over as they are laid out and written on a worker thread behind the layout:
// content stream, compression and file writes happen there while the caller lays out the next
// pages. A few pages wait in a short queue; each is forgotten once written. Only the set of used
// glyphs and one copy of each picture are kept until finish(). Content streams are compressed
// whole at a fast level: the pages are highly repetitive and compress well even so.
//
// Signed, the document gets one incremental update after its body: the catalog with a signature
// field, the last page with the field's widget (an appearance only when the signer asks for a
// visible line) and the signature dictionary last of all, its /Contents a hole of zeros. Every
// byte but the hole goes through the signer as it is written, so the signature is made without
// reading the file back; it is then written into the hole, which needs a seekable device.
//
// Thread: construct, addPage() and finish() on one thread; the output device is used by the
// worker until finish() returns, and must not be touched by anyone else meanwhile.
#pragma once

#include "reportengine/page.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <array>
#include <bitset>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace r13::reportengine {

class PdfSigner;
class TrueTypeFont;

class PdfWriter {
public:
    // Writes to `out` (not owned, open for writing). `title` goes into the document information.
    // With a signer (not owned; it must outlive finish()), the document is signed and `out` must
    // be seekable.
    PdfWriter(QIODevice *out, const QString &title, PdfSigner *signer = nullptr);
    // Stops the worker; a document not finished is left incomplete.
    ~PdfWriter();

    // Where a signer's visible line goes when the last page has no room left for it: a page of
    // the report's own (its page header and footer) that finish() adds after the last one. Without
    // it, a blank page of the last page's size is added.
    void setClosingPage(std::function<std::shared_ptr<const Page>()> closingPage);

    // Queues a page for writing. Throws r13::Error when writing an earlier page failed.
    void addPage(std::shared_ptr<const Page> page);
    // Writes the queued pages, then fonts, pictures, page tree and cross-reference table. Throws
    // r13::Error on a write failure. Returns the number of pages (a closing page included).
    int finish();

private:
    // A face's characters as the pages use them. Each distinct character gets its own code,
    // even where several characters draw the same glyph (the box for a character no font has),
    // so the text read back from the PDF is the text that was laid out.
    struct FaceUse {
        bool used = false;
        std::unique_ptr<std::bitset<65536>> glyphs = std::make_unique<std::bitset<65536>>();
        std::vector<quint16> codeOfUnit;        // by UTF-16 code unit outside the surrogates; 0: none yet
        QHash<char32_t, quint16> codeOfOther;   // characters beyond 16 bits, and lone surrogates
        std::vector<quint16> glyphOfCode{0};    // index: code (0 is .notdef)
        std::vector<int> advanceOfCode{0};      // font units
        std::vector<char32_t> charOfCode{0};
        // A code as it goes into a literal string: its two bytes, each escaped where it must be.
        struct Written {
            char bytes[4];
            quint8 size;
        };
        std::vector<Written> writtenOfCode{Written{{0, 0, 0, 0}, 2}};
    };
    // Operators in force in a content stream, so that only changes are written.
    struct PageState {
        bool inText = false;
        int font = -1;
        float fontSize = -1;
        QRgb fill = 0xff000000, stroke = 0xff000000;
        float lineWidth = -1;
    };
    class Content;

    void work();
    void writePage(const Page &page);
    void writePageObject(const Page &page, int contentId);
    void textOp(Content &c, PageState &state, const DrawOp &op, const QString &text);
    void rectOp(Content &c, PageState &state, const DrawOp &op);
    // A line drawn to y2 (its own end, or the end of the run of column lines it heads).
    void lineOp(Content &c, PageState &state, const DrawOp &op, float y2);
    // Marks which of a page's lines continue a run of column lines, and where each run ends.
    void mergeColumnLines(const Page &page);
    void imageOp(Content &c, PageState &state, const DrawOp &op, const QImage &image);
    static void endText(Content &c, PageState &state);
    static void setFill(Content &c, PageState &state, QRgb rgb);
    static void setStroke(Content &c, PageState &state, QRgb rgb, float width);
    void drawText(Content &c, const DrawOp &op, const QString &text);
    static quint16 codeFor(FaceUse &use, FontFace face, char32_t c);
    // The character codes of a text in a face, as hex digits (for a string written outside the
    // pages' content streams); the face is marked used.
    QByteArray hexCodes(FontFace face, const QString &text);
    int reserveObject();
    void beginObject(int id);
    void write(const QByteArray &data);
    void write(const char *data, qint64 size);
    void writeStream(int id, const QByteArray &dict, const char *data, qint64 size, bool compress);
    void writeStream(int id, const QByteArray &dict, const QByteArray &data, bool compress)
    {
        writeStream(id, dict, data.constData(), data.size(), compress);
    }
    int imageObject(const QImage &image);
    void writeFont(int face);
    static QByteArray subsetName(int face, const TrueTypeFont &f, std::size_t glyphCount);
    int writeFontDescriptor(const TrueTypeFont &f, const QByteArray &name, int fileId);
    int writeToUnicode(const FaceUse &use);
    void rethrowFailure();
    // The signature (pdfwritersignature.cpp): the visible line's place and glyphs on the last
    // page, before the fonts are written (false: no room there); then the update that carries the
    // signature, after the body's trailer.
    bool placeSignatureLine();
    void writeSignature(qint64 bodyXref);

    QIODevice *m_out;
    QString m_title;
    qint64 m_offset = 0;
    double m_pageHeight = 0;  // of the page being written, in points
    std::vector<qint64> m_xref;  // object offsets, index = id; 0 = not written
    std::vector<int> m_pageIds;
    int m_pagesId, m_resourcesId, m_infoId;
    std::array<int, kFontFaceCount> m_fontIds{};
    std::array<FaceUse, kFontFaceCount> m_faces;
    QHash<qint64, int> m_images;  // image cache key -> object id
    std::unique_ptr<Content> m_content;  // reused buffers of the worker
    QByteArray m_deflated;
    // The page's line runs (mergeColumnLines), reused from page to page: by operation, where a
    // line is drawn to (or that it continues a run), and the runs still open.
    std::vector<float> m_lineEnd;
    struct LineRun {
        float x, width;
        QRgb color;
        float end;  // where its last segment ends
        int head;   // the operation that draws it
    };
    std::vector<LineRun> m_runs;

    // Signing: the signer, whether written bytes go to it now, the last page as written (the
    // signature's widget goes on it) and the visible line's appearance.
    PdfSigner *m_signer = nullptr;
    bool m_hashing = false;
    std::shared_ptr<const Page> m_lastPage;
    QByteArray m_lastPageDict;
    QByteArray m_signatureLine;  // content stream of the appearance; empty: invisible
    QRectF m_signatureRect;      // in points, PDF coordinates
    std::function<std::shared_ptr<const Page>()> m_closingPage;

    // The queue between the layout and the worker.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<const Page>> m_queue;
    bool m_closing = false;
    bool m_busy = false;
    std::exception_ptr m_failure;
    std::thread m_worker;
};

} // namespace r13::reportengine
