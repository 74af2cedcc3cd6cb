// Printing for real: a private CUPS scheduler with a virtual PDF printer (cups-pdf) is started
// for these tests; the report goes to it through the print system with a page range, and the
// printed file comes back. The tests skip only when CUPS cannot be started here.
#include "testsupport.h"

#include "core/datetime.h"
#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

// One scheduler for the test program, listening on a socket in a temporary folder.
class PrivateCups {
public:
    static PrivateCups &instance()
    {
        static PrivateCups cups;
        s_started = true;
        return cups;
    }
    bool ok() const { return m_ok; }
    const QString &why() const { return m_why; }
    QString printer() const { return QStringLiteral("R13TestPDF"); }

    ~PrivateCups() { stop(); }
    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
    }
    static bool started() { return s_started; }

private:
    PrivateCups()
    {
        const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin"});
        const QString ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
        if (cupsd.isEmpty() || !QFile::exists("/usr/lib/cups/backend/cups-pdf") || !QFile::exists(ppd)) {
            m_why = "cups or printer-driver-cups-pdf is not installed";
            return;
        }
        const QString root = m_dir.path();
        // The scheduler's filters run as user lp: the folders they use must be reachable.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
        for (const char *sub : {"conf", "spool", "tmp", "cache", "state", "log"})
            QDir(root).mkdir(sub);
        QProcess::execute("chmod", {"1777", root + "/tmp"});
        writeFile(root + "/conf/cupsd.conf", QStringLiteral("Listen %1/cups.sock\nLogLevel warn\nWebInterface no\n"
                                                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                                                 .arg(root));
        writeFile(root + "/conf/cups-files.conf",
                  QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                 "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                 "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n")
                      .arg(root));
        m_cupsd.start(cupsd, {"-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"});
        if (!m_cupsd.waitForStarted(5000)) {
            m_why = "cupsd does not start: " + m_cupsd.errorString();
            return;
        }
        for (int i = 0; i < 50 && !QFile::exists(root + "/cups.sock"); ++i)
            QTest::qWait(100);
        if (!QFile::exists(root + "/cups.sock")) {
            m_why = "cupsd did not open its socket: " + QString::fromLocal8Bit(m_cupsd.readAllStandardError());
            return;
        }
        qputenv("CUPS_SERVER", (root + "/cups.sock").toLocal8Bit());
        QProcess admin;
        admin.start("lpadmin", {"-p", printer(), "-E", "-v", "cups-pdf:/", "-P", ppd});
        admin.waitForFinished(15000);
        if (admin.exitCode() != 0) {
            m_why = "lpadmin failed: " + QString::fromLocal8Bit(admin.readAllStandardError());
            return;
        }
        m_ok = true;
    }
    static void writeFile(const QString &path, const QString &text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    static inline bool s_started = false;
    QTemporaryDir m_dir{QDir::tempPath() + "/r13-cups-XXXXXX"};
    QProcess m_cupsd;
    bool m_ok = false;
    QString m_why;
};

// Stops the scheduler while the test program's application object still exists.
class StopCups : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (PrivateCups::started())
            PrivateCups::instance().stop();
    }
};
const auto *const kStopCups = ::testing::AddGlobalTestEnvironment(new StopCups);

// cups-pdf writes into the submitting user's ~/PDF, naming the file after the job title.
QString waitForPrintedFile(const QString &title)
{
    const QDir out(QDir::homePath() + "/PDF");
    for (int i = 0; i < 300; ++i) {
        const QStringList files = out.entryList({title + "*.pdf"}, QDir::Files);
        if (!files.isEmpty()) {
            // The backend writes the file in place: wait until it ends with the PDF trailer and
            // stops growing, which on a busy machine can take well over a few hundred ms.
            const QString path = out.filePath(files.first());
            qint64 lastSize = -1;
            for (int k = 0; k < 200; ++k) {
                QFile f(path);
                const qint64 size = f.size();
                if (size > 0 && size == lastSize && f.open(QIODevice::ReadOnly)) {
                    f.seek(qMax<qint64>(0, size - 32));
                    if (f.readAll().contains("%%EOF"))
                        return path;
                }
                lastSize = size;
                QTest::qWait(100);
            }
            return path;
        }
        QTest::qWait(100);
    }
    return QString();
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
    const QString printed = waitForPrintedFile(options.jobTitle);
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
    report.setPipeline("ppBDEPipeline1", data.get());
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
