// The search dialogs' common frame and steps; see searchdialog.h.
#include "dialogs/searchdialog.h"

#include "core/error.h"
#include "data/global_library.h"
#include "dialogs/datasetmodel.h"
#include "forms/apperrors.h"
#include "forms/c_global_form7.h"
#include "forms/qttranslations.h"
#include "forms/toolbarlook.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace r13::dialogs {

namespace {

using forms::kToolBarBevel;
using forms::kToolBarStripHeight;
using forms::kToolBarTopMargin;
using forms::whitePanel;

// Builds the frame shared by the search dialogs and runs their cycle of query, dataset and grid. A
// derived dialog hands its SELECT to setWrappedQuery, loads it with openDataSet and, on a search,
// calls prepareSearch before loading again; the dataset feeds the grid through DataSetModel. The
// current row is kept the same on both sides: gridRowChanged carries it from grid to dataset,
// syncCurrentRow back. Buttons, menu entries and the keys caught by eventFilter reach the handlers
// through run(). m_lines, m_searchValue and the field lists carry the query's state between these
// calls.
QToolButton *speedButton(QWidget *parent, const QString &name, const QString &caption, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(70, 26);
    b->setMaximumHeight(26);
    return b;
}

// A marking button: glyph only, with its hint.
QToolButton *markButton(QWidget *parent, const QString &name, const QString &hint, forms::Glyph glyph, QSize size)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(forms::glyphIcon(glyph, 16));
    b->setIconSize(QSize(16, 16));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(size);
    return b;
}

// Draws a tick column's box centred in its cell, and ticks it on a click on the box or on Space.
class CentredCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Cells that are not checkable keep the standard painting. For a tick cell the style first
    // draws background and selection with the check indicator and text removed, then the box is
    // drawn alone in the centre, because the standard item drawing would put it at the cell's
    // edge.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const Qt::CheckState state = opt.checkState;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QStyleOptionViewItem box = opt;
        box.rect = boxRect(option);
        box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) | (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        // The tick changes on release of the left button inside the box; a release elsewhere in
        // the cell changes nothing.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !boxRect(option).contains(mouse->position().toPoint()))
                return false;
        } else if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress) {
            // Press and double click inside the box are consumed without a change, so one click
            // toggles once. A double click brings two releases and so toggles twice, leaving the
            // tick as it was.
            auto *mouse = static_cast<QMouseEvent *>(event);
            return boxRect(option).contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Space)
                return false;
        } else {
            return false;
        }
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Painting and hit testing share this rectangle, so the area that reacts to a click is the box
    // the user sees. Sizes come from the widget's style, or from the application's when there is
    // no widget.
    static QRect boxRect(const QStyleOptionViewItem &option)
    {
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
    }
};

} // namespace

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so each call here needs its restore in the destructor; as a
    // scoped object it gives the cursor back even when a query throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

// Order matters: the strip, Panel1 and the grid enter the layout from top to bottom, the model
// needs cdsMain from the initialiser list, and buildMenus attaches to m_grid, so it must come
// after the grid exists. The event filter goes in last, when the widgets it consults are there.
TSearchDialog::TSearchDialog(QWidget *parent, const QString &formName, const QString &gridName, QSize clientSize,
                             int panel1Height, bool withToolBar)
    : QDialog(parent), cdsMain(std::make_unique<db::ClientDataSet>(QStringLiteral("cdsMain")))
{
    forms::installQtTranslations();
    setObjectName(formName);
    setWindowTitle(QStringLiteral("Pesquisa "));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(forms::formFont());
    setSizeGripEnabled(false);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    buildStrip(withToolBar);
    buildPanel1(panel1Height);

    m_model = new DataSetModel(cdsMain.get(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(gridName);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new CentredCheckDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ticking still works without edit triggers, because the view offers mouse and key events to
    // the delegate's editorEvent regardless of them.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSortingEnabled(false);
    m_grid->setWordWrap(false);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setMinimumWidth(12);
    m_grid->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->verticalHeader()->hide();
    QFont titles = forms::formFont(8, true);
    m_grid->horizontalHeader()->setFont(titles);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setMinimumSectionSize(20);
    // The current row stays white on navy even while the grid has no focus, so the row a search
    // will return remains visible while the user types in the search field.
    QPalette pal = m_grid->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(10, 36, 106));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_grid->setPalette(pal);
    m_layout->addWidget(m_grid, 1);
    // setModel() gives the view a new selection model, so this connection has to follow it; made
    // earlier, it would not hear of row changes.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { gridRowChanged(current); });

    buildMenus();
    resize(clientSize);
    qApp->installEventFilter(this);
}

TSearchDialog::~TSearchDialog()
{
    // Taken out before the widgets are destroyed, since the filter reads them and calls the
    // handlers.
    qApp->removeEventFilter(this);
}

// Lays the strip out as top line, button row and bevel. The row is a tool bar or a plain widget
// with a horizontal layout; ToolBar2 is set only in the first case, and this later tells
// showLocalizar which way to hide a button.
void TSearchDialog::buildStrip(bool withToolBar)
{
    Panel_ToolBar = whitePanel(this, QStringLiteral("Panel_ToolBar"));
    Panel_ToolBar->setFixedHeight(kToolBarStripHeight);
    auto *strip = new QVBoxLayout(Panel_ToolBar);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    Panel_TopToolBar = whitePanel(Panel_ToolBar, QStringLiteral("Panel_TopToolBar"));
    Panel_TopToolBar->setFixedHeight(kToolBarTopMargin);
    strip->addWidget(Panel_TopToolBar);

    QWidget *row = nullptr;
    if (withToolBar) {
        ToolBar2 = new QToolBar(Panel_ToolBar);
        ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
        ToolBar2->setMovable(false);
        ToolBar2->setFloatable(false);
        ToolBar2->setIconSize(QSize(16, 16));
        ToolBar2->setStyleSheet(QStringLiteral("QToolBar { background: white; border: none; spacing: 1px; padding: 0px 2px; }"));
        row = ToolBar2;
    } else {
        row = new QWidget(Panel_ToolBar);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(2, 0, 2, 0);
        h->setSpacing(1);
    }
    row->setFixedHeight(kToolBarStripHeight - kToolBarTopMargin - kToolBarBevel);
    m_buttonRow = row;
    strip->addWidget(row);

    B_OK = speedButton(row, QStringLiteral("B_OK"), QStringLiteral("&OK"), forms::glyphIcon(forms::Glyph::Ok, 16));
    B_Cancela = speedButton(row, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), forms::glyphIcon(forms::Glyph::Cancel, 16));
    ToolButton2 = new forms::ToolBarDivider(row);
    ToolButton2->setObjectName(QStringLiteral("ToolButton2"));
    B_Localiza = speedButton(row, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"), forms::glyphIcon(forms::Glyph::Find, 16));
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    B_Tabela = speedButton(row, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QIcon());
    if (ToolBar2) {
        // In a tool bar the action returned by addWidget governs visibility, not the widget, so
        // B_Tabela is hidden through its action here and by hide() in the other branch.
        for (QWidget *w : {static_cast<QWidget *>(B_OK), static_cast<QWidget *>(B_Cancela), ToolButton2,
                           static_cast<QWidget *>(B_Localiza), static_cast<QWidget *>(B_Tabela)})
            ToolBar2->addWidget(w)->setVisible(w != B_Tabela);
    } else {
        auto *h = static_cast<QHBoxLayout *>(row->layout());
        for (QWidget *w : {static_cast<QWidget *>(B_OK), static_cast<QWidget *>(B_Cancela), ToolButton2,
                           static_cast<QWidget *>(B_Localiza), static_cast<QWidget *>(B_Tabela)})
            h->addWidget(w);
        h->addStretch(1);
        B_Tabela->hide();
    }

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    Bevel_Panel->setFixedHeight(kToolBarBevel);
    strip->addWidget(Bevel_Panel);
    m_layout->addWidget(Panel_ToolBar);

    connect(B_OK, &QToolButton::clicked, this, [this] { run([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { run([this] { B_CancelaClick(); }); });
    connect(B_Localiza, &QToolButton::clicked, this, [this] { run([this] { B_LocalizaClick(); }); });
}

// The controls get no layout and no position here: the derived dialog places them with move() or
// setGeometry(), as the multiple-selection constructor does. RadioMaiuscula starts checked, so
// caseOption() yields Maiusculas until another button is chosen.
void TSearchDialog::buildPanel1(int height)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(height);
    m_layout->addWidget(Panel1);

    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(comparisons());
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    for (QComboBox *c : {ComboBox1, ComboBox2})
        c->setFixedHeight(21);
    Word_Search->setFixedHeight(21);

    connect(Word_Search, &QLineEdit::textChanged, this, [this] { run([this] { Word_SearchChange(); }); });
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(Word_Search->mapToGlobal(pos)); });
}

void TSearchDialog::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = PopupMenu1->addAction(QStringLiteral("&Localizar"));
    Pesquisar1->setObjectName(QStringLiteral("Pesquisar1"));
    Pesquisar1->setShortcut(QKeySequence(Qt::Key_F3));
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
    OK1->setObjectName(QStringLiteral("OK1"));
    OK1->setShortcut(QKeySequence(Qt::Key_Return));
    Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
    Cancela1->setObjectName(QStringLiteral("Cancela1"));
    Cancela1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Localizar1 = PopupMenu2->addAction(QStringLiteral("Localizar"));
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    // The short-cuts are shown in the menus; the keys themselves reach the handlers through
    // eventFilter(), which knows which control has the focus.
    for (QAction *a : {Pesquisar1, OK1, Cancela1, Localizar1})
        a->setShortcutContext(Qt::WidgetShortcut);

    connect(Pesquisar1, &QAction::triggered, this, [this] { run([this] { Pesquisar1Click(); }); });
    connect(OK1, &QAction::triggered, this, [this] { run([this] { OK1Click(); }); });
    connect(Cancela1, &QAction::triggered, this, [this] { run([this] { Cancela1Click(); }); });
    connect(Localizar1, &QAction::triggered, this, [this] { run([this] { Localizar1Click(); }); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position relative to its viewport; mapping from the grid itself
    // would shift the menu by the header's height.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(m_grid->viewport()->mapToGlobal(pos)); });
}

// The buttons are created without a position, which the caller sets. They act on the field named
// SEL, so the query must supply it.
void TSearchDialog::addMarkButtons(QWidget *parent, QSize size)
{
    b_SelecionarTodos = markButton(parent, QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                                   forms::Glyph::SelectAll, size);
    b_DesmarcarTodos = markButton(parent, QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                                  forms::Glyph::UnselectAll, size);
    b_InverterSelecao = markButton(parent, QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"),
                                   forms::Glyph::InvertSelection, size);
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { run([this] { b_SelecionarTodosClick(); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { run([this] { b_DesmarcarTodosClick(); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { run([this] { b_InverterSelecaoClick(); }); });
}

// Whatever the coloured line takes is removed from the button row, so the strip's total height
// stays fixed: a line of 2 leaves the row kToolBarStripHeight - 2 - kToolBarBevel.
void TSearchDialog::setTopLine(const QColor &colour, int height)
{
    QPalette pal = Panel_TopToolBar->palette();
    pal.setColor(QPalette::Window, colour);
    Panel_TopToolBar->setPalette(pal);
    Panel_TopToolBar->setFixedHeight(height);
    m_buttonRow->setFixedHeight(kToolBarStripHeight - height - kToolBarBevel);
}

void TSearchDialog::showLocalizar(bool visible)
{
    if (ToolBar2) {
        for (QAction *a : ToolBar2->actions()) {
            if (ToolBar2->widgetForAction(a) == B_Localiza)
                a->setVisible(visible);
        }
    } else {
        B_Localiza->setVisible(visible);
    }
}

bool TSearchDialog::run(const std::function<void()> &handler)
{
    return forms::runHandler(this, handler);
}

// ---- handlers ----

void TSearchDialog::B_OKClick()
{
    done(QDialog::Accepted);
}

void TSearchDialog::B_CancelaClick()
{
    done(QDialog::Rejected);
}

void TSearchDialog::Word_SearchChange()
{
    B_Localiza->setEnabled(!Word_Search->text().isEmpty());
}

void TSearchDialog::Word_SearchKeyDown(int key)
{
    if (key == 13)
        B_LocalizaClick();
}

void TSearchDialog::Localizar1Click()
{
    B_LocalizaClick();  // the silent abort of a search with several rows skips the next step
    focusGrid();
}

void TSearchDialog::Pesquisar1Click()
{
    B_LocalizaClick();
}

void TSearchDialog::OK1Click()
{
    B_OKClick();
}

void TSearchDialog::Cancela1Click()
{
    B_CancelaClick();
}

void TSearchDialog::b_SelecionarTodosClick()
{
    markRows(Mark::All);
}

void TSearchDialog::b_DesmarcarTodosClick()
{
    markRows(Mark::None);
}

void TSearchDialog::b_InverterSelecaoClick()
{
    markRows(Mark::Invert);
}

// ---- the query ----

void TSearchDialog::setWrappedQuery(const QString &prefix, const QString &sql, const QString &suffix, const QString &orderField)
{
    // Starts a fresh query: lines changed by an earlier search are replaced, and the null value
    // keeps that search's text from being bound again.
    m_lines = wrapQuery(prefix, sql, suffix, orderField);
    m_searchValue = Variant::null();
}

// Loads the current query into cdsMain and puts grid and dataset on the first record. The model is
// told before and after the change, on failure too, since a reset begun and not ended would leave
// the views out of step. A failed load is passed on with the dataset closed.
void TSearchDialog::openDataSet()
{
    db::Connection &connection = data::mainConnection();
    // The query object is kept between searches and rebuilt only when the connection is a
    // different one.
    if (!query || &query->connection() != &connection)
        query = std::make_unique<db::Query>(connection, QStringLiteral("query"));
    m_model->beginReload();
    try {
        cdsMain->close();
        query->close();
        query->setSql(m_lines.join(QLatin1Char('\n')));
        // The plain query of the first load need not contain this parameter, so a missing one is
        // passed over.
        if (db::Param *p = query->findParam(kSearchParam))
            p->setValue(m_searchValue);
        cdsMain->loadFrom(*query);
        query->close();
        // Kept apart from the dataset so that prepareSearch can still look up names and types
        // after closeDataSet().
        m_fieldNames.clear();
        m_fieldTypes.clear();
        for (const db::FieldDef &f : cdsMain->fieldDefs()) {
            m_fieldNames << f.name;
            m_fieldTypes << f.type;
        }
    } catch (...) {
        cdsMain->close();
        m_model->endReload();
        throw;
    }
    m_model->endReload();
    // Called after endReload(), when the view knows the new columns, since an override may set
    // column widths.
    cdsMainAfterOpen();
    cdsMain->first();
    syncCurrentRow();
}

// Leaves m_lines and the field lists alone, which is what lets a search close the rows first and
// then call prepareSearch.
void TSearchDialog::closeDataSet()
{
    m_model->beginReload();
    cdsMain->close();
    m_model->endReload();
    m_model->setIndicatorRow(-1);
}

CaseOption TSearchDialog::caseOption() const
{
    if (RadioMaiuscula->isChecked())
        return CaseOption::Maiusculas;
    if (RadioMinuscula->isChecked())
        return CaseOption::Minusculas;
    return CaseOption::Identico;
}

// Turns the controls into a search for the next openDataSet(). The checks come before anything is
// stored, so a refused field or comparison leaves m_lines and m_searchValue as they were.
void TSearchDialog::prepareSearch()
{
    const QString field = ComboBox1->currentText();
    // Looked up by name because the box may lack a field of the dataset: with SEL, A, B and SEL
    // removed from the box, B is entry 1 there but field 2 here.
    const int at = int(m_fieldNames.indexOf(field));
    // Only a field of the dataset itself reaches the query text.
    if (at < 0)
        throw DatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    const QString op = ComboBox2->currentText();
    if (!comparisons().contains(op))
        throw Error(QStringLiteral("Informe a comparação da pesquisa."));
    // The typed text travels as a value, bound to kSearchParam in openDataSet(); applySearch is
    // given just the field, the comparison and the case choice.
    m_searchValue = searchValue(Word_Search->text(), op, caseOption(), m_fieldTypes.at(at));
    applySearch(m_lines, field, op, caseOption());
}

void TSearchDialog::fillFieldList()
{
    ComboBox1->clear();
    ComboBox1->addItems(m_fieldNames);
}

void TSearchDialog::selectField(int index)
{
    // An index outside the list selects nothing rather than failing: with three entries, 3 and -1
    // both give -1. prepareSearch then works with an empty field name and refuses it if the
    // dataset has no such field.
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);
}

void TSearchDialog::selectComparison(int index)
{
    ComboBox2->setCurrentIndex(index >= 0 && index < ComboBox2->count() ? index : -1);
}

// Three outcomes: false for a closed or empty dataset, true for exactly one row, and for several
// rows no return at all, as abortSilently() ends the caller's handler once the first row is
// current. Callers may thus confirm the dialog on true.
bool TSearchDialog::onlyOneRow()
{
    if (!cdsMain->isActive() || cdsMain->isEmpty())
        return false;
    cdsMain->first();
    if (cdsMain->recordCount() > 1) {
        cdsMain->first();
        syncCurrentRow();
        abortSilently();
    }
    return true;
}

int TSearchDialog::selField()
{
    if (!cdsMain->isActive())
        openDataSet();
    return cdsMain->fieldByName(QStringLiteral("SEL")).index();
}

void TSearchDialog::markRows(Mark mark)
{
    if (!cdsMain->isActive() || cdsMain->isEmpty())
        return;
    const int sel = selField();
    const auto current = cdsMain->bookmark();
    for (int row = 0; row < cdsMain->recordCount(); ++row) {
        // Invert turns 0 into 1 and anything else into 0, so SEL values 0, 1, 0 become 1, 0, 1.
        int value = 1;
        if (mark == Mark::None)
            value = 0;
        else if (mark == Mark::Invert)
            value = cdsMain->valueAt(row, sel).toString() == QLatin1String("0") ? 1 : 0;
        cdsMain->setValueAt(row, sel, Variant::fromInt32(value));
    }
    cdsMain->gotoBookmark(current);
    // Values changed but not rows, so no reset is needed and the grid keeps its current row.
    m_model->valuesChanged();
    syncCurrentRow();
}

// ---- grid and focus ----

void TSearchDialog::gridRowChanged(const QModelIndex &current)
{
    // Runs on user moves and also when syncCurrentRow() sets the index; in the latter case the
    // dataset is already on that row, so the two do not chase each other.
    if (current.isValid() && cdsMain->isActive())
        cdsMain->moveTo(current.row());
    m_model->setIndicatorRow(current.isValid() ? current.row() : -1);
}

// Carries the dataset's record to the grid, the opposite of gridRowChanged. A closed dataset gives
// row -1, which skips the grid and clears the indicator.
void TSearchDialog::syncCurrentRow()
{
    // The grid follows the dataset's current record.
    const int row = cdsMain->isActive() ? cdsMain->recNo() : -1;
    if (row >= 0 && m_model->columnCount() > 0) {
        const QModelIndex current = m_grid->currentIndex();
        // Starts at the current column, or at 0 without one, and steps over hidden ones: with
        // column 0 hidden the loop stops at 1. It goes no further than the last column.
        int column = current.isValid() ? current.column() : 0;
        while (column < m_model->columnCount() - 1 && m_grid->isColumnHidden(column))
            ++column;
        if (!current.isValid() || current.row() != row)
            m_grid->setCurrentIndex(m_model->index(row, column));
        // Selected separately, since the current cell can already be on this row while the row is
        // not highlighted.
        m_grid->selectRow(row);
    }
    m_model->setIndicatorRow(row);
}

void TSearchDialog::setVisible(bool visible)
{
    // The layout gives the window its minimum size when it first activates. Done before the
    // native window exists, the platform is not asked to change the size hints of a window it
    // has already made (which some platforms cannot do, and say so on standard error).
    if (visible && layout() && !testAttribute(Qt::WA_WState_Created))
        layout()->activate();
    QDialog::setVisible(visible);
}

// Tag 1 marks a dialog that opens ready for typing; other values put the focus on the rows.
void TSearchDialog::FormShow()
{
    if (tag() == 1)
        focusSearchBox();
    else
        focusGrid();
}

void TSearchDialog::focusGrid()
{
    m_grid->setFocus(Qt::OtherFocusReason);
}

void TSearchDialog::focusSearchBox()
{
    Word_Search->setFocus(Qt::OtherFocusReason);
    Word_Search->selectAll();
}

void TSearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events that come before the timer has fired must not queue FormShow a second time.
    if (m_showPending)
        return;
    // The window is up before the first search runs, so a search that picks the only row can
    // close it again.
    m_showPending = true;
    // A zero timer fires once control is back in the event loop, which under Open is the one
    // exec() runs; with this object as context it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_showPending = false;
        if (isVisible())
            run([this] { FormShow(); });
    });
}

// Installed on the application, so it sees events of other objects too and lets pass whatever is
// not a key press meant for this dialog. Returning true consumes the key, which keeps QDialog from
// acting on Enter or Escape itself after the handler has run.
bool TSearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isVisible() || !forms::isFirstKeyStop(this, watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl and Alt combinations go on to their usual receivers; Shift is not tested, so Shift+F3
    // acts like F3.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The search box's own menu takes Enter there; everywhere else the form's menu does.
        if (watched == Word_Search)
            run([this] { Localizar1Click(); });
        else
            run([this] { OK1Click(); });
        return true;
    case Qt::Key_Escape:
        run([this] { Cancela1Click(); });
        return true;
    case Qt::Key_F3:
        // F3 is consumed even while the menu entry is disabled, so the focused control does not
        // react to it.
        if (Pesquisar1->isEnabled())
            run([this] { Pesquisar1Click(); });
        return true;
    default:
        return false;
    }
}

} // namespace r13::dialogs
