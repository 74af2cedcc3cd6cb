// The root of the module's form family: a fixed-size window centred on the screen with a white
// tool-bar strip across the top, where Enter moves to the next control as Tab does. It also marks
// which fields a dataset provider writes and which fields form the key.
//
// Wheel: over a control whose value it would change (a choice box, a date box, a spin box), the
// mouse wheel acts only when that control has the focus, and it never gives a control the focus.
//
// Exit handlers: a date box (dateedit.h) that does not hold a whole date refuses to be left, as
// a field whose exit handler raises does. A derived form registers what must run when the focus leaves a field with
// setExitHandler(). The handler runs when the focus moves to another control of the window (not
// when the window merely loses activation); an error or the silent abort it raises is reported
// as the message loop does and the focus goes back to the field. clearActiveControl() takes the
// focus off the focused field on purpose and runs its exit handler first, letting an error
// travel on to the caller, so an action started from a tool-bar button does not go on after a
// field refused its value.
#pragma once

#include "db/dataset.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>

class QFrame;
class QToolBar;

namespace r13::forms {

// The font of the module's windows at the given size ("MS Sans Serif" of the original screens,
// served by Liberation Sans).
QFont formFont(int pointSize = 8, bool bold = false);

// For a window that previews its keys with an event filter on the whole application: true when
// `watched` is inside `window` and is the key's first stop there, the focused control (or the
// window itself when nothing has the focus). A key travels from the focused control up to its
// parents; looking at it only at the first stop handles it once.
bool isFirstKeyStop(const QWidget *window, const QObject *watched);

class TCF_Global_Form7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Global_Form7(QWidget *parent = nullptr);
    ~TCF_Global_Form7() override;

    // Fixes the size of the window's client area; the user cannot resize it.
    void setClientSize(int width, int height);

    // For each named field, in the order given: its provider flags become exactly `Flags` and it
    // is no longer required. A name the dataset lacks raises the dataset's error; the fields
    // before it are already changed.
    static void SetFlagField(db::DataSet &DataSet, const QStringList &Field, db::ProviderFlags Flags);
    // Fields named in `Keys` (exact, case-sensitive names) get exactly pfInUpdate, pfInWhere and
    // pfInKey; every other field loses pfInWhere and keeps its other flags. Names that match no
    // field are ignored.
    static void SetFlagKey(db::DataSet &DataSet, const QStringList &Keys);

    // Registers what runs when the focus leaves `control` (or a child of it). Replaces a handler
    // registered before; an empty function removes it. REQUIRES: control is inside this window.
    void setExitHandler(QWidget *control, std::function<void()> handler);

    // Takes the focus off the focused control of the window. Its exit handler runs first; when
    // that raises, the error goes to the caller and the focus stays where it was.
    void clearActiveControl();

    // Components (owned by the form).
    QFrame *Panel_ToolBar = nullptr;
    QFrame *Bevel_Panel = nullptr;
    QFrame *Panel_TopToolBar = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QWidget *Template_Separator1 = nullptr;
    QFrame *Panel_Separator_1 = nullptr;

protected:
    // Sees every typed character of the window before the focused control does. Enter (13) moves
    // the focus to the next control as Tab does and is consumed (`Key` becomes 0); in a data grid
    // (QTableView) it moves the current column one to the right, wrapping to the first, and the
    // grid still receives it. Ctrl+Enter types a line feed (10), which a multi-line text field
    // takes as a new line. A derived form that overrides this without calling it loses that.
    virtual void FormKeyPress(QObject *Sender, QChar &Key);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *exitHandlerOwner(QWidget *focused) const;
    // What runs when `owner` is left: the field's own check of what was typed, then the handler
    // registered for it.
    std::function<void()> exitHandler(QWidget *owner) const;
    bool previewKey(QWidget *receiver, QKeyEvent *event);
    void focusLeft(QWidget *control);
    void layoutToolBarStrip();
    // After a modal window closes: buttons the mouse left meanwhile are drawn as not hovered.
    void forgetStaleHover();

    QHash<QWidget *, std::function<void()>> m_exitHandlers;
    QPointer<QWidget> m_leaving;  // control whose exit handler clearActiveControl() already ran
    bool m_centred = false;
};

} // namespace r13::forms
