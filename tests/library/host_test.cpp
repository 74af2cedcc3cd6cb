// libr13.so loaded by real hosts in child processes, with dlopen as the plant system loads it:
// the r13-host program, a host written in C, and a host that is a Qt application. Loading and
// unloading with and without LibExit, and failures reported with the module's message.
#include "../data/plantfixture.h"
#include "../reportform/formfixture.h"
#include "childrun.h"
#include "pdftext.h"
#include "xlsxread.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <poll.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using r13::test::ChildRun;
using r13::test::run;

const QString kHost = QStringLiteral(R13_HOST_PROGRAM);
const QString kModule = QStringLiteral(R13_MODULE_FILE);
const QString kNeedFinalize = QStringLiteral("Need call dxFinalize before free library!");

} // namespace

TEST(Host, ConnectsAndPrintsTheSession)
{
    r13::test::PlantFixture fx;
    QFile params(fx.dir.filePath(QStringLiteral("params.txt")));
    params.open(QIODevice::WriteOnly);
    params.write(fx.paramText(QStringLiteral("DEFAULT COMPANY=1")).toUtf8());
    params.close();

    const ChildRun r = run(kHost, {QStringLiteral("--params"), params.fileName()}, fx);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("USER=ANA\nCOMPANY=1\nSERVER TIME=14/12/2026 08:05:09\n"));
    EXPECT_FALSE(r.err.contains(kNeedFinalize));

    // Options instead of a file (they win over the file's lines), and a company switch.
    const ChildRun o = run(kHost, {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ana"),
                              QStringLiteral("--password"), QStringLiteral("ana-pw"), QStringLiteral("--company"), QStringLiteral("2"),
                              QStringLiteral("--set-company"), QStringLiteral("1")}, fx);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("COMPANY=1\n"))) << o.out.toStdString();

    // The parameter text from standard input.
    const ChildRun s = run(kHost, {QStringLiteral("--params"), QStringLiteral("-")}, fx, fx.paramText().toUtf8());
    EXPECT_EQ(s.exitCode, 0) << s.err.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("COMPANY=0\n")));
}

TEST(Host, UnloadWithAndWithoutLibExit)
{
    r13::test::PlantFixture fx;
    const QStringList connect = {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"),
                                 QStringLiteral("--password"), QStringLiteral("ana-pw"), QStringLiteral("--quiet")};
    struct Case {
        const char *name;
        QStringList extra;
        bool complains;
    } cases[] = {
        {"LibExit then dlclose", {}, false},
        {"LibExit, process exits with the module loaded", {QStringLiteral("--keep-loaded")}, false},
        {"dlclose without LibExit", {QStringLiteral("--skip-libexit")}, true},
        {"exit without LibExit and without dlclose", {QStringLiteral("--skip-libexit"), QStringLiteral("--keep-loaded")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = run(kHost, connect + c.extra, fx);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.contains(kNeedFinalize), c.complains) << r.err.toStdString();
    }
}

TEST(Host, FailuresPrintTheModuleMessage)
{
    r13::test::PlantFixture fx;
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no screen for the module's windows
    const QString out = fx.dir.filePath(QStringLiteral("out.pdf"));
    const QString withNul = fx.dir.filePath(QStringLiteral("filters-nul.txt"));
    {
        QFile f(withNul);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("FILTRAR_DATA_ABATE=0\n") + '\0' + QByteArray("LINHA=99\n"));
    }
    const QStringList exportAsAna = {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"),
                                     QStringLiteral("--password"), QStringLiteral("ana-pw"), QStringLiteral("--export"), out};
    struct Case {
        const char *name;
        QStringList args;
        const char *messagePart;
    } cases[] = {
        {"unreachable database", {QStringLiteral("--server"), QStringLiteral("/nonexistent/plant.db")}, "DBSyncXE: Database file '/nonexistent/plant.db' does not exist"},
        {"wrong password", {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--password"), QStringLiteral("x")}, "DBSyncXE:"},
        {"export of a line the session has not", exportAsAna, "r13_export_pdf: Linha de produção 0 não disponível"},
        {"no module", {QStringLiteral("--module"), QStringLiteral("/nonexistent/libr13.so")}, "cannot load the module"},
        {"a folder as the filter file", exportAsAna + QStringList{QStringLiteral("--filters"), fx.dir.path()}, "cannot read the filter file"},
        {"a NUL byte in the filter file", exportAsAna + QStringList{QStringLiteral("--filters"), withNul}, "holds a NUL byte"},
        {"a report window nobody could see or close", {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--open-report")}, "--open-report needs a display"},
        {"an argument after the end of the options", {QStringLiteral("--quiet"), QStringLiteral("--"), QStringLiteral("--export"), QStringLiteral("x.pdf")}, "unexpected argument '--export'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = run(kHost, c.args, fx);
        EXPECT_FALSE(r.crashed);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.messagePart))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(kNeedFinalize));
        EXPECT_FALSE(QFile::exists(out));
    }

    fx.writeConfig(QStringLiteral("[database]\nrole_password=NOTTHEROLE1\n"));
    const ChildRun r = run(kHost, {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"),
                              QStringLiteral("--password"), QStringLiteral("ana-pw")}, fx);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("TALVA_USER"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("NOTTHEROLE1")));
}

TEST(Host, PlainCHost)
{
    r13::test::PlantFixture fx;
    const ChildRun r = run(QStringLiteral(R13_C_HOST_TEST), {kModule, fx.dbPath, QString::fromLatin1(r13::test::kUser), QString::fromLatin1(r13::test::kPassword)}, fx);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST(Host, PlainCHostOpensAndExportsTheReport)
{
    r13::test::DemoPlant &plant = r13::test::DemoPlant::instance();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("c-host.pdf"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R13_CONFIG"), plant.configPath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("R13_SERVER_NOW"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(R13_C_HOST_TEST),
            {kModule, plant.dbPath(), QStringLiteral("DEMO"), QStringLiteral("demo"), QStringLiteral(R13_TEST_CLOSER), pdf});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("window: R13 - Mapeamento de Quartos Desossados"))) << out.toStdString();

    const QString text = r13::test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Exportado pelo host em C")));
    EXPECT_TRUE(text.contains(QStringLiteral("Linha Produção: (1)")));
}

// The headless export makes no widget and no GUI application object: a host that is a plain
// QCoreApplication, in a process where no platform plugin can be found (making a GUI application
// would end it), writes the report, twice onto the same file.
TEST(Host, ExportNeedsNoGuiApplication)
{
    r13::test::DemoPlant &plant = r13::test::DemoPlant::instance();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("core-host.pdf"));
    const QString params = dir.filePath(QStringLiteral("params.txt")), filters = dir.filePath(QStringLiteral("filters.txt"));
    for (const auto &[path, text] : {std::pair{params, QStringLiteral("SERVER NAME=%1\nUSER NAME=DEMO\nPASSWORD=demo\nDEFAULT COMPANY=1\n").arg(plant.dbPath())},
                                     std::pair{filters, QStringLiteral("LINHA=1\nFILTRAR_DATA_ABATE=0\nOBSERVACAO=Sem janela\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R13_CONFIG"), plant.configPath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"), dir.filePath(QStringLiteral("no-plugins")));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), dir.filePath(QStringLiteral("no-plugins")));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    env.remove(QStringLiteral("R13_MODULE"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(R13_CORE_HOST_PROBE), {kModule, params, filters, pdf});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()), QStringLiteral("core_host_probe: ok\n"));
    const QString text = r13::test::pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Sem janela"))) << text.left(800).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Linha Produção: (1)")));
    // Nothing is left beside the target: one temporary file, renamed into place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("core-host.pdf"), QStringLiteral("filters.txt"), QStringLiteral("params.txt")}));
}

// The headless export writes as the render command does: a FIFO in place and never replaced, a
// regular file whole or not at all with its rights kept, and a write that fails is the export's
// error (the host is told, not killed by SIGPIPE), with no partial file left behind.
TEST(Host, ExportWritesAFifoInPlaceAndAFileWholeOrNotAtAll)
{
    r13::test::DemoPlant &plant = r13::test::DemoPlant::instance();
    QTemporaryDir dir;
    const QString filters = dir.filePath(QStringLiteral("filters.txt"));
    {
        QFile f(filters);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    }
    const QString fifo = dir.filePath(QStringLiteral("audit-fifo"));
    const QString file = dir.filePath(QStringLiteral("audit.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the earlier audit");
    }
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name).join(QLatin1Char(' '));
    };
    const QString untouched = entries();
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
    };
    const auto exportTo = [&](const QString &target, rlim_t sizeLimit = RLIM_INFINITY, bool quiet = true) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R13_CONFIG"), plant.configPath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // A file-size limit makes the write fail part way as a full disk would.
        p.setChildProcessModifier([sizeLimit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QStringList args = {QStringLiteral("--server"), plant.dbPath(), QStringLiteral("--user"), QStringLiteral("DEMO"),
                            QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--export"), target,
                            QStringLiteral("--filters"), filters};
        if (quiet)
            args << QStringLiteral("--quiet");
        p.start(kHost, args);
        p.waitForFinished(120000);
        struct {
            ChildRun run;
            QByteArray out;
        } r;
        r.run.crashed = p.exitStatus() == QProcess::CrashExit;
        r.run.exitCode = p.exitCode();
        r.run.err = QString::fromLocal8Bit(p.readAllStandardError());
        r.out = p.readAllStandardOutput();
        return r;
    };
    // Reads the FIFO whole, or only its first byte before going away. Gives up once the host has
    // ended without ever writing into it (as when the FIFO was replaced by a file).
    std::atomic<bool> hostEnded = false;
    const auto readFifo = [&](bool whole, QByteArray &received) {
        hostEnded = false;
        return std::thread([&received, &fifo, &hostEnded, whole] {
            // Close-on-exec: a host started while this opens must not inherit a read end of its own,
            // which would keep its writes from ever failing once this reader has gone.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return;
            pollfd ready {fd, POLLIN, 0};
            while (::poll(&ready, 1, 50) == 0 && !hostEnded) {
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            char buf[65536];
            ssize_t n;
            while (ready.revents && (n = ::read(fd, buf, whole ? sizeof buf : 1)) > 0 && (received.append(buf, n), whole)) {
            }
            ::close(fd);
        });
    };
    const auto joinReader = [&](std::thread &reader) {
        hostEnded = true;
        reader.join();
    };

    QByteArray received;
    std::thread reader = readFifo(true, received);
    ChildRun r = exportTo(fifo).run;
    joinReader(reader);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(received.startsWith("%PDF-") && received.right(64).contains("%%EOF")) << received.size();
    EXPECT_TRUE(S_ISFIFO(mode(fifo)));
    EXPECT_EQ(entries(), untouched);

    // The reader goes away after one byte: the report is far larger than a pipe holds.
    received.clear();
    reader = readFifo(false, received);
    r = exportTo(fifo).run;
    joinReader(reader);
    EXPECT_FALSE(r.crashed) << "killed by SIGPIPE";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("r13_export_pdf: Cannot write ") + fifo)) << r.err.toStdString();
    EXPECT_TRUE(S_ISFIFO(mode(fifo)));
    EXPECT_EQ(entries(), untouched);

    // The disk fills part way: the earlier file stays as it was, and nothing is left beside it.
    r = exportTo(file, 64 * 1024).run;
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("r13_export_pdf:"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("Unknown error"))) << "the system's reason is told";
    EXPECT_EQ(contents(file), QByteArray("the earlier audit"));
    EXPECT_EQ(entries(), untouched);

    r = exportTo(file).run;
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(contents(file).startsWith("%PDF-"));
    EXPECT_EQ(mode(file) & 07777, mode_t(0640));
    EXPECT_EQ(entries(), untouched);

    // "-" is standard output, and the PDF has it to itself (no session lines around it).
    const auto toStdout = exportTo(QStringLiteral("-"), RLIM_INFINITY, false);
    // A host killed by a signal reports the signal's number as its exit code: tell the two apart.
    EXPECT_FALSE(toStdout.run.crashed) << "killed by signal " << toStdout.run.exitCode;
    EXPECT_EQ(toStdout.run.exitCode, 0) << toStdout.run.err.toStdString();
    EXPECT_TRUE(toStdout.out.startsWith("%PDF-")) << toStdout.out.left(40).toStdString();
    EXPECT_TRUE(toStdout.out.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(entries(), untouched);
}

// The workbook door: the format follows the name or --format, a regular file is replaced only by a
// whole workbook (keeping its rights), "-" is standard output, and a refused or failed run
// leaves nothing behind.
TEST(Host, ExportWritesTheWorkbookByNameOrFormat)
{
    r13::test::DemoPlant &plant = r13::test::DemoPlant::instance();
    QTemporaryDir dir;
    const auto writeText = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QString filters = dir.filePath(QStringLiteral("filters.txt"));
    writeText(filters, "LINHA=1\nFILTRAR_DATA_ABATE=0\nOBSERVACAO==HYPERLINK(\"x\")\n");
    const QString badFilters = dir.filePath(QStringLiteral("bad.txt"));
    writeText(badFilters, "LINHA=1\nFAMILIA=999999\n");
    const QString file = dir.filePath(QStringLiteral("audit.xlsx"));
    writeText(file, "the earlier audit");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name).join(QLatin1Char(' '));
    };
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Result {
        int exitCode = -1;
        QString err;
        QByteArray out;
    };
    const auto exportTo = [&](const QStringList &extra, const QString &filterFile) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("R13_CONFIG"), plant.configPath());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(kHost, QStringList{QStringLiteral("--server"), plant.dbPath(), QStringLiteral("--user"), QStringLiteral("DEMO"),
                                   QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--quiet"),
                                   QStringLiteral("--filters"), filterFile} + extra);
        p.waitForFinished(120000);
        return Result{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError()),
                      p.readAllStandardOutput()};
    };
    const auto sheetsOf = [](const QString &path) {
        QStringList names;
        for (const QJsonValue s : r13::test::readXlsx(path).value(QStringLiteral("sheets")).toArray())
            names << s.toObject().value(QStringLiteral("name")).toString();
        return names;
    };
    const QStringList allSheets{"Mapeamento", "Legenda", "Filtros"};
    const QString untouched = entries();

    // A refused filter leaves the earlier file as it was (a write that fails part way goes through
    // the same output file as the PDF's, whose test fills the disk).
    Result r = exportTo({QStringLiteral("--export"), file}, badFilters);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("r13_export_xlsx: Família de Rendimento não encontrada no Sistema!"))) << r.err.toStdString();
    EXPECT_EQ(contents(file), QByteArray("the earlier audit"));
    EXPECT_EQ(entries(), untouched);

    // By its name: a workbook replaces the file, with the file's rights.
    r = exportTo({QStringLiteral("--export"), file}, filters);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(sheetsOf(file), allSheets);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteGroup),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(entries(), untouched);

    // By --format, whatever the name; and to standard output, alone there.
    const QString other = dir.filePath(QStringLiteral("audit.dat"));
    r = exportTo({QStringLiteral("--export"), other, QStringLiteral("--format"), QStringLiteral("xlsx")}, filters);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The reader goes by the name too.
    const QString otherCopy = dir.filePath(QStringLiteral("audit-dat.xlsx"));
    ASSERT_TRUE(QFile::copy(other, otherCopy));
    EXPECT_EQ(sheetsOf(otherCopy), allSheets);
    r = exportTo({QStringLiteral("--export"), QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("xlsx")}, filters);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString fromStdout = dir.filePath(QStringLiteral("stdout.xlsx"));
    {
        QFile f(fromStdout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.out);
    }
    EXPECT_EQ(sheetsOf(fromStdout), allSheets);

    // A workbook is never a signed PDF.
    r = exportTo({QStringLiteral("--export"), file, QStringLiteral("--no-sign")}, filters);
    EXPECT_EQ(r.exitCode, 2);
    r = exportTo({QStringLiteral("--export"), file, QStringLiteral("--format"), QStringLiteral("ods")}, filters);
    EXPECT_EQ(r.exitCode, 2);
}

TEST(Host, QtHostKeepsItsApplication)
{
    r13::test::PlantFixture fx;
    QFile params(fx.dir.filePath(QStringLiteral("params.txt")));
    params.open(QIODevice::WriteOnly);
    params.write(fx.paramText().toUtf8());
    params.close();
    const ChildRun r = run(QStringLiteral(R13_QT_HOST_PROBE), {kModule, params.fileName()}, fx);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

TEST(Host, ExportsOnlyTheEntryPoints)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), kModule});
    ASSERT_TRUE(nm.waitForFinished(30000));
    QStringList names;
    for (const QString &line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << line.section(QLatin1Char(' '), -1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"DBSyncXE", "Ex_F_RMapeamentoDesossaV7", "LibExit", "SetEmpresa", "r13_export_pdf", "r13_export_pdf_draft", "r13_export_xlsx", "r13_last_error", "r13_process_events", "r13_remove_partial_output", "r13_session_info"}));
}

// The module a host loads carries the report and the embedded driver, not the command line's
// code nor the demo-plant builder: the whole symbol table (not only the exports) names neither.
TEST(Host, CarriesNoCommandLineOrDemoBuilderCode)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), kModule});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    const QStringList symbols = QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(symbols.size(), 1000) << "the module's symbol table is missing (stripped?)";
    const QStringList foreign{
        // the command line (tools/r13)
        "r13::cli::", "PngFolder", "removePartialOutputOnSignals", "exportPdfWithQt", "exportPng", "FilterOptions",
        // the demo-plant and fixture builder (src/plantdb/builder)
        "PlantFile", "FileBuilder", "DemoOptions", "generateDemo", "createDatabase", "writeDemoCertificate",
        "demoLogoBmp", "summaryText", "weighingKinds"};
    for (const QString &name : foreign) {
        const QStringList hits = symbols.filter(name);
        EXPECT_TRUE(hits.isEmpty()) << name.toStdString() << ": " << hits.first().toStdString();
    }
}
