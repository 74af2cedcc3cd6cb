// Qt's writers over the engine's pages; see qtwriters.h.
#include "qtwriters.h"

#include "core/error.h"
#include "reportengine/page.h"
#include "reportengine/report.h"
#include "reportengine/reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace r13::cli {

// Runs the report and draws its pages with QPainter, either into one PDF or into a PNG image per
// page. Both functions pass Report::runPages a callback that scales the painter to millimetres and
// leaves the drawing to Report::paintPage. The PDF keeps one painter open over the whole run, and
// its file is checked once painter and writer have finished.
int exportPdfWithQt(reportengine::Report &report, const QString &path)
{
    // Qt's writer says nothing of a write that fails (a full disk, a file-size limit): the file
    // is ours, so that its errors are seen.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const reportengine::ReportSettings &settings = report.reportTemplate().settings;
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(settings.displayCaption());
        writer.setPageSize(QPageSize(settings.paperMm, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        pages = report.runPages([&](const reportengine::Page &p) {
            // The writer already has its first page when painting begins; newPage() there too
            // would leave a blank page in front.
            if (!painter.isActive()) {
                if (!painter.begin(&writer))
                    throw Error(QStringLiteral("Cannot write %1").arg(path));
            } else {
                writer.newPage();
            }
            // Scales multiply: without the reset, the second page would be drawn about 47 times
            // (1200 / 25.4) too large.
            painter.resetTransform();
            painter.scale(1200 / 25.4, 1200 / 25.4);
            reportengine::Report::paintPage(p, painter);
        });
        painter.end();
    }
    // Buffered bytes may meet a full disk only at this flush, so it comes before the error check.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    return pages;
}

QStringList exportPng(reportengine::Report &report, const QString &directory, int dpi, int fromPage, int toPage)
{
    QDir().mkpath(directory);
    QStringList files;
    report.runPages([&](const reportengine::Page &p) {
        // Pages outside the range are still run, just not drawn, so files keep the report's page
        // numbers.
        if ((fromPage > 0 && p.number < fromPage) || (toPage > 0 && p.number > toPage))
            return;
        const double k = dpi / 25.4;
        // At 300 dpi k is about 11.81, so a 210 by 297 mm page becomes 2480 by 3508 pixels.
        QImage image(qRound(p.sizeMm.width() * k), qRound(p.sizeMm.height() * k), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(k, k);
        reportengine::Report::paintPage(p, painter);
        painter.end();
        const QString file = QDir(directory).filePath(QStringLiteral("page-%1.png").arg(p.number, 4, 10, QLatin1Char('0')));
        if (!image.save(file, "PNG"))
            throw Error(QStringLiteral("Cannot write %1").arg(file));
        files << file;
    });
    return files;
}

} // namespace r13::cli
