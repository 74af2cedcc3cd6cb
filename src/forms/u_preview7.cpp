// The report preview window; see u_preview7.h.
#include "forms/u_preview7.h"

#include "core/error.h"
#include "core/outputfile.h"
#include "forms/apperrors.h"
#include "forms/c_global_form7.h"
#include "forms/numedit.h"
#include "forms/previewfind.h"
#include "forms/printmessages.h"
#include "forms/qttranslations.h"
#include "forms/savefiledialog.h"
#include "forms/toolbarlook.h"
#include "reportengine/pdfsigner.h"
#include "reportengine/report.h"
#include "reportengine/reportviewer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace r13::forms {

using reportengine::ReportViewer;

namespace {

const QColor kNavy(0, 0, 128);

QFrame *loweredPanel(QWidget *parent, const QString &name, int width, int height)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setFixedSize(width, height);
    return panel;
}

QLabel *navyLabel(QWidget *parent, const QString &name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kNavy);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A large tool-bar button: glyph above caption, flat, never taking the focus from the page box.
QToolButton *bigButton(QWidget *parent, const QString &name, const QString &caption, const QString &hint, Glyph glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(glyphIcon(glyph, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(65, 50);
    return button;
}

QToolButton *pageButton(QWidget *parent, const QString &name, const QString &hint, Glyph glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(glyphIcon(glyph, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(25, 25);
    return button;
}

} // namespace

TCF_Preview7::TCF_Preview7(QWidget *parent) : QDialog(parent)
{
    installQtTranslations();
    setObjectName(QStringLiteral("CF_Preview7"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(formFont());
    resize(941, 658);

    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setBackgroundColor(palette().color(QPalette::Dark));
    ppViewer1->setPageSpacing(30);
    ppViewer1->setPageColor(Qt::white);
    ppViewer1->setZoomPercentage(100);
    ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);

    buildToolBar();
    FindBar = new PreviewFindBar(ppViewer1, this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(15);
    auto *statusLayout = new QHBoxLayout(Panel1);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    L_Status = new QLabel(QStringLiteral("..."), Panel1);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFont(formFont(8, true));
    QPalette statusPalette = L_Status->palette();
    statusPalette.setColor(QPalette::WindowText, Qt::black);
    L_Status->setPalette(statusPalette);
    statusLayout->addWidget(L_Status);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(FindBar);
    layout->addWidget(ppViewer1, 1);
    layout->addWidget(Panel1);
    // The window's minimum size is settled once, now, before it has a platform window, with room
    // for the find bar: changed while the window is shown (as the find bar opens), it would be
    // sent to the window system each time, which the off-screen platform warns about.
    layout->activate();
    setMinimumSize(minimumSize() + QSize(0, FindBar->sizeHint().height()));
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    buildMenu();

    connect(ppViewer1, &ReportViewer::pageChanged, this, [this] { ppViewer1PageChange(); });
    connect(ppViewer1, &ReportViewer::statusChanged, this,
            [this](const QString &text) { ppViewer1StatusChange(text); });
    connect(ppViewer1, &ReportViewer::pageCountChanged, this, [this] { showPageCount(); });
    // Scrolling with the mouse or the scroll bars is moving too.
    for (QScrollBar *bar : {ppViewer1->verticalScrollBar(), ppViewer1->horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { m_lastAsked = false; });
    connect(NumEdit1, &TNumEdit::entered, this, [this] { runHandler(this, [this] { NumEdit1Enter(); }); });
    connect(NumEdit1, &TNumEdit::exited, this, [this] { runHandler(this, [this] { NumEdit1Exit(); }); });
    connect(NumEdit1, &TNumEdit::keyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
        runHandler(this, [&] { NumEdit1KeyDown(key, shift); });
    });
    NumEdit1->installEventFilter(this);
}

TCF_Preview7::~TCF_Preview7() = default;

void TCF_Preview7::buildToolBar()
{
    ToolBar1 = new QFrame(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(55);
    ToolBar1->setStyleSheet(QStringLiteral("QFrame#ToolBar1 { border-bottom: 1px solid palette(mid); }"));
    auto *bar = new QHBoxLayout(ToolBar1);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(0);

    B_Sair = bigButton(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                       Glyph::Exit);
    B_Sair->setFont(formFont(8, true));
    QPalette navy = B_Sair->palette();
    navy.setColor(QPalette::ButtonText, kNavy);
    B_Sair->setPalette(navy);
    B_Imprime = bigButton(ToolBar1, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                          QStringLiteral("Imprimir o relatório"), Glyph::Printer);
    B_ExportaPdf = bigButton(ToolBar1, QStringLiteral("B_ExportaPdf"), QStringLiteral("P&DF"),
                             QStringLiteral("Exportar o relatório em PDF"), Glyph::Pdf);
    B_ExportaPlanilha = bigButton(ToolBar1, QStringLiteral("B_ExportaPlanilha"), QStringLiteral("P&lanilha"),
                                  QStringLiteral("Salvar o relatório em planilha (XLSX)"), Glyph::Spreadsheet);
    B_ExportaPlanilha->setVisible(false);
    ToolButton7 = new ToolBarDivider(ToolBar1, 8);
    ToolButton7->setObjectName(QStringLiteral("ToolButton7"));

    Panel4 = new QFrame(ToolBar1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *panels = new QHBoxLayout(Panel4);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);

    buildPagingPanel();
    buildZoomPanel();
    panels->addWidget(Panel2);
    panels->addWidget(Panel3);

    bar->addWidget(B_Sair);
    bar->addWidget(B_Imprime);
    bar->addWidget(B_ExportaPdf);
    bar->addWidget(B_ExportaPlanilha);
    bar->addWidget(ToolButton7);
    bar->addWidget(Panel4);
    bar->addStretch(1);

    connect(B_Sair, &QToolButton::clicked, this, [this] { runHandler(this, [this] { B_SairClick(); }); });
    connect(B_Imprime, &QToolButton::clicked, this, [this] { runHandler(this, [this] { B_ImprimeClick(); }); });
    connect(B_ExportaPdf, &QToolButton::clicked, this, [this] { runHandler(this, [this] { B_ExportaPdfClick(); }); });
    connect(B_ExportaPlanilha, &QToolButton::clicked, this, [this] { runHandler(this, [this] { B_ExportaPlanilhaClick(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { ppViewer1->firstPage(); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { ppViewer1->priorPage(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { ppViewer1->nextPage(); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { goToLastPage(); });
    connect(AdrockComboBox1, &QComboBox::activated, this,
            [this] { runHandler(this, [this] { AdrockComboBox1Change(); }); });
}

void TCF_Preview7::buildPagingPanel()
{
    // The page box between the first/previous and next/last buttons, and the page count
    // (what is known of it while the pages are still being laid out). Both are wide enough for
    // the largest count a report reaches, 99.999 pages, in their own fonts.
    Panel2 = loweredPanel(Panel4, QStringLiteral("Panel2"), 195, 49);
    auto *paging = new QVBoxLayout(Panel2);
    paging->setContentsMargins(3, 1, 3, 2);
    paging->setSpacing(0);
    Label2 = navyLabel(Panel2, QStringLiteral("Label2"), QStringLiteral("Paginação"));
    auto *row = new QHBoxLayout;
    row->setSpacing(1);
    SpeedButton3 = pageButton(Panel2, QStringLiteral("SpeedButton3"), QStringLiteral("Primeira página"), Glyph::First);
    SpeedButton4 = pageButton(Panel2, QStringLiteral("SpeedButton4"), QStringLiteral("Página anterior"), Glyph::Previous);
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setFont(formFont(10, true));
    NumEdit1->setFixedSize(qMax(34, QFontMetrics(NumEdit1->font()).horizontalAdvance(QStringLiteral("99.999")) + 14), 24);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignCenter);
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    L_TotalPaginas = new QLabel(Panel2);
    L_TotalPaginas->setObjectName(QStringLiteral("L_TotalPaginas"));
    L_TotalPaginas->setFixedWidth(L_TotalPaginas->fontMetrics().horizontalAdvance(QStringLiteral("de 99.999+")) + 6);
    L_TotalPaginas->setAlignment(Qt::AlignCenter);
    SpeedButton5 = pageButton(Panel2, QStringLiteral("SpeedButton5"), QStringLiteral("Próxima página"), Glyph::Next);
    SpeedButton6 = pageButton(Panel2, QStringLiteral("SpeedButton6"), QStringLiteral("Última página"), Glyph::Last);
    row->addWidget(SpeedButton3);
    row->addWidget(SpeedButton4);
    row->addWidget(NumEdit1);
    row->addWidget(L_TotalPaginas);
    row->addWidget(SpeedButton5);
    row->addWidget(SpeedButton6);
    paging->addWidget(Label2);
    paging->addLayout(row);
    Panel2->setFixedWidth(4 * 25 + 5 * row->spacing() + NumEdit1->width() + L_TotalPaginas->width() + 6 + 2 * Panel2->frameWidth());
}

void TCF_Preview7::buildZoomPanel()
{
    Panel3 = loweredPanel(Panel4, QStringLiteral("Panel3"), 150, 49);
    auto *zoom = new QVBoxLayout(Panel3);
    zoom->setContentsMargins(6, 1, 6, 4);
    zoom->setSpacing(1);
    Label3 = navyLabel(Panel3, QStringLiteral("Label3"), QStringLiteral("Zoom"));
    AdrockComboBox1 = new QComboBox(Panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    AdrockComboBox1->setFixedWidth(136);  // the captions need a little more room than the original font did
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    zoom->addWidget(Label3);
    zoom->addWidget(AdrockComboBox1);
}

void TCF_Preview7::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const QString &name, const QString &caption, const QKeySequence &shortcut) {
        QAction *action = PopupMenu1->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the short-cut works anywhere in the window
        return action;
    };
    Imprime1 = item(QStringLiteral("Imprime1"), QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N1 = PopupMenu1->addSeparator();
    Irparapgina1 = item(QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = item(QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    Localizar1 = item(QStringLiteral("Localizar1"), QStringLiteral("Localizar ..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    ExportaPdf1 = item(QStringLiteral("ExportaPdf1"), QStringLiteral("Exportar PDF ..."), QKeySequence());
    // Offered with the button: only for a report that has a workbook writer.
    ExportaPlanilha1 = item(QStringLiteral("ExportaPlanilha1"), QStringLiteral("Salvar planilha ..."), QKeySequence());
    ExportaPlanilha1->setVisible(false);
    N3 = PopupMenu1->addSeparator();
    Sair1 = item(QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));

    connect(Imprime1, &QAction::triggered, this, [this] { B_Imprime->click(); });
    connect(Irparapgina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); });
    connect(Localizar1, &QAction::triggered, this, [this] { FindBar->open(); });
    connect(ExportaPdf1, &QAction::triggered, this, [this] { B_ExportaPdf->click(); });
    connect(ExportaPlanilha1, &QAction::triggered, this, [this] { B_ExportaPlanilha->click(); });
    connect(Sair1, &QAction::triggered, this, [this] { B_Sair->click(); });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(mapToGlobal(pos)); });
}

void TCF_Preview7::attach(reportengine::Report *Report)
{
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = Report;
    ppViewer1->setReport(Report);
    connectReport();
}

void TCF_Preview7::connectReport()
{
    if (!m_report)
        return;
    connect(m_report, &reportengine::Report::finished, this, [this] { showPageCount(); });
    connect(m_report, &reportengine::Report::failed, this, [this](const QString &message) {
        reportError(this, message);  // the status line keeps the message too
    });
}

void TCF_Preview7::Execute(reportengine::Report *Report)
{
    attach(Report);
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
}

void TCF_Preview7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCF_Preview7::FormShow()
{
    Executed = false;
    AdrockComboBox1->setCurrentIndex(0);  // the viewer already fits the page width
    L_TotalPaginas->clear();
    NumEdit1->setFocus(Qt::OtherFocusReason);
    // The page box produces the report when it gets the focus. Where the window system does not
    // activate the window at once, the report is produced anyway.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !Executed)
            runHandler(this, [this] { NumEdit1Enter(); });
    });
}

void TCF_Preview7::produce()
{
    ppViewer1->produce();
    ++m_productions;
}

void TCF_Preview7::NumEdit1Enter()
{
    if (Executed)
        return;
    Executed = true;
    produce();
}

void TCF_Preview7::NumEdit1Exit()
{
    // Numbers outside the report are clamped by the viewer; the box then shows where it went.
    const int page = NumEdit1->fixedText(NumEdit1->value()).toInt();
    ppViewer1->gotoPage(page);
    if (ppViewer1->currentPage() > 0)
        NumEdit1->setValue(ppViewer1->currentPage());
}

void TCF_Preview7::NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    shift &= ~Qt::KeypadModifier;
    const bool ctrl = shift == Qt::ControlModifier;
    QScrollBar *vertical = ppViewer1->verticalScrollBar();
    QScrollBar *horizontal = ppViewer1->horizontalScrollBar();
    const auto scrollBy = [](QScrollBar *bar, int steps) { bar->setValue(bar->value() + steps * bar->singleStep()); };
    // Any other way of moving through the report takes back a wish for its end.
    if (!(key == Qt::Key_End && ctrl))
        m_lastAsked = false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        break;
    case Qt::Key_PageUp:
        // At the top of a page, the end of the page before it (the first page stays put).
        if (vertical->value() == 0) {
            if (ppViewer1->currentPage() > 1) {
                ppViewer1->priorPage();
                vertical->setValue(vertical->maximum());
            }
        } else {
            scrollBy(vertical, -10);
        }
        break;
    case Qt::Key_PageDown:
        // At the bottom of a page, the top of the next one (the last page stays put).
        if (vertical->value() >= vertical->maximum()) {
            if (ppViewer1->currentPage() < ppViewer1->pageCount()) {
                ppViewer1->nextPage();
                vertical->setValue(0);
            }
        } else {
            scrollBy(vertical, 10);
        }
        break;
    case Qt::Key_End:
        if (ctrl)
            goToLastPage();
        else
            vertical->setValue(vertical->maximum());
        break;
    case Qt::Key_Home:
        if (ctrl)
            ppViewer1->firstPage();
        else
            vertical->setValue(0);
        break;
    case Qt::Key_Left:
        scrollBy(horizontal, -1);
        break;
    case Qt::Key_Right:
        scrollBy(horizontal, 1);
        break;
    case Qt::Key_Up:
        scrollBy(vertical, -1);
        break;
    case Qt::Key_Down:
        scrollBy(vertical, 1);
        break;
    default:
        break;
    }
}

void TCF_Preview7::ppViewer1PageChange()
{
    m_lastAsked = false;  // goToLastPage() sets it again after its own move
    NumEdit1->setValue(ppViewer1->currentPage());
}

void TCF_Preview7::ppViewer1StatusChange(const QString &text)
{
    m_viewerStatus = text;
    // The person asked for the last page while pages are still coming: the page shown is the
    // last one laid out when they asked, and there are more.
    if (m_lastAsked && m_report && m_report->isRunning()) {
        L_Status->setText(QStringLiteral("Página %1 de %2 montadas até agora; mais páginas a seguir...")
                              .arg(moduleLocale().toString(ppViewer1->currentPage()),
                                   moduleLocale().toString(ppViewer1->pageCount())));
        return;
    }
    L_Status->setText(text);
}

void TCF_Preview7::goToLastPage()
{
    ppViewer1->lastPage();
    m_lastAsked = m_report && m_report->isRunning();
    ppViewer1StatusChange(m_viewerStatus);
}

void TCF_Preview7::showPageCount()
{
    // While pages are still being laid out, the pages so far, marked as not yet all.
    const int count = ppViewer1->pageCount();
    const bool known = m_report && m_report->isFinished() && !m_report->isRunning();
    const QString pages = moduleLocale().toString(count);
    if (known)
        L_TotalPaginas->setText(QStringLiteral("de %1").arg(pages));
    else
        L_TotalPaginas->setText(count > 0 ? QStringLiteral("de %1+").arg(pages) : QString());
    if (known && m_lastAsked) {
        // The person asked for the end while it was not known yet and has not moved since: the
        // end, now that it is.
        m_lastAsked = false;
        ppViewer1->lastPage();
    }
    ppViewer1StatusChange(m_viewerStatus);
}

void TCF_Preview7::AdrockComboBox1Change()
{
    const QString choice = AdrockComboBox1->currentText();
    if (choice == QStringLiteral("Largura da Página")) {
        ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    } else if (choice == QStringLiteral("Página Inteira")) {
        ppViewer1->setZoomSetting(ReportViewer::ZoomSetting::WholePage);
    } else if (choice == QLatin1String("Tamanho Normal")) {
        ppViewer1->setZoomPercentage(100);
    } else if (choice.endsWith(QLatin1Char('%'))) {
        ppViewer1->setZoomPercentage(choice.chopped(1).toInt());
    }
    NumEdit1->setFocus(Qt::OtherFocusReason);
}

void TCF_Preview7::B_ImprimeClick()
{
    if (!m_report)
        return;
    if (!hasPrinter()) {
        warnNoPrinter(this, PrintPlace::Preview);
        return;
    }
    QPrinter printer;
    printer.setDocName(m_report->reportTemplate().settings.documentName);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // While pages are still being laid out the last page number is not known yet.
    const int last = m_report->isRunning() ? kMaxPrintPages : std::max(1, m_report->pageCount());
    dialog.setMinMax(1, last);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printReport(reportengine::PrintOptions::fromPrinter(printer));
}

void TCF_Preview7::printReport(const reportengine::PrintOptions &options)
{
    L_Status->setText(QStringLiteral("Imprimindo..."));
    try {
        printWithMessages(*m_report, options);
    } catch (...) {
        L_Status->setText(QStringLiteral("O relatório não foi impresso"));
        throw;
    }
    L_Status->setText(options.outputFile.isEmpty()
                          ? QStringLiteral("Relatório enviado para a impressora")
                          : QStringLiteral("Relatório gravado em %1").arg(QDir::toNativeSeparators(options.outputFile)));
}

void TCF_Preview7::B_ExportaPdfClick()
{
    if (!m_report)
        return;
    const QString path = chooseSaveFile(this, {QStringLiteral("Exportar PDF"),
                                               m_report->reportTemplate().settings.documentName + QStringLiteral(".pdf"),
                                               QStringLiteral("PDF (*.pdf)"), &TCF_Preview7::pdfFileName});
    if (!path.isEmpty())
        exportPdf(path);
}

QString TCF_Preview7::pdfFileName(const QString &typed)
{
    // A device or a pipe chosen by name is written as it is, as the export writes one.
    const QFileInfo fi(typed);
    if (fi.exists() && !fi.isFile() && !fi.isDir())
        return typed;
    if (typed.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return typed;
    return typed + QStringLiteral(".pdf");
}

void TCF_Preview7::exportPdf(const QString &path)
{
    // The certificate is checked before the report is written: a refusal leaves no file.
    const std::unique_ptr<reportengine::PdfSigner> signer = m_signerSource ? m_signerSource() : nullptr;
    L_Status->setText(QStringLiteral("Gravando PDF..."));
    // The rules of every report output: a file is replaced only when the new one is complete, a
    // pipe or device is written in place, a write-protected file or one the report reads is refused.
    OutputFile output(path);
    const int pages = m_report->exportPdf(output.path(), signer.get());
    output.commit();
    L_Status->setText(QStringLiteral("PDF%1 gravado em %2 (%3 página(s))")
                          .arg(signer ? QStringLiteral(" assinado") : QString(), QDir::toNativeSeparators(path))
                          .arg(pages));
}

void TCF_Preview7::setWorkbookWriter(WorkbookWriter writer)
{
    m_workbookWriter = std::move(writer);
    B_ExportaPlanilha->setVisible(bool(m_workbookWriter));
    ExportaPlanilha1->setVisible(bool(m_workbookWriter));
}

void TCF_Preview7::B_ExportaPlanilhaClick()
{
    if (!m_report || !m_workbookWriter)
        return;
    const auto workbookFile = [](const QString &typed) {
        return typed.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? typed : typed + QStringLiteral(".xlsx");
    };
    const QString path = chooseSaveFile(this, {QStringLiteral("Salvar planilha"),
                                               m_report->reportTemplate().settings.documentName + QStringLiteral(".xlsx"),
                                               QStringLiteral("Planilha (*.xlsx)"), workbookFile});
    if (!path.isEmpty())
        exportWorkbook(path);
}

void TCF_Preview7::exportWorkbook(const QString &path)
{
    if (!m_workbookWriter)
        return;
    L_Status->setText(QStringLiteral("Gravando planilha..."));
    m_workbookWriter(path);
    L_Status->setText(QStringLiteral("Planilha gravada em %1").arg(QDir::toNativeSeparators(path)));
}

void TCF_Preview7::B_SairClick()
{
    close();
}

void TCF_Preview7::done(int result)
{
    // Closing while pages are still being laid out stops the run.
    if (m_report && m_report->isRunning())
        m_report->cancel();
    QDialog::done(result);
}

bool TCF_Preview7::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NumEdit1 && event->type() == QEvent::ShortcutOverride) {
        // The window's short-cuts come before the page box's own (Ctrl+Z is the zoom list here,
        // not undo).
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (QAction *action : actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
                return true;  // left unaccepted: the short-cut fires
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace r13::forms
