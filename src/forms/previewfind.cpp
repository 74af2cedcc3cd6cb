// The preview window's find bar and hit marker; see previewfind.h.
#include "forms/previewfind.h"

#include "forms/c_global_form7.h"
#include "reportengine/report.h"
#include "reportengine/reportviewer.h"
#include "reportengine/textmeasurer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace r13::forms {

namespace {

// Searches the drawn text of report pages and lays a translucent box over the match. findNext()
// walks the drawing operations page by page, findFolded() compares each text in folded form, and
// the hit is kept as a page number, an operation index and a rectangle in millimetres. showHit()
// scrolls the viewer to that rectangle, and updateMarker() turns it into viewport pixels.
// Scrolling, page changes and resizing call updateMarker() again, so the stored millimetres stay
// the one source for the marker's place. A hit page of 0 means there is no hit.
constexpr double kMmPerPoint = 25.4 / 72.0;

// A translucent box over the viewer's viewport; it lets the mouse through.
class HitMarker : public QWidget {
public:
    // Being a child of the viewport, the marker takes viewport coordinates in setGeometry(). It
    // starts hidden, and updateMarker() shows it.
    explicit HitMarker(QWidget *viewport) : QWidget(viewport)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 200, 0, 90));
        p.setPen(QPen(QColor(230, 120, 0), 2));
        // Pulled in by one pixel so that the 2-pixel pen falls wholly inside the widget instead of
        // being clipped at its edge.
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

} // namespace

// Each kept character gives exactly one folded character, so text and origin stay the same length.
// "AÇÃO" gives "acao" with origins 0, 1, 2, 3; if its accents are separate marks, they are skipped
// and the origins are 0, 1, 3, 5.
FoldedText foldForFind(const QString &text)
{
    FoldedText out;
    out.text.reserve(text.size());
    out.origin.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        // An accent typed as a mark of its own goes, as does one that is part of its letter.
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Loops because a decomposition can itself be decomposable: "ấ" gives "â" plus a mark,
        // then "a" plus a mark. Only canonical decompositions are followed, so ligatures and other
        // compatibility forms stay as they are.
        while (c.decompositionTag() == QChar::Canonical) {
            const QString parts = c.decomposition();
            if (parts.isEmpty() || parts[0] == c)
                break;
            c = parts[0];
        }
        out.text += c.toCaseFolded();
        out.origin.push_back(int(i));
    }
    return out;
}

std::pair<int, int> findFolded(const QString &text, const QString &needle)
{
    const FoldedText hay = foldForFind(text);
    const QString folded = foldForFind(needle).text;
    // A needle that is empty, or made only of accent marks, folds to nothing. It must stop here:
    // an empty string is found at 0, and the index of its last character below would be -1.
    if (folded.isEmpty())
        return {-1, 0};
    const qsizetype at = hay.text.indexOf(folded);
    if (at < 0)
        return {-1, 0};
    const int start = hay.origin[std::size_t(at)];
    // The end comes from the last matched character, not from the needle's length, since dropped
    // marks make the two differ. With "AÇÃO" written with separate marks, "aca" matches origins 0
    // to 3, end becomes 4, and the mark at 4 extends it to 5.
    int end = hay.origin[std::size_t(at + folded.size() - 1)] + 1;
    // Marks that follow the last letter belong to it.
    while (end < text.size() && text[end].category() == QChar::Mark_NonSpacing)
        ++end;
    return {start, end - start};
}

PreviewFindBar::PreviewFindBar(reportengine::ReportViewer *viewer, QWidget *parent)
    : QFrame(parent), m_viewer(viewer)
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    auto *label = new QLabel(QStringLiteral("Localizar:"), this);
    label->setFont(formFont(8, true));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setFixedWidth(220);
    m_text->installEventFilter(this);
    auto *next = new QToolButton(this);
    next->setText(QStringLiteral("Próxima"));
    next->setToolTip(QStringLiteral("Localizar a próxima ocorrência (Enter)"));
    // Without focus on the buttons, a click leaves the caret in the text box, where Enter and Esc
    // are handled.
    next->setFocusPolicy(Qt::NoFocus);
    auto *closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("×"));
    closeButton->setToolTip(QStringLiteral("Fechar a busca (Esc)"));
    closeButton->setAutoRaise(true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    m_result = new QLabel(this);
    layout->addWidget(label);
    layout->addWidget(m_text);
    layout->addWidget(next);
    layout->addWidget(m_result, 1);
    layout->addWidget(closeButton);
    connect(next, &QToolButton::clicked, this, [this] { findNext(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
    // textEdited reports only the person's edits, so a setText() from code would not reset the
    // hit.
    connect(m_text, &QLineEdit::textEdited, this, [this] {
        // A new text searches again from the page on screen.
        m_hitPage = 0;
        m_hitOp = -1;
        m_result->clear();
        updateMarker();
    });

    m_viewport = viewer->viewport();
    m_marker = new HitMarker(m_viewport);
    m_viewport->installEventFilter(this);
    connect(viewer->verticalScrollBar(), &QScrollBar::valueChanged, this, &PreviewFindBar::updateMarker);
    connect(viewer->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PreviewFindBar::updateMarker);
    connect(viewer, &reportengine::ReportViewer::pageChanged, this, &PreviewFindBar::updateMarker);
    hide();
}

void PreviewFindBar::open()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

// The hit itself is kept, so a later search with the same text goes on behind it. The bar is
// hidden first, which also makes updateMarker() keep the marker hidden.
void PreviewFindBar::close()
{
    hide();
    if (m_marker)
        m_marker->hide();
    if (auto *w = parentWidget())
        w->setFocus();
}

bool PreviewFindBar::findNext()
{
    reportengine::Report *report = m_viewer ? m_viewer->report() : nullptr;
    const QString needle = m_text->text();
    if (!report || needle.isEmpty())
        return false;
    const int count = report->pageCount();
    int page = m_hitPage > 0 ? m_hitPage : std::max(1, m_viewer->currentPage());
    // Only the first page visited starts part-way, at the operation after the last hit; without a
    // hit the search starts at the first operation of the page on screen.
    int from = m_hitPage > 0 ? m_hitOp + 1 : 0;
    // Every page once, and the start page again up to where the search began.
    for (int step = 0; step <= count; ++step) {
        // Report::page() is asked with a 0-based index, while page numbers here count from 1.
        reportengine::PagePtr p = report->page(page - 1);
        if (p) {
            for (int i = from; i < int(p->ops.size()); ++i) {
                const reportengine::DrawOp &op = p->ops[i];
                if (op.kind != reportengine::DrawOp::Text || op.index < 0 || op.index >= p->texts.size())
                    continue;
                const QString &text = p->texts.at(op.index);
                const auto [start, length] = findFolded(text, needle);
                if (start < 0)
                    continue;
                m_hitPage = page;
                m_hitOp = i;
                // The mark covers the printed characters that matched, measured as the page drew them.
                const reportengine::TextMeasurer measure;
                // The text before the match is measured in the same face and size, and its width
                // is added to the operation's x to reach the first matched character.
                const double left = op.x + measure.advanceMm(op.face, op.size, QStringView(text).left(start));
                const double width = measure.advanceMm(op.face, op.size, QStringView(text).mid(start, length));
                const double height = op.size * kMmPerPoint;
                // The box reaches 0.85 of the height above op.y and 0.30 below it. At size 10 the
                // height is 3.53 mm, so it runs from about 3.0 mm above to 1.06 mm below. The
                // minimum width keeps a match with no advance visible.
                m_hitRect = QRectF(left, op.y - height * 0.85, std::max(width, 0.5), height * 1.15);
                m_result->setText(QStringLiteral("Página %1").arg(reportengine::countText(page)));
                showHit();
                return true;
            }
        }
        from = 0;
        // With 3 pages and a hit on page 2, the visits are 2, 3, 1 and 2 again, the last from its
        // first operation. The max() avoids a remainder by zero when there are no pages.
        page = page % std::max(1, count) + 1;
    }
    m_hitPage = 0;
    m_hitOp = -1;
    m_result->setText(QStringLiteral("Texto não encontrado"));
    if (m_marker)
        m_marker->hide();
    return false;
}

// Needs m_hitPage and m_hitRect already set. The page is changed first because the scroll
// positions worked out below are measured from the top of that page.
void PreviewFindBar::showHit()
{
    m_viewer->gotoPage(m_hitPage);
    // Bring the hit to the upper third of the view, and into view sideways.
    const double k = m_viewer->scale();
    const int spacing = m_viewer->pageSpacing();
    const QSize view = m_viewer->viewport()->size();
    QScrollBar *v = m_viewer->verticalScrollBar();
    QScrollBar *h = m_viewer->horizontalScrollBar();
    // With spacing 10, scale 4, a hit at 100 mm and a view 600 high, the value is 10 + 400 - 200 =
    // 210, which puts the hit 200 pixels down. The scroll bar limits values outside its range.
    v->setValue(spacing + int(m_hitRect.top() * k) - view.height() / 3);
    const int left = spacing + int(m_hitRect.left() * k);
    const int right = spacing + int(m_hitRect.right() * k);
    if (left < h->value() || right > h->value() + view.width())
        h->setValue(left - view.width() / 4);
    // Called directly because a scroll bar whose value did not change sends no signal.
    updateMarker();
}

void PreviewFindBar::updateMarker()
{
    if (!m_marker)
        return;
    if (!m_viewer || m_hitPage == 0 || m_viewer->currentPage() != m_hitPage || !isVisible()) {
        m_marker->hide();
        return;
    }
    // Where the viewer puts the page: centred when it is narrower than the view, else scrolled.
    const double k = m_viewer->scale();
    const int spacing = m_viewer->pageSpacing();
    const QSize view = m_viewer->viewport()->size();
    const QSizeF paper = m_viewer->report()->pageSizeMm();
    const int pageWidth = qRound(paper.width() * k);
    // A 600-pixel page with spacing 10 in a 1000-pixel view starts at 200. Once page and margins
    // no longer fit, the left margin less the scroll position gives the start, which may be
    // negative.
    const int x0 = pageWidth + 2 * spacing < view.width() ? (view.width() - pageWidth) / 2
                                                          : spacing - m_viewer->horizontalScrollBar()->value();
    const int y0 = spacing - m_viewer->verticalScrollBar()->value();
    const QRect box(QPoint(x0 + int(m_hitRect.left() * k) - 2, y0 + int(m_hitRect.top() * k) - 2),
                    QPoint(x0 + int(m_hitRect.right() * k) + 2, y0 + int(m_hitRect.bottom() * k) + 2));
    m_marker->setGeometry(box);
    m_marker->show();
    m_marker->raise();
}

bool PreviewFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Esc closes the bar, not the window, while the text box has the focus.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // Accepting the override makes Qt deliver Esc as an ordinary key press, handled
                // below, instead of triggering a shortcut.
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                close();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                findNext();
                // Consumed, so Enter does not travel on to the text box or to a default button of
                // the window.
                return true;
            }
        }
    } else if (watched == m_viewport && event->type() == QEvent::Resize && m_viewer) {
        updateMarker();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace r13::forms
