// Measurement from the font files and from Qt's metrics, and the shared font faces.
#include "reportengine/textmeasurer.h"

#include "core/error.h"
#include "reportengine/truetypefont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <array>
#include <memory>
#include <mutex>

namespace r13::reportengine {

namespace {
constexpr double kMmPerPt = 25.4 / 72.0;

const char *fileName(FontFace face)
{
    switch (face) {
    case FontFace::Regular: return "LiberationSans-Regular.ttf";
    case FontFace::Bold: return "LiberationSans-Bold.ttf";
    case FontFace::Italic: return "LiberationSans-Italic.ttf";
    case FontFace::BoldItalic: return "LiberationSans-BoldItalic.ttf";
    }
    return "LiberationSans-Regular.ttf";
}

QString fontPath(FontFace face)
{
    const QString dir = qEnvironmentVariable("R13_FONT_DIR", QStringLiteral("/usr/share/fonts/truetype/liberation"));
    return dir + QLatin1Char('/') + QLatin1String(fileName(face));
}
} // namespace

const TrueTypeFont &fontFile(FontFace face)
{
    static std::array<std::unique_ptr<TrueTypeFont>, kFontFaceCount> fonts;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto &f = fonts[int(face)];
    if (!f)
        f = std::make_unique<TrueTypeFont>(fontPath(face));
    return *f;
}

QFont qtFont(FontFace face)
{
    static std::array<QString, kFontFaceCount> families;
    QString &family = families[int(face)];
    if (family.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(fontPath(face));
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        family = fams.isEmpty() ? QStringLiteral("Liberation Sans") : fams.first();
    }
    QFont f(family);
    f.setBold(face == FontFace::Bold || face == FontFace::BoldItalic);
    f.setItalic(face == FontFace::Italic || face == FontFace::BoldItalic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double FontFileMeasurer::advanceMm(FontFace face, double sizePt, QStringView text) const
{
    const TrueTypeFont &f = fontFile(face);
    qint64 units = 0;
    for (QChar c : text)
        units += f.charAdvance(c.unicode());
    return double(units) * sizePt * kMmPerPt / f.unitsPerEm();
}

double FontFileMeasurer::ascentMm(FontFace face, double sizePt) const
{
    const TrueTypeFont &f = fontFile(face);
    return double(f.ascent()) * sizePt * kMmPerPt / f.unitsPerEm();
}

double FontFileMeasurer::lineHeightMm(FontFace face, double sizePt) const
{
    const TrueTypeFont &f = fontFile(face);
    return double(f.ascent() + f.descent()) * sizePt * kMmPerPt / f.unitsPerEm();
}

namespace {
QFontMetricsF metrics(FontFace face, double sizePt, QPaintDevice *device)
{
    QFont f = qtFont(face);
    f.setPointSizeF(sizePt);
    return QFontMetricsF(f, device);
}
double pxToMm(double px, QPaintDevice *device) { return px * 25.4 / device->logicalDpiY(); }
} // namespace

double PaintDeviceMeasurer::advanceMm(FontFace face, double sizePt, QStringView text) const
{
    return metrics(face, sizePt, m_device).horizontalAdvance(text.toString()) * 25.4 / m_device->logicalDpiX();
}

double PaintDeviceMeasurer::ascentMm(FontFace face, double sizePt) const
{
    return pxToMm(metrics(face, sizePt, m_device).ascent(), m_device);
}

double PaintDeviceMeasurer::lineHeightMm(FontFace face, double sizePt) const
{
    return pxToMm(metrics(face, sizePt, m_device).height(), m_device);
}

} // namespace r13::reportengine
