// Measurement from the font files, and the shared font faces.
#include "reportengine/textmeasurer.h"

#include "core/error.h"
#include "reportengine/truetypefont.h"

#include <QFile>
#include <QFontDatabase>
#include <array>
#include <atomic>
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
    case FontFace::FallbackRegular: return "DejaVuSans.ttf";
    case FontFace::FallbackBold: return "DejaVuSans-Bold.ttf";
    case FontFace::FallbackItalic: return "DejaVuSans-Oblique.ttf";
    case FontFace::FallbackBoldItalic: return "DejaVuSans-BoldOblique.ttf";
    }
    return "LiberationSans-Regular.ttf";
}

QString fontPath(FontFace face)
{
    if (isFallback(face)) {
        return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(fileName(face));
    }
    const QString dir = qEnvironmentVariable("R13_FONT_DIR", QStringLiteral("/usr/share/fonts/truetype/liberation"));
    return dir + QLatin1Char('/') + QLatin1String(fileName(face));
}

// The fallback file of a face, or of its upright form when the slanted one is not installed;
// null when the fallback family is not installed at all.
QString fallbackPath(FontFace face)
{
    for (FontFace f : {face, FontFace(int(face) & ~int(FontFace::Italic))}) {
        const QString path = fontPath(f);
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

struct Fonts {
    std::array<std::unique_ptr<TrueTypeFont>, kFontFaceCount> files;
    std::array<bool, kFontFaceCount> fallbackTried{};
};

// Units of a character's advance in the primary face's units per em, from the fallback when
// only it has the character.
double charUnits(const TrueTypeFont &primary, const TrueTypeFont *fallback, char16_t c)
{
    const quint16 g = primary.glyph(c);
    if (g == 0 && fallback && fallback != &primary) {
        if (const quint16 fg = fallback->glyph(c))
            return double(fallback->advance(fg)) * primary.unitsPerEm() / fallback->unitsPerEm();
    }
    return primary.advance(g);
}

const TrueTypeFont &loadFontFile(FontFace face);

const TrueTypeFont *fallbackFile(FontFace face)
{
    const TrueTypeFont &f = fontFile(fallbackOf(face));
    return &f == &fontFile(FontFace(int(face) & 3)) ? nullptr : &f;
}
} // namespace

const TrueTypeFont &fontFile(FontFace face)
{
    // Asked for every text measured and drawn, from the layout and the PDF worker at once: a face
    // already loaded is handed out without taking the lock.
    static std::array<std::atomic<const TrueTypeFont *>, kFontFaceCount> loaded{};
    if (const TrueTypeFont *known = loaded[int(face)].load(std::memory_order_acquire))
        return *known;
    const TrueTypeFont &file = loadFontFile(face);
    loaded[int(face)].store(&file, std::memory_order_release);
    return file;
}

namespace {
// The font file of a face, loaded on first use. Files are never unloaded, so what this returns
// stays valid for the life of the process.
const TrueTypeFont &loadFontFile(FontFace face)
{
    static Fonts fonts;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto &f = fonts.files[int(face)];
    if (f)
        return *f;
    if (!isFallback(face)) {
        f = std::make_unique<TrueTypeFont>(fontPath(face));
        return *f;
    }
    const FontFace primary = FontFace(int(face) & 3);
    if (!fonts.fallbackTried[int(face)]) {
        fonts.fallbackTried[int(face)] = true;
        const QString path = fallbackPath(face);
        if (!path.isEmpty()) {
            try {
                f = std::make_unique<TrueTypeFont>(path);
                return *f;
            } catch (const Error &) {
                // An unreadable fallback font leaves the primary face's empty boxes.
            }
        }
    }
    auto &p = fonts.files[int(primary)];
    if (!p)
        p = std::make_unique<TrueTypeFont>(fontPath(primary));
    return *p;
}
} // namespace

QFont qtFont(FontFace face)
{
    static std::array<QString, kFontFaceCount> families;
    QString &family = families[int(face)];
    if (family.isEmpty()) {
        const QString path = isFallback(face) ? fallbackPath(face) : fontPath(face);
        const int id = path.isEmpty() ? -1 : QFontDatabase::addApplicationFont(path);
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        family = !fams.isEmpty() ? fams.first()
                 : isFallback(face) ? QStringLiteral("DejaVu Sans")
                                    : QStringLiteral("Liberation Sans");
    }
    QFont f(family);
    const int style = int(face) & 3;
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double TextMeasurer::advanceMm(FontFace face, double sizePt, QStringView text) const
{
    const TrueTypeFont &f = fontFile(face);
    // Whole font units add up exactly; the sum is scaled once.
    double units = 0;
    const TrueTypeFont *fallback = nullptr;
    bool fallbackKnown = false;
    for (QChar c : text) {
        const quint16 g = f.glyph(c.unicode());
        if (g == 0 && !isFallback(face)) {
            if (!fallbackKnown) {
                fallback = fallbackFile(face);
                fallbackKnown = true;
            }
            units += charUnits(f, fallback, c.unicode());
        } else {
            units += f.advance(g);
        }
    }
    return units * sizePt * kMmPerPt / f.unitsPerEm();
}

int TextMeasurer::fitLength(FontFace face, double sizePt, QStringView text, double widthMm) const
{
    const TrueTypeFont &f = fontFile(face);
    const TrueTypeFont *fallback = isFallback(face) ? nullptr : fallbackFile(face);
    double units = 0;
    int n = 0;
    for (QChar c : text) {
        units += charUnits(f, fallback, c.unicode());
        if (units * sizePt * kMmPerPt / f.unitsPerEm() > widthMm)
            break;
        ++n;
    }
    return n;
}

double TextMeasurer::ascentMm(FontFace face, double sizePt) const
{
    const TrueTypeFont &f = fontFile(face);
    return double(f.ascent()) * sizePt * kMmPerPt / f.unitsPerEm();
}

double TextMeasurer::lineHeightMm(FontFace face, double sizePt) const
{
    const TrueTypeFont &f = fontFile(face);
    return double(f.ascent() + f.descent()) * sizePt * kMmPerPt / f.unitsPerEm();
}

bool TextMeasurer::coveredBy(FontFace face, QStringView text) const
{
    const TrueTypeFont &f = fontFile(face);
    for (QChar c : text)
        if (f.glyph(c.unicode()) == 0)
            return false;
    return true;
}

FontFace TextMeasurer::faceFor(FontFace face, char16_t c) const
{
    if (isFallback(face) || fontFile(face).glyph(c) != 0)
        return face;
    const TrueTypeFont *fallback = fallbackFile(face);
    return fallback && fallback->glyph(c) != 0 ? fallbackOf(face) : face;
}

} // namespace r13::reportengine
