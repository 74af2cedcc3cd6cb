// Search dialogs' button glyphs; see dialogglyphs.h.
#include "dialogs/dialogglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace r13::dialogs {

namespace {

// Paints button pictures with vector strokes and packs them into icons. dialogGlyph prepares a
// transparent pixmap per scale and sets the painter's scaling, then draw picks the shapes,
// building ticks and boxes from checkMark and box. The coordinates in draw assume the 32-unit
// canvas, so a shape must stay within 0 to 32 to be seen whole.
const QColor kGreen(0, 128, 0);
const QColor kRed(192, 0, 0);
const QColor kNavy(0, 0, 128);

void checkMark(QPainter &p, const QRectF &box, const QColor &colour, double width)
{
    QPainterPath path;
    // Fractions of the box keep the shape at any size: for the 28-unit box at (2, 2) the stroke
    // runs from about (7, 16.6) through (13.8, 23.3) to (25.5, 8.7).
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.24);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void box(QPainter &p, const QRectF &r, bool ticked)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.6));
    p.setBrush(Qt::white);
    p.drawRect(r);
    if (ticked)
        checkMark(p, r.adjusted(1, 1, -1, -1), kGreen, 2.6);
}

// Draws on a 32 x 32 canvas; the painter is scaled to the requested size.
void draw(QPainter &p, DialogGlyph glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case DialogGlyph::Ok:
        checkMark(p, QRectF(2, 2, 28, 28), kGreen, 5);
        break;
    case DialogGlyph::Cancel:
        p.setPen(QPen(kRed, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(25, 25));
        p.drawLine(QPointF(25, 7), QPointF(7, 25));
        break;
    case DialogGlyph::SelectAll:
        box(p, QRectF(3, 3, 17, 17), true);
        // Painted second with a white fill, it covers the first box's corner from 12 to 20 and
        // looks stacked on top.
        box(p, QRectF(12, 12, 17, 17), true);
        break;
    case DialogGlyph::UnselectAll:
        box(p, QRectF(3, 3, 17, 17), false);
        box(p, QRectF(12, 12, 17, 17), false);
        break;
    case DialogGlyph::InvertSelection: {
        box(p, QRectF(2, 2, 14, 14), true);
        box(p, QRectF(16, 16, 14, 14), false);
        // Two arrows swapping the states.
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
    }
    }
}

} // namespace

QIcon dialogGlyph(DialogGlyph glyph, int size)
{
    QIcon icon;
    for (int scale : {1, 2}) {
        // At size 16 this makes pixmaps of 16 and 32 pixels, drawn at factors 0.5 and 1.
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(size * scale / 32.0, size * scale / 32.0);
        draw(p, glyph);
        p.end();
        // Set after painting: a painter opened on a pixmap with ratio 2 would scale by it again.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace r13::dialogs
