// The base form: look, Enter-as-Tab, exit handlers and provider-flag services; see c_global_form7.h.
#include "forms/c_global_form7.h"

#include "forms/apperrors.h"
#include "forms/dateedit.h"
#include "forms/qttranslations.h"
#include "forms/toolbarlook.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCursor>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

namespace r13::forms {

namespace {

constexpr int kToolBarHeight = 30;

// The character a key press types, as the forms' key handlers expect it: Enter is 13, and
// Ctrl+Enter is a line feed (10).
QChar typedChar(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return (event->modifiers() & Qt::ControlModifier) ? QChar(10) : QChar(13);
    const QString text = event->text();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Focus changes that are not the user leaving a control: the window lost activation or a popup
// opened. The control is still the window's focused control afterwards.
bool isDeactivation(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// A control whose value the mouse wheel changes, `widget` itself or the control it is part of.
QWidget *wheelControl(QWidget *widget, const QWidget *window)
{
    for (QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<TDateEdit *>(w))
            return w;
    }
    return nullptr;
}

// What the field itself requires of a typed value before it may be left (a date box holds no
// value until a whole date is typed).
void checkTypedValue(QWidget *focused)
{
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        if (auto *date = qobject_cast<TDateEdit *>(w)) {
            date->checkTyped();
            return;
        }
        if (w->isWindow())
            return;
    }
}

} // namespace

QFont formFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

bool isFirstKeyStop(const QWidget *window, const QObject *watched)
{
    auto *widget = qobject_cast<const QWidget *>(watched);
    if (!widget || widget->window() != window)
        return false;
    const QWidget *focused = QApplication::focusWidget();
    return focused ? widget == focused : widget == window;
}

TCF_Global_Form7::TCF_Global_Form7(QWidget *parent) : QDialog(parent)
{
    installQtTranslations();
    setObjectName(QStringLiteral("CF_Global_Form7"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setFont(formFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setClientSize(615, 335);

    Panel_ToolBar = whitePanel(this, QStringLiteral("Panel_ToolBar"));
    Panel_TopToolBar = whitePanel(Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));

    ToolBar1 = new QToolBar(Panel_ToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 0px; padding: 0px; }"));

    Template_Separator1 = new QWidget(ToolBar1);
    Template_Separator1->setObjectName(QStringLiteral("Template_Separator1"));
    Template_Separator1->setFixedSize(4, 26);
    ToolBar1->addWidget(Template_Separator1);

    Panel_Separator_1 = whitePanel(ToolBar1, QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFixedSize(1, 26);
    ToolBar1->addWidget(Panel_Separator_1);

    // The strip's lower edge: a shadow line over a light one.
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);

    layoutToolBarStrip();
    qApp->installEventFilter(this);
}

TCF_Global_Form7::~TCF_Global_Form7()
{
    qApp->removeEventFilter(this);
    // The controls die after this object's members, in QWidget's destructor.
    for (QWidget *control : m_exitHandlers.keys())
        disconnect(control, &QObject::destroyed, this, nullptr);
}

void TCF_Global_Form7::setClientSize(int width, int height)
{
    setFixedSize(width, height);
}

void TCF_Global_Form7::SetFlagField(db::DataSet &DataSet, const QStringList &Field, db::ProviderFlags Flags)
{
    for (const QString &name : Field) {
        db::Field field = DataSet.fieldByName(name);
        field.setProviderFlags(Flags);
        field.setRequired(false);
    }
}

void TCF_Global_Form7::SetFlagKey(db::DataSet &DataSet, const QStringList &Keys)
{
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
        db::FieldDef &def = DataSet.fieldDef(i);
        if (Keys.contains(def.name, Qt::CaseSensitive))
            def.providerFlags = db::pfInUpdate | db::pfInWhere | db::pfInKey;
        else
            def.providerFlags &= ~db::pfInWhere;
    }
}

void TCF_Global_Form7::setExitHandler(QWidget *control, std::function<void()> handler)
{
    if (!handler) {
        m_exitHandlers.remove(control);
        return;
    }
    if (!m_exitHandlers.contains(control))
        connect(control, &QObject::destroyed, this, [this, control] { m_exitHandlers.remove(control); });
    m_exitHandlers.insert(control, std::move(handler));
}

QWidget *TCF_Global_Form7::exitHandlerOwner(QWidget *focused) const
{
    if (qobject_cast<TDateEdit *>(focused))
        return focused;
    for (QWidget *w = focused; w && w != this; w = w->parentWidget()) {
        if (m_exitHandlers.contains(w))
            return w;
    }
    return nullptr;
}

std::function<void()> TCF_Global_Form7::exitHandler(QWidget *owner) const
{
    std::function<void()> registered = m_exitHandlers.value(owner);
    return [owner, registered] {
        checkTypedValue(owner);
        if (registered)
            registered();
    };
}

void TCF_Global_Form7::clearActiveControl()
{
    QPointer<QWidget> focused = focusWidget();
    if (!focused)
        return;
    if (QWidget *owner = exitHandlerOwner(focused)) {
        const auto handler = exitHandler(owner);
        handler();  // an error leaves the focus in place and ends the caller's action
        if (!focused)  // the handler may have destroyed the control
            return;
    }
    m_leaving = focused;
    focused->clearFocus();
    m_leaving = nullptr;
}

void TCF_Global_Form7::focusLeft(QWidget *control)
{
    if (control == m_leaving)
        return;
    QWidget *owner = exitHandlerOwner(control);
    if (!owner)
        return;
    const auto handler = exitHandler(owner);
    QPointer<QWidget> back(control);
    if (!runHandler(this, handler) && back) {
        // The field refused to be left: the focus goes back to it once this change is done.
        QTimer::singleShot(0, back, [back] {
            if (back)
                back->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TCF_Global_Form7::forgetStaleHover()
{
    // A button that opened a modal window (a pick button, a report button) got no "mouse left"
    // while that window was up: the window system told the modal window instead. Left alone it
    // stays drawn raised and highlighted until the mouse passes over it again.
    const QPoint cursor = QCursor::pos();
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (!button->testAttribute(Qt::WA_UnderMouse) || button->rect().contains(button->mapFromGlobal(cursor)))
            continue;
        button->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        const QPointF away(-1, -1);
        QHoverEvent hoverLeave(QEvent::HoverLeave, away, QPointF(cursor), away);
        QApplication::sendEvent(button, &hoverLeave);
        button->setDown(false);
        button->update();
    }
}

bool TCF_Global_Form7::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowUnblocked && watched == this) {
        forgetStaleHover();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (type == QEvent::Wheel) {
        // Someone scrolling past the form must not change a line or a date they are not
        // editing: the wheel changes a value only in the control that has the focus.
        QWidget *control = wheelControl(widget, this);
        return control && !control->hasFocus() && !control->isAncestorOf(QApplication::focusWidget());
    }
    if (type == QEvent::KeyPress)
        return previewKey(widget, static_cast<QKeyEvent *>(event));
    if (!isDeactivation(static_cast<QFocusEvent *>(event)->reason()))
        focusLeft(widget);
    return false;
}

bool TCF_Global_Form7::previewKey(QWidget *receiver, QKeyEvent *event)
{
    if (!isFirstKeyStop(this, receiver))
        return false;
    QChar key = typedChar(event);
    if (key.isNull())
        return false;
    FormKeyPress(this, key);
    if (key.isNull())
        return true;
    // Ctrl+Enter is how a multi-line field takes a new line while Enter moves on.
    auto *memo = qobject_cast<QPlainTextEdit *>(receiver);
    if (key == QChar(10) && memo && !memo->isReadOnly()) {
        memo->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    return false;
}

void TCF_Global_Form7::FormKeyPress(QObject *Sender, QChar &Key)
{
    if (Key != QChar(13))
        return;
    if (auto *grid = qobject_cast<QTableView *>(focusWidget())) {
        QAbstractItemModel *model = grid->model();
        if (!model || model->columnCount() == 0 || model->rowCount() == 0)
            return;
        const QModelIndex current = grid->currentIndex();
        const int row = current.isValid() ? current.row() : 0;
        int column = current.isValid() ? current.column() + 1 : 0;
        if (column >= model->columnCount())
            column = 0;
        grid->setCurrentIndex(model->index(row, column));
        return;
    }
    Key = QChar(0);
    focusNextChild();
}

void TCF_Global_Form7::keyPressEvent(QKeyEvent *event)
{
    // The module's forms close through their own buttons; Esc alone does not close them.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCF_Global_Form7::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutToolBarStrip();
}

void TCF_Global_Form7::layoutToolBarStrip()
{
    const int w = width();
    Panel_ToolBar->setGeometry(0, 0, w, kToolBarStripHeight);
    Panel_TopToolBar->setGeometry(0, 0, w, kToolBarTopMargin);
    ToolBar1->setGeometry(0, kToolBarTopMargin, w, kToolBarHeight);
    Bevel_Panel->setGeometry(0, kToolBarStripHeight - kToolBarBevel, w, kToolBarBevel);
    Bevel_Panel->raise();
}

void TCF_Global_Form7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A wheel turned over a control does not give it the focus (and with it the wheel).
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
    }
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen *s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace r13::forms
