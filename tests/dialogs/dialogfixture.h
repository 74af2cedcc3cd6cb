// What the search-dialog tests share: a small demo plant database (with a few more families: one
// whose name holds an apostrophe, one without a description) reached through Global_Library as
// the module reaches it, the test classes' set-up, and helpers that act on a modal dialog the way
// a person does while its Open() call waits.
#pragma once

#include "moduleconfig.h"

#include "data/global_library.h"
#include "dialogs/searchdialog.h"
#include "forms/apperrors.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/embeddeddriver.h"
#include "plantdb/builder/plantfile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace dialogstest {

inline constexpr const char *kRolePassword = "DIALOGS_ROLE_7";

class DemoPlant {
public:
    DemoPlant()
    {
        r13::plantdb::registerEmbeddedDriver();
        const QString path = m_dir.filePath(QStringLiteral("plant.db"));
        r13::plantdb::DemoOptions opt;
        opt.weighings = 1500;
        opt.rolePassword = QString::fromLatin1(kRolePassword);
        opt.today = QDate(2026, 12, 14);
        opt.hashIterations = 1;
        r13::plantdb::generateDemo(path, opt);
        {
            r13::plantdb::PlantFile f(path);
            f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 8}, {"CODIGO_FAMILIA", 601}, {"DESCRICAO", QStringLiteral("D'ÁGUA")},
                                                 {"ATIVO", 1}, {"REFERENCIA_RASTREABILIDADE", 1}});
            f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 9}, {"CODIGO_FAMILIA", 602}, {"DESCRICAO", QStringLiteral("DÁGUA")},
                                                 {"ATIVO", 1}, {"REFERENCIA_RASTREABILIDADE", 1}});
            f.insert(QStringLiteral("FAMILIA"), {{"ID_FAMILIA", 10}, {"CODIGO_FAMILIA", 603}, {"DESCRICAO", QVariant()},
                                                 {"ATIVO", 1}, {"REFERENCIA_RASTREABILIDADE", 1}});
        }
        r13::test::writeModuleConfig(m_dir.filePath(QStringLiteral("r13.conf")),
                                     r13::test::roleConfig(QString::fromLatin1(kRolePassword)));

        r13::data::Global_Library = new r13::data::TGlobal_Library;
        r13::db::Connection &c = r13::data::Global_Library->DBXConnection;
        c.setDatabase(path);
        c.setUserName(QStringLiteral("DEMO"));
        c.setPassword(QStringLiteral("demo"));
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c.open();
    }
    ~DemoPlant()
    {
        delete r13::data::Global_Library;
        r13::data::Global_Library = nullptr;
        qunsetenv("R13_CONFIG");
    }

private:
    QTemporaryDir m_dir;
};

// The set-up of a dialog test class: one demo plant for the class, the error messages the
// message loop would show collected in `errors` instead, and a new dialog for every test (made
// for one call, as its callers make it). With ErrorsAfterATest::Fail a test that leaves an
// error message fails; with Allowed the test itself says which errors it expects.
class DialogTestBase : public QObject {
    Q_OBJECT
public:
    enum class ErrorsAfterATest { Fail, Allowed };

protected:
    explicit DialogTestBase(ErrorsAfterATest errorsAfter) : m_errorsAfter(errorsAfter) {}
    virtual void newDialog() = 0;
    virtual void dropDialog() = 0;

    QStringList errors;

private slots:
    void initTestCase()
    {
        m_plant = std::make_unique<DemoPlant>();
        m_previous = r13::forms::setErrorReporter([this](QWidget *, const QString &text) { errors << text; });
    }
    void cleanupTestCase()
    {
        r13::forms::setErrorReporter(m_previous);
        m_plant.reset();
    }
    void init()
    {
        newDialog();
        errors.clear();
    }
    void cleanup()
    {
        dropDialog();
        if (m_errorsAfter == ErrorsAfterATest::Fail)
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

private:
    const ErrorsAfterATest m_errorsAfter;
    std::unique_ptr<DemoPlant> m_plant;
    r13::forms::ErrorReporter m_previous;
};

// The test class of one kind of dialog: `dlg` is the test's dialog.
template <class Dialog>
class DialogTest : public DialogTestBase {
protected:
    explicit DialogTest(ErrorsAfterATest errorsAfter = ErrorsAfterATest::Fail) : DialogTestBase(errorsAfter) {}
    void newDialog() override { dlg = std::make_unique<Dialog>(); }
    void dropDialog() override { dlg.reset(); }

    std::unique_ptr<Dialog> dlg;
};

// Runs `act` once the dialog is up and its first search has run, while its Open() waits; a
// dialog still open afterwards is cancelled, so a test never hangs. `wasShown` tells whether the
// dialog stayed up long enough for `act` to run.
inline void whenShown(r13::dialogs::TSearchDialog &dialog, std::function<void()> act, bool *wasShown = nullptr)
{
    if (wasShown)
        *wasShown = false;
    QPointer<r13::dialogs::TSearchDialog> guard(&dialog);
    auto *poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, &dialog, [guard, poll, act, wasShown] {
        if (!guard || !guard->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // The first search was queued when the window showed; this runs after it.
        QTimer::singleShot(0, guard, [guard, act, wasShown] {
            if (!guard->isVisible())
                return;
            if (wasShown)
                *wasShown = true;
            act();
            if (guard && guard->isVisible())
                guard->done(QDialog::Rejected);
        });
    });
    poll->start(5);
}

// Starts a watcher that closes the next message box with OK and keeps its text.
inline void answerNextMessageBox(QString *text)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->text();
        poll->stop();
        poll->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(5);
}

// The texts of one column of the grid's rows, in the grid's order.
inline QStringList columnTexts(r13::dialogs::TSearchDialog &dialog, int column)
{
    QStringList out;
    QAbstractItemModel *m = dialog.grid()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

// Writes the dialog as PNG to the folder named by R13_DIALOG_SCREENSHOTS, when set.
inline void screenshot(QWidget &dialog, const QString &name)
{
    const QString dir = qEnvironmentVariable("R13_DIALOG_SCREENSHOTS");
    if (!dir.isEmpty())
        dialog.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace dialogstest
