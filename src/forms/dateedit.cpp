// The form's date and date-and-time box; see dateedit.h for its rules.
#include "forms/dateedit.h"

#include "core/error.h"
#include "forms/qttranslations.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace r13::forms {

namespace {

// Day, month, year, hour, minute, second: how many digits each takes at most, and at least
// before its separator may end it.
constexpr int kMaxDigits[] = {2, 2, 4, 2, 2, 2};
constexpr int kMinDigits[] = {1, 1, 4, 1, 1, 1};
// The module's day counts start at 30/12/1899; a year before 1900 is a typing slip here.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;
constexpr int kMaxTyped = 40;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The separator that may end field `field` (0 = day).
bool endsField(QChar c, int field)
{
    if (field <= 1)
        return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-');
    if (field == 2)
        return c == QLatin1Char(' ');
    return c == QLatin1Char(':');
}

int maxDays(int month)
{
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

// Whether `digits` (the start of a year, 1 to 4 digits) can still become a year in range.
bool yearCanBe(const QString &digits)
{
    if (digits.startsWith(QLatin1Char('0')))
        return false;
    const int missing = 4 - int(digits.size());
    const int low = (digits + QString(missing, QLatin1Char('0'))).toInt();
    const int high = (digits + QString(missing, QLatin1Char('9'))).toInt();
    return high >= kFirstYear && low <= kLastYear;
}

// The field of the display form ("dd/MM/yyyy HH:mm:ss") at caret position `pos`.
int fieldAt(int pos)
{
    static constexpr int ends[] = {2, 5, 10, 13, 16, 19};
    for (int f = 0; f < 6; ++f) {
        if (pos <= ends[f])
            return f;
    }
    return 5;
}

int fieldStart(int field)
{
    static constexpr int starts[] = {0, 3, 6, 11, 14, 17};
    return starts[field];
}

} // namespace

TDateEdit::Reading TDateEdit::read(const QString &text, Kind kind)
{
    const int count = kind == Kind::Date ? 3 : 6;
    QString fields[6];
    int current = 0;  // the field being typed; those before it are ended
    for (const QChar c : text) {
        if (isDigit(c)) {
            if (fields[current].size() == kMaxDigits[current])
                ++current;  // the field is full: the digit starts the next one
            if (current >= count)
                return {};
            fields[current] += c;
        } else if (endsField(c, current) && !fields[current].isEmpty() &&
                   fields[current].size() >= kMinDigits[current] && current + 1 < count) {
            ++current;
        } else {
            return {};
        }
    }

    // Each field, ended or still open, must be able to become part of a real date.
    const auto ended = [&](int f) { return f < current || fields[f].size() == kMaxDigits[f]; };
    const auto number = [&](int f) { return fields[f].toInt(); };
    // A day that starts with 4 to 9, or a month with 2 to 9, cannot take a second digit: it is
    // known as soon as it is typed.
    const auto known = [&](int f) {
        return ended(f) || (fields[f].size() == 1 && number(f) > (f == 0 ? 3 : 1));
    };
    static constexpr int highest[] = {31, 12, kLastYear, 23, 59, 59};
    for (int f = 0; f < count; ++f) {
        if (fields[f].isEmpty())
            continue;
        if (f == 2) {
            if (!yearCanBe(fields[f]))
                return {};
            continue;
        }
        if (number(f) > highest[f])
            return {};
        if (ended(f) && f <= 1 && number(f) == 0)
            return {};  // day 0, month 0
    }
    if (known(0) && known(1) && number(0) > maxDays(number(1)))
        return {};  // 31/04 in any year
    if (ended(0) && ended(1) && ended(2) && !QDate::isValid(number(2), number(1), number(0)))
        return {};  // 29/02 of a common year

    Reading r;
    r.state = Reading::Incomplete;
    const bool dateWhole = ended(0) && ended(1) && ended(2);
    if (kind == Kind::Date) {
        if (dateWhole && current == 2)
            r.state = Reading::Complete;
    } else if (dateWhole) {
        // The hour and the minute are needed; the seconds are 0 when left out, and when typed
        // they take their two digits.
        const bool minuteWhole = ended(3) && !fields[4].isEmpty() && (current > 4 || fields[4].size() == 2);
        const bool secondsOk = (current == 4 && fields[5].isEmpty()) || fields[5].size() == 2;
        if (minuteWhole && secondsOk && number(3) <= 23)
            r.state = Reading::Complete;
    }
    if (r.state == Reading::Complete) {
        const QDate day(number(2), number(1), number(0));
        const QTime time = kind == Kind::Date ? QTime(0, 0) : QTime(number(3), number(4), number(5));
        r.value = QDateTime(day, time);
    }
    return r;
}

TDateEdit::TDateEdit(Kind kind, QWidget *parent) : QLineEdit(parent), m_kind(kind)
{
    // Room for any way of typing a date and a few slips; a text pasted by mistake (a page of
    // it) is cut here rather than quoted whole in the message.
    setMaxLength(kMaxTyped);
    m_value = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    QAction *dropDown = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("calendarButton"));
    dropDown->setToolTip(QStringLiteral("Calendário"));
    connect(dropDown, &QAction::triggered, this, [this] { openCalendar(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        const Reading r = read(text, m_kind);
        if (r.state == Reading::Complete)
            m_value = r.value;
    });
    showValue(m_value);
}

QString TDateEdit::displayFormat() const
{
    return m_kind == Kind::Date ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy HH:mm:ss");
}

QDateTime TDateEdit::dateTime() const
{
    const Reading r = read(text(), m_kind);
    return r.state == Reading::Complete ? r.value : m_value;
}

void TDateEdit::setDate(QDate date)
{
    setDateTime(QDateTime(date, m_kind == Kind::Date ? QTime(0, 0) : dateTime().time()));
}

void TDateEdit::setDateTime(const QDateTime &value)
{
    QDateTime v = value;
    if (m_kind == Kind::Date)
        v.setTime(QTime(0, 0));
    // A value set by the program is shown as it is; only typing keeps to the years above.
    if (v.isValid())
        showValue(v);
}

void TDateEdit::showValue(const QDateTime &value)
{
    m_value = value;
    // Whole seconds: what the box shows is what it holds.
    m_value.setTime(QTime(value.time().hour(), value.time().minute(), value.time().second()));
    setText(m_value.toString(displayFormat()));
}

void TDateEdit::checkTyped() const
{
    if (read(text(), m_kind).state == Reading::Complete)
        return;
    throw Error(invalidDateMessage(text(), m_kind));
}

QString TDateEdit::invalidDateMessage(const QString &typed, Kind kind)
{
    // The pattern is one word to the reader: a message box that wraps the line may break it at a
    // blank, never after one of its slashes (a word joiner follows each).
    const QString pattern = kind == Kind::Date ? QStringLiteral("dd/\u2060mm/\u2060aaaa")
                                               : QStringLiteral("dd/\u2060mm/\u2060aaaa hh:mm:ss");
    const QString what = kind == Kind::Date ? QStringLiteral("a data completa, no formato %1")
                                            : QStringLiteral("a data e a hora completas, no formato %1");
    return QStringLiteral("\"%1\" não é uma data válida. Digite %2.").arg(typed, what.arg(pattern));
}

void TDateEdit::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt+Down and F4 open the calendar, as in other date boxes.
    if ((event->key() == Qt::Key_Down && mods == Qt::AltModifier) || (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
        openCalendar();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && mods == Qt::NoModifier) {
        if (!stepField(event->key() == Qt::Key_Up ? 1 : -1))
            QApplication::beep();
        event->accept();
        return;
    }
    // Everything typed or pasted goes in as it is; the text is judged when the box is left.
    QLineEdit::keyPressEvent(event);
}

bool TDateEdit::stepField(int steps)
{
    const Reading r = read(text(), m_kind);
    if (r.state != Reading::Complete)
        return false;
    const int field = qMin(fieldAt(cursorPosition()), m_kind == Kind::Date ? 2 : 5);
    QDateTime v = r.value;
    switch (field) {
    case 0: v = v.addDays(steps); break;
    case 1: v = v.addMonths(steps); break;
    case 2: v = v.addYears(steps); break;
    case 3: v = v.addSecs(3600 * steps); break;
    case 4: v = v.addSecs(60 * steps); break;
    default: v = v.addSecs(steps); break;
    }
    if (v.date().year() < kFirstYear || v.date().year() > kLastYear)
        return false;
    showValue(v);
    setSelection(fieldStart(field), field == 2 ? 4 : 2);
    return true;
}

void TDateEdit::wheelEvent(QWheelEvent *event)
{
    // A wheel turned while scrolling past the form must not change a date nobody is editing.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        stepField(notches);
    event->accept();
}

void TDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const Reading r = read(text(), m_kind);
    if (r.state == Reading::Complete && text() != r.value.toString(displayFormat()))
        showValue(r.value);
}

QCalendarWidget *TDateEdit::calendar()
{
    if (!m_popup) {
        m_popup = new QWidget(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("calendarPopup"));
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        m_calendar = new QCalendarWidget(m_popup);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setLocale(moduleLocale());
        m_calendar->setMinimumDate(QDate(kFirstYear, 1, 1));
        m_calendar->setMaximumDate(QDate(kLastYear, 12, 31));
        layout->addWidget(m_calendar);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) {
            m_popup->hide();
            setDate(day);
            setFocus(Qt::PopupFocusReason);
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) {
            m_popup->hide();
            setDate(day);
            setFocus(Qt::PopupFocusReason);
        });
    }
    return m_calendar;
}

void TDateEdit::openCalendar()
{
    if (!isEnabled())
        return;
    QCalendarWidget *cal = calendar();
    cal->setSelectedDate(dateTime().date());
    m_popup->adjustSize();
    m_popup->move(mapToGlobal(rect().bottomLeft()));
    m_popup->show();
    cal->setFocus(Qt::PopupFocusReason);
}

bool TDateEdit::calendarOpen() const
{
    return m_popup && m_popup->isVisible();
}

} // namespace r13::forms
