// The form's date box: how a typed text reads (one table), keys typed into a box as a person
// types them (the whole value replaced, slips kept as typed and quoted by the message, Tab leaving
// the box), stepping with the keys and the wheel, a click that only places the caret, and the
// calendar opened from the keyboard.
#include "qtestregistry.h"

#include "forms/dateedit.h"

#include "core/error.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QWheelEvent>

using r13::forms::TDateEdit;

namespace {

using Kind = TDateEdit::Kind;

// A window with a date box, a date-and-time box and a plain field after them.
struct Boxes {
    QWidget window;
    TDateEdit *date = new TDateEdit(Kind::Date, &window);
    TDateEdit *dateTime = new TDateEdit(Kind::DateTime, &window);
    QLineEdit *after = new QLineEdit(&window);
    Boxes()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(date);
        layout->addWidget(dateTime);
        layout->addWidget(after);
        date->setDate(QDate(2026, 11, 25));
        dateTime->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
        window.show();
        window.activateWindow();
    }
};

void wheel(QWidget *target, int notches)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class DateEditTest : public QObject {
    Q_OBJECT
private slots:
    // What a typed text is, field by field. The value is "" when the text is not a whole date.
    void reading_data()
    {
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("value");
        const int bad = TDateEdit::Reading::Invalid, part = TDateEdit::Reading::Incomplete,
                  whole = TDateEdit::Reading::Complete;
        QTest::newRow("date with separators") << false << "25/11/2026" << whole << "25/11/2026 00:00:00";
        QTest::newRow("date without separators") << false << "25112026" << whole << "25/11/2026 00:00:00";
        QTest::newRow("short day and month") << false << "1/2/2026" << whole << "01/02/2026 00:00:00";
        QTest::newRow("dots and dashes") << false << "01.02-2026" << whole << "01/02/2026 00:00:00";
        QTest::newRow("date still being typed") << false << "25/1" << part << "";
        QTest::newRow("year not whole") << false << "25/11/202" << part << "";
        QTest::newRow("day 32") << false << "32" << bad << "";
        QTest::newRow("day 0") << false << "0/" << bad << "";
        QTest::newRow("month 13") << false << "01/13" << bad << "";
        QTest::newRow("31 April") << false << "31/04" << bad << "";
        QTest::newRow("31 and a month that has 30") << false << "31/4" << bad << "";
        QTest::newRow("29 February, leap year") << false << "29/02/2028" << whole << "29/02/2028 00:00:00";
        QTest::newRow("29 February, common year") << false << "29/02/2027" << bad << "";
        QTest::newRow("year before 1900") << false << "01/01/18" << bad << "";
        QTest::newRow("a letter") << false << "1a" << bad << "";
        QTest::newRow("two separators") << false << "1//" << bad << "";
        QTest::newRow("a time in a date box") << false << "25/11/2026 10" << bad << "";
        QTest::newRow("date-time with separators") << true << "14/12/2026 21:45:30" << whole << "14/12/2026 21:45:30";
        QTest::newRow("early morning") << true << "14/12/2026 06:30:00" << whole << "14/12/2026 06:30:00";
        QTest::newRow("last second") << true << "14/12/2026 23:59:59" << whole << "14/12/2026 23:59:59";
        QTest::newRow("date-time without separators") << true << "14122026214530" << whole << "14/12/2026 21:45:30";
        QTest::newRow("time without separators") << true << "14/12/2026 214530" << whole << "14/12/2026 21:45:30";
        QTest::newRow("seconds left out") << true << "14/12/2026 21:45" << whole << "14/12/2026 21:45:00";
        QTest::newRow("short hour") << true << "14/12/2026 6:05" << whole << "14/12/2026 06:05:00";
        QTest::newRow("date without the time") << true << "14/12/2026" << part << "";
        QTest::newRow("minute being typed") << true << "14/12/2026 21:4" << part << "";
        QTest::newRow("second being typed") << true << "14/12/2026 21:45:3" << part << "";
        QTest::newRow("hour 24") << true << "14/12/2026 24" << bad << "";
        QTest::newRow("minute 60") << true << "14/12/2026 21:60" << bad << "";
        QTest::newRow("a seventh field") << true << "14/12/2026 21:45:30:1" << bad << "";
    }
    void reading()
    {
        QFETCH(bool, withTime);
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(QString, value);
        const TDateEdit::Reading r = TDateEdit::read(text, withTime ? Kind::DateTime : Kind::Date);
        QCOMPARE(int(r.state), state);
        QCOMPARE(r.state == TDateEdit::Reading::Complete ? r.value.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(),
                 value);
    }

    // Ctrl+A and a whole value typed: the box holds exactly that value; Tab goes to the next box.
    void typedValueIsKept_data()
    {
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << false << "17/11/2026" << "17/11/2026";
        QTest::newRow("date, digits only") << false << "17112026" << "17/11/2026";
        QTest::newRow("date-time") << true << "14/12/2026 21:45:30" << "14/12/2026 21:45:30";
        QTest::newRow("date-time, digits only") << true << "14122026 214530" << "14/12/2026 21:45:30";
        QTest::newRow("date-time, hh:mm") << true << "14/12/2026 06:30" << "14/12/2026 06:30:00";
    }
    void typedValueIsKept()
    {
        QFETCH(bool, withTime);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        TDateEdit *box = withTime ? b.dateTime : b.date;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), box->text());
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), withTime ? static_cast<QWidget *>(b.after) : b.dateTime);
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->dateTime(), QDateTime::fromString(shown + (withTime ? "" : " 00:00:00"), "dd/MM/yyyy HH:mm:ss"));
    }

    // A slip is never read as another date: what was typed, keys or a paste, stays in the box as
    // typed, the box keeps the value it held, and the message quotes exactly the text.
    void slipsStayAsTyped_data()
    {
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("31 November") << false << "31/11/2026" << false;
        QTest::newRow("31 November, with a time") << true << "31/11/2026 10:00:00" << false;
        QTest::newRow("hour 24") << true << "15/12/2026 24:00:00" << false;
        QTest::newRow("minute 60") << true << "15/12/2026 09:60:00" << false;
        QTest::newRow("all nines") << false << "99/99/9999" << false;
        QTest::newRow("a letter") << false << "1a/12/2026" << false;
        QTest::newRow("31 November, pasted") << false << "31/11/2026" << true;
        QTest::newRow("hour 24, pasted") << true << "15/12/2026 24:00:00" << true;
    }
    void slipsStayAsTyped()
    {
        QFETCH(bool, withTime);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        TDateEdit *box = withTime ? b.dateTime : b.date;
        const QDateTime before = box->dateTime();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, typed);
        }
        QCOMPARE(box->text(), typed);
        QCOMPARE(box->dateTime(), before);
        QString message;
        try {
            box->checkTyped();
        } catch (const r13::Error &e) {
            message = e.message();
        }
        QCOMPARE(message, TDateEdit::invalidDateMessage(typed, withTime ? Kind::DateTime : Kind::Date));
        QVERIFY2(message.startsWith(QLatin1Char('"') + typed + QStringLiteral("\" não é uma data válida.")), qPrintable(message));
        // Left (focus out), the text is still what was typed.
        b.after->setFocus();
        QCOMPARE(box->text(), typed);
    }

    // A page of text pasted by mistake is cut to a box's worth, so the message stays readable.
    void aPastedPageIsCut()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.date->setFocus();
        QTest::keyClick(b.date, Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(QString(5000, QLatin1Char('7')));
        QTest::keyClick(b.date, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(b.date->text(), QString(40, QLatin1Char('7')));
        QCOMPARE(b.date->date(), QDate(2026, 11, 25));
    }

    // A message box that wraps the invalid-date message breaks it at a blank, never inside the
    // pattern "dd/mm/aaaa".
    void messageKeepsThePatternWhole()
    {
        for (Kind kind : {Kind::Date, Kind::DateTime}) {
            const QString message = TDateEdit::invalidDateMessage(QStringLiteral("31/11/2026"), kind);
            const QString shown = QString(message).remove(QChar(0x2060));
            QVERIFY2(shown.contains(QStringLiteral("no formato dd/mm/aaaa")), qPrintable(shown));
            const int start = message.indexOf(QStringLiteral("dd/"));
            const int end = message.indexOf(QStringLiteral("aaaa")) + 4;
            QTextBoundaryFinder lines(QTextBoundaryFinder::Line, message);
            lines.setPosition(start);
            const int next = lines.toNextBoundary();
            QVERIFY2(next < 0 || next >= end, qPrintable(QStringLiteral("a line may break at %1 of %2").arg(next).arg(message)));
        }
    }

    void keysAndWheelStepTheFieldUnderTheCaret()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.dateTime->setFocus();
        b.dateTime->setCursorPosition(4);  // in the month
        QTest::keyClick(b.dateTime, Qt::Key_Up);
        QCOMPARE(b.dateTime->dateTime(), QDateTime(QDate(2027, 1, 14), QTime(10, 30)));
        b.dateTime->setCursorPosition(12);  // in the hour
        wheel(b.dateTime, -2);
        QCOMPARE(b.dateTime->dateTime(), QDateTime(QDate(2027, 1, 14), QTime(8, 30)));
    }

    // Someone scrolling past the form: the wheel over a box without the focus changes nothing.
    void wheelWithoutFocusChangesNothing()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.after->setFocus();
        wheel(b.date, 2);
        wheel(b.dateTime, -1);
        QCOMPARE(b.date->date(), QDate(2026, 11, 25));
        QCOMPARE(b.dateTime->dateTime(), QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
        QCOMPARE(b.date->focusPolicy(), Qt::StrongFocus);  // the wheel does not take the focus
    }

    // Clicks anywhere on the text, top and bottom rows included, only place the caret.
    void clicksDoNotStep()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        for (TDateEdit *box : {b.date, b.dateTime}) {
            const QDateTime before = box->dateTime();
            for (int i = 0; i < 4; ++i) {
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, 1));
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 3, box->height() - 2));
            }
            QCOMPARE(box->dateTime(), before);
            QVERIFY(box->hasFocus());
        }
    }

    // Alt+Down and F4 open the calendar, as in other date boxes; Esc closes it and Enter picks.
    void keysOpenTheCalendar()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        b.date->setFocus();
        QTest::keyClick(b.date, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(b.date->calendarOpen());
        QCOMPARE(b.date->date(), QDate(2026, 11, 25));  // Alt+Down does not step the day
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!b.date->calendarOpen());
        QCOMPARE(b.date->date(), QDate(2026, 11, 25));

        b.date->setFocus();
        QTest::keyClick(b.date, Qt::Key_F4);
        QVERIFY(b.date->calendarOpen());
        QWidget *calendarFocus = QApplication::focusWidget();
        QVERIFY(calendarFocus && b.date->calendar()->isAncestorOf(calendarFocus));
        QTest::keyClick(calendarFocus, Qt::Key_Right);
        QTest::keyClick(calendarFocus, Qt::Key_Return);
        QTRY_VERIFY(!b.date->calendarOpen());
        QCOMPARE(b.date->date(), QDate(2026, 11, 26));
        QVERIFY(b.date->hasFocus());
    }

    void calendarSetsTheDay()
    {
        Boxes b;
        QVERIFY(QTest::qWaitForWindowActive(&b.window));
        QCalendarWidget *calendar = b.dateTime->calendar();
        emit calendar->clicked(QDate(2026, 12, 1));
        QCOMPARE(b.dateTime->dateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 30)));  // the time stays
    }
};

R13_QTEST_CLASS(DateEditTest)
#include "dateedit_test.moc"
