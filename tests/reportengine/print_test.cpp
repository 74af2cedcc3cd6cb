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
    QString text;
    for (int i = 0; i < 50 && !text.contains("Pages:"); ++i) {
        if (i)
            QTest::qWait(200);
        QProcess info;
        info.start("pdfinfo", {printed});
        info.waitForFinished(10000);
        text = QString::fromUtf8(info.readAllStandardOutput());
    }
    EXPECT_TRUE(text.contains(QRegularExpression("Pages:\\s+2\\b"))) << text.toStdString();
    QFile::remove(printed);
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
