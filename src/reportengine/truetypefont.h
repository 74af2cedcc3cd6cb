// A TrueType font file read for two purposes: exact text measurement (advance widths from the
// font's own tables, the metrics the PDF viewer and the printer will use) and embedding a subset
// of its glyphs in a PDF.
#pragma once

#include <QByteArray>
#include <QString>
#include <set>
#include <utility>
#include <vector>

namespace r13::reportengine {

class TrueTypeFont {
public:
    // Throws r13::Error when the file cannot be read or is not a TrueType font.
    explicit TrueTypeFont(const QString &path);

    const QString &path() const { return m_path; }
    const QString &postScriptName() const { return m_psName; }
    int unitsPerEm() const { return m_unitsPerEm; }
    // Vertical metrics in font units (Windows ascent and descent, as GDI lays text out).
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }  // positive
    int capHeight() const { return m_capHeight; }
    double italicAngle() const { return m_italicAngle; }
    int bboxXMin() const { return m_bbox[0]; }
    int bboxYMin() const { return m_bbox[1]; }
    int bboxXMax() const { return m_bbox[2]; }
    int bboxYMax() const { return m_bbox[3]; }
    bool isBold() const { return m_bold; }

    // Glyph for a UTF-16 code unit (the BMP); 0 (.notdef) when the font has none.
    quint16 glyph(char16_t c) const { return m_bmp[c]; }
    int advance(quint16 glyph) const { return glyph < m_advances.size() ? m_advances[glyph] : m_advances.back(); }
    // Advance of a character in font units.
    int charAdvance(char16_t c) const { return advance(glyph(c)); }

    // A copy of the font that keeps only the outlines of these glyphs (and the glyphs they are
    // built from); every other glyph is left empty. Glyph numbers stay the same, so text written
    // with the full font's glyph numbers draws with the subset.
    QByteArray subset(const std::set<quint16> &glyphs) const;

private:
    // The glyphs with the glyphs their composites are built from, and .notdef.
    std::set<quint16> withComponents(const std::set<quint16> &wanted) const;
    QByteArray tableBody(const char *tag, bool *found) const;
    // A font file of these tables (tag, body), in this order, with its directory and checksums.
    static QByteArray fontFileOf(const std::vector<std::pair<QByteArray, QByteArray>> &tables);
    quint32 tableOffset(const char *tag, quint32 *length = nullptr) const;
    quint32 glyphOffset(int glyph, quint32 *length) const;

    QString m_path;
    QByteArray m_data;
    QString m_psName;
    int m_unitsPerEm = 2048;
    int m_ascent = 0, m_descent = 0, m_capHeight = 0;
    double m_italicAngle = 0;
    int m_bbox[4] = {0, 0, 0, 0};
    bool m_bold = false;
    int m_numGlyphs = 0;
    bool m_longLoca = false;
    std::vector<quint16> m_bmp;      // 65536 entries
    std::vector<quint16> m_advances; // per glyph
};

} // namespace r13::reportengine
