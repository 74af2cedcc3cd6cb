// TrueType tables read here: head, hhea, hmtx, maxp, cmap (format 4), OS/2, post, name, loca and
// glyf. The subset keeps the font's glyph numbering and empties the outlines it does not need,
// which keeps the code small and the result valid; the glyph data is what makes a font large.
#include "reportengine/truetypefont.h"

#include "core/error.h"

#include <QFile>
#include <QtEndian>

namespace r13::reportengine {

namespace {
quint16 u16(const QByteArray &d, quint32 off)
{
    if (off + 2 > quint32(d.size()))
        throw Error(QStringLiteral("font file truncated"));
    return qFromBigEndian<quint16>(d.constData() + off);
}
// Goes through u16 for its length check and then reinterprets the bits, so 0xFFFE comes back as
// -2.
qint16 s16(const QByteArray &d, quint32 off) { return qint16(u16(d, off)); }
quint32 u32(const QByteArray &d, quint32 off)
{
    if (off + 4 > quint32(d.size()))
        throw Error(QStringLiteral("font file truncated"));
    return qFromBigEndian<quint32>(d.constData() + off);
}
void put16(QByteArray &d, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    d.append(b, 2);
}
void put32(QByteArray &d, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    d.append(b, 4);
}
// Sums the data as big-endian 32-bit words, wrapping modulo 2^32. The zero padding goes on a copy,
// so the caller's bytes keep their length: five bytes are summed as two words, the second being
// the last byte and three zeros.
quint32 checksum(const QByteArray &d)
{
    quint32 sum = 0;
    QByteArray p = d;
    while (p.size() % 4)
        p.append('\0');
    for (int i = 0; i < p.size(); i += 4)
        sum += qFromBigEndian<quint32>(p.constData() + i);
    return sum;
}
} // namespace

// Reads once everything the accessors return, and keeps the whole file in m_data because subset()
// later copies outlines and tables out of it. Characters start at glyph 0, so those no cmap
// segment covers stay .notdef.
TrueTypeFont::TrueTypeFont(const QString &path) : m_path(path), m_bmp(65536, 0)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the font file %1").arg(path));
    m_data = f.readAll();
    const QByteArray &d = m_data;
    if (d.size() < 12 || (u32(d, 0) != 0x00010000 && u32(d, 0) != 0x74727565))
        throw Error(QStringLiteral("%1 is not a TrueType font").arg(path));

    const quint32 head = tableOffset("head");
    m_unitsPerEm = u16(d, head + 18);
    for (int i = 0; i < 4; ++i)
        m_bbox[i] = s16(d, head + 36 + 2 * i);
    m_bold = u16(d, head + 44) & 1;
    // 1 means that loca holds 32-bit offsets; otherwise glyphOffset() reads 16-bit ones and
    // doubles them.
    m_longLoca = s16(d, head + 50) == 1;
    m_numGlyphs = u16(d, tableOffset("maxp") + 4);

    const quint32 hhea = tableOffset("hhea");
    const int numberOfHMetrics = u16(d, hhea + 34);
    const quint32 hmtx = tableOffset("hmtx");
    // At least one entry, so that advance() can fall back on back() even when the font has no
    // glyphs.
    m_advances.resize(std::max(m_numGlyphs, 1));
    // hmtx has four-byte records, advance first, for the first numberOfHMetrics glyphs only; later
    // glyphs share the last record's advance. With 3 records, glyph 7 reads record 2, at hmtx + 8.
    for (int g = 0; g < m_numGlyphs; ++g)
        m_advances[g] = u16(d, hmtx + 4 * std::min(g, numberOfHMetrics - 1));

    quint32 os2Len = 0;
    const quint32 os2 = tableOffset("OS/2", &os2Len);
    m_ascent = u16(d, os2 + 74);   // usWinAscent
    m_descent = u16(d, os2 + 76);  // usWinDescent
    // The cap height sits at bytes 88 and 89 and exists from table version 2 on; without it the
    // ascent stands in.
    m_capHeight = (u16(d, os2) >= 2 && os2Len >= 90) ? s16(d, os2 + 88) : m_ascent;
    const quint32 post = tableOffset("post");
    // 16.16 fixed point: the signed high half plus the unsigned low half as a fraction. An angle
    // of -12.5 is stored as -13 and 0x8000, read as -13 + 0.5.
    m_italicAngle = s16(d, post + 4) + u16(d, post + 6) / 65536.0;

    // Windows Unicode BMP cmap, format 4.
    const quint32 cmap = tableOffset("cmap");
    const int n = u16(d, cmap + 2);
    // Stays 0 when no record matches, which the check after the loop takes as having no map.
    quint32 sub = 0;
    for (int i = 0; i < n; ++i) {
        const quint32 rec = cmap + 4 + 8 * i;
        if (u16(d, rec) == 3 && u16(d, rec + 2) == 1)
            sub = cmap + u32(d, rec + 4);
    }
    if (!sub || u16(d, sub) != 4)
        throw Error(QStringLiteral("%1 has no Unicode character map").arg(path));
    const int segX2 = u16(d, sub + 6);
    // segX2 is twice the segment count, so it is also the byte length of each array; two padding
    // bytes follow the end codes. With 4 segments (segX2 8) the arrays start at sub + 14, 24, 32
    // and 40.
    const quint32 ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
    for (int s = 0; s < segX2 / 2; ++s) {
        const quint16 end = u16(d, ends + 2 * s), start = u16(d, starts + 2 * s);
        const qint16 delta = s16(d, deltas + 2 * s);
        const quint16 rangeOffset = u16(d, ranges + 2 * s);
        for (quint32 c = start; c <= end && c < 0xFFFF; ++c) {
            quint16 g;
            if (rangeOffset == 0) {
                // The sum wraps modulo 65536: character 65 with delta -29 gives glyph 36.
                g = quint16(c + delta);
            } else {
                // The range offset counts bytes from its own place in the ranges array, so the
                // address starts at that entry and moves two bytes per character.
                const quint32 at = ranges + 2 * s + rangeOffset + 2 * (c - start);
                g = u16(d, at);
                // A 0 here means that the character has no glyph; adding the delta would turn it
                // into a real one.
                if (g)
                    g = quint16(g + delta);
            }
            // A glyph number beyond the font's count becomes .notdef.
            m_bmp[c] = g < m_numGlyphs ? g : 0;
        }
    }

    // PostScript name (name id 6), Windows UTF-16 or Mac Roman.
    const quint32 name = tableOffset("name");
    const int count = u16(d, name + 2);
    const quint32 strings = name + u16(d, name + 4);
    for (int i = 0; i < count && m_psName.isEmpty(); ++i) {
        const quint32 rec = name + 6 + 12 * i;
        if (u16(d, rec + 6) != 6)
            continue;
        const int platform = u16(d, rec), len = u16(d, rec + 8), off = u16(d, rec + 10);
        const QByteArray raw = d.mid(strings + off, len);
        if (platform == 3) {
            // Pairs of bytes make UTF-16 units; an odd last byte is dropped.
            for (int k = 0; k + 1 < raw.size(); k += 2)
                m_psName += QChar(qFromBigEndian<quint16>(raw.constData() + k));
        } else {
            m_psName = QString::fromLatin1(raw);
        }
    }
    if (m_psName.isEmpty())
        m_psName = QStringLiteral("Font");
}

// Scans the directory's 16-byte records (tag, checksum, offset, length), which start at byte 12.
// The result counts from the start of the file. A missing table throws, where tableBody() reports
// it through a flag.
quint32 TrueTypeFont::tableOffset(const char *tag, quint32 *length) const
{
    const int n = u16(m_data, 4);
    for (int i = 0; i < n; ++i) {
        const quint32 rec = 12 + 16 * i;
        if (memcmp(m_data.constData() + rec, tag, 4) == 0) {
            if (length)
                *length = u32(m_data, rec + 12);
            return u32(m_data, rec + 8);
        }
    }
    throw Error(QStringLiteral("%1 lacks the '%2' table").arg(m_path, QLatin1String(tag)));
}

// The result is relative to the glyf table, so callers add that table's offset. The length is the
// distance to the next glyph's entry; 0 means no outline.
quint32 TrueTypeFont::glyphOffset(int glyph, quint32 *length) const
{
    const quint32 loca = tableOffset("loca");
    quint32 a, b;
    if (m_longLoca) {
        a = u32(m_data, loca + 4 * glyph);
        b = u32(m_data, loca + 4 * (glyph + 1));
    } else {
        a = 2u * u16(m_data, loca + 2 * glyph);
        b = 2u * u16(m_data, loca + 2 * (glyph + 1));
    }
    *length = b - a;
    return a;
}

std::set<quint16> TrueTypeFont::withComponents(const std::set<quint16> &wanted) const
{
    // A composite glyph is drawn from others: those must be kept too.
    std::set<quint16> keep = wanted;
    keep.insert(0);
    const quint32 glyf = tableOffset("glyf");
    std::vector<quint16> todo(keep.begin(), keep.end());
    while (!todo.empty()) {
        const quint16 g = todo.back();
        todo.pop_back();
        if (g >= m_numGlyphs)
            continue;
        quint32 len;
        const quint32 off = glyf + glyphOffset(g, &len);
        // Ten bytes are the glyph's header, and a negative contour count marks a composite. Empty
        // and simple glyphs have no components to follow.
        if (len < 10 || s16(m_data, off) >= 0)
            continue;
        quint32 p = off + 10;
        for (;;) {
            const quint16 flags = u16(m_data, p), comp = u16(m_data, p + 2);
            // keep also serves as the visited set: a component shared by several glyphs is queued
            // once, and a circular reference cannot loop forever.
            if (keep.insert(comp).second)
                todo.push_back(comp);
            // Skips the component's flags and glyph number, its placement arguments (words or
            // bytes) and its optional scale, to reach the next record. Flags 1 and 8 together make
            // 4 + 4 + 2 = 10 bytes.
            p += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8)
                p += 2;
            else if (flags & 0x40)
                p += 4;
            else if (flags & 0x80)
                p += 8;
            if (!(flags & 0x20))
                break;
        }
    }
    return keep;
}

QByteArray TrueTypeFont::tableBody(const char *tag, bool *found) const
{
    const int n = u16(m_data, 4);
    for (int i = 0; i < n; ++i) {
        const quint32 rec = 12 + 16 * i;
        if (memcmp(m_data.constData() + rec, tag, 4) == 0) {
            *found = true;
            return m_data.mid(u32(m_data, rec + 8), u32(m_data, rec + 12));
        }
    }
    *found = false;
    return QByteArray();
}

QByteArray TrueTypeFont::subset(const std::set<quint16> &wanted) const
{
    const std::set<quint16> keep = withComponents(wanted);
    const quint32 glyf = tableOffset("glyf");
    QByteArray newGlyf, newLoca;
    for (int g = 0; g < m_numGlyphs; ++g) {
        // Dropped glyphs get an entry too, equal to the next one, so their length reads as 0.
        // Keeping glyphs 0 and 2 of three, with 40 and 24 bytes, gives 0, 40, 40 and finally 64.
        put32(newLoca, quint32(newGlyf.size()));
        if (keep.count(quint16(g))) {
            quint32 len;
            const quint32 off = glyf + glyphOffset(g, &len);
            newGlyf.append(m_data.constData() + off, len);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    put32(newLoca, quint32(newGlyf.size()));

    // Tables a PDF viewer needs from an embedded TrueType font.
    const char *tags[] = {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"};
    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const char *tag : tags) {
        QByteArray body;
        if (!strcmp(tag, "glyf")) {
            body = newGlyf;
        } else if (!strcmp(tag, "loca")) {
            body = newLoca;
        } else {
            bool found = false;
            body = tableBody(tag, &found);
            if (!found)
                continue;
            if (!strcmp(tag, "head")) {
                // newLoca has 32-bit entries whatever the source font used, so head must say so.
                body[50] = 0;  // indexToLocFormat: long offsets
                body[51] = 1;
                body[8] = body[9] = body[10] = body[11] = 0;  // checkSumAdjustment, recomputed below
            }
        }
        tables.emplace_back(QByteArray(tag, 4), body);
    }
    return fontFileOf(tables);
}

QByteArray TrueTypeFont::fontFileOf(const std::vector<std::pair<QByteArray, QByteArray>> &tables)
{
    QByteArray out;
    const int numTables = int(tables.size());
    int entrySelector = 0;
    // Finds the largest power of two within the table count. Nine tables give 3, hence a search
    // range of 128 and a range shift of 144 - 128 = 16.
    while ((1 << (entrySelector + 1)) <= numTables)
        ++entrySelector;
    put32(out, 0x00010000);
    put16(out, quint16(numTables));
    put16(out, quint16(16 << entrySelector));
    put16(out, quint16(entrySelector));
    put16(out, quint16(numTables * 16 - (16 << entrySelector)));
    quint32 offset = 12 + 16 * numTables;
    int headOffset = -1;
    for (const auto &[tag, body] : tables) {
        out.append(tag);
        put32(out, checksum(body));
        put32(out, offset);
        put32(out, quint32(body.size()));
        if (tag == "head")
            headOffset = int(offset);
        // Must round as the padding loop below does, or the directory would point beside the
        // bodies: a 54-byte body takes 56 bytes.
        offset += (body.size() + 3) & ~3;
    }
    for (const auto &[tag, body] : tables) {
        out.append(body);
        while (out.size() % 4)
            out.append('\0');
    }
    // The sum covers the whole file while the field is still zero, so this comes last. Replacing
    // four bytes with four keeps the offsets valid.
    if (headOffset >= 0) {
        char b[4];
        qToBigEndian(quint32(0xB1B0AFBA - checksum(out)), b);
        out.replace(headOffset + 8, 4, QByteArray(b, 4));
    }
    return out;
}

} // namespace r13::reportengine
