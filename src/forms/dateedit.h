// TDateEdit: the form's date box and date-and-time box. What the person types is what the box
// holds: a whole date "dd/mm/yyyy" (or "dd/mm/yyyy hh:mm[:ss]"), typed with or without its
// separators, gives exactly those fields; nothing is ever moved from one field to another.
//
// Typing. The text is read field by field: day, month, year and, for a date-and-time box, hour,
// minute and second. A field ends when it has all its digits (2, 2, 4, 2, 2, 2) or when its
// separator is typed ("/", "." or "-" inside the date, one blank before the time, ":" inside the
// time), so "1/2/2026", "01022026" and "01/02/2026" are the same day. A date-and-time box needs at
// least the hour and the minute; seconds left out are 0. Every key typed and every text pasted
// goes in as it is, even one no date can follow (day 32, 31/11, hour 24, a letter): a box that
// dropped the slip would read the digits after it as the next fields, another valid date nobody
// typed.
//
// Leaving. A text that is not a whole, real date when the focus leaves is not a value:
// checkTyped() raises an error that quotes the text exactly as typed, and the form
// (c_global_form7.h) keeps the focus in the box, so no action runs with a value nobody typed. A
// whole date is rewritten in the box's display form.
//
// The box behaves as a text field otherwise: a click places the caret, Ctrl+A selects the whole
// value and typing replaces it, Tab moves to the next control. Up and Down, and the mouse wheel
// while the box has the focus, step the field under the caret; the wheel over a box that does
// not have the focus changes nothing. The button at the right, Alt+Down and F4 open a calendar.
//
// Thread: user-interface thread only.
#pragma once

#include <QDateTime>
#include <QLineEdit>

class QCalendarWidget;

namespace r13::forms {

class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind { Date, DateTime };

    // What a typed text is: not the start of any date, a start that can still become one, or a
    // whole date (`value`, with time 00:00:00 for a date box).
    struct Reading {
        enum State { Invalid, Incomplete, Complete } state = Invalid;
        QDateTime value;
    };
    static Reading read(const QString &text, Kind kind);

    explicit TDateEdit(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // The display form: "dd/MM/yyyy" or "dd/MM/yyyy HH:mm:ss".
    QString displayFormat() const;

    // The value the box holds: the typed text when it is a whole date, otherwise the last whole
    // date it held.
    QDate date() const { return dateTime().date(); }
    QDateTime dateTime() const;
    void setDate(QDate date);
    void setDateTime(const QDateTime &value);

    // Raises r13::Error with a message for the user, quoting the text, when it is not a whole date.
    void checkTyped() const;
    // That message for `typed`.
    static QString invalidDateMessage(const QString &typed, Kind kind);

    // The calendar that the button opens (made on first use), and whether it is open.
    QCalendarWidget *calendar();
    bool calendarOpen() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showValue(const QDateTime &value);
    // Steps the field under the caret by `steps`; false when the text is not a whole date.
    bool stepField(int steps);
    void openCalendar();

    Kind m_kind;
    QDateTime m_value;
    QWidget *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

} // namespace r13::forms
