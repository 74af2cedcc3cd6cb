// Text measurement for layout. Layout asks the measurer of the device the pages are meant for,
// so a text measured to fit is drawn within its box there.
//
// The engine draws every template font as Liberation Sans (metric-compatible with Arial) in one
// of four faces. FontFileMeasurer reads the advances from the font files themselves: these are
// the metrics a PDF viewer and the print system use, and the screen draws the same outlines
// unhinted. PaintDeviceMeasurer asks Qt's font metrics for a particular paint device.
#pragma once

#include "reportengine/page.h"

#include <QFont>
#include <QStringView>

class QPaintDevice;

namespace r13::reportengine {

class TrueTypeFont;

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual double advanceMm(FontFace face, double sizePt, QStringView text) const = 0;
    // Distance from the top of a text line to its baseline, and the height of a line.
    virtual double ascentMm(FontFace face, double sizePt) const = 0;
    virtual double lineHeightMm(FontFace face, double sizePt) const = 0;
};

class FontFileMeasurer : public TextMeasurer {
public:
    double advanceMm(FontFace face, double sizePt, QStringView text) const override;
    double ascentMm(FontFace face, double sizePt) const override;
    double lineHeightMm(FontFace face, double sizePt) const override;
};

class PaintDeviceMeasurer : public TextMeasurer {
public:
    explicit PaintDeviceMeasurer(QPaintDevice *device) : m_device(device) {}
    double advanceMm(FontFace face, double sizePt, QStringView text) const override;
    double ascentMm(FontFace face, double sizePt) const override;
    double lineHeightMm(FontFace face, double sizePt) const override;

private:
    QPaintDevice *m_device;
};

// The font file of a face (loaded once per process). Throws r13::Error when fonts-liberation is
// missing.
const TrueTypeFont &fontFile(FontFace face);
// A QFont that draws the face; the size is set by the caller.
QFont qtFont(FontFace face);

} // namespace r13::reportengine
