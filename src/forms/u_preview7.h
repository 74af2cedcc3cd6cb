// TCF_Preview7: the module's on-screen preview of a report. It wraps the report engine's viewer
// in a maximised window with a large-button tool bar (close, print, PDF, page navigation with the
// page box, zoom list), a status line that follows the engine's progress, keyboard navigation
// through the pages from the page box, and a context menu.
//
// The PDF and workbook exports ask for their file through the module's own dialog
// (savefiledialog.h). Ctrl+End or the last-page button while pages are still being laid out goes
// to the last page so far, and to the end once it is known unless the person moved meanwhile.
//
// Execute() attaches a report and shows the window modally. The report is produced into the
// viewer once per showing, when the page box first gets the focus (it is the first control, so
// that is as soon as the window shows); going back to the page box later does not produce it
// again. Errors of the engine while producing, printing or exporting are reported as the message
// loop does; the window stays open.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace r13::reportengine {
class PdfSigner;
class Report;
class ReportViewer;
struct PrintOptions;
}

namespace r13::forms {

class PreviewFindBar;
class TNumEdit;

class TCF_Preview7 : public QDialog {
    Q_OBJECT
public:
    explicit TCF_Preview7(QWidget *parent = nullptr);
    ~TCF_Preview7() override;

    // Attaches `Report` (not owned; it must outlive the window) and shows the window modally,
    // maximised. Returns when the window closes.
    void Execute(reportengine::Report *Report);
    // Attaches the report without showing the window (tests show it themselves).
    void attach(reportengine::Report *Report);

    // True once the report has been produced for this showing.
    bool executed() const { return Executed; }
    // How many times the report was produced into the viewer since the window was made.
    int productions() const { return m_productions; }

    // The steps behind the tool bar, for callers that already know where the output goes.
    void printReport(const reportengine::PrintOptions &options);
    void exportPdf(const QString &path);
    // The file a name typed in the PDF dialog stands for: with ".pdf" added unless it has it, or
    // as typed when it names a device or a pipe.
    static QString pdfFileName(const QString &typed);
    // Where the PDF button gets its signer, asked once per PDF (null: unsigned). Without a
    // source the PDF is not signed.
    using SignerSource = std::function<std::unique_ptr<reportengine::PdfSigner>()>;
    void setPdfSignerSource(SignerSource source) { m_signerSource = std::move(source); }
    // Writes the report shown as a workbook to the file it is given (the report's own writer:
    // the window knows pages, not rows). Without one the "Planilha" button stays hidden.
    using WorkbookWriter = std::function<void(const QString &path)>;
    void setWorkbookWriter(WorkbookWriter writer);
    void exportWorkbook(const QString &path);

    // Components (owned by the window).
    reportengine::ReportViewer *ppViewer1 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *L_Status = nullptr;
    QFrame *ToolBar1 = nullptr;
    QToolButton *B_Sair = nullptr;
    QToolButton *B_Imprime = nullptr;
    QToolButton *B_ExportaPdf = nullptr;
    QToolButton *B_ExportaPlanilha = nullptr;
    QWidget *ToolButton7 = nullptr;
    QFrame *Panel4 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    TNumEdit *NumEdit1 = nullptr;
    QLabel *L_TotalPaginas = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    QFrame *Panel3 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *AdrockComboBox1 = nullptr;
    PreviewFindBar *FindBar = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Imprime1 = nullptr;
    QAction *N1 = nullptr;
    QAction *Irparapgina1 = nullptr;
    QAction *Zoom1 = nullptr;
    QAction *Localizar1 = nullptr;
    QAction *ExportaPdf1 = nullptr;
    QAction *ExportaPlanilha1 = nullptr;
    QAction *N3 = nullptr;
    QAction *Sair1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildPagingPanel();  // page buttons, page box and page count (Panel2)
    void buildZoomPanel();    // the zoom list (Panel3)
    void buildMenu();
    void connectReport();

    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    void NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift);
    void ppViewer1PageChange();
    void ppViewer1StatusChange(const QString &text);
    void AdrockComboBox1Change();
    void B_ImprimeClick();
    void B_ExportaPdfClick();
    void B_ExportaPlanilhaClick();
    void B_SairClick();
    void produce();
    void showPageCount();
    // Ctrl+End and the last-page button: the last page laid out so far.
    void goToLastPage();

    QPointer<reportengine::Report> m_report;
    SignerSource m_signerSource;
    WorkbookWriter m_workbookWriter;
    bool Executed = false;
    int m_productions = 0;
    // The last page was asked for while pages were still coming, and the person has not moved
    // since: when the last page is known, the window goes there.
    bool m_lastAsked = false;
    QString m_viewerStatus;     // the viewer's own status text
};

} // namespace r13::forms
