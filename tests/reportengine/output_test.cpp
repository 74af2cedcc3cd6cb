// Output devices: the PDF (fonts embedded, text extracted by poppler's pdftotext), Qt's own PDF
// writer for comparison, PNG pages, and a failed write that leaves nothing behind.
#include "testsupport.h"

#include "core/datetime.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "reportengine/pdfwriter.h"
#include "reportengine/textmeasurer.h"
#include "reportengine/truetypefont.h"
#include "qtwriters.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstring>
#include <map>
#include <memory>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.loadTemplate(r13Template(), "r13.json");
        legend = legendPipeline();
        std::vector<R13Row> rows;
        for (int i = 0; i < 120; ++i)
            rows.push_back({encodeDate(2024, 3, 4), "100", "100 - 01/03/2024", 1234, i + 1, 1234.5 + i});
        data = r13Pipeline(rows);
        report.setPipeline("ppBDEPipeline1", data.get());
        report.setPipeline("ppBDEPipeline2", legend.get());
        report.element("ppLblOrdemProducao").setCaption("<Todas>");
    }
    Report report;
    std::unique_ptr<VectorPipeline> data, legend;
};

TEST_F(Output, PdfTextIsSelectableAndTheFontsAreEmbeddedSubsets)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = tempPath("report.pdf");
    const int pages = report.exportPdf(pdf);
    EXPECT_EQ(pages, 3);
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char *expected : {"Mapeamento de Quartos Desossados", "Linha Produção:", "Ordem Produção: <Todas>",
                                 "Total OP", "1.234,500", "Conforme Para", "Horário da", "Página 1", "Página 3",
                                 "UE - União Europeia", "Pesos (kg)", "Serviço de Inspeção Federal - 1234 - Cidade"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    const QString fonts = run("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("+LiberationSans-Bold")) << fonts.toStdString();
    for (const QString &line : fonts.split('\n').mid(2, 3))
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.contains(QRegularExpression("yes\\s+yes\\s+yes"))) << line.toStdString();
        }
    EXPECT_LT(QFile(pdf).size(), 150 * 1024);
}

// Text is written as glyph numbers, two bytes each, in literal strings: characters whose glyph
// numbers hold the bytes a literal string treats specially, in the report's font and in the
// fallback font, come back from the PDF as they went in.
TEST_F(Output, EveryGlyphNumberReadsBackAsItsCharacter)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const TrueTypeFont &primary = fontFile(FontFace::Regular);
    const TrueTypeFont &fallback = fontFile(FontFace::FallbackRegular);
    QString probe;
    std::map<std::pair<int, char>, int> found;  // (byte position, byte) -> characters taken
    for (char32_t u = 0x21; u < 0x3000; ++u) {
        const QChar c(u);
        const bool plain = c.isLetterOrNumber() && c.decompositionTag() == QChar::NoDecomposition &&
                           c.direction() == QChar::DirL &&
                           (c.script() == QChar::Script_Latin || c.script() == QChar::Script_Greek ||
                            c.script() == QChar::Script_Cyrillic);
        if (!plain)
            continue;
        const quint16 g = primary.glyph(char16_t(u)) ? primary.glyph(char16_t(u)) : fallback.glyph(char16_t(u));
        if (!g)
            continue;
        for (const auto &[position, byte] : {std::pair(0, char(g >> 8)), std::pair(1, char(g & 0xff))})
            if (std::strchr("()\\\r\n", byte) && byte && found[{position, byte}]++ < 3)
                probe += c;
    }
    ASSERT_GE(found.size(), 5u) << "both fonts should have glyph numbers with each special low byte";
    report.element("ppMemoObservacao").setCaption(probe);
    const QString pdf = tempPath("glyphs.pdf");
    report.exportPdf(pdf);
    QString text = run("pdftotext", {pdf, "-"});
    text.remove(QRegularExpression("\\s"));
    EXPECT_TRUE(text.contains(probe)) << probe.toStdString();
}

TEST_F(Output, QtPdfWriterDrawsTheSamePages)
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = tempPath("report-qt.pdf");
    EXPECT_EQ(r13::cli::exportPdfWithQt(report, pdf), 3);
    const QString text = run("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("Total Geral"));
    EXPECT_TRUE(text.contains("1.234,500"));
}

TEST_F(Output, AFailedPdfWriteLeavesNothing)
{
    const QString dir = tempPath("missing-folder");
    EXPECT_THROW(report.exportPdf(dir + "/report.pdf"), Error);
    EXPECT_FALSE(QFile::exists(dir + "/report.pdf"));
    // An error inside the run: the earlier file stays as it was, no half-written replacement.
    const QString pdf = tempPath("kept.pdf");
    report.exportPdf(pdf);
    const QByteArray before = [&] { QFile f(pdf); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    report.setBandBeforePrint("ppSummaryBand1", [] { throw Error("legend failed"); });
    // The engine writes where it is told; replacing a file only once the new one is whole is the
    // output file's part, as every door writes.
    EXPECT_THROW(
        {
            OutputFile output(pdf);
            report.exportPdf(output.path());
            output.commit();
        },
        Error);
    QFile f(pdf);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

// A device that fills up after a number of bytes, like a full disk.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (len > m_room) {
            setErrorString("No space left on device");
            return -1;
        }
        m_room -= len;
        return len;
    }

private:
    qint64 m_room;
};

TEST_F(Output, AWriteThatFailsBehindTheLayoutStopsTheRun)
{
    // The pages are written on the writer's worker: the failure comes back to the caller, at a
    // later page or at the end, never lost.
    const auto pages = layoutAll(report);
    for (qint64 room : {qint64(100), qint64(20000)}) {
        FullDevice device(room);
        PdfWriter writer(&device, "Report");
        try {
            for (int i = 0; i < 20; ++i)
                writer.addPage(pages[i % pages.size()]);
            writer.finish();
            ADD_FAILURE() << "written into " << room << " bytes";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains("No space left on device")) << e.message().toStdString();
        }
    }
}

TEST_F(Output, PngPagesAtTheChosenResolution)
{
    const QString dir = tempPath("png");
    const QStringList files = r13::cli::exportPng(report, dir, 100, 1, 1);
    ASSERT_EQ(files.size(), 1);
    QImage page(files.first());
    // A4 at 100 dpi.
    EXPECT_EQ(page.width(), qRound(210 / 25.4 * 100));
    EXPECT_EQ(page.height(), qRound(297 / 25.4 * 100));
    const double k = 100 / 25.4;
    // The frame ppShape30 has a black outline at its left edge; the page margin is white.
    EXPECT_EQ(page.pixelColor(qRound(2 * k), qRound(30 * k)), QColor(Qt::white));
    const QColor frame = page.pixelColor(qRound(6.35 * k), qRound((6.35 + 30) * k));
    EXPECT_LT(frame.lightness(), 160);
    // The OP title bar is light grey (239, 239, 239).
    const QColor bar = page.pixelColor(qRound(100 * k), qRound((6.35 + 51.064 + 6) * k));
    EXPECT_EQ(bar, QColor(239, 239, 239));
}

} // namespace

// A grid's column lines, one short segment per row, are written as one segment per column where
// each row's segment starts where the one above ended; the picture stays the same pixel for pixel
// (poppler at 150 dpi, against the same segments kept apart by an empty rectangle between rows,
// which the writer never merges across). A gap, another pen or a fill in between keeps segments
// apart.
TEST_F(Output, ColumnLinesDownAPageDrawAsOneSegmentWithTheSamePixels)
{
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty() || QStandardPaths::findExecutable("qpdf").isEmpty())
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    // Rows as the layout places them: tops summed in double, 3.175 mm apart from an odd start.
    const auto grid = [](bool apart) {
        auto page = std::make_shared<Page>();
        page->number = 1;
        const double columns[] = {0.1325, 13.8905, 23.1515, 98.2945, 197.2475};
        double top = 57.0645;
        for (int row = 0; row < 60; ++row) {
            for (const double x : columns)
                page->addLine(x, top, x, top + 3.175, 0.5 * 25.4 / 72);
            page->addText(FontFace::Regular, 8, 0xff000000, 2, top + 2.5, 10, QString::number(row));
            if (apart)
                page->addRect(QRectF(0, top, 0, 0), 0, 0);
            top += 3.175;
        }
        // A column whose segments leave gaps, one drawn with a wider pen, one with a fill between.
        for (int row = 0; row < 4; ++row)
            page->addLine(150, 20 + row * 5, 150, 24 + row * 5, 0.2);
        page->addLine(160, 20, 160, 25, 0.2);
        page->addLine(160, 25, 160, 30, 0.4);
        page->addLine(170, 20, 170, 25, 0.2);
        page->addRect(QRectF(165, 24, 10, 2), 0xffc0c0c0, 0);
        page->addLine(170, 25, 170, 30, 0.2);
        return page;
    };
    const auto write = [&](const QString &name, bool apart) {
        const QString pdf = tempPath(name + ".pdf");
        QFile file(pdf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        PdfWriter writer(&file, "Grid");
        writer.addPage(grid(apart));
        writer.finish();
        file.close();
        return pdf;
    };
    const QString merged = write("merged", false), apart = write("apart", true);
    const auto strokes = [](const QString &pdf) {
        const QString plain = pdf + ".qdf";
        QProcess::execute("qpdf", {"--qdf", "--object-streams=disable", pdf, plain});
        QFile f(plain);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(f.readAll()).count(QStringLiteral(" l S"));
    };
    // Five columns of 60 rows, then 4 + 2 + 2 segments that stay apart.
    EXPECT_EQ(strokes(merged), 5 + 8);
    EXPECT_EQ(strokes(apart), 5 * 60 + 8);
    const auto pixels = [](const QString &pdf) {
        QProcess::execute("pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, pdf});
        return QImage(pdf + ".png");
    };
    const QImage a = pixels(merged), b = pixels(apart);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
}
