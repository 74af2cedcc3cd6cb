// A laid-out page: a device-independent list of drawing operations in millimetres from the
// paper's top-left corner. Every output (PDF, printer, PNG, the viewer) draws the same pages.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace r13::reportengine {

// The four faces the engine draws with; a template's font family maps to one of them.
enum class FontFace : quint8 { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
constexpr int kFontFaceCount = 4;
inline FontFace faceOf(bool bold, bool italic)
{
    return FontFace((bold ? 1 : 0) | (italic ? 2 : 0));
}

struct DrawOp {
    // Box is not drawn: it records where an element was laid out (its name in Page::texts),
    // when the run was asked to record boxes (tests, tools).
    enum Kind : quint8 { Text, Rect, Line, Image, Box };
    Kind kind = Text;
    FontFace face = FontFace::Regular;
    float x = 0, y = 0;     // Text: left end of the baseline; Rect/Image: top-left; Line: start
    float w = 0, h = 0;     // Rect/Image: size; Line: end point (x2, y2); Text: advance width
    float size = 0;         // Text: size in points; Rect/Line: pen width in mm (0: no outline)
    QRgb color = 0xff000000;  // Text and line colour; Rect: fill (alpha 0: no fill)
    int index = -1;         // Text: index into Page::texts; Image: index into Page::images
};

struct Page {
    int number = 0;  // 1-based
    QSizeF sizeMm{210, 297};
    std::vector<DrawOp> ops;
    QStringList texts;
    std::vector<QImage> images;  // shared data; the same picture on many pages costs one copy

    void addText(FontFace face, double sizePt, QRgb color, double x, double baseline, double advance,
                 const QString &text);
    void addRect(const QRectF &r, QRgb fill, double penMm);
    void addLine(double x1, double y1, double x2, double y2, double widthMm, QRgb color = 0xff000000);
    void addImage(const QRectF &r, const QImage &image);
    void addBox(const QRectF &r, const QString &name);
    // Concatenated text of the page, one operation per line (for searching and tests).
    QString plainText() const;

    // Compact binary form, for spooling pages out of memory. Pictures are written as their cache
    // keys; the reader gets them back through `image` (the spool keeps one copy of each).
    QByteArray serialize() const;
    static std::shared_ptr<Page> deserialize(const QByteArray &data, const std::function<QImage(qint64)> &image);
};

using PagePtr = std::shared_ptr<const Page>;

} // namespace r13::reportengine
