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

// The faces the engine draws with: a template's font family maps to one of the first four; the
// others draw the characters those lack (see textmeasurer.h): four faces of a fallback family,
// then one face for the Chinese, Japanese and Korean characters neither has.
enum class FontFace : quint8 {
    Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3,
    FallbackRegular = 4, FallbackBold = 5, FallbackItalic = 6, FallbackBoldItalic = 7,
    Wide = 8
};
constexpr int kPrimaryFaceCount = 4;
constexpr int kFontFaceCount = 9;
inline FontFace faceOf(bool bold, bool italic)
{
    return FontFace((bold ? 1 : 0) | (italic ? 2 : 0));
}
inline FontFace fallbackOf(FontFace face) { return FontFace(int(face) | kPrimaryFaceCount); }
inline bool isFallback(FontFace face) { return int(face) >= kPrimaryFaceCount; }

struct DrawOp {
    // Box is not drawn: it records where an element was laid out (its name in Page::texts),
    // when the run was asked to record boxes (tests, tools).
    enum Kind : quint8 { Text, Rect, Line, Image, Box };
    Kind kind = Text;
    FontFace face = FontFace::Regular;
    float x = 0, y = 0;     // Text: left end of the baseline; Rect/Image: top-left; Line: start
    float w = 0, h = 0;     // Rect/Image: size; Text: advance width
    float x2 = 0, y2 = 0;   // Line: end point
    float size = 0;         // Text: size in points; Rect/Line: pen width in mm (0: no outline)
    QRgb color = 0xff000000;  // Text and line colour; Rect: fill (alpha 0: no fill)
    int index = -1;         // Text: index into Page::texts; Image: index into Page::images

    // The same operation moved down by dy millimetres (a line's end point moves with it).
    DrawOp translated(double dy) const
    {
        DrawOp o = *this;
        o.y += float(dy);
        o.y2 += float(dy);
        return o;
    }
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
    // Copies operations [begin, end) of another page, moved down by dy, with their texts and
    // pictures.
    void appendFrom(const Page &source, int begin, int end, double dy);
    void appendFrom(const Page &source, double dy) { appendFrom(source, 0, int(source.ops.size()), dy); }
    // Concatenated text of the page, one operation per line (for searching and tests).
    QString plainText() const;

    // Compact binary form, for spooling pages out of memory. Pictures are written as their cache
    // keys; the reader gets them back through `image` (the spool keeps one copy of each).
    QByteArray serialize() const;
    static std::shared_ptr<Page> deserialize(const QByteArray &data, const std::function<QImage(qint64)> &image);
};

using PagePtr = std::shared_ptr<const Page>;

} // namespace r13::reportengine
