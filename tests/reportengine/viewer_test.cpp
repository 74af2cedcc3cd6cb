// The viewer widget, offscreen: pages follow the run, navigation and clamping, zoom settings,
// the dark background with 30 pixels around the page, and the signals.
#include "testsupport.h"

#include "reportengine/reportviewer.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reportengine;
using namespace r13::reportengine::test;

namespace {

// One 20 mm band per row keeps the page count easy to predict. The viewerPage text is what
// statusText() fills in, with the current page as %1 and the page count as %2.
const char *const kTemplate = R"({"name": "v",
 "settings": {"pipeline": "data", "texts": {"viewerPage": "Página %1 de %2"}},
 "bands": [
  {"name": "detail", "kind": "detail", "height": 20, "elements": [
    {"name": "value", "kind": "dataText", "field": "V", "box": [0, 0, 50, 5]}]}]})";

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.loadTemplate(kTemplate, "v.json");
        // Four full pages take 56 rows and the fifth gets the remaining 4.
        for (int i = 0; i < 60; ++i)  // 14 lines a page: 5 pages
            data.append({Variant::fromInt32(i)});
        report.setPipeline("data", &data);
        // A fixed size keeps the pixel positions probed in the painting test inside the widget.
        viewer.resize(600, 500);
        viewer.setReport(&report);
        viewer.show();
    }
    // The viewer is given the report's address and the report that of data; declared last, the
    // viewer is destroyed first.
    Report report;
    VectorPipeline data{QStringList{"V"}};
    ReportViewer viewer;
};

TEST_F(Viewer, ShowsTheFirstPageAsSoonAsItIsReadyAndNavigates)
{
    // The spies must exist before produce(), or signals sent early would be missed.
    QSignalSpy pageChanged(&viewer, &ReportViewer::pageChanged);
    QSignalSpy status(&viewer, &ReportViewer::statusChanged);
    QSignalSpy finished(&report, &Report::finished);
    viewer.produce();
    ASSERT_TRUE(pageChanged.wait(5000));
    EXPECT_EQ(pageChanged.first().first().toInt(), 1);
    EXPECT_EQ(viewer.currentPage(), 1);
    // The run may already have finished while the first page was awaited; waiting then for another
    // signal would time out.
    ASSERT_TRUE(finished.size() == 1 || finished.wait(5000));
    EXPECT_EQ(viewer.pageCount(), 5);
    EXPECT_EQ(viewer.statusText(), "Página 1 de 5");
    EXPECT_GT(status.size(), 0);

    viewer.nextPage();
    EXPECT_EQ(viewer.currentPage(), 2);
    viewer.lastPage();
    EXPECT_EQ(viewer.currentPage(), 5);
    viewer.nextPage();
    EXPECT_EQ(viewer.currentPage(), 5);
    // Out-of-range numbers are clamped to the nearest end: 0 goes to page 1 and 99 to page 5.
    viewer.gotoPage(0);
    EXPECT_EQ(viewer.currentPage(), 1);
    viewer.gotoPage(99);
    EXPECT_EQ(viewer.currentPage(), 5);
    viewer.priorPage();
    viewer.firstPage();
    EXPECT_EQ(viewer.currentPage(), 1);
    EXPECT_EQ(pageChanged.last().first().toInt(), 1);
    EXPECT_EQ(viewer.statusText(), "Página 1 de 5");
}

TEST_F(Viewer, ZoomsAndPaintsThePageWithThirtyPixelsAround)
{
    QSignalSpy finished(&report, &Report::finished);
    viewer.produce();
    ASSERT_TRUE(finished.wait(5000));
    const int width = viewer.viewport()->width();

    viewer.setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    // The scale is in pixels per millimetre: a viewport 600 wide leaves 540 for 210 mm, about
    // 2.57. The page is then some 764 pixels high, hence the vertical scrolling.
    EXPECT_NEAR(viewer.scale() * 210, width - 60, 1.0);
    EXPECT_GT(viewer.verticalScrollBar()->maximum(), 0);

    viewer.setZoomSetting(ReportViewer::ZoomSetting::WholePage);
    EXPECT_LE(viewer.scale() * 297, viewer.viewport()->height() - 60 + 1);
    EXPECT_EQ(viewer.verticalScrollBar()->maximum(), 0);

    viewer.setZoomPercentage(50);
    EXPECT_EQ(viewer.zoomSetting(), ReportViewer::ZoomSetting::Percentage);
    // At 96 dpi, 50 percent is 0.5 * 96 / 25.4, about 1.89 pixels per millimetre.
    EXPECT_NEAR(viewer.scale(), 0.5 * viewer.logicalDpiX() / 25.4, 1e-9);

    // Back to page width, where the left margin is exactly the 30 pixels probed below: x = 29 is
    // its last column.
    viewer.setZoomSetting(ReportViewer::ZoomSetting::PageWidth);
    const QImage shot = viewer.viewport()->grab().toImage();
    const QColor background = viewer.palette().color(QPalette::Dark);
    EXPECT_EQ(shot.pixelColor(10, 10).rgb(), background.rgb());
    EXPECT_EQ(shot.pixelColor(29, 200).rgb(), background.rgb());
    EXPECT_EQ(shot.pixelColor(31 + 50, 31 + 2), QColor(Qt::white)) << "the page starts 30 px in";
}

} // namespace
