// The numeric edit box: reading and writing the value, the typing rules as one table, entering
// and leaving (range check), and what it draws while not focused. The module's decimal separator
// is "," and its thousands separator ".".
#include "qtestregistry.h"

#include "forms/numedit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using r13::forms::TNumEdit;

// Drives a TNumEdit through text, value, keys and focus changes, and compares what it holds,
// signals and draws. The slots ending in _data fill tables whose rows are run one at a time by the
// slot of the same name, so a new typing rule is usually just a new row. Each slot builds its own
// box, so no state passes from one to the next. Slots that depend on keys or focus wait for the
// window to be active before they act.
class NumEditTest : public QObject {
    Q_OBJECT
private slots:
    void readsValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12,5" << 12.5;
        QTest::newRow("thousands ignored") << "1.234,5" << 1234.5;
        QTest::newRow("negative") << "-12,25" << -12.25;
        // Later commas are dropped but their digits stay, so "12,3,4" reads as 12,34 and not as
        // 12,3.
        QTest::newRow("only the first separator") << "12,3,4" << 12.34;
        QTest::newRow("other characters ignored") << "R$ 7a8" << 78.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
    }
    void readsValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        TNumEdit edit;
        edit.setText(text);
        QCOMPARE(edit.value(), value);
    }

    void writesFixedPointAndDrawsSeparators()
    {
        TNumEdit edit;
        // No decimals were set, so the two places expected below are the box's default.
        edit.setValue(1234567.5);
        QCOMPARE(edit.text(), QStringLiteral("1234567,50"));
        QCOMPARE(edit.displayText(), QStringLiteral("1.234.567,50"));
        edit.setShowSeparator(false);
        QCOMPARE(edit.displayText(), QStringLiteral("1234567,50"));
        edit.setDecimals(0);
        edit.setValue(-3);
        QCOMPARE(edit.text(), QStringLiteral("-3"));
        // Negative zero must not leave a sign in the text; "-0" would look like a negative entry.
        edit.setValue(-0.0);
        QCOMPARE(edit.text(), QStringLiteral("0"));
        // The mask drops the vertical alignment bits, which would otherwise make the comparison
        // fail.
        QCOMPARE(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }

    // Each row: the box's decimals, its text with the caret as "|" (or the selection between
    // "[" and "]"), what is typed ("<" is Backspace, "^a" is Ctrl+A), the text and caret after,
    // and whether a key was refused.
    void typing_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("refused");
        QTest::newRow("digit") << 2 << "12|" << "3" << "123|" << false;
        QTest::newRow("letter beeps") << 2 << "12|" << "a" << "12|" << true;
        QTest::newRow("space beeps") << 2 << "12|" << " " << "12|" << true;
        QTest::newRow("ctrl+a selects all, typing replaces it") << 0 << "0|" << "^a301" << "301|" << false;
        QTest::newRow("ctrl+a then minus") << 2 << "1|2,50" << "^a-" << "-|" << false;
        QTest::newRow("dot is the separator") << 2 << "12|" << "." << "12,|" << false;
        QTest::newRow("comma is the separator") << 2 << "12|" << "," << "12,|" << false;
        QTest::newRow("separator with no decimals") << 0 << "12|" << "," << "12|" << true;
        // The text stays the same and only the caret moves, from 0 to 3, just behind the existing
        // comma. It counts as accepted.
        QTest::newRow("second separator jumps behind the first") << 2 << "|12,5" << "," << "12,|5" << false;
        // The comma goes in after the 1, giving "1,2345", and the digits beyond two decimals are
        // lost: "1,23".
        QTest::newRow("new separator cuts the decimals") << 2 << "1|2345" << "," << "1,|23" << false;
        // The selected "23" goes first, leaving "1" and "45", so nothing is left over to cut.
        QTest::newRow("new separator over a selection") << 2 << "1[23]45" << "," << "1,|45" << false;
        QTest::newRow("nothing before the sign") << 2 << "|-12" << "5" << "|-12" << true;
        QTest::newRow("separator not before the sign") << 2 << "|-12" << "," << "|-12" << true;
        QTest::newRow("digit after the sign") << 2 << "-|12" << "5" << "-5|12" << false;
        QTest::newRow("minus makes negative") << 2 << "12|,50" << "-" << "-12|,50" << false;
        QTest::newRow("minus makes positive") << 2 << "-12|,50" << "-" << "12|,50" << false;
        QTest::newRow("minus at the start of a negative") << 2 << "|-12" << "-" << "|12" << false;
        // Zero has no sign to change, yet the key is not refused: no signal is expected.
        QTest::newRow("minus at zero does nothing") << 2 << "0|,00" << "-" << "0|,00" << false;
        QTest::newRow("minus replaces a whole selection") << 2 << "[12,50]" << "-" << "-|" << false;
        // Inserting gives "1,275"; the last digit drops out to keep two decimals, and the caret
        // stays behind the typed 7.
        QTest::newRow("full decimals, inside: last goes") << 2 << "1,2|5" << "7" << "1,27|" << false;
        QTest::newRow("full decimals, behind separator") << 2 << "1,|25" << "9" << "1,9|2" << false;
        // At the end the typed digit would itself be the one to drop, so it is refused instead.
        QTest::newRow("full decimals, at the end beeps") << 2 << "1,25|" << "7" << "1,25|" << true;
        QTest::newRow("full decimals, backspace at the end") << 2 << "1,25|" << "<" << "1,2|" << false;
        QTest::newRow("full decimals, integer part free") << 2 << "1|,25" << "3" << "13|,25" << false;
        QTest::newRow("full decimals, selection replaced") << 2 << "1,[25]" << "7" << "1,7|" << false;
        QTest::newRow("a typed number") << 2 << "|" << "12.5" << "12,5|" << false;
        QTest::newRow("page number") << 0 << "[1]" << "15" << "15|" << false;
    }

    void typing()
    {
        QFETCH(int, decimals);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(bool, refused);

        QWidget window;
        auto *edit = new TNumEdit(&window);
        edit->setDecimals(decimals);
        window.show();
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString text = before;
        // A row has either a caret or a selection, so this index needs no correction for brackets.
        // In selection rows it is -1 and goes unused.
        const int caret = text.indexOf('|');
        const int selStart = text.indexOf('[');
        text.remove('|').remove('[');
        // Looked up after "[" is gone, so it is already an index into the clean text: "1[23]45"
        // gives start 1, end 3, length 2.
        const int selEnd = text.indexOf(']');
        text.remove(']');
        // Set after the focus arrives, because entering the box rewrites its text and selects it
        // (see entryAndRangeCheck); "12" set earlier could become "12,00".
        edit->setText(text);
        if (selStart >= 0)
            edit->setSelection(selStart, selEnd - selStart);
        else
            edit->setCursorPosition(caret);

        QSignalSpy refusals(edit, &TNumEdit::refused);
        // "^" consumes the following character too, so "^a301" is four key presses: Ctrl+A, 3, 0
        // and 1.
        for (int i = 0; i < typed.size(); ++i) {
            const QChar c = typed.at(i);
            if (c == '<')
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (c == '^')
                QTest::keyClick(edit, Qt::Key(typed.at(++i).toUpper().unicode()), Qt::ControlModifier);
            else
                QTest::keyClick(edit, c.toLatin1());
        }
        QString shown = edit->text();
        shown.insert(edit->cursorPosition(), '|');
        QCOMPARE(shown, after);
        // Only whether something was refused is compared, not how many keys were.
        QCOMPARE(!refusals.isEmpty(), refused);
    }

    void entryAndRangeCheck()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new TNumEdit(&window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setMinValue(1);
        edit->setMaxValue(10);
        edit->setText(QStringLiteral("1.234,5"));
        window.show();
        // The focus starts elsewhere, so that moving it to the box below is a real entry, counted
        // by spies made just before.
        other->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSignalSpy entered(edit, &TNumEdit::entered);
        QSignalSpy exited(edit, &TNumEdit::exited);
        QSignalSpy outOfRange(edit, &TNumEdit::outOfRange);
        edit->setFocus(Qt::TabFocusReason);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(edit->text(), QStringLiteral("1234,50"));  // fixed-point form, all selected
        QCOMPARE(edit->selectedText(), edit->text());

        // Out of range: the box keeps the focus, with the text selected.
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(outOfRange.count(), 1);
        QCOMPARE(exited.count(), 0);
        // Retried because the focus may come back only once the event loop has run.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->selectedText(), edit->text());
        QCOMPARE(entered.count(), 1);  // still the same visit

        // The rejected text is still selected, so this replaces it, and 5 lies within 1 to 10.
        QTest::keyClicks(edit, QStringLiteral("5"));
        other->setFocus(Qt::TabFocusReason);
        QCOMPARE(exited.count(), 1);
        QVERIFY(other->hasFocus());

        // A mouse click that brings the focus selects everything.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
        QVERIFY(edit->hasFocus());
        // Two rules meet here: the typed "5" has been rewritten with its decimals, and the click
        // selects instead of just placing the caret.
        QCOMPARE(edit->selectedText(), QStringLiteral("5,00"));
    }

    void paintsGroupedValueWhenNotFocused()
    {
        QWidget window;
        auto *edit = new TNumEdit(&window);
        edit->resize(120, 24);
        edit->setValue(1234567);
        auto *other = new QLineEdit(&window);
        other->move(0, 30);
        window.show();
        // Focus goes to the other box because the grouped form is what an unfocused box paints.
        other->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!edit->hasFocus());
        // Dark text pixels, right-aligned: ink in the right part, none at the far left.
        const QImage image = edit->grab().toImage();
        if (!qEnvironmentVariableIsEmpty("R13_FORMS_SHOTS"))
            image.save(qEnvironmentVariable("R13_FORMS_SHOTS") + "/numedit.png");
        // Counts dark pixels in columns x0 up to but not including x1. Four rows at the top and
        // bottom are skipped to keep the frame out of the count.
        auto inkIn = [&](int x0, int x1) {
            int n = 0;
            for (int y = 4; y < image.height() - 4; ++y)
                for (int x = x0; x < x1; ++x)
                    n += qGray(image.pixel(x, y)) < 100;
            return n;
        };
        QVERIFY(inkIn(60, 116) > 20);
        // Left-aligned text would leave ink here, so a count of zero confirms the alignment in the
        // painting itself.
        QCOMPARE(inkIn(4, 20), 0);
    }
};

R13_QTEST_CLASS(NumEditTest)
#include "numedit_test.moc"
