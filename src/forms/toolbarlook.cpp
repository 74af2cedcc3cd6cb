// White panels, tool-bar divider and button glyphs; see toolbarlook.h.
#include "forms/toolbarlook.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace r13::forms {

// Builds the plain widgets of a tool bar and paints its icons in code, without image files.
// glyphIcon() prepares a transparent pixmap for each resolution and scales the painter, then
// drawGlyph() picks the routine for the glyph, which works in fixed 32 x 32 coordinates. The
// routines share one painter and leave their pen and brush changed, so each sets what it needs
// before drawing. Later shapes cover earlier ones, which makes the order of the drawing calls part
// of the picture.
QFrame *whitePanel(QWidget *parent, const QString &name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    return panel;
}

// Only the width is fixed; the divider grows to the height its layout gives it.
ToolBarDivider::ToolBarDivider(QWidget *parent, int width) : QWidget(parent)
{
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void ToolBarDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Two adjacent lines, dark then light, look like a groove. For a width of 8 they fall at x 3
    // and 4, and both stop two pixels short of the top and bottom.
    const int x = width() / 2 - 1;
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(x, 2, x, height() - 3);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(x + 1, 2, x + 1, height() - 3);
}

namespace {

const QColor kTickGreen(0, 128, 0);

// The corners are fractions of the box, so the same mark serves a small tick box and a whole icon.
// In the 28-unit box at (2, 2) the stroke starts at about (7.0, 16.6).
void checkMark(QPainter &p, const QRectF &box, const QColor &colour, double width)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.24);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The white fill is needed where boxes overlap: it hides the part of the earlier box underneath.
// The tick's box is one unit smaller on each side to keep it off the frame.
void tickBox(QPainter &p, const QRectF &r, bool ticked)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.6));
    p.setBrush(Qt::white);
    p.drawRect(r);
    if (ticked)
        checkMark(p, r.adjusted(1, 1, -1, -1), kTickGreen, 2.6);
}

// The glyphs below draw on a 32 x 32 canvas; the painter is scaled to the requested size.
const QColor kNavy(0, 0, 128);

// First, previous, next and last: green triangles, a bar at the end for first and last.
void drawPageArrow(QPainter &p, Glyph glyph)
{
    const QColor green(0, 120, 60);
    // The direction follows from the two x values: a tip left of the base points left, otherwise
    // right. The height always runs from 7 to 25, the same span as the bar.
    auto triangle = [&](double tipX, double baseX) {
        QPainterPath path;
        path.moveTo(tipX, 16);
        path.lineTo(baseX, 7);
        path.lineTo(baseX, 25);
        path.closeSubpath();
        p.fillPath(path, green);
    };
    auto bar = [&](double x) { p.fillRect(QRectF(x, 7, 3.5, 18), green); };
    switch (glyph) {
    case Glyph::First:
        // The bar ends at 9.5 and the tip starts at 10, leaving a half-unit gap; Last mirrors this
        // with its tip at 22 and its bar at 22.5.
        bar(6);
        triangle(10, 24);
        break;
    case Glyph::Previous:
        triangle(9, 22);
        break;
    case Glyph::Next:
        triangle(23, 10);
        break;
    case Glyph::Last:
        triangle(22, 8);
        bar(22.5);
        break;
    default:
        break;
    }
}

// An open door with an arrow leaving through it.
void drawExit(QPainter &p)
{
    p.setPen(QPen(QColor(90, 60, 30), 2));
    p.setBrush(QColor(200, 160, 100));
    p.drawRect(QRectF(6, 4, 14, 24));
    // The leaf is painted over the frame, and its free edge reaches lower (31) than its hinge side
    // (28), which makes it seem to swing towards the viewer.
    QPainterPath door;
    door.moveTo(6, 4);
    door.lineTo(14, 8);
    door.lineTo(14, 31);
    door.lineTo(6, 28);
    door.closeSubpath();
    p.setBrush(QColor(150, 100, 50));
    p.drawPath(door);
    p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The three strokes all end at (29, 16), so moving the arrow means changing that point in each
    // of them.
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(24, 11), QPointF(29, 16));
    p.drawLine(QPointF(24, 21), QPointF(29, 16));
}

void drawPrinter(QPainter &p)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));  // paper going in
    p.setBrush(QColor(150, 150, 160));
    // Painted after the upper sheet, whose last unit (12 to 13) it covers so the paper seems to go
    // in. The lower sheet comes later and lies over the body.
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 20, 16, 10));  // paper coming out
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawLine(QPointF(11, 24), QPointF(21, 24));
    p.drawLine(QPointF(11, 27), QPointF(19, 27));
    p.fillRect(QRectF(24, 15, 3, 2), QColor(0, 180, 0));
}

// A sheet with a folded corner and a coloured band naming the format.
void drawDocument(QPainter &p, const QColor &band, int pixelSize, const QString &label)
{
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(7, 2);
    sheet.lineTo(20, 2);
    sheet.lineTo(26, 8);
    sheet.lineTo(26, 30);
    sheet.lineTo(7, 30);
    sheet.closeSubpath();
    p.drawPath(sheet);
    // The band is wider than the sheet (3 to 29 against 7 to 26) and must follow it, or the
    // sheet's white fill would cover its middle.
    p.fillRect(QRectF(3, 14, 26, 11), band);
    QFont f(QStringLiteral("Liberation Sans"));
    // The size is in canvas units: the painter's scaling enlarges the label together with the
    // shapes, so a longer label needs a smaller number here.
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 14, 26, 11), Qt::AlignCenter, label);
}

void drawPdf(QPainter &p)
{
    drawDocument(p, QColor(200, 20, 20), 9, QStringLiteral("PDF"));
}

// The PDF's sheet with a grid on it and a green band: a workbook at a glance.
void drawSpreadsheet(QPainter &p)
{
    // The sheet comes first because its white fill would erase the grid. The grid ends at y 13,
    // just above the band that starts at 14.
    drawDocument(p, QColor(30, 120, 60), 8, QStringLiteral("XLSX"));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int y = 8; y <= 12; y += 4)
        p.drawLine(QPointF(10, y), QPointF(23, y));
    p.drawLine(QPointF(16, 6), QPointF(16, 13));
}

// A magnifying glass.
void drawFind(QPainter &p)
{
    p.setPen(QPen(kNavy, 3));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QPointF(13, 13), 8, 8);
    p.setPen(QPen(kNavy, 4.5, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at the rim: at 45 degrees a circle of radius 8 around (13, 13) reaches
    // about (18.7, 18.7).
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

// Select all, unselect all and invert: tick boxes, two arrows swapping them for invert.
void drawSelection(QPainter &p, Glyph glyph)
{
    switch (glyph) {
    case Glyph::SelectAll:
        tickBox(p, QRectF(3, 3, 17, 17), true);
        tickBox(p, QRectF(12, 12, 17, 17), true);
        break;
    case Glyph::UnselectAll:
        tickBox(p, QRectF(3, 3, 17, 17), false);
        tickBox(p, QRectF(12, 12, 17, 17), false);
        break;
    case Glyph::InvertSelection:
        tickBox(p, QRectF(2, 2, 14, 14), true);
        tickBox(p, QRectF(16, 16, 14, 14), false);
        // Set after the boxes, because tickBox() leaves its own pen in the painter.
        p.setPen(QPen(kNavy, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(20, 5), QPointF(27, 5));
        p.drawLine(QPointF(27, 5), QPointF(27, 12));
        p.drawLine(QPointF(24, 9), QPointF(27, 12));
        p.drawLine(QPointF(30, 9), QPointF(27, 12));
        p.drawLine(QPointF(12, 27), QPointF(5, 27));
        p.drawLine(QPointF(5, 27), QPointF(5, 20));
        p.drawLine(QPointF(2, 23), QPointF(5, 20));
        p.drawLine(QPointF(8, 23), QPointF(5, 20));
        break;
    default:
        break;
    }
}

void drawGlyph(QPainter &p, Glyph glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::First:
    case Glyph::Previous:
    case Glyph::Next:
    case Glyph::Last:
        drawPageArrow(p, glyph);
        break;
    case Glyph::Exit:
        drawExit(p);
        break;
    case Glyph::Printer:
        drawPrinter(p);
        break;
    case Glyph::Pdf:
        drawPdf(p);
        break;
    case Glyph::Spreadsheet:
        drawSpreadsheet(p);
        break;
    case Glyph::Find:
        drawFind(p);
        break;
    case Glyph::Ok:
        checkMark(p, QRectF(2, 2, 28, 28), kTickGreen, 5);
        break;
    case Glyph::Cancel:
        p.setPen(QPen(QColor(192, 0, 0), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
        break;
    case Glyph::SelectAll:
    case Glyph::UnselectAll:
    case Glyph::InvertSelection:
        drawSelection(p, glyph);
        break;
    }
}

} // namespace

QIcon glyphIcon(Glyph glyph, int size)
{
    QIcon icon;
    // Two pixmaps are made so that high-density screens get a sharp one. For size 24 they are 24
    // and 48 pixels wide, painted at scales 0.75 and 1.5.
    for (int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        // A new pixmap has undefined content, so it is cleared before anything is painted.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(size * scale / 32.0, size * scale / 32.0);
        drawGlyph(p, glyph);
        // The painter must let go of the pixmap before it is changed and handed to the icon.
        p.end();
        // Marks the double-size pixmap as the same logical size: 48 pixels at ratio 2 count as 24.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace r13::forms
