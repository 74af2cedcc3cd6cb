// libr13.so loaded by real hosts in child processes, with dlopen as the plant system loads it:
// the r13-host program, a host written in C, and a host that is a Qt application. Loading and
// unloading with and without LibExit, and failures reported with the module's message.
#include "../data/plantfixture.h"
#include "../reportform/formfixture.h"
#include "childrun.h"
#include "pdftext.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    struct Case {
        const char *name;
        QStringList args;
        const char *messagePart;
    } cases[] = {
        {"unreachable database", {QStringLiteral("--server"), QStringLiteral("/nonexistent/plant.db")}, "DBSyncXE: Database file '/nonexistent/plant.db' does not exist"},
        {"wrong password", {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--password"), QStringLiteral("x")}, "DBSyncXE:"},
        {"export of a line the session has not", {QStringLiteral("--server"), fx.dbPath, QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--password"), QStringLiteral("ana-pw"), QStringLiteral("--export"), fx.dir.filePath(QStringLiteral("out.pdf"))}, "r13_export_pdf: Linha de produção 0 não disponível"},
        {"no module", {QStringLiteral("--module"), QStringLiteral("/nonexistent/libr13.so")}, "cannot load the module"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun r = run(kHost, c.args, fx);
        EXPECT_FALSE(r.crashed);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.messagePart))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(kNeedFinalize));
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
    EXPECT_EQ(names, (QStringList{"DBSyncXE", "Ex_F_RMapeamentoDesossaV7", "LibExit", "SetEmpresa", "r13_export_pdf", "r13_last_error", "r13_process_events", "r13_session_info"}));
}
