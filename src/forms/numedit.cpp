// The numeric edit box; see numedit.h for its rules.
#include "forms/numedit.h"

#include "core/formats.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <cstdlib>

namespace r13::forms {

namespace {

// Accepts only the ASCII digits, so value() can narrow each accepted character to a char without
// loss.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// focusOutEvent() does not count these two reasons as leaving the box: the range is not checked,
// exited() is not emitted and m_inside stays true.
bool isDeactivation(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// Inserts the thousands separator between groups of three digits of the integer part.
QString groupThousands(const QString &fixed, QChar decimalSeparator, QChar thousandSeparator)
{
    // The sign is set aside before grouping; counted as a digit, it would turn "-123" into
    // "-.123".
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    QString integer = negative ? fixed.mid(1) : fixed;
    QString fraction;
    const int sep = integer.indexOf(decimalSeparator);
    if (sep >= 0) {
        fraction = integer.mid(sep);
        integer.truncate(sep);
    }
    // Working from the right keeps the positions still to come valid: "1234567" gets a separator
    // at 4, then at 1, giving "1.234.567". Stopping at 0 leaves "123" without a leading one.
    for (int i = integer.length() - 3; i > 0; i -= 3)
        integer.insert(i, thousandSeparator);
    return (negative ? QStringLiteral("-") : QString()) + integer + fraction;
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(fixedText(0));
}

QChar TNumEdit::separator() const
{
    return formatSettings().decimalSeparator;
}

// Rebuilds the number from the text with a point as its decimal mark. Characters other than digits
// and the first separator are skipped, so with a comma as separator "-1,50" is read as "01.50" and
// negated to -1.5.
double TNumEdit::value() const
{
    const QString t = text();
    const QChar sep = separator();
    // The leading zero makes an empty text, a lone "-" or one that starts with the separator still
    // read as a number.
    QByteArray number("0");
    bool separatorSeen = false;
    for (const QChar c : t) {
        if (isDigit(c)) {
            number.append(char(c.unicode()));
        } else if (c == sep && !separatorSeen) {
            number.append('.');
            separatorSeen = true;
        }
    }
    const double v = std::strtod(number.constData(), nullptr);
    return t.startsWith(QLatin1Char('-')) ? -v : v;
}

QString TNumEdit::fixedText(double value) const
{
    if (value == 0)
        value = 0;  // no "-0"
    QString s = QString::number(value, 'f', m_decimals);
    s.replace(QLatin1Char('.'), separator());
    return s;
}

// Grouping exists only in what paintEvent() draws; text() is left as it is, so the caret
// arithmetic in typeChar() need not allow for thousands separators.
QString TNumEdit::displayText() const
{
    const QString fixed = fixedText(value());
    return m_showSeparator ? groupThousands(fixed, separator(), formatSettings().thousandSeparator) : fixed;
}

// The value is rounded to the decimals shown, and value() then reads that text: with 2 decimals,
// 1.236 is held as 1.24. The range is not checked here.
void TNumEdit::setValue(double value)
{
    setText(fixedText(value));
    // Focused, or the window's focused control while another window is active.
    if (hasFocus() || m_inside)
        selectAll();
    update();
}

// Fewer decimals lose digits for good: 1.26 at 1 decimal becomes 1.3, and going back to 2 gives
// 1.30.
void TNumEdit::setDecimals(int decimals)
{
    const double v = value();
    m_decimals = qMax(0, decimals);
    setText(fixedText(v));
    update();
}

void TNumEdit::setShowSeparator(bool on)
{
    m_showSeparator = on;
    update();
}

// Both limits at 0 mean no limit; otherwise both ends are included. A single zero limit still
// counts, as in 0 to 100.
bool TNumEdit::inRange() const
{
    if (m_minValue == 0 && m_maxValue == 0)
        return true;
    const double v = value();
    return v >= m_minValue && v <= m_maxValue;
}

void TNumEdit::refuse()
{
    emit refused();
    QApplication::beep();
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    // A slot on keyDown() may delete the box, so no member is touched afterwards until this
    // pointer has been tested.
    QPointer<TNumEdit> self(this);
    emit keyDown(event->key(), event->modifiers());
    if (!self)
        return;

    const int key = event->key();
    // Selecting edits nothing: the whole number is marked, and what is typed next replaces it.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool clipboard = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
                           event->matches(QKeySequence::Paste);
    if (clipboard) {
        if (value() < 0 && cursorPosition() == 0 && !hasSelectedText())
            refuse();  // nothing goes in front of the sign
        else
            QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    // Backspace, Enter, Escape and the like can carry a control character as their text, so they
    // are named here to reach QLineEdit before the control-character test refuses them.
    const bool typesNothing = typed.isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                              key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
                              key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (typesNothing) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed.at(0);
    if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) || c.unicode() < 0x20 || c.unicode() == 0x7f) {
        refuse();  // a control character other than the clipboard keys
        return;
    }
    typeChar(c);
}

void TNumEdit::typeChar(QChar c)
{
    const QChar sep = separator();
    // Comma and point both stand for the decimal separator, whichever one the settings use.
    if (c == QLatin1Char(',') || c == QLatin1Char('.'))
        c = sep;
    const bool digit = isDigit(c);
    const bool minus = c == QLatin1Char('-');
    if ((!digit && !minus && c != sep) || (c == sep && m_decimals == 0)) {
        refuse();
        return;
    }
    if (value() < 0 && cursorPosition() == 0 && !hasSelectedText() && !minus) {
        refuse();  // nothing goes in front of the sign
        return;
    }
    if (minus) {
        // With the whole text marked, the minus replaces it and starts a new negative number;
        // otherwise it flips the sign of the present one.
        if (hasSelectedText() && selectedText().length() == text().length())
            insert(QStringLiteral("-"));
        else
            toggleSign();
        return;
    }

    const QString t = text();
    const int sepPos = t.indexOf(sep);
    if (c == sep) {
        if (sepPos >= 0) {
            // The existing separator is stepped over, even when the text is selected. With 2
            // decimals, "0,00" then a comma and a 5 gives "0,50".
            setCursorPosition(sepPos + 1);
            return;
        }
        insert(QString(c));
        const QString now = text();
        const int at = now.indexOf(sep);
        const int caret = cursorPosition();
        // A separator put inside a number may leave too many decimals: "12345" split after the 1
        // is "1,2345", and with 2 decimals the excess is 6 - 1 - 1 - 2 = 2, leaving "1,23".
        const int excess = now.length() - at - 1 - m_decimals;
        if (excess > 0) {
            setSelection(at + 1 + m_decimals, excess);
            del();
            setCursorPosition(qMin(caret, text().length()));
        }
        return;
    }

    // A digit. With every decimal place taken and the caret among them, the decimals shift:
    // the last one goes and the new one comes in at the caret.
    const int caret = cursorPosition();
    if (sepPos >= 0 && !hasSelectedText() && caret > sepPos && t.length() - sepPos - 1 >= m_decimals) {
        if (caret >= t.length()) {
            refuse();
            return;
        }
        // Typing 9 just after the separator of "1,23" first leaves "1,2", then gives "1,92". The
        // caret is put back because the selection moved it.
        setSelection(t.length() - 1, 1);
        del();
        setCursorPosition(caret);
    }
    insert(QString(c));
}

void TNumEdit::toggleSign()
{
    // Zero takes no sign, so a minus typed on an empty box or on a lone "-" changes nothing.
    if (value() == 0)
        return;
    const int caret = cursorPosition();
    if (text().startsWith(QLatin1Char('-'))) {
        setSelection(0, 1);
        del();
        setCursorPosition(qMax(0, caret - 1));
    } else {
        deselect();
        setCursorPosition(0);
        insert(QStringLiteral("-"));
        // The caret moves with the sign to stay between the same digits: position 1 in "12"
        // becomes 2 in "-12".
        setCursorPosition(caret + 1);
    }
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // m_inside is still true on a return from another window or a popup, or after a refused exit;
    // the text is then not rewritten and entered() is not emitted again.
    if (!m_inside) {
        m_inside = true;
        setText(fixedText(value()));
        selectAll();
        // Focus given by a click arrives before the press itself, which would drop the selection;
        // the flag tells the mouse handlers to restore it.
        m_selectAllOnClick = event->reason() == Qt::MouseFocusReason;
        emit entered();
    }
    update();
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
    if (isDeactivation(event->reason()) || !m_inside)
        return;
    m_selectAllOnClick = false;
    if (!inRange()) {
        QPointer<TNumEdit> self(this);
        // A connected outOfRange() slot takes the place of the beep and the refused() signal.
        if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::outOfRange)))
            emit outOfRange();
        else
            refuse();
        if (!self)
            return;
        // The box is not left: the focus comes back once the current change is done.
        selectAll();
        // The timer is bound to this box, so the call is dropped if the box is destroyed first.
        // m_inside is still true, so the returning focus does not count as a new entry.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
        return;
    }
    m_inside = false;
    emit exited();
}

void TNumEdit::hideEvent(QHideEvent *event)
{
    // Shown again later, the box is entered anew.
    m_inside = false;
    QLineEdit::hideEvent(event);
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    if (m_selectAllOnClick)
        selectAll();
}

void TNumEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (m_selectAllOnClick) {
        selectAll();
        // Only the click that entered the box selects everything; the next one places the caret.
        m_selectAllOnClick = false;
    }
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    // While focused, the box shows the raw text being edited; otherwise the frame is drawn first
    // and the grouped number over it.
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    area = area.marginsRemoved(textMargins());
    area.adjust(2, 0, -2, 0);  // the edit's own horizontal margin
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    p.drawText(area, int(horizontal | Qt::AlignVCenter), displayText());
}

} // namespace r13::forms
