// Printing for real: a private CUPS scheduler with a virtual PDF printer (cups-pdf) is started
// for these tests; the report goes to it through the print system with a page range, and the
// printed file comes back. The tests skip only when CUPS cannot be started here.
#include "testsupport.h"

#include "privatecups.h"

#include "core/datetime.h"
#include "core/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

using r13::test::PrivateCups;

// Stops the scheduler while the test program's application object still exists.
class StopCups : public ::testing::Environment {
public:
    void TearDown() override { PrivateCups::stopIfStarted(); }
};
const auto *const kStopCups = ::testing::AddGlobalTestEnvironment(new StopCups);

// The pdfinfo report of a printed file, read until the backend has finished writing it.
QString printedInfo(const QString &printed)
{
    QString text;
    for (int i = 0; i < 50 && !text.contains("Pages:"); ++i) {
        if (i)
            QTest::qWait(200);
        QProcess info;
        info.start("pdfinfo", {printed});
        info.waitForFinished(10000);
        text = QString::fromUtf8(info.readAllStandardOutput());
    }
    return text;
}

TEST(Printing, SendsTheChosenPagesToAVirtualPdfPrinter)
{
    PrivateCups &cups = PrivateCups::instance();
    if (!cups.ok())
        GTEST_SKIP() << cups.why().toStdString();
    Report report;
    report.loadTemplate(r13Template(), "r13.json");
    auto legend = legendPipeline();
    std::vector<R13Row> rows;
    for (int i = 0; i < 120; ++i)
        rows.push_back({encodeDate(2024, 3, 4), "100", "100 - 01/03/2024", 1234, i + 1, 10});
    auto data = r13Pipeline(rows);
    report.setPipeline("ppBDEPipeline1", data.get());
    report.setPipeline("ppBDEPipeline2", legend.get());

    PrintOptions options;
    options.printerName = cups.printer();
    options.copies = 2;
    options.fromPage = 2;
    options.toPage = 3;
    options.jobTitle = QStringLiteral("r13-print-test-%1").arg(QCoreApplication::applicationPid());
    report.print(options);
    const QString printed = cups.waitForPrintedFile(options.jobTitle);
    ASSERT_FALSE(printed.isEmpty()) << "nothing came out of the virtual printer";
    // The backend may still be writing the file on a busy machine: read it until it is whole.
    const QString text = printedInfo(printed);
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+2\\b"))) << text.toStdString();
    QFile::remove(printed);
}

// The report is A4: on a queue whose default paper is Letter the job says A4, so the pages come
// out at their size instead of shrunk onto Letter. Without a job title the job is named after
// the report's caption.
TEST(Printing, TheJobSaysA4OnALetterQueueAndCarriesTheReportsCaption)
{
    PrivateCups &cups = PrivateCups::instance();
    if (!cups.ok())
        GTEST_SKIP() << cups.why().toStdString();
    ASSERT_TRUE(cups.setDefaultPaper("Letter"));
    const auto restore = qScopeGuard([&] { cups.setDefaultPaper("A4"); });
    Report report;
    QByteArray templ = r13Template();
    // A caption of its own, so that this job's file is told from any other.
    const QString caption = QStringLiteral("R13-A4-%1").arg(QCoreApplication::applicationPid());
    templ.replace("\"caption\": \"R13 - Mapeamento de Quartos Desossados\"", "\"caption\": \"" + caption.toUtf8() + "\"");
    report.loadTemplate(templ, "r13.json");
    ASSERT_EQ(report.reportTemplate().settings.caption, caption);
    auto legend = legendPipeline();
    auto data = r13Pipeline({{encodeDate(2024, 3, 4), "100", "100 - 01/03/2024"}});
    report.setPipeline("ppBDEPipeline1", data.get());
    report.setPipeline("ppBDEPipeline2", legend.get());

    PrintOptions options;
    options.printerName = cups.printer();
    report.print(options);
    const QString printed = cups.waitForPrintedFile(caption);
    ASSERT_FALSE(printed.isEmpty()) << "no job named after the caption came out of the virtual printer";
    const QString info = printedInfo(printed);
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:.*\\(A4\\)"))) << info.toStdString();
    QFile::remove(printed);
}

// A range past the report's end prints nothing and says what the report has, in the range asked.
TEST(Printing, ARangePastTheEndPrintsNothingAndSaysHowManyPagesThereAre)
{
    Report report;
    report.loadTemplate(r13Template(), "r13.json");
    auto legend = legendPipeline();
    auto data = r13Pipeline({{encodeDate(2024, 3, 4), "100", "100 - 01/03/2024"}});
    report.setPipeline("ppBDEPipeline1", data.get());
    report.setPipeline("ppBDEPipeline2", legend.get());
    QTemporaryDir dir;
    struct Case {
        int from, to;
        bool toFile;
    };
    for (const Case &c : {Case{3, 5, false}, Case{2, 0, false}, Case{3, 5, true}}) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to << (c.toFile ? " to a file" : " to a printer"));
        PrintOptions options;
        options.printerName = QStringLiteral("NoSuchPrinter");  // never reached
        options.fromPage = c.from;
        options.toPage = c.to;
        if (c.toFile)
            options.outputFile = dir.filePath("range.pdf");
        try {
            report.print(options);
            ADD_FAILURE() << "printed";
        } catch (const PageRangeError &e) {
            EXPECT_EQ(e.fromPage(), c.from);
            EXPECT_EQ(e.toPage(), c.to);
            EXPECT_EQ(e.pageCount(), 1);
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("range.pdf")));
    }
}

TEST(Printing, APrinterThatFailsReportsTheError)
{
    PrivateCups &cups = PrivateCups::instance();
    if (!cups.ok())
        GTEST_SKIP() << cups.why().toStdString();
    Report report;
    report.loadTemplate(r13Template(), "r13.json");
    auto data = r13Pipeline({});
    auto legend = legendPipeline();
    report.setPipeline("ppBDEPipeline1", data.get());
    report.setPipeline("ppBDEPipeline2", legend.get());
    PrintOptions options;
    options.printerName = "NoSuchPrinter";
    try {
        report.print(options);
        ADD_FAILURE() << "printed";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith("Printing failed")) << e.message().toStdString();
    }
}

} // namespace
