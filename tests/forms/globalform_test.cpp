// The base form: Enter moving through the controls and through a grid's columns, and the
// provider-flag services.
#include "formtesting.h"
#include "qtestregistry.h"

#include "db/clientdataset.h"
#include "core/error.h"
#include "forms/c_global_form7.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using r13::forms::TCF_Global_Form7;
using r13::test::showActive;
using namespace r13::db;

namespace {

// The edits are children of the form, which deletes them. Qt's tab order follows the order of
// creation, so Enter is expected to go from edits[0] to edits[1] to edits[2]. They sit at y 50, 80
// and 110, below the 37 pixel strip of the tool bar.
struct FormWithEdits {
    TCF_Global_Form7 form;
    QLineEdit *edits[3];
    FormWithEdits()
    {
        for (int i = 0; i < 3; ++i) {
            edits[i] = new QLineEdit(&form);
            edits[i]->setGeometry(10, 50 + 30 * i, 100, 22);
        }
    }
};

} // namespace

// The first tests show a real form, give a control the focus and send it keys, since Enter is
// judged by where the focus ends up. The flag tests need no window: they call static methods of
// the form class on a dataset built in memory.
class GlobalFormTest : public QObject {
    Q_OBJECT
private slots:
    void look()
    {
        TCF_Global_Form7 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
        QCOMPARE(form.size(), QSize(615, 335));
        // Equal minimum and maximum sizes mean that the user cannot resize the form.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        showActive(form);
        QCOMPARE(form.Panel_ToolBar->geometry(), QRect(0, 0, 615, 37));
        QCOMPARE(form.ToolBar1->geometry(), QRect(0, 5, 615, 30));
        // The strip is white where the tool bar has no button.
        const QImage strip = form.grab(QRect(0, 0, 615, 37)).toImage();
        // Row 20 lies within the tool bar's rows, 5 to 34, and row 2 lies above them, so both the
        // bar and the panel behind it must be white.
        QCOMPARE(strip.pixelColor(600, 20), QColor(Qt::white));
        QCOMPARE(strip.pixelColor(600, 2), QColor(Qt::white));
    }

    void enterMovesToNextControlAndEditNeverSeesIt()
    {
        FormWithEdits f;
        showActive(f.form);
        // The spy shows that the form takes Enter before the edit does. If the key reached the
        // edit as well, returnPressed would be emitted and its handlers would run on every move.
        QSignalSpy returnPressed(f.edits[0], &QLineEdit::returnPressed);
        f.edits[0]->setFocus();
        QTest::keyClick(f.edits[0], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.edits[1]);
        QCOMPARE(returnPressed.count(), 0);
        // The keypad's Enter has a key code of its own, Key_Enter, so it is tried apart from
        // Key_Return.
        QTest::keyClick(f.edits[1], Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), f.edits[2]);
        // From the last control of the tab order it wraps to the first.
        QTest::keyClick(f.edits[2], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.edits[0]);
        // Other keys reach the control as usual.
        QTest::keyClicks(f.edits[0], QStringLiteral("ab"));
        QCOMPARE(f.edits[0]->text(), QStringLiteral("ab"));
    }

    void ctrlEnterGivesAMemoANewLine()
    {
        TCF_Global_Form7 form;
        auto *memo = new QPlainTextEdit(&form);
        memo->setGeometry(10, 50, 100, 60);
        // Created after the memo, this edit is the next stop in the tab order.
        auto *next = new QLineEdit(&form);
        next->move(10, 200);
        showActive(form);
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("10"));
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("20"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("10\n20"));
        // Without Ctrl, Enter leaves the memo as it leaves any edit, and adds no line to the text.
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(memo->toPlainText(), QStringLiteral("10\n20"));
    }

    void enterInGridMovesColumnAndWraps()
    {
        TCF_Global_Form7 form;
        QStandardItemModel model(2, 3);
        auto *grid = new QTableView(&form);
        grid->setModel(&model);
        grid->setGeometry(10, 50, 300, 200);
        // This edit gives the focus somewhere to go, so the test would notice if Enter left the
        // grid.
        auto *after = new QLineEdit(&form);
        after->move(10, 260);
        showActive(form);
        grid->setFocus();
        // The start is the last cell of the last row. Enter must go back to column 0 of the same
        // row, neither to another row nor out of the grid.
        grid->setCurrentIndex(model.index(1, 2));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), model.index(1, 0));  // last column -> first
        QCOMPARE(QApplication::focusWidget(), grid);        // the grid keeps the focus
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), model.index(1, 1));
    }

    void setFlagKey_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("expected");  // flags of A, B, C in order
        // A key field gets exactly these three flags, so it loses the pfHidden it started with.
        const int key = pfInUpdate | pfInWhere | pfInKey;
        // A field that is not named loses only pfInWhere and keeps the rest. With the keys C and
        // A, B ends as pfInUpdate | pfHidden.
        const int rest = pfInUpdate | pfHidden;  // every field starts with these and pfInWhere
        QTest::newRow("two keys in any order") << QStringList{"C", "A"} << QList<int>{key, rest, key};
        QTest::newRow("no keys removes pfInWhere") << QStringList{} << QList<int>{rest, rest, rest};
        // "a" does not match the field A, which is then treated like any field that is not a key.
        QTest::newRow("case-sensitive names") << QStringList{"a", "B"} << QList<int>{rest, key, rest};
        // An unknown name raises no error, yet the fields still lose pfInWhere, just as with an
        // empty list.
        QTest::newRow("unknown key ignored") << QStringList{"X"} << QList<int>{rest, rest, rest};
    }

    void setFlagKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, expected);
        ClientDataSet ds;
        ds.createDataSet({{"A", DataType::Int32}, {"B", DataType::Int32}, {"C", DataType::Int32}});
        for (int i = 0; i < 3; ++i)
            ds.fieldDef(i).providerFlags = pfInUpdate | pfInWhere | pfHidden;
        TCF_Global_Form7::SetFlagKey(ds, keys);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ds.fieldDef(i).providerFlags, expected[i]);
    }

    void setFlagField()
    {
        ClientDataSet ds;
        // The fields start with pfInUpdate | pfInWhere, as the check after the empty list shows.
        // Only required is set by hand, so that its clearing can be seen.
        ds.createDataSet({{"A", DataType::Int32}, {"B", DataType::Int32}, {"C", DataType::Int32}});
        for (int i = 0; i < 3; ++i)
            ds.fieldDef(i).required = true;
        TCF_Global_Form7::SetFlagField(ds, {}, pfHidden);  // empty list: nothing changes
        QCOMPARE(ds.fieldDef(0).providerFlags, pfInUpdate | pfInWhere);
        QVERIFY(ds.fieldDef(0).required);

        // Here "c" finds the field C, while SetFlagKey tells the letter cases apart.
        TCF_Global_Form7::SetFlagField(ds, {"c", "A"}, pfInWhere);
        // The flags given replace the old ones: pfInUpdate is gone. The named fields also stop
        // being required, and B, not named, stays required.
        QCOMPARE(ds.fieldDef(0).providerFlags, int(pfInWhere));
        QCOMPARE(ds.fieldDef(2).providerFlags, int(pfInWhere));
        QVERIFY(!ds.fieldDef(0).required && !ds.fieldDef(2).required);
        QVERIFY(ds.fieldDef(1).required);

        // An unknown name stops the walk with the dataset's error; earlier fields are changed.
        QVERIFY_THROWS_EXCEPTION(r13::DatabaseError, TCF_Global_Form7::SetFlagField(ds, {"B", "Z", "C"}, pfInKey));
        QCOMPARE(ds.fieldDef(1).providerFlags, int(pfInKey));
        // C comes after the unknown Z in the list, so it still has pfInWhere from the call before.
        // B's change is not undone, so a caller that catches the error has a dataset changed in
        // part.
        QCOMPARE(ds.fieldDef(2).providerFlags, int(pfInWhere));
    }
};

R13_QTEST_CLASS(GlobalFormTest)
#include "globalform_test.moc"
