// Whole report runs on a small demo plant database, through the same steps as the filter form's
// button: the production-order scratch rows, the checks, the family reference, the emission-date
// setting, the header captions, the observation and legend boxes and the logo, read back from
// the report's elements and from the PDF text.
#include "demoplant.h"
#include "pdftext.h"

#include "core/datetime.h"
#include "core/error.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "db/clientdataset.h"
#include "db/query.h"
#include "reportengine/report.h"
#include "reports/reportrun.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reports;

namespace {

// A function, not a constant: the date routines have their own static set-up.
DateTime now() { return encodeDateTime(2025, 3, 10, 14, 30, 0); }
#define kNow now()

// One demo plant is built for the whole suite and shared through s_plant, so a test must not count
// on a fresh database. Each test opens its own Session on the plant before it uses
// data::mainConnection().
class Run : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_plant = new tests::DemoPlant; }
    static void TearDownTestSuite()
    {
        delete s_plant;
        s_plant = nullptr;
    }

    static ReportFilters atShow(double line = 1) { return ReportFilters::atShow(kNow, line); }

    // Reads back the order numbers stored under key 1, the key that MontaListaOP fills. Sorting by
    // number keeps the comparison independent of the order in which rows are stored.
    QList<qint32> scratchRows()
    {
        db::Query q(data::mainConnection());
        q.setSql(QStringLiteral("SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY NUMERO"));
        q.open();
        QList<qint32> rows;
        for (; !q.eof(); q.next())
            rows << qint32(q.value(0).toInt64());
        return rows;
    }

    // The run's PDF as text (layout kept, so captions on one line stay together).
    QString pdfText(ReportRun &run)
    {
        // Every call exports to this same path, so the text must be taken before the next run is
        // exported; that is why it is returned as a string.
        const QString pdf = s_plant->dir.filePath(QStringLiteral("run.pdf"));
        run.report().exportPdf(pdf);
        return r13::test::pdfText(pdf);
    }

    static inline tests::DemoPlant *s_plant = nullptr;
};

TEST_F(Run, ProductionOrderMemoBecomesScratchRowsAndTheCaption)
{
    tests::Session session(*s_plant);
    // A null badLine marks an accepted list. Blank lines add neither a row nor a caption part, and
    // a list of blanks counts as no filter at all. The caption keeps the text as typed (" 7")
    // while the row holds the number 7. In the fifth case 10 is already stored when "10, 20" is
    // refused, and 30 is never reached. The last number doesn't fit in 32 bits.
    const struct {
        QStringList lines;
        QList<qint32> rows;
        qint16 filtrarOP;
        const char *caption;
        const char *badLine;
    } cases[] = {
        {{"10", "", "20"}, {10, 20}, 1, "10, 20", nullptr},
        {{}, {}, 0, "<Todas>", nullptr},
        {{"  ", "", "\t"}, {}, 0, "<Todas>", nullptr},
        {{" 7"}, {7}, 1, " 7", nullptr},
        {{"10", "10, 20", "30"}, {10}, 0, nullptr, "10, 20"},
        {{"99999999999"}, {}, 0, nullptr, "99999999999"},
    };
    for (const auto &c : cases) {
        // The number 4242 is in none of the expected lists, so each case also proves that
        // MontaListaOP empties key 1 first, even when there is nothing to add.
        data::InsereClausulaIn(data::mainConnection(), 1, Variant::fromInt32(4242));  // a stale row of an earlier run
        ReportRun run(data::mainConnection());
        try {
            run.MontaListaOP(c.lines);
            EXPECT_FALSE(c.badLine) << c.lines.join('|').toStdString();
            EXPECT_EQ(run.state().filtrarOP, c.filtrarOP);
            EXPECT_EQ(run.state().listaOPFiltro, QString::fromUtf8(c.caption));
        } catch (const RunError &e) {
            // An unexpected refusal ends the test here, because there is no bad line to compare
            // the error with.
            ASSERT_TRUE(c.badLine) << e.message().toStdString();
            EXPECT_EQ(e.kind(), RunError::Kind::BadProductionOrder);
            EXPECT_EQ(e.detail(), QString::fromUtf8(c.badLine));
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.badLine)));
        }
        // Checked after success and refusal alike: a refused list leaves the rows stored before
        // its bad line.
        EXPECT_EQ(scratchRows(), c.rows) << c.lines.join('|').toStdString();
    }
}

TEST_F(Run, DeboningRangeIsCheckedOnlyWithItsBoxTicked)
{
    tests::Session session(*s_plant);
    ReportFilters f = atShow();
    // Dates count in days, so 1.0 / 24 is one hour: the range runs from 15:30 back to 14:30.
    f.entryFrom = kNow + 1.0 / 24;
    f.entryTo = kNow;
    f.filterEntryDate = true;
    ReportRun run(data::mainConnection());
    try {
        run.prepare(f);
        ADD_FAILURE() << "an inverted deboning range ran";
    } catch (const RunError &e) {
        EXPECT_EQ(e.kind(), RunError::Kind::DeboningRangeInverted);
        EXPECT_EQ(e.message(), QStringLiteral("Data Final maior do que a data Inicial !"));
    }
    // The refusal has to come before the row query is opened, so a failed prepare leaves no rows
    // to print.
    EXPECT_FALSE(run.rows().isActive());
    // The same inverted limits pass once the box is off, and the same run object can be prepared
    // again after a refusal.
    f.filterEntryDate = false;
    EXPECT_NO_THROW(run.prepare(f));
    f.filterEntryDate = true;
    // Equal limits are a valid range; only a start later than the end is refused.
    f.entryFrom = f.entryTo;
    EXPECT_NO_THROW(run.prepare(f));
}

TEST_F(Run, FamilyReferenceComesFromTheFamilyCode)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    // One run serves all the cases, so the final 0 also shows that choosing no family resets the
    // reference and doesn't leave the 1 read for 101.
    const struct {
        double family;
        qint32 reference;
    } cases[] = {{301, 3}, {201, 2}, {101, 1}, {0, 0}};
    for (const auto &c : cases) {
        run.readFamilyReference(c.family);
        EXPECT_EQ(run.state().referencia_rastreabilidade, c.reference) << c.family;
    }
    try {
        // The reference is read from the family's data and not worked out from the code's first
        // digit: 501 does not give 5, it is refused.
        run.readFamilyReference(501);  // a family without a reference
        ADD_FAILURE() << "an empty reference was taken";
    } catch (const RunError &e) {
        EXPECT_EQ(e.kind(), RunError::Kind::FamilyWithoutReference);
    }
}

TEST_F(Run, HeaderCaptionsShowDescriptionsAndOnlyTheRangesThatAreOn)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = atShow();
    f.family = 101;
    f.qualification = 3;
    f.slaughterFrom = encodeDate(2025, 2, 14);
    f.slaughterTo = encodeDate(2025, 2, 15);
    f.filterEntryDate = true;
    f.entryFrom = encodeDate(2025, 2, 1);  // midnight: no time printed
    f.entryTo = encodeDateTime(2025, 3, 10, 14, 30, 5);
    f.productionOrders = {"115", "", "116"};
    // Looks up the descriptions behind the family and qualification codes. It is called before
    // prepare, in both halves of this test, so that the header prints names and not numbers.
    run.resolveCaptions(f);
    run.prepare(f);
    // Stops the test if the February range finds nothing, since the checks on the printed text
    // need a report with rows.
    ASSERT_GT(run.rows().recordCount(), 0);
    // The export comes before the element checks: captions and visibility are read as they stand
    // once the report has been printed.
    const QString text = pdfText(run);
    auto &r = run.report();
    EXPECT_EQ(r.element("ppLbFamilia").caption(), QStringLiteral("TRASEIRO BOVINO"));
    EXPECT_EQ(r.element("ppLbProcedencia").caption(), QStringLiteral("UNIAO EUROPEIA"));
    EXPECT_EQ(r.element("ppLblDataAbate").caption(), QStringLiteral("14/02/2025"));
    EXPECT_EQ(r.element("ppLblDataAbateFinal").caption(), QStringLiteral("15/02/2025"));
    EXPECT_EQ(r.element("ppLblEntradaDesossaInicio").caption(), QStringLiteral("01/02/2025"));
    EXPECT_EQ(r.element("ppLblEntradaDesossaFinal").caption(), QStringLiteral("10/03/2025 14:30:05"));
    // The blank line between the two orders leaves no empty item behind: "115", "", "116" prints
    // as "115, 116".
    EXPECT_EQ(r.element("ppLblOrdemProducao").caption(), QStringLiteral("115, 116"));
    EXPECT_TRUE(r.element("ppLabel18").isVisible());
    EXPECT_TRUE(r.element("ppLabel6").isVisible());
    EXPECT_TRUE(text.contains(QStringLiteral("TRASEIRO BOVINO"))) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("UNIAO EUROPEIA")));
    EXPECT_TRUE(text.contains(QStringLiteral("115, 116")));
    // The limits and the word between them are separate pieces on the page, and text extracted
    // with its layout can have several spaces between them, hence the loose \s+.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("14/02/2025\\s+à\\s+15/02/2025"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("01/02/2025\\s+à\\s+10/03/2025 14:30:05"))));

    // Uses the same run again with nothing filtered, so whatever the first report left in its
    // elements has to be cleared. The entry filter is already off in atShow; only the slaughter
    // filter must be turned off by hand.
    ReportFilters off = atShow();
    off.filterSlaughterDate = false;
    run.resolveCaptions(off);
    run.prepare(off);
    const QString offText = pdfText(run);
    for (const char *n : {"ppLblDataAbate", "ppLblDataAbateFinal", "ppLblEntradaDesossaInicio", "ppLblEntradaDesossaFinal"})
        EXPECT_TRUE(r.element(n).caption().isEmpty()) << n;
    EXPECT_FALSE(r.element("ppLabel18").isVisible());
    EXPECT_FALSE(r.element("ppLabel6").isVisible());
    EXPECT_EQ(r.element("ppLbFamilia").caption(), QStringLiteral("<Todas>"));
    EXPECT_EQ(r.element("ppLblOrdemProducao").caption(), QStringLiteral("<Todas>"));
    // With both ranges off, even the joining word must be gone from the page, not just the dates
    // around it.
    EXPECT_FALSE(offText.contains(QStringLiteral(" à "))) << offText.left(2000).toStdString();
}

TEST_F(Run, UnknownCodesAreRefusedWhereNoFormCanResetThem)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = atShow();
    f.family = 999;
    try {
        run.resolveCaptions(f);
        ADD_FAILURE();
    } catch (const RunError &e) {
        EXPECT_EQ(e.kind(), RunError::Kind::FamilyNotFound);
        EXPECT_EQ(e.message(), QStringLiteral("Família de Rendimento não encontrada no Sistema!"));
    }
    // The family has to go back to 0 first: the unknown 999 would otherwise be refused again and
    // the qualification never reached.
    f.family = 0;
    f.qualification = 77;
    try {
        run.resolveCaptions(f);
        ADD_FAILURE();
    } catch (const RunError &e) {
        EXPECT_EQ(e.kind(), RunError::Kind::QualificationNotFound);
        EXPECT_EQ(e.message(), QStringLiteral("Habilitação não encontrada!"));
    }
}

TEST_F(Run, EmissionDateFollowsTheLinesCompanySetting)
{
    tests::Session session(*s_plant);
    const struct {
        double line;
        bool emission;
    } cases[] = {{1, true}, {6, false}};  // company 1 prints it, company 2 does not
    for (const auto &c : cases) {
        ReportRun run(data::mainConnection());
        run.prepare(atShow(c.line));
        EXPECT_EQ(run.state().ImprimiDataEmissao, c.emission) << c.line;
        const QString text = pdfText(run);
        EXPECT_EQ(run.report().element("ppSystemVariable1").isVisible(), c.emission);
        // The element's visibility alone would miss a label printed without its date, so the page
        // text is searched as well.
        EXPECT_EQ(text.contains(QStringLiteral("Emissão:")), c.emission) << c.line;
    }
}

TEST_F(Run, ObservationBoxPrintsOnlyRealTextAndKeepsLeadingBlankLines)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    // Blanks, tabs and control characters alone don't count as text, so the box stays hidden. Once
    // a line has real text, the empty lines above it are kept. In the last case U+0001 is dropped,
    // the tab becomes a space and the final carriage return goes, which leaves "ab c".
    const struct {
        QStringList lines;
        bool shown;
        QStringList printed;
    } cases[] = {
        {{}, false, {}},
        {{"   ", "", "\t"}, false, {}},
        {{QString(QChar(1)), " "}, false, {}},
        {{"", "", "Lote conferido"}, true, {"", "", "Lote conferido"}},
        {{"", QStringLiteral("a\u0001b\tc\r")}, true, {"", "ab c"}},  // control characters are not drawn
    };
    for (const auto &c : cases) {
        ReportFilters f = atShow();
        f.observation = c.lines;
        run.prepare(f);
        run.report().exportPdf(s_plant->dir.filePath("obs.pdf"));
        EXPECT_EQ(run.report().element("ppRegionObservacao").isVisible(), c.shown) << c.lines.join('|').toStdString();
        // The lines are compared only for a visible box; what a hidden one still holds is left
        // open.
        if (c.shown)
            EXPECT_EQ(run.report().element("ppMemoObservacao").lines(), c.printed);
    }
}

// writeTo is the run's one way out: it puts the file in place and says what it wrote, as the
// doors print it. The PDF and the workbook of one run hold the same rows.
TEST_F(Run, WriteToSaysWhatItWrote)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = atShow();
    f.filterSlaughterDate = false;  // every row of the line: several pages
    run.prepare(f);
    const QString pdf = s_plant->dir.filePath("written.pdf"), xlsx = s_plant->dir.filePath("written.xlsx");
    const WrittenOutput p = run.writeTo(pdf, OutputFormat::Pdf);
    EXPECT_EQ(p.file, pdf);
    EXPECT_GT(p.pages, 1);
    // The extracted text has one form feed for each page, so counting them checks the reported
    // page count against the file itself.
    EXPECT_EQ(p.pages, r13::test::pdfText(pdf).count(QLatin1Char('\f')));
    EXPECT_EQ(p.rows, run.rows().recordCount());
    EXPECT_GT(p.rows, 0);
    EXPECT_TRUE(p.legend);
    // The second format is written from the same prepared run, without another prepare. A workbook
    // has no pages, so it reports 0, but its row count must match the PDF's.
    const WrittenOutput x = run.writeTo(xlsx, OutputFormat::Xlsx);
    EXPECT_EQ(x.file, xlsx);
    EXPECT_EQ(x.pages, 0);
    EXPECT_EQ(x.rows, p.rows);
    EXPECT_TRUE(x.legend);
    EXPECT_TRUE(QFileInfo(xlsx).size() > 0);
}

TEST_F(Run, ALongProductionOrderListIsCutAtTheCaptionsWidth)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = atShow();
    for (int i = 1; i <= 3000; ++i)
        f.productionOrders << QString::number(i);
    run.prepare(f);
    EXPECT_EQ(run.state().filtrarOP, 1);
    // The state keeps the full list, about 16,900 characters for 3000 numbers with their
    // separators. Only the caption on the report is shortened, so the filter still covers every
    // order.
    EXPECT_TRUE(run.state().listaOPFiltro.endsWith(QStringLiteral(", 3000")));
    const QString text = pdfText(run);
    const QString caption = run.report().element("ppLblOrdemProducao").caption();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("1, 2, 3, 4, ")));
    // The bounds are loose on purpose, as the exact cut depends on the width of the text: well
    // below the full list, yet long enough to show that the space is used.
    EXPECT_LT(caption.size(), 400);
    EXPECT_GT(caption.size(), 100);
    // Searches for the first 60 characters only, a piece short enough not to depend on where the
    // caption was cut.
    EXPECT_TRUE(text.contains(caption.left(60))) << text.left(1500).toStdString();
}

TEST_F(Run, LegendPrintsOnlyWhenWantedAndNotEmpty)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    // The second case has legend rows to print but they aren't wanted; the third wants them but
    // its day has no data. Each condition alone must hide the legend.
    const struct {
        bool wanted;
        DateTime slaughter;
        bool shown;
    } cases[] = {
        {true, encodeDate(2025, 3, 10), true},
        {false, encodeDate(2025, 3, 10), false},
        {true, encodeDate(2020, 1, 1), false},  // no rows at all
    };
    for (const auto &c : cases) {
        ReportFilters f = atShow();
        f.showLegend = c.wanted;
        // Both limits are set to the same day; changing only one could leave an inverted or a far
        // wider range.
        f.slaughterFrom = f.slaughterTo = c.slaughter;
        run.prepare(f);
        run.report().exportPdf(s_plant->dir.filePath("legend.pdf"));
        EXPECT_EQ(run.report().element("ppSubReport1").isVisible(), c.shown) << c.wanted << " " << c.slaughter;
        // The legend's rows are looked at only when it was asked for; nothing is required of them
        // when it is switched off.
        if (c.wanted)
            EXPECT_EQ(run.legend().recordCount() > 0, c.shown);
    }
}

TEST_F(Run, TheLogoIsTriedOncePerReportAndRepeatedRunsLookTheSame)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = atShow();
    f.showWeight = false;
    f.showChillRoom = false;
    run.prepare(f);
    const QString first = pdfText(run);
    // Makes sure that a logo was really loaded; otherwise the single attempt counted below might
    // just be one that failed.
    EXPECT_FALSE(run.report().element("ppImage1").picture().isNull());
    run.prepare(f);
    const QString second = pdfText(run);
    // Two prepares and two exports have gone through the same report by now, so the second must
    // have used the picture already loaded.
    EXPECT_EQ(run.logoAttempts(), 1);
    // The footer's emission time is the clock of each run.
    const QRegularExpression emission(QStringLiteral("Emissão:[^\\n]*"));
    // QString::remove edits in place and both texts are const, so it works on copies. Everything
    // but the emission line has to match exactly.
    EXPECT_EQ(QString(first).remove(emission), QString(second).remove(emission));
    // Weight and chill room were switched off in the filters; both elements must still be hidden
    // after the second run.
    EXPECT_FALSE(run.report().element("ppRetCamara").isVisible());
    EXPECT_FALSE(run.report().element("pprecPeso").isVisible());
}

TEST_F(Run, OnlyTheLinesOfTheSessionsLineListAreOffered)
{
    const struct {
        const char *user;
        int company;
        double line;
        bool offered;
    } cases[] = {
        {"DEMO", 1, 1, true},
        {"DEMO", 1, 6, true},
        {"DEMO", 1, 9, false},
        {"DEMO", 1, 3, false},  // inactive
        {"OPERADOR", 2, 6, true},
        {"OPERADOR", 2, 1, false},
        {"VISITANTE", 0, 1, false},
        {"AUDITOR", 3, 9, true},
    };
    for (const auto &c : cases) {
        // The session lives for one turn of the loop and closes before the next user's opens, so
        // no line list is carried from one case to the next.
        tests::Session session(*s_plant, QString::fromLatin1(c.user), c.company);
        if (c.offered) {
            // The check needs no filters and no prepare, only the session's connection, so a
            // temporary run is enough.
            EXPECT_NO_THROW(ReportRun(data::mainConnection()).checkLineOffered(c.line)) << c.user << " " << c.line;
            continue;
        }
        try {
            ReportRun(data::mainConnection()).checkLineOffered(c.line);
            ADD_FAILURE() << c.user << " was offered line " << c.line;
        } catch (const RunError &e) {
            EXPECT_EQ(e.kind(), RunError::Kind::LineNotOffered);
        }
    }
}

} // namespace
