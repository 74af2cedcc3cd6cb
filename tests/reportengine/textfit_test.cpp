// Texts on the R13 pages where they meet their limits: numbers wider than their box, the page
// number growing into the emission date, a production-order list far wider than its caption,
// control characters, and characters the report's font does not have.
#include "testsupport.h"

#include "core/datetime.h"
#include "reportengine/textmeasurer.h"
#include "qtwriters.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

constexpr double kMargin = 6.35;
constexpr double kRightEdge = kMargin + 197.3;

class TextFit : public R13ReportTest {
protected:
    std::vector<std::shared_ptr<Page>> run(int rows, double peso = 100.5, const QString &op = "100 - 01/03/2024")
    {
        std::vector<R13Row> r;
        for (int i = 0; i < rows; ++i)
            r.push_back({encodeDate(2024, 3, 4), "100", op, 1234, i + 1, peso});
        return R13ReportTest::run(r);
    }
};

// The text operations drawn on a line of the page footer (its top is 297 - 6.35 - 4.233).
std::vector<DrawOp> footerTexts(const Page &page)
{
    std::vector<DrawOp> out;
    for (const DrawOp &op : page.ops)
        if (op.kind == DrawOp::Text && op.y > 297 - kMargin - 4.233)
            out.push_back(op);
    return out;
}

// Writes one page as PNG into the folder R13_ENGINE_SHOTS names, to look at.
void shoot(Report &report, int page, const QString &name)
{
    const QString dir = qEnvironmentVariable("R13_ENGINE_SHOTS");
    if (dir.isEmpty())
        return;
    const QStringList files = r13::cli::exportPng(report, dir + "/" + name, 200, page, page);
    ASSERT_EQ(files.size(), 1);
}

const DrawOp *textOp(const Page &page, const QString &text)
{
    for (const DrawOp &op : page.ops)
        if (op.kind == DrawOp::Text && page.texts.at(op.index) == text)
            return &op;
    return nullptr;
}

TEST_F(TextFit, ANumberWiderThanItsBoxGrowsAwayFromItsAlignedEdgeAndATextIsCut)
{
    // 14.541.041,190 kg (the grand total of a million weighings) in boxes made for smaller
    // weights: 8 point in the detail line, 9 point bold in the totals.
    const QString op = "100 - " + QString(60, QLatin1Char('X'));
    const auto pages = run(1, 14541041.19, op);
    const Page &page = *pages[0];
    // The detail weight (box right edge 78.317 + 17.463) and the three totals (74.877 + 20.902)
    // print whole, each wider than its box, right edges where the design put them.
    const QString total = "14.541.041,190";
    for (const char *element : {"ppedtPeso", "ppedtSomaPesoOP", "ppedtSomaPesoData", "ppedtSomaPesoGeral"})
        EXPECT_EQ(placed(page, element).texts, QStringList({total})) << element;
    int drawn = 0;
    for (const DrawOp &o : page.ops) {
        if (o.kind != DrawOp::Text || page.texts.at(o.index) != total)
            continue;
        ++drawn;
        const double right = o.x + o.w - kMargin;
        const double box = std::abs(right - (78.317 + 17.463)) < 1e-3 ? 17.463 : 20.902;
        EXPECT_NEAR(right, box == 17.463 ? 78.317 + 17.463 : 74.877 + 20.902, 1e-3);
        EXPECT_GT(o.w, box);
    }
    EXPECT_EQ(drawn, 4);
    // A text still stops at its box.
    const Placed title = placed(page, "ppDBText12");
    ASSERT_EQ(title.texts.size(), 1);
    EXPECT_TRUE(op.startsWith(title.texts.first()));
    EXPECT_LT(title.texts.first().size(), op.size());
    shoot(report, 1, "wide-numbers");
}

TEST_F(TextFit, LegendNumbersOfAMonthOfProductionPrintWholeAndClearOfEachOther)
{
    // A legend row and its totals at a million weighings: weights past a million kilograms in
    // boxes made for smaller ones, right beside counts that fill their own boxes.
    auto big = std::make_unique<VectorPipeline>(QStringList{
        "DESCRICAO_DESTINO", "QUANTIDADE_TRASEIRO", "PESO_TRASEIRO", "QUANTIDADE_DIANTEIRO", "PESO_DIANTEIRO",
        "QUANTIDADE_PA", "PESO_PA", "QUANTIDADE_CLASSIFICACAO", "PESO_CLASSIFICACAO"});
    for (int i = 0; i < 6; ++i)
        big->append({Variant::fromString("MI - MERCADO INTERNO"), Variant::fromInt32(18388),
                     Variant::fromDouble(1194200.643), Variant::fromInt32(18388), Variant::fromDouble(965625.22),
                     Variant::fromInt32(18388), Variant::fromDouble(258116.354), Variant::fromInt32(551642),
                     Variant::fromDouble(2417942.217)});
    legend = std::move(big);
    report.setPipeline("ppBDEPipeline2", legend.get());
    const auto pages = run(1);
    const Page &page = *pages.back();
    QStringList texts;
    for (const DrawOp &op : page.ops)
        if (op.kind == DrawOp::Text)
            texts << page.texts.at(op.index);
    for (const char *whole : {"1.194.200,643", "2.417.942,217", "551642", "7.165.203,858", "14.507.653,302"})
        EXPECT_TRUE(texts.contains(whole)) << whole;
    for (std::size_t i = 0; i < page.ops.size(); ++i) {
        const DrawOp &a = page.ops[i];
        if (a.kind != DrawOp::Text)
            continue;
        for (std::size_t k = i + 1; k < page.ops.size(); ++k) {
            const DrawOp &b = page.ops[k];
            if (b.kind != DrawOp::Text || std::abs(a.y - b.y) > 1.0)
                continue;
            EXPECT_TRUE(a.x + a.w <= b.x + 1e-3 || b.x + b.w <= a.x + 1e-3)
                << "'" << page.texts.at(a.index).toStdString() << "' over '" << page.texts.at(b.index).toStdString()
                << "'";
        }
    }
    shoot(report, int(pages.size()), "legend-month");
}

TEST_F(TextFit, ThePageNumberKeepsClearOfTheEmissionDate)
{
    // About 66 detail lines a page: 6,700 rows run past page 100.
    const auto pages = run(6700);
    ASSERT_GE(pages.size(), 100u);
    for (const auto &page : pages) {
        const auto texts = footerTexts(*page);
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t k = i + 1; k < texts.size(); ++k)
                EXPECT_TRUE(texts[i].x + texts[i].w <= texts[k].x + 1e-3 || texts[k].x + texts[k].w <= texts[i].x + 1e-3)
                    << "page " << page->number << ": '" << page->texts.at(texts[i].index).toStdString() << "' over '"
                    << page->texts.at(texts[k].index).toStdString() << "'";
        const QString number = QStringLiteral("Página %1").arg(page->number);
        const DrawOp *pageNo = textOp(*page, number);
        ASSERT_TRUE(pageNo) << number.toStdString();
        EXPECT_LE(pageNo->x + pageNo->w, kRightEdge + 1e-3) << "within the band";
        if (page->number < 10)  // room enough: the design position, right edge fixed
            EXPECT_NEAR(pageNo->x + pageNo->w, kMargin + 176.477 + 11.113, 1e-3);
    }
    const DrawOp *hundred = textOp(*pages[99], "Página 100");
    EXPECT_GT(hundred->x + hundred->w, kMargin + 176.477 + 11.113 + 0.1) << "moved right";
    shoot(report, 100, "page-number");
}

TEST_F(TextFit, ALongProductionOrderListIsCutAtItsCaptionOnEveryPage)
{
    QStringList orders;
    for (int i = 0; i < 10000; ++i)
        orders << QString::number(1000000 + i);
    const QString all = orders.join(", ");
    report.element("ppLblOrdemProducao").setCaption(all);
    const auto pages = run(150);
    ASSERT_GE(pages.size(), 3u);
    QString first;
    for (const auto &page : pages) {
        const Placed list = placed(*page, "ppLblOrdemProducao");
        ASSERT_EQ(list.texts.size(), 1);
        const DrawOp *text = textOp(*page, list.texts.first());
        EXPECT_LE(text->x + text->w, kMargin + 29.104 + 165.894 + 1e-3);
        EXPECT_TRUE(all.startsWith(list.texts.first()));
        EXPECT_GT(list.texts.first().size(), 100);
        if (first.isEmpty())
            first = list.texts.first();
        EXPECT_EQ(list.texts.first(), first) << "page " << page->number;
    }
}

TEST_F(TextFit, ControlCharactersAreNotDrawn)
{
    report.element("ppRegionObservacao").setVisible(true);
    report.element("ppMemoObservacao").setCaption(QString::fromUtf8("linha\t1\x01\r\nlinha 2\x07\x1b"));
    report.element("ppLblOrdemProducao").setCaption(QString::fromUtf8("10,\x02 20"));
    const auto pages = run(1);
    EXPECT_EQ(placed(*pages[0], "ppMemoObservacao").texts, QStringList({"linha1", "linha 2"}));
    EXPECT_EQ(placed(*pages[0], "ppLblOrdemProducao").texts, QStringList({"10, 20"}));
    for (const QString &t : pages[0]->texts)
        for (QChar c : t)
            EXPECT_GE(c.unicode(), 0x20) << t.toStdString();
}

TEST_F(TextFit, ACharacterTheFontLacksComesFromTheFallbackFont)
{
    if (!QFile::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
        GTEST_SKIP() << "fonts-dejavu-core missing";
    // Liberation Sans has no check mark and no double arrow; DejaVu Sans has both.
    report.element("ppRegionObservacao").setVisible(true);
    report.element("ppMemoObservacao").setCaption(QString::fromUtf8("Conferido ✓ ⇒ liberado"));
    const auto pages = run(1);
    const Page &page = *pages[0];
    const Placed memo = placed(page, "ppMemoObservacao");
    EXPECT_EQ(memo.texts, QStringList({"Conferido ", "✓", " ", "⇒", " liberado"}));
    const DrawOp *check = textOp(page, QString::fromUtf8("✓"));
    const DrawOp *before = textOp(page, "Conferido ");
    const DrawOp *after = textOp(page, " liberado");
    ASSERT_TRUE(check && before && after);
    EXPECT_EQ(check->face, FontFace::FallbackRegular);
    EXPECT_EQ(before->face, FontFace::Regular);
    EXPECT_NEAR(check->x, before->x + before->w, 1e-4) << "each run starts where the one before ends";
    EXPECT_NEAR(check->y, before->y, 1e-6) << "one baseline";
    shoot(report, 1, "fallback");

    // The PDF carries both fonts, and the characters read back.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = tempPath("fallback.pdf");
    report.exportPdf(pdf);
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QString::fromUtf8("Conferido ✓ ⇒ liberado")));
    p.start("pdffonts", {pdf});
    p.waitForFinished(30000);
    const QString fonts = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(fonts.contains("+DejaVuSans ")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("+LiberationSans ")) << fonts.toStdString();
}

// Chinese and Japanese come from the wide fallback font; what no font has (an emoji)
// prints as a box. The PDF's text reads back exactly what was typed, though the box draws several
// characters with one glyph, and the wide font is embedded only in a report that uses it.
TEST_F(TextFit, TextNoReportFontHasPrintsAndReadsBackAsTyped)
{
    if (!QFile::exists("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"))
        GTEST_SKIP() << "fonts-droid-fallback missing";
    const QString typed = QString::fromUtf8("Obs: 日本語 🐄🐖 fim");
    report.element("ppRegionObservacao").setVisible(true);
    report.element("ppMemoObservacao").setCaption(typed);
    const auto pages = run(1);
    const Page &page = *pages[0];
    EXPECT_EQ(placed(page, "ppMemoObservacao").texts.join(""), typed);
    const DrawOp *wide = textOp(page, QString::fromUtf8("日本語"));
    const DrawOp *boxes = textOp(page, QString::fromUtf8(" 🐄🐖 fim"));
    ASSERT_TRUE(wide && boxes) << placed(page, "ppMemoObservacao").texts.join("|").toStdString();
    EXPECT_EQ(wide->face, FontFace::Wide);
    EXPECT_EQ(boxes->face, FontFace::Regular) << "a character no font has is the report font's box";
    EXPECT_NEAR(boxes->x, wide->x + wide->w, 1e-4);
    shoot(report, 1, "wide");

    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = tempPath("wide.pdf");
    report.exportPdf(pdf);
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(typed));
    p.start("pdffonts", {pdf});
    p.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("+DroidSansFallback")) << "embedded when used";

    // What a person sees: ink where each character is, the two boxes included.
    const QString png = tempPath("wide-page");
    p.start("pdftoppm", {"-r", "150", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, png});
    p.waitForFinished(30000);
    const QImage image(png + ".png");
    ASSERT_FALSE(image.isNull());
    const double k = 150 / 25.4;
    const TextMeasurer measurer;
    const double space = measurer.advanceMm(FontFace::Regular, boxes->size, u" ");
    const double box = measurer.advanceMm(FontFace::Regular, boxes->size, u"\u25A1");
    auto ink = [&](double left, double right) {
        int dark = 0;
        for (int y = int((boxes->y - 2.5) * k); y <= int(boxes->y * k); ++y)
            for (int x = int(left * k) + 1; x < int(right * k); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const QString ideographs = QString::fromUtf8("日本語");
    for (int i = 0; i < 3; ++i) {
        const double left = wide->x + measurer.advanceMm(FontFace::Wide, wide->size, QStringView(ideographs).left(i));
        EXPECT_GT(ink(left, left + measurer.advanceMm(FontFace::Wide, wide->size, ideographs.mid(i, 1))), 5)
            << "ideograph " << i;
    }
    for (int i = 0; i < 2; ++i) {
        const double left = boxes->x + space + i * box;
        EXPECT_GT(ink(left, left + box), 5) << "box " << i;
    }
}

// A memo line of free text with no blank, far longer than the memo is wide, is broken between
// characters into lines that each fit, lose nothing, and never split a character in two.
TEST_F(TextFit, AnUnbrokenTextWrapsIntoLinesThatFitAndLoseNothing)
{
    QString typed;
    for (int i = 0; i < 3000; ++i)
        typed += i % 97 == 0 ? QString::fromUtf8("🐄") : QString(QChar(u'a' + i % 26));
    report.element("ppRegionObservacao").setVisible(true);
    report.element("ppMemoObservacao").setCaption(typed);
    const auto pages = run(1);
    QString printed;
    int lines = 0;
    for (const auto &page : pages)
        for (std::size_t i = 0; i < page->ops.size(); ++i) {
            const DrawOp &box = page->ops[i];
            if (box.kind != DrawOp::Box || page->texts.at(box.index) != "ppMemoObservacao")
                continue;
            std::map<float, double> rightEnd;  // by baseline
            for (std::size_t k = i + 1; k < page->ops.size() && page->ops[k].kind != DrawOp::Box; ++k) {
                const DrawOp &op = page->ops[k];
                if (op.kind != DrawOp::Text)
                    continue;
                const QString &t = page->texts.at(op.index);
                printed += t;
                EXPECT_FALSE(t.front().isLowSurrogate()) << "a run starts inside a character";
                EXPECT_FALSE(t.back().isHighSurrogate()) << "a run ends inside a character";
                rightEnd[op.y] = std::max(rightEnd[op.y], double(op.x + op.w));
            }
            for (const auto &[baseline, right] : rightEnd)
                EXPECT_LE(right, box.x + box.w + 1e-3) << "a line wider than its memo";
            lines += int(rightEnd.size());
        }
    EXPECT_GT(lines, 10);
    EXPECT_EQ(printed, typed);
}

// The vertical lines of a page beside a text (drawn lines and the sides of framed boxes that
// reach between the text's top and its baseline): each one's x and half its pen.
std::vector<std::pair<double, double>> verticalEdgesBeside(const Page &page, const DrawOp &text, double top)
{
    std::vector<std::pair<double, double>> edges;
    for (const DrawOp &line : page.ops) {
        if (line.kind == DrawOp::Line && line.x == line.x2 && std::min(line.y, line.y2) < text.y &&
            std::max(line.y, line.y2) > top)
            edges.push_back({line.x, line.size / 2});
        if (line.kind == DrawOp::Rect && line.size > 0 && line.y < text.y && line.y + line.h > top)
            edges.insert(edges.end(), {{line.x, line.size / 2}, {line.x + line.w, line.size / 2}});
    }
    return edges;
}

// No text is hidden under a line: on the page with the legend (whose "Peças" captions were placed
// over the next cell's border) every text ends clear of every vertical line beside it.
TEST_F(TextFit, NoTextRunsUnderAVerticalLine)
{
    const auto pages = run(3);
    const Page &page = *pages.back();
    ASSERT_FALSE(placements(page, "pplblPecaTraseiro").empty()) << "the legend prints";
    const TextMeasurer measurer;
    int checked = 0;
    for (const DrawOp &text : page.ops) {
        if (text.kind != DrawOp::Text)
            continue;
        const double top = text.y - measurer.ascentMm(text.face, text.size) * 0.75;
        for (const auto &[x, half] : verticalEdgesBeside(page, text, top)) {
            ++checked;
            EXPECT_FALSE(x + half > text.x + 1e-3 && x - half < text.x + text.w - 1e-3)
                << page.texts.at(text.index).toStdString() << " runs under the line at " << x;
        }
    }
    EXPECT_GT(checked, 50);
}

// A text that ends beside a vertical line keeps clear of it as the totals' counts do (0.4 mm from
// the line's edge), so that its last digit does not read as touching the line ("21|"): the
// legend's counts and "Peças" captions in every cut, the headings and the detail lines.
TEST_F(TextFit, TextsBesideALineKeepTheTotalsClearance)
{
    const auto pages = run(3);
    const Page &page = *pages.back();
    ASSERT_FALSE(placements(page, "ppedtPecaTraseiro").empty()) << "the legend prints";
    const TextMeasurer measurer;
    int beside = 0;
    for (const DrawOp &text : page.ops) {
        if (text.kind != DrawOp::Text)
            continue;
        const double top = text.y - measurer.ascentMm(text.face, text.size) * 0.75;
        const double right = text.x + text.w;
        for (const auto &[x, half] : verticalEdgesBeside(page, text, top)) {
            const double gap = x - half - right;
            if (gap < -1e-3 || gap > 1.0)
                continue;  // not the line this text ends at
            ++beside;
            EXPECT_GE(gap, 0.35) << page.texts.at(text.index).toStdString() << " ends " << gap
                                 << " mm from the line at " << x;
        }
    }
    EXPECT_GT(beside, 20);
}

} // namespace
