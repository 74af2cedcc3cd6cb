// Opening the report as the host does, in process: the modal launch with its clock check (exactly
// 0.125 day apart still shows the form; 3 h 01 min does not), modeless windows that outlive their
// closing until LibExit, and the headless export to PDF with the filter text.
#include "../reportform/formfixture.h"
#include "errorof.h"
#include "pdftext.h"

#include "core/error.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "library/launch.h"
#include "library/module.h"
#include "reports/u_rmapeamentodesossav7.h"

#include <QComboBox>
#include "forms/dateedit.h"
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::library;
using r13::test::errorOf;
using r13::test::pdfText;

namespace {

// The watcher records a message box as "box", its icon number and its text. QMessageBox::Warning
// is 2, so the record starts with "box 2: ". The whole string is compared, so any change of
// wording in the module has to be repeated here.
const QString kClockWarning = QStringLiteral("box %1: Data/hora do servidor é muito diferente do computador local.")
                                  .arg(int(QMessageBox::Warning));
const QString kFormWindow = QStringLiteral("window F_RMapeamentoDesossaV7");

// Each test runs against a freshly loaded and connected module, while the demo plant comes from
// one shared instance.
class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::DemoPlant &plant = test::DemoPlant::instance();
        qputenv("R13_CONFIG", plant.configPath().toLocal8Bit());
        qputenv("R13_SERVER_NOW", test::kServerNow);
        loadModule();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(moduleState(), ModuleState::Loaded);
        const QByteArray params = QStringLiteral("SERVER NAME=%1\r\nUSER NAME=DEMO\r\nPASSWORD=demo\r\nDEFAULT COMPANY=1\r\n")
                                      .arg(plant.dbPath())
                                      .toUtf8();
        DBSyncXE(params.constData());
        // Read only after DBSyncXE, since it needs the main connection. The tests set the local
        // clock as an offset from this value, so the real time of day doesn't matter.
        servidor = data::DataHoraServidor(data::mainConnection());
    }
    void TearDown() override
    {
        // The clocks set by the tests capture by reference, some of them a loop variable that is
        // gone by now. Dropping the clock first means neither LibExit nor the unload can call it.
        setLocalClock(nullptr);
        // The modeless test calls LibExit itself, so the state decides whether it is still due.
        if (moduleState() != ModuleState::Finalized)
            LibExit();
        unloadModule(false);
        qunsetenv("R13_SERVER_NOW");
    }

    // In days: 0.125 is 3 hours and 1 is a full day.
    DateTime servidor = 0;
};

} // namespace

TEST_F(Launch, ModalWithinTheClockToleranceShowsTheFormAndDestroysIt)
{
    // The limit itself is still accepted, on both sides. 0.125 is a power of two, so adding it to
    // the server time brings in no rounding that could push the difference past the limit.
    const struct {
        const char *name;
        double localMinusServer;
    } cases[] = {{"server exactly 0.125 day ahead", -0.125}, {"server exactly 0.125 day behind", 0.125}, {"same clock", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLocalClock([&] { return servidor + c.localMinusServer; });
        bool defaultsShown = false;
        // Must exist before the launch: the modal call blocks until the form closes, and this
        // handler closes it. The defaults are read here because the form no longer exists once the
        // call returns.
        test::ModalWatcher watcher([&](QWidget *w) {
            // What the user sees: the form with FormShow's defaults.
            if (auto *form = qobject_cast<reports::TF_RMapeamentoDesossaV7 *>(w))
                defaultsShown = form->cxDateEditDataAbate->text() == QStringLiteral("14/12/2026") &&
                                form->DBLookupComboBoxLinha->currentText() == QStringLiteral("DESOSSA 01 - BOVINOS");
            w->close();
        });
        Ex_F_RMapeamentoDesossaV7(true);
        // Comparing the whole list also proves that no clock warning came up beside the form.
        EXPECT_EQ(watcher.seen, QStringList{kFormWindow});
        EXPECT_TRUE(defaultsShown);
        EXPECT_TRUE(F_RMapeamentoDesossaV7.isNull());  // destroyed before the call returned
    }
}

TEST_F(Launch, ModalWithClocksMoreThanThreeHoursApartWarnsAndShowsNoForm)
{
    // 181 minutes are 181 / 1440 = 0.1257 day, just over 0.125. Both signs are tried because the
    // distance counts, not its direction.
    const struct {
        const char *name;
        double localMinusServer;
    } cases[] = {{"server 3 h 01 min behind", (3 * 60 + 1) / 1440.0}, {"server 3 h 01 min ahead", -(3 * 60 + 1) / 1440.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLocalClock([&] { return servidor + c.localMinusServer; });
        test::ModalWatcher watcher;
        Ex_F_RMapeamentoDesossaV7(true);  // returns normally
        EXPECT_EQ(watcher.seen, QStringList{kClockWarning});
        EXPECT_TRUE(F_RMapeamentoDesossaV7.isNull());
    }
    // 1e-9 day is about 86 microseconds, so this pair pins the comparison as strictly greater than
    // 0.125.
    EXPECT_TRUE(clocksDisagree(1000.0, 1000.0 - 0.125 - 1e-9));
    EXPECT_FALSE(clocksDisagree(1000.0, 1000.0 - 0.125));
}

TEST_F(Launch, ModelessWindowsAreIndependentAndLiveUntilLibExit)
{
    // Clocks a day apart: a modeless launch does not compare them.
    setLocalClock([&] { return servidor + 1; });
    test::ModalWatcher watcher;
    Ex_F_RMapeamentoDesossaV7(false);
    // The global holds the latest window, so it is copied before the second launch overwrites it.
    // QPointer turns null when its window is destroyed, which the checks after LibExit rely on.
    const QPointer<reports::TF_RMapeamentoDesossaV7> first = F_RMapeamentoDesossaV7;
    Ex_F_RMapeamentoDesossaV7(false);
    const QPointer<reports::TF_RMapeamentoDesossaV7> second = F_RMapeamentoDesossaV7;
    // Gives a late warning box the chance to appear before the record is checked.
    QTest::qWait(50);
    EXPECT_TRUE(watcher.seen.isEmpty());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(openWindowCount(), 2);

    // Each keeps its own filters; closing one hides it and leaves the other.
    first->edtObservacao->setPlainText(QStringLiteral("primeira"));
    EXPECT_TRUE(second->edtObservacao->toPlainText().isEmpty());
    first->B_Sair->click();
    // qWait also carries out deferred deletions, so a form that deleted itself on closing would be
    // null at the next check.
    QTest::qWait(20);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(visibleWindowCount(), 1);
    EXPECT_EQ(processWindowEvents(0), 1);

    // No event loop runs between this call and the checks, so both windows, the hidden one
    // included, must be destroyed inside LibExit.
    LibExit();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST_F(Launch, HeadlessExportWritesTheReportOfTheChosenFilters)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("audit.pdf"));
    // The text mixes CRLF and LF line ends and gives OBSERVACAO twice; both of its lines must
    // reach the report.
    exportReportPdf(QStringLiteral("LINHA=2\r\nFILTRAR_DATA_ABATE=0\nOBSERVACAO=Auditoria agendada\nOBSERVACAO=segunda linha\n"
                                       "EXIBIR_CAMARA=0\n"),
                        pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Linha Produção: (2)"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Auditoria agendada")));
    EXPECT_TRUE(text.contains(QStringLiteral("segunda linha")));
    EXPECT_FALSE(text.contains(QStringLiteral("Câmara")));

    // What the form would refuse comes back as the error, and nothing is written.
    const struct {
        const char *name;
        QString filters;
        // Only a part of the error text, matched with contains.
        QString message;
    } refused[] = {
        {"a line of another company", QStringLiteral("LINHA=9"), QStringLiteral("Linha de produção 9 não disponível")},
        {"an inactive line", QStringLiteral("LINHA=3"), QStringLiteral("Linha de produção 3 não disponível")},
        {"an unknown family", QStringLiteral("FAMILIA=987654"), QStringLiteral("Família de Rendimento não encontrada no Sistema!")},
        {"an unknown qualification", QStringLiteral("HABILITACAO=987654"), QStringLiteral("Habilitação não encontrada!")},
        {"deboning start after end", QStringLiteral("DATA_DESOSSA_INICIAL=14/12/2026 10:00\nDATA_DESOSSA_FINAL=14/12/2026 09:00"),
         QStringLiteral("Data Final maior do que a data Inicial !")},
        {"two orders on one line", QStringLiteral("ORDEM_PRODUCAO=10, 20"), QStringLiteral("10, 20")},
        {"an unknown key", QStringLiteral("LINHAS=1"), QStringLiteral("LINHAS")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // A name apart from audit.pdf, which the successful export has already written, so that
        // the existence check tells something.
        const QString out = dir.filePath(QStringLiteral("refused.pdf"));
        const QString message = errorOf([&] { exportReportPdf(c.filters, out); });
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // Neither the successful export nor the refused ones may leave a form behind, not even a
    // hidden one.
    EXPECT_EQ(openWindowCount(), 0);
}
