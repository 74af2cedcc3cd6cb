// The form's fixed-list choice box; see lookupcombo.h.
#include "forms/lookupcombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace r13::forms {

TLookupComboBox::TLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    // A wheel turned over the box does not take the focus (and with it the choice).
    setFocusPolicy(Qt::StrongFocus);
    view()->installEventFilter(this);
}

int TLookupComboBox::pauseMs() const
{
    // People type a line's name at their own pace; a second between keys is still one name.
    return qMax(QApplication::keyboardInputInterval(), 1000);
}

QString TLookupComboBox::typedSoFar() const
{
    return m_lastKey.isValid() && m_lastKey.elapsed() <= pauseMs() ? m_typed : QString();
}

int TLookupComboBox::findFromStart(const QString &prefix) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void TLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString sofar = typedSoFar();
    // A space that starts nothing opens the list, as it always did.
    if (!printable || (text == QLatin1String(" ") && sofar.isEmpty())) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    m_lastKey.start();
    QString wanted = sofar + text;
    int found = findFromStart(wanted);
    if (found < 0 && !sofar.isEmpty()) {
        // Not a continuation: a new search from this key.
        wanted = text;
        found = findFromStart(wanted);
    }
    if (found < 0) {
        m_typed = sofar;
        emit refused();
        QApplication::beep();
        return;
    }
    m_typed = wanted;
    if (found != currentIndex()) {
        setCurrentIndex(found);
        emit activated(found);
        emit textActivated(itemText(found));
    }
}

void TLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

bool TLookupComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const int row = view()->currentIndex().row();
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            hidePopup();
            if (row >= 0 && row != currentIndex()) {
                setCurrentIndex(row);
                emit activated(row);
                emit textActivated(itemText(row));
            }
            focusNextPrevChild(forward);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace r13::forms
