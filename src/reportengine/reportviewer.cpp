// The viewer widget: one page at a time, scaled, with scroll bars over the page and its margin.
#include "reportengine/reportviewer.h"

#include "reportengine/report.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace r13::reportengine {

namespace {
// Bounds memory, since an image takes 4 bytes per device pixel: an A4 page at 10 pixels per mm is
// 2100 x 2970, about 25 MB.
constexpr std::size_t kCachedImages = 3;
}

ReportViewer::ReportViewer(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    m_background = palette().color(QPalette::Dark);
    viewport()->setAutoFillBackground(false);
    // With this attribute Qt does not erase the viewport first, so paintEvent() must fill the
    // whole event rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::setReport(Report *report)
{
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    m_report = report;
    m_cache.clear();
    m_page = 0;
    if (report) {
        connect(report, &Report::pageAdded, this, &ReportViewer::onPageAdded);
        connect(report, &Report::statusChanged, this, &ReportViewer::onStatus);
        connect(report, &Report::finished, this, [this] { onStatus(QString()); });
        // The pages laid out before the connection was made sent their signals already, so the
        // count is replayed here; m_page being 0, this shows page 1.
        if (report->pageCount() > 0)
            onPageAdded(report->pageCount());
    }
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::produce()
{
    if (!m_report)
        return;
    // Cached images are keyed by page number and scale only. Left in place, page 1 of the previous
    // run would be shown for page 1 of this one.
    m_cache.clear();
    // Zero makes onPageAdded() open page 1 when the new run's first page arrives.
    m_page = 0;
    emit pageCountChanged(0);
    m_report->start();
}

int ReportViewer::pageCount() const { return m_report ? m_report->pageCount() : 0; }

void ReportViewer::onPageAdded(int count)
{
    emit pageCountChanged(count);
    // Only the first page moves the view; later pages raise the count and leave the reader where
    // they are.
    if (m_page == 0 && count > 0) {
        m_page = 1;
        updateScrollBars();
        viewport()->update();
        emit pageChanged(1);
    }
    onStatus(QString());
}

// An empty text asks for the status to be worked out again from the report's state. A text passed
// in is used only while the run goes on.
void ReportViewer::onStatus(const QString &text)
{
    // While the run goes on the report's progress text shows; afterwards the page position.
    if (m_report && m_report->isRunning() && !text.isEmpty())
        setStatus(text);
    else if (m_report && m_report->isRunning())
        setStatus(m_report->statusText());
    else if (m_report && m_report->foundNoRows())
        setStatus(m_report->statusText());
    else if (m_report && m_page > 0)
        setStatus(m_report->reportTemplate().settings.texts.viewerPage.arg(countText(m_page), countText(pageCount())));
    else
        setStatus(m_report ? m_report->statusText() : QString());
}

void ReportViewer::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void ReportViewer::gotoPage(int page)
{
    const int count = pageCount();
    // Needed before the clamp, whose result is undefined when the upper bound (0) is below the
    // lower (1).
    if (count == 0)
        return;
    // priorPage() on page 1 asks for 0, gets 1 and ends below without a signal.
    page = std::clamp(page, 1, count);
    if (page == m_page)
        return;
    m_page = page;
    viewport()->update();
    emit pageChanged(page);
    onStatus(QString());
}

void ReportViewer::firstPage() { gotoPage(1); }
void ReportViewer::priorPage() { gotoPage(m_page - 1); }
void ReportViewer::nextPage() { gotoPage(m_page + 1); }
void ReportViewer::lastPage() { gotoPage(pageCount()); }

void ReportViewer::setZoomSetting(ZoomSetting setting)
{
    m_zoomSetting = setting;
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::setZoomPercentage(int percent)
{
    m_zoomPercent = std::max(1, percent);
    setZoomSetting(ZoomSetting::Percentage);
}

void ReportViewer::setPageSpacing(int pixels)
{
    m_spacing = std::max(0, pixels);
    updateScrollBars();
    viewport()->update();
}

void ReportViewer::setBackgroundColor(const QColor &c)
{
    m_background = c;
    viewport()->update();
}

void ReportViewer::setPageColor(const QColor &c)
{
    m_pageColor = c;
    // The page colour is painted into the cached images and is not part of their key. The
    // background is drawn at each paint, so changing it keeps the cache.
    m_cache.clear();
    viewport()->update();
}

static QSizeF paperOf(const Report *report) { return report ? report->pageSizeMm() : QSizeF(210, 297); }

// For A4 with 30 pixels of spacing in a 900 x 654 viewport, PageWidth gives (900 - 60) / 210 = 4
// and WholePage the smaller of 4 and (654 - 60) / 297 = 2. The floor of 0.05 keeps the scale
// positive when the viewport is narrower than its margins.
double ReportViewer::scale() const
{
    const QSizeF paper = paperOf(m_report);
    const QSize vp = viewport()->size();
    switch (m_zoomSetting) {
    case ZoomSetting::PageWidth:
        return std::max(0.05, (vp.width() - 2.0 * m_spacing) / paper.width());
    case ZoomSetting::WholePage:
        return std::max(0.05, std::min((vp.width() - 2.0 * m_spacing) / paper.width(),
                                       (vp.height() - 2.0 * m_spacing) / paper.height()));
    case ZoomSetting::Percentage:
        break;
    }
    // At 96 dpi, 100 percent is 96 / 25.4, about 3.78 pixels per mm.
    return m_zoomPercent / 100.0 * logicalDpiX() / 25.4;
}

QSize ReportViewer::pagePixelSize() const
{
    const QSizeF paper = paperOf(m_report);
    const double k = scale();
    return QSize(qRound(paper.width() * k), qRound(paper.height() * k));
}

// Must run after whatever changes the scale, spacing or viewport. A page of 840 x 1188 with
// spacing 30 in a 900 x 700 viewport gives ranges 0 to 0 across and 0 to 548 down.
void ReportViewer::updateScrollBars()
{
    const QSize page = pagePixelSize();
    const QSize vp = viewport()->size();
    const int w = page.width() + 2 * m_spacing, h = page.height() + 2 * m_spacing;
    horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(20);
}

QImage ReportViewer::renderedPage(int page)
{
    const double k = scale();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->page == page && qFuzzyCompare(it->scale, k)) {
            // Moves the entry to the front without copying it, so the last entry is the least
            // recently used.
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().image;
        }
    PagePtr p = m_report ? m_report->page(page - 1) : nullptr;
    if (!p)
        return QImage();
    const qreal dpr = devicePixelRatioF();
    const QSize size = pagePixelSize();
    QImage image(size * dpr, QImage::Format_RGB32);
    // The image holds physical pixels, but with the ratio set the painter works in logical ones,
    // so the scale k below needs no correction.
    image.setDevicePixelRatio(dpr);
    image.fill(m_pageColor);
    QPainter painter(&image);
    painter.scale(k, k);
    Report::paintPage(*p, painter);
    painter.end();
    m_cache.push_front({page, k, image});
    if (m_cache.size() > kCachedImages)
        m_cache.pop_back();
    return image;
}

void ReportViewer::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_background);
    if (m_page <= 0)
        return;
    const QSize size = pagePixelSize();
    int x = m_spacing - horizontalScrollBar()->value();
    // A page that fits with its margins is centred across: 400 pixels wide in 900 starts at 250.
    // Vertically it stays at the top margin.
    if (size.width() + 2 * m_spacing < viewport()->width())
        x = (viewport()->width() - size.width()) / 2;
    const int y = m_spacing - verticalScrollBar()->value();
    const QRect pageRect(QPoint(x, y), size);
    const QRect visible = pageRect.intersected(event->rect());
    if (visible.isEmpty())
        return;
    const QImage image = renderedPage(m_page);
    if (image.isNull()) {
        painter.fillRect(visible, m_pageColor);
        return;
    }
    // Only the visible part of the page image is copied to the screen.
    const qreal dpr = image.devicePixelRatio();
    // The source rectangle is in the image's physical pixels: at ratio 2, a visible part starting
    // 10 pixels into the page is read from pixel 20.
    const QRect source((visible.topLeft() - pageRect.topLeft()) * dpr, visible.size() * dpr);
    painter.drawImage(visible, image, source);
}

void ReportViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// paintEvent() takes the page's position from the scroll bars, so a repaint is enough.
void ReportViewer::scrollContentsBy(int, int) { viewport()->update(); }

QSize ReportViewer::sizeHint() const { return QSize(800, 600); }

} // namespace r13::reportengine
