// TNumEdit: a single-line edit for one number, used as the page box of the preview window.
//
// Value is read from the text: its digits and its first decimal separator count, everything else
// is ignored ("0" when there is nothing), and a text that begins with "-" is negative. Writing the
// value puts it in fixed-point form with `decimals()` decimals (selected when focused).
//
// Typing takes digits, "-", the decimal separator ("," and "." both stand for it), Backspace and
// the clipboard keys, and Ctrl+A selects the whole text; any other character beeps and is
// dropped, while keys that type nothing (arrows, Home, End, Delete, Enter, Tab, Esc) keep their
// usual meaning. The decimal separator is
// the module's (formats.h).
//  - the separator is refused when decimals() is 0; typing it when there is one moves the caret
//    behind it; a new one cuts the text so that at most decimals() characters follow it;
//  - with a negative value, typing at the very start without a selection is refused, except "-";
//  - "-" replaces the text when all of it is selected; otherwise it toggles the sign of a
//    non-zero value (nothing at zero), the caret staying beside the same digit;
//  - with decimals() characters after the separator, the caret behind it and no selection, a
//    digit typed before the end first removes the last character; at the end it is refused.
//
// Entering the box (keyboard or mouse) rewrites the text in fixed-point form and selects it.
// Leaving it runs the range check when minValue() or maxValue() is not 0: a value outside the
// range emits outOfRange() (beeps when nothing is connected), selects the text and keeps the
// focus in the box; exited() is emitted only for a value that passed. Losing the focus because the
// window lost activation is neither an exit nor, on return, an entry.
//
// Not focused, the value is drawn with thousands separators when showSeparator() is on, in the
// control's font (grey when disabled), aligned per alignment() (default right).
#pragma once

#include <QLineEdit>

namespace r13::forms {

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    double value() const;
    void setValue(double value);
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);  // default 2
    bool showSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool on);  // default on
    double minValue() const { return m_minValue; }
    void setMinValue(double v) { m_minValue = v; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double v) { m_maxValue = v; }

    // The text drawn while the box is not focused.
    QString displayText() const;
    // The value in fixed-point form, as the box holds it while focused.
    QString fixedText(double value) const;

signals:
    void entered();
    void exited();
    void outOfRange();
    // A key was refused (the box beeped).
    void refused();
    // Every key press, before the box handles it (the key is not consumed).
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QChar separator() const;
    bool inRange() const;
    void refuse();
    // Applies the typing rules to one typed character.
    void typeChar(QChar c);
    void toggleSign();

    int m_decimals = 2;
    bool m_showSeparator = true;
    double m_minValue = 0;
    double m_maxValue = 0;
    bool m_inside = false;            // between an entry and an exit
    bool m_selectAllOnClick = false;  // the focus came with a mouse press
};

} // namespace r13::forms
