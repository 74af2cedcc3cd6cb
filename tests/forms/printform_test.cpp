// The print-form base: the guard around the report buttons, the exit handler of the focused
// field, the context menu, and what the message loop reports.
#include "formtesting.h"
#include "qtestregistry.h"

#include "core/error.h"
#include "forms/apperrors.h"
#include "forms/c_print_form7.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace r13::forms;
using r13::test::ReportedErrors;
using r13::test::showActive;

namespace {

// A report form whose "show" action is whatever the test says.
class ReportForm : public TCF_Print_Form7 {
public:
    // Called from B_VisualizaClick after the run has been counted and logged, so a callback can
    // read runs to tell the first entry (1) from a nested one (2 or more).
    std::function<void(QObject *)> show;
    QStringList log;
    int runs = 0;

protected:
    void B_VisualizaClick(QObject *sender) override
    {
        // Counting comes before the callback, so a run that ends in an exception still counts.
        // That is how guardReleasedOnEveryWayOut reaches 3 with two throwing runs and one plain
        // one.
        ++runs;
        log << QStringLiteral("action");
        if (show)
            show(sender);
    }
};

} // namespace

// Each slot builds its own form, so runs and log start empty, and then drives it with simulated
// clicks, keys or menu triggers. Where messages matter, a ReportedErrors stands beside the form
// and its texts list is compared with the exact messages expected.
class PrintFormTest : public QObject {
    Q_OBJECT
private slots:
    void buttonsAndMenu()
    {
        TCF_Print_Form7 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Relatorio"));
        QCOMPARE(form.size(), QSize(481, 199));
        // The hints hold accented letters in plain char literals, so the loop decodes them with
        // fromUtf8 before comparing.
        const struct {
            QToolButton *button;
            const char *caption;
            const char *hint;
        } buttons[] = {{form.B_Visualiza, "&Visualiza", "Exibir o relatório em vídeo"},
                       {form.B_Imprime, "&Imprime", "Imprimir o relatório"},
                       {form.B_Sair, "&Sair", "Fechar a janela"}};
        for (const auto &b : buttons) {
            QCOMPARE(b.button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(b.button->toolTip(), QString::fromUtf8(b.hint));
            QCOMPARE(b.button->size(), QSize(65, 26));
            QVERIFY(b.button->font().bold());
        }
        QCOMPARE(form.Visualiza1->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        QCOMPARE(form.Imprime1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        QCOMPARE(form.Sair1->shortcut(), QKeySequence(QStringLiteral("Ctrl+F4")));
        QVERIFY(form.N2->isSeparator());
    }

    void secondClickWhileRunningIsDropped()
    {
        ReportedErrors errors;
        ReportForm form;
        showActive(form);
        bool runningSeen = false;
        form.show = [&](QObject *sender) {
            QCOMPARE(sender, form.B_Visualiza);
            // Stops the recursion if the guard ever lets a nested click through: runs would then
            // be 2 here, and the test fails on the count instead of clicking itself without end.
            if (form.runs > 1)
                return;
            // Kept in a local so that the check after the click also proves the callback ran at
            // all.
            runningSeen = form.isActionRunning();
            // The second half of a double click, and a click on the other report button,
            // delivered while this action pumps messages.
            QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
            QTest::mouseClick(form.B_Imprime, Qt::LeftButton);
            // Anything the nested clicks have posted is delivered now, while the action still
            // runs; a click that was merely postponed would be counted too.
            QCoreApplication::processEvents();
        };
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QVERIFY(runningSeen);
        QCOMPARE(form.runs, 1);
        QVERIFY(errors.texts.isEmpty());
        QVERIFY(!form.isActionRunning());
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);  // after it, a click works
        QCOMPARE(form.runs, 2);
    }

    // Leaves the action by a silent abort, by a database error and by a normal return. If one of
    // them kept the guard held, the next click would be dropped and runs would end below 3.
    void guardReleasedOnEveryWayOut()
    {
        ReportedErrors errors;
        ReportForm form;
        form.show = [](QObject *) { r13::abortSilently(); };
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QVERIFY(!form.isActionRunning());
        QVERIFY(errors.texts.isEmpty());  // the silent abort shows nothing

        form.show = [](QObject *) { throw r13::DatabaseError(QStringLiteral("ORA-03113: fim de arquivo")); };
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QVERIFY(!form.isActionRunning());
        QCOMPARE(errors.texts, QStringList{QStringLiteral("ORA-03113: fim de arquivo")});

        // With an empty function B_VisualizaClick skips the call, so this third run returns
        // normally.
        form.show = nullptr;
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(form.runs, 3);
    }

    void exitHandlerOfFocusedFieldRunsFirst()
    {
        ReportedErrors errors;
        ReportForm form;
        auto *code = new QLineEdit(&form);
        code->move(10, 60);
        // The form owns both fields as their parent. This second one gives the Tab key below
        // somewhere else to take the focus.
        auto *other = new QLineEdit(&form);
        other->move(10, 100);
        bool refuse = false;
        form.setExitHandler(code, [&] {
            form.log << QStringLiteral("exit");
            if (refuse)
                r13::abortSilently();
        });
        // hasFocus() is true only inside the active window, so the form is activated before the
        // first setFocus.
        showActive(form);

        code->setFocus();
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(form.log, (QStringList{"exit", "action"}));  // once, and before the action
        QVERIFY(!code->hasFocus());

        // A field that refuses its value ends the click: no action, the focus stays.
        form.log.clear();
        refuse = true;
        // The accepted click took the focus away; it has to be back in the field before the
        // handler can run again.
        code->setFocus();
        QTest::mouseClick(form.B_Visualiza, Qt::LeftButton);
        QCOMPARE(form.log, QStringList{"exit"});
        QVERIFY(code->hasFocus());
        // The refusal ends the click by an exception, which must not leave the guard held.
        QVERIFY(!form.isActionRunning());

        // Leaving by Tab runs it too; refused, the focus comes back.
        form.log.clear();
        QTest::keyClick(code, Qt::Key_Tab);
        QCOMPARE(form.log, QStringList{"exit"});
        // Retried while events are processed, because the focus may return only after pending
        // events have run; a plain QVERIFY could look too early.
        QTRY_VERIFY(code->hasFocus());
        QVERIFY(errors.texts.isEmpty());
        refuse = false;
    }

    void menuGoesThroughTheGuard()
    {
        ReportedErrors errors;
        ReportForm form;
        form.attachPrintPopupMenu(&form);
        showActive(form);
        // A menu trigger must arrive with the button as its sender, just as a click does, so the
        // action need not know where it came from.
        form.show = [&](QObject *sender) {
            QCOMPARE(sender, form.B_Visualiza);
            if (form.runs == 1)
                form.Visualiza1->trigger();  // dropped like a second click
        };
        form.Visualiza1->trigger();
        QCOMPARE(form.runs, 1);
        // This run sees runs at 2, so the callback triggers nothing further and the count stays
        // there.
        QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier);  // the short-cut
        QCOMPARE(form.runs, 2);
        QVERIFY(errors.texts.isEmpty());
    }

    // ReportForm overrides only the action of B_Visualiza, so this click meets the base behaviour:
    // no run, no message, and the guard free afterwards.
    void printWithoutActionDoesNothing()
    {
        ReportedErrors errors;
        ReportForm form;
        QTest::mouseClick(form.B_Imprime, Qt::LeftButton);
        QCOMPARE(form.runs, 0);
        QVERIFY(!form.isActionRunning());
        QVERIFY(errors.texts.isEmpty());
    }

    void sairCloses()
    {
        // The form lives on the stack and is read after the click, so closing may hide it but must
        // not delete it.
        TCF_Print_Form7 form;
        showActive(form);
        QTest::mouseClick(form.B_Sair, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    // A callable that returns gives true and one that throws gives false. Of the three that throw
    // here, the silent abort adds no text, which leaves two messages in call order.
    void runHandlerReports()
    {
        ReportedErrors errors;
        QVERIFY(runHandler(nullptr, [] {}));
        QVERIFY(!runHandler(nullptr, [] { r13::abortSilently(); }));
        QVERIFY(!runHandler(nullptr, [] { throw r13::Error(QStringLiteral("Texto do erro")); }));
        QVERIFY(!runHandler(nullptr, [] { throw std::runtime_error("falhou"); }));
        QCOMPARE(errors.texts, (QStringList{"Texto do erro", "falhou"}));

        // The same for an application object's notify().
        errors.texts.clear();
        QVERIFY(notifyReporting([] { return true; }));
        // The body only throws, so without the written return type the lambda would be deduced as
        // void and give notifyReporting no bool.
        QVERIFY(!notifyReporting([]() -> bool { throw r13::DatabaseError(QStringLiteral("sem conexão")); }));
        QVERIFY(!notifyReporting([]() -> bool { r13::abortSilently(); }));
        QCOMPARE(errors.texts, QStringList{QStringLiteral("sem conexão")});
    }
};

// The include below brings in the moc output for the Q_OBJECT class declared in this .cpp; without
// it the meta-object would be undefined at link time.
R13_QTEST_CLASS(PrintFormTest)
#include "printform_test.moc"
