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
// What prints for a character no font has: a box the size of a capital, present in every face
// the engine draws with.
constexpr char16_t kBox = 0x25A1;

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
    case FontFace::Wide: return "DroidSansFallbackFull.ttf";
    }
    return "LiberationSans-Regular.ttf";
}

QString fontPath(FontFace face)
{
    if (face == FontFace::Wide)
        return QStringLiteral("/usr/share/fonts/truetype/droid/") + QLatin1String(fileName(face));
    if (isFallback(face)) {
        return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(fileName(face));
    }
    const QString dir = qEnvironmentVariable("R13_FONT_DIR", QStringLiteral("/usr/share/fonts/truetype/liberation"));
    return dir + QLatin1Char('/') + QLatin1String(fileName(face));
}

FontFace primaryOf(FontFace face) { return face == FontFace::Wide ? FontFace::Regular : FontFace(int(face) & 3); }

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

// Characters that print nothing (joiners, direction marks, variation selectors): where no font
// has them they take no room rather than a box.
bool printsNothing(char32_t c)
{
    return c <= 0xFFFF && (QChar::category(c) == QChar::Other_Format || (c >= 0xFE00 && c <= 0xFE0F));
}

// What each UTF-16 code unit of a text costs and which face draws it, for one face asked for:
// built once per face, then every measurement is a table look-up per character.
struct Coverage {
    std::vector<float> units;    // in the asked face's units per em
    std::vector<quint8> faces;   // the FontFace that draws the code unit
    // What a text's layout asks of each code unit at once: kOtherFace, kControl.
    std::vector<quint8> marks;
    static constexpr quint8 kOtherFace = 1;  // another face draws it
    static constexpr quint8 kControl = 2;    // below U+0020, or U+007F to U+009F
};

const TrueTypeFont *distinctFile(FontFace face, FontFace from)
{
    const TrueTypeFont &f = fontFile(face);
    return &f == &fontFile(from) ? nullptr : &f;
}

std::unique_ptr<Coverage> buildCoverage(FontFace face)
{
    auto cov = std::make_unique<Coverage>();
    cov->units.resize(65536);
    cov->faces.assign(65536, quint8(face));
    const TrueTypeFont &own = fontFile(face);
    const bool primary = !isFallback(face);
    const TrueTypeFont *fallback = primary ? distinctFile(fallbackOf(face), face) : nullptr;
    const TrueTypeFont *wide = primary ? distinctFile(FontFace::Wide, face) : nullptr;
    const int boxUnits = drawnGlyph(face, 0x1F404).advance;  // any character no font has
    for (char32_t c = 0; c < 65536; ++c) {
        float &units = cov->units[c];
        if (QChar::isLowSurrogate(c)) {
            units = 0;
        } else if (QChar::isHighSurrogate(c)) {
            units = float(boxUnits);
        } else if (own.glyph(char16_t(c)) != 0 || !primary) {
            units = float(drawnGlyph(face, c).advance);
        } else {
            units = float(drawnGlyph(face, c).advance);
            for (auto [other, otherFace] : {std::pair(fallback, fallbackOf(face)), std::pair(wide, FontFace::Wide)}) {
                if (!other)
                    continue;
                if (const quint16 g = other->glyph(char16_t(c))) {
                    units = float(double(other->advance(g)) * own.unitsPerEm() / other->unitsPerEm());
                    cov->faces[c] = quint8(otherFace);
                    break;
                }
            }
        }
    }
    cov->marks.resize(65536);
    for (char32_t c = 0; c < 65536; ++c)
        cov->marks[c] = quint8((cov->faces[c] != quint8(face) ? Coverage::kOtherFace : 0) |
                               (c < 0x20 || (c >= 0x7f && c < 0xa0) ? Coverage::kControl : 0));
    return cov;
}

const Coverage &coverage(FontFace face)
{
    static std::array<std::atomic<const Coverage *>, kFontFaceCount> built{};
    if (const Coverage *known = built[int(face)].load(std::memory_order_acquire))
        return *known;
    static std::array<std::unique_ptr<Coverage>, kFontFaceCount> owned;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto &c = owned[int(face)];
    if (!c) {
        c = buildCoverage(face);
        built[int(face)].store(c.get(), std::memory_order_release);
    }
    return *c;
}

const TrueTypeFont &loadFontFile(FontFace face);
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

DrawnGlyph drawnGlyph(FontFace face, char32_t c)
{
    const TrueTypeFont &f = fontFile(face);
    if (c <= 0xFFFF && !QChar::isSurrogate(c)) {
        if (const quint16 g = f.glyph(char16_t(c)))
            return {g, f.advance(g)};
        if (printsNothing(c))
            return {f.glyph(u' '), 0};
    }
    const quint16 box = f.glyph(kBox);
    return {box, f.advance(box)};
}

QString screenText(FontFace face, const QString &text)
{
    const TrueTypeFont &f = fontFile(face);
    auto lacks = [&](QChar c) { return f.glyph(c.unicode()) == 0 && !printsNothing(c.unicode()); };
    if (std::none_of(text.cbegin(), text.cend(), lacks))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!lacks(c)) {
            out += c;
            continue;
        }
        out += QChar(kBox);
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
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
    const FontFace primary = primaryOf(face);
    if (!fonts.fallbackTried[int(face)]) {
        fonts.fallbackTried[int(face)] = true;
        const QString path = face == FontFace::Wide ? (QFile::exists(fontPath(face)) ? fontPath(face) : QString())
                                                    : fallbackPath(face);
        if (!path.isEmpty()) {
            try {
                f = std::make_unique<TrueTypeFont>(path);
                return *f;
            } catch (const Error &) {
                // An unreadable fallback font leaves the primary face's boxes.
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
        const QString path = face == FontFace::Wide ? fontPath(face) : isFallback(face) ? fallbackPath(face) : fontPath(face);
        const int id = path.isEmpty() ? -1 : QFontDatabase::addApplicationFont(path);
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        family = !fams.isEmpty() ? fams.first()
                 : face == FontFace::Wide ? QStringLiteral("Droid Sans Fallback")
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
    const float *units = coverage(face).units.data();
    // Whole font units add up exactly; the sum is scaled once.
    double sum = 0;
    for (QChar c : text)
        sum += units[c.unicode()];
    return sum * sizePt * kMmPerPt / f.unitsPerEm();
}

int TextMeasurer::fitLength(FontFace face, double sizePt, QStringView text, double widthMm) const
{
    const TrueTypeFont &f = fontFile(face);
    const float *units = coverage(face).units.data();
    double sum = 0;
    int n = 0;
    for (QChar c : text) {
        sum += units[c.unicode()];
        if (sum * sizePt * kMmPerPt / f.unitsPerEm() > widthMm)
            break;
        ++n;
    }
    return n;
}

const float *TextMeasurer::unitTable(FontFace face) const { return coverage(face).units.data(); }

void TextMeasurer::prepare(FontFace face) const
{
    coverage(face);
}

double TextMeasurer::unitsToMm(FontFace face, double sizePt, double units) const
{
    return units * sizePt * kMmPerPt / fontFile(face).unitsPerEm();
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
    const quint8 *faces = coverage(face).faces.data();
    for (QChar c : text)
        if (faces[c.unicode()] != quint8(face))
            return false;
    return true;
}

TextMeasurer::Run TextMeasurer::run(FontFace face, double sizePt, QStringView text) const
{
    const TrueTypeFont &f = fontFile(face);
    const Coverage &c = coverage(face);
    const float *units = c.units.data();
    const quint8 *marks = c.marks.data();
    double sum = 0;
    quint8 seen = 0;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        sum += units[u];
        seen |= marks[u];
    }
    return {sum * sizePt * kMmPerPt / f.unitsPerEm(), !(seen & Coverage::kOtherFace), bool(seen & Coverage::kControl)};
}

FontFace TextMeasurer::faceFor(FontFace face, char16_t c) const
{
    return FontFace(coverage(face).faces[c]);
}

} // namespace r13::reportengine
