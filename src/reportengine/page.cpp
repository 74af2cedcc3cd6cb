// Page operations and their compact binary form (pages are spooled to disk during a screen run
// and read back when the viewer or an export needs them).
#include "reportengine/page.h"

#include <QBuffer>
#include <QDataStream>

namespace r13::reportengine {

// Records a page as a flat list of drawing operations, in the order they are added, and turns it
// into bytes and back. An operation has a fixed size, so text, box names and pictures live in side
// lists that it reaches by index. Copying an operation to another page therefore means renumbering
// that index, and the byte form has to keep both lists in order. Positions arrive as double and
// are stored as float.
void Page::addText(FontFace face, double sizePt, QRgb color, double x, double baseline, double advance,
                   const QString &text)
{
    DrawOp op;
    op.kind = DrawOp::Text;
    op.face = face;
    op.x = float(x);
    op.y = float(baseline);
    op.w = float(advance);
    op.size = float(sizePt);
    op.color = color;
    op.index = int(texts.size());
    texts.append(text);
    ops.push_back(op);
}

void Page::addRect(const QRectF &r, QRgb fill, double penMm)
{
    DrawOp op;
    op.kind = DrawOp::Rect;
    op.x = float(r.x());
    op.y = float(r.y());
    op.w = float(r.width());
    op.h = float(r.height());
    op.size = float(penMm);
    op.color = fill;
    ops.push_back(op);
}

void Page::addLine(double x1, double y1, double x2, double y2, double widthMm, QRgb color)
{
    DrawOp op;
    op.kind = DrawOp::Line;
    op.x = float(x1);
    op.y = float(y1);
    op.x2 = float(x2);
    op.y2 = float(y2);
    op.size = float(widthMm);
    op.color = color;
    ops.push_back(op);
}

void Page::addImage(const QRectF &r, const QImage &image)
{
    int index = -1;
    // Copies of one QImage share a cache key, so a repeated picture reuses its entry: the same
    // picture twice and then another give indexes 0, 0, 1. Equal pixels loaded separately have
    // different keys and take two entries.
    for (int i = 0; i < int(images.size()); ++i)
        if (images[i].cacheKey() == image.cacheKey())
            index = i;
    if (index < 0) {
        index = int(images.size());
        images.push_back(image);
    }
    DrawOp op;
    op.kind = DrawOp::Image;
    op.x = float(r.x());
    op.y = float(r.y());
    op.w = float(r.width());
    op.h = float(r.height());
    op.index = index;
    ops.push_back(op);
}

void Page::addBox(const QRectF &r, const QString &name)
{
    DrawOp op;
    op.kind = DrawOp::Box;
    op.x = float(r.x());
    op.y = float(r.y());
    op.w = float(r.width());
    op.h = float(r.height());
    op.index = int(texts.size());
    texts.append(name);
    ops.push_back(op);
}

void Page::appendFrom(const Page &source, int begin, int end, double dy)
{
    for (int k = begin; k < end; ++k) {
        const DrawOp &src = source.ops[k];
        DrawOp op = src.translated(dy);
        // The source's index means nothing on this page: with five texts already here, a text that
        // was number 2 in the source becomes 5.
        if (op.kind == DrawOp::Text || op.kind == DrawOp::Box) {
            op.index = int(texts.size());
            texts.append(source.texts.at(src.index));
        } else if (op.kind == DrawOp::Image) {
            addImage(QRectF(op.x, op.y, op.w, op.h), source.images.at(src.index));
            // addImage() has already pushed its own operation, so falling through to the push
            // below would draw the picture twice.
            continue;
        }
        ops.push_back(op);
    }
}

QString Page::plainText() const
{
    QString out;
    // Walks the operations rather than the text list, because that list also holds box names.
    for (const DrawOp &op : ops)
        if (op.kind == DrawOp::Text)
            out += texts.at(op.index) + QLatin1Char('\n');
    return out;
}

QByteArray Page::serialize() const
{
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s << qint32(number) << sizeMm << quint32(ops.size());
    // deserialize() reads these fields back in this order and with these widths, so a change on
    // one side needs the same change on the other.
    for (const DrawOp &op : ops)
        s << quint8(op.kind) << quint8(op.face) << op.x << op.y << op.w << op.h << op.x2 << op.y2 << op.size
          << quint32(op.color) << qint32(op.index);
    s << texts << quint32(images.size());
    for (const QImage &img : images)
        s << qint64(img.cacheKey());
    return data;
}

std::shared_ptr<Page> Page::deserialize(const QByteArray &data, const std::function<QImage(qint64)> &image)
{
    auto page = std::make_shared<Page>();
    QDataStream s(data);
    qint32 number;
    quint32 n;
    s >> number >> page->sizeMm >> n;
    page->number = number;
    page->ops.resize(n);
    for (DrawOp &op : page->ops) {
        quint8 kind, face;
        quint32 color;
        qint32 index;
        s >> kind >> face >> op.x >> op.y >> op.w >> op.h >> op.x2 >> op.y2 >> op.size >> color >> index;
        op.kind = DrawOp::Kind(kind);
        op.face = FontFace(face);
        op.color = color;
        op.index = index;
    }
    s >> page->texts >> n;
    // n now holds the picture count. Pictures come back in their written order, so the indexes in
    // the operations still fit.
    page->images.resize(n);
    for (QImage &img : page->images) {
        qint64 key;
        s >> key;
        img = image(key);
    }
    return page;
}

} // namespace r13::reportengine
