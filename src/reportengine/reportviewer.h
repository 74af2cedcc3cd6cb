// The viewer widget of the preview window: shows one page of a report at a time on a dark
// background with 30 pixels of space around it, zoomed to the page width, the whole page or a
// percentage, with scroll bars for the rest of the page.
//
// It follows the report's screen run: pages appear as they are laid out, and the status text
// tracks the run. Only the visible part of the current page is painted; a small cache keeps the
// rendered images of the last few pages.
//
// Page numbers are 1-based. gotoPage() clamps to the pages published so far.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <list>

namespace r13::reportengine {

class Report;

class ReportViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomSetting { PageWidth, WholePage, Percentage };

    explicit ReportViewer(QWidget *parent = nullptr);
    ~ReportViewer() override;

    // Attaches a report (not owned). The viewer shows its screen run's pages and follows it.
    void setReport(Report *report);
    Report *report() const { return m_report; }
    // Starts the report's incremental screen run and shows page 1 as soon as it is ready.
    void produce();

    int currentPage() const { return m_page; }   // 0 while there is no page
    int pageCount() const;
    QString statusText() const { return m_status; }

    void gotoPage(int page);
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();

    void setZoomSetting(ZoomSetting setting);
    ZoomSetting zoomSetting() const { return m_zoomSetting; }
    // Sets the percentage and switches the setting to Percentage.
    void setZoomPercentage(int percent);
    int zoomPercentage() const { return m_zoomPercent; }
    // Screen pixels per millimetre of paper under the current zoom.
    double scale() const;

    void setPageSpacing(int pixels);  // default 30
    int pageSpacing() const { return m_spacing; }
    void setBackgroundColor(const QColor &c);  // default: the palette's dark (button shadow)
    void setPageColor(const QColor &c);        // default white

    QSize sizeHint() const override;

signals:
    void pageChanged(int page);
    void pageCountChanged(int count);
    void statusChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onPageAdded(int count);
    void onStatus(const QString &text);
    void updateScrollBars();
    QSize pagePixelSize() const;
    QImage renderedPage(int page);
    void setStatus(const QString &text);

    QPointer<Report> m_report;
    int m_page = 0;
    ZoomSetting m_zoomSetting = ZoomSetting::PageWidth;
    int m_zoomPercent = 100;
    int m_spacing = 30;
    QColor m_background;
    QColor m_pageColor = Qt::white;
    QString m_status;
    struct CachedPage { int page; double scale; QImage image; };
    std::list<CachedPage> m_cache;  // most recent first, a few entries
};

} // namespace r13::reportengine
