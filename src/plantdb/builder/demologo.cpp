// The demo company's logo, drawn pixel by pixel and written as a 24-bit Windows bitmap, so that
// the plant database needs no picture library: a red emblem with white horns and the word
// "MODELO" on a red banner.
#include "plantdb/builder/demodata.h"

#include <QtEndian>
#include <array>
#include <cmath>
#include <vector>

namespace r13::plantdb {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

class Canvas {
public:
    Canvas(int w, int h, Rgb fill) : m_w(w), m_h(h), m_px(std::size_t(w) * h, fill) {}
    void set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_px[std::size_t(y) * m_w + x] = c;
    }
    void rect(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    void disc(double cx, double cy, double r, Rgb c)
    {
        for (int y = int(cy - r); y <= int(cy + r); ++y)
            for (int x = int(cx - r); x <= int(cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    set(x, y, c);
    }
    QByteArray bmp() const
    {
        const int rowBytes = (m_w * 3 + 3) & ~3;
        const int imageBytes = rowBytes * m_h;
        QByteArray out(54 + imageBytes, '\0');
        auto *p = reinterpret_cast<unsigned char *>(out.data());
        p[0] = 'B';
        p[1] = 'M';
        qToLittleEndian<quint32>(quint32(out.size()), p + 2);
        qToLittleEndian<quint32>(54, p + 10);           // pixel data offset
        qToLittleEndian<quint32>(40, p + 14);           // BITMAPINFOHEADER
        qToLittleEndian<qint32>(m_w, p + 18);
        qToLittleEndian<qint32>(m_h, p + 22);           // positive: rows bottom-up
        qToLittleEndian<quint16>(1, p + 26);            // planes
        qToLittleEndian<quint16>(24, p + 28);           // bits per pixel
        qToLittleEndian<quint32>(quint32(imageBytes), p + 34);
        qToLittleEndian<qint32>(2835, p + 38);          // 72 dpi
        qToLittleEndian<qint32>(2835, p + 42);
        for (int y = 0; y < m_h; ++y) {
            unsigned char *row = p + 54 + std::size_t(m_h - 1 - y) * rowBytes;
            for (int x = 0; x < m_w; ++x) {
                const Rgb c = m_px[std::size_t(y) * m_w + x];
                row[x * 3] = c.b;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.r;
            }
        }
        return out;
    }

private:
    int m_w, m_h;
    std::vector<Rgb> m_px;
};

// 5x7 glyphs of the letters of "MODELO", one row per byte, bit 4 on the left.
const std::array<std::pair<char, std::array<unsigned char, 7>>, 5> kGlyphs = {{
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
}};

void text(Canvas &c, int x, int y, int scale, const char *s, Rgb colour)
{
    for (; *s; ++s, x += 6 * scale) {
        for (const auto &[ch, rows] : kGlyphs) {
            if (ch != *s)
                continue;
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 5; ++col)
                    if (rows[r] & (0x10 >> col))
                        c.rect(x + col * scale, y + r * scale, x + (col + 1) * scale, y + (r + 1) * scale, colour);
        }
    }
}

} // namespace

QByteArray demoLogoBmp()
{
    const Rgb white{255, 255, 255}, red{150, 20, 30}, dark{90, 10, 20};
    Canvas c(240, 90, white);
    // Emblem: a red disc with a darker ring, two white horns and a white muzzle.
    c.disc(45, 45, 40, dark);
    c.disc(45, 45, 35, red);
    for (int i = 0; i < 18; ++i) {
        const double t = i / 17.0;
        c.disc(45 - 12 - 14 * t, 38 - 16 * t * t, 4 - 2 * t, white);
        c.disc(45 + 12 + 14 * t, 38 - 16 * t * t, 4 - 2 * t, white);
    }
    c.disc(45, 48, 13, white);
    c.disc(45, 58, 9, white);
    c.disc(40, 58, 2, red);
    c.disc(50, 58, 2, red);
    // Banner with the name.
    c.rect(88, 22, 238, 68, red);
    c.rect(88, 64, 238, 68, dark);
    text(c, 96, 30, 4, "MODELO", white);
    return c.bmp();
}

} // namespace r13::plantdb
