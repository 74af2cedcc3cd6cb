// Text measurement for layout, from the font files themselves: these are the metrics a PDF viewer
// and the print system use, and the screen draws the same outlines unhinted, so a text measured
// to fit is drawn within its box on every device.
//
// The engine draws every template font as Liberation Sans (metric-compatible with Arial) in one
// of four faces. A character Liberation Sans lacks is drawn, and measured, in the matching face of
// the fallback family (DejaVu Sans), when that is installed; otherwise it stays the primary face's
// empty box.
#pragma once

#include "reportengine/page.h"

#include <QFont>
#include <QStringView>

namespace r13::reportengine {

class TrueTypeFont;

class TextMeasurer {
public:
    double advanceMm(FontFace face, double sizePt, QStringView text) const;
    // Length of the longest start of `text` that is at most widthMm wide.
    int fitLength(FontFace face, double sizePt, QStringView text, double widthMm) const;
    // Distance from the top of a text line to its baseline, and the height of a line.
    double ascentMm(FontFace face, double sizePt) const;
    double lineHeightMm(FontFace face, double sizePt) const;

    // True when every character of the text is in the face's own font (no fallback needed).
    bool coveredBy(FontFace face, QStringView text) const;
    // The face that draws `c` for `face`: the face itself, or its fallback when only that has it.
    FontFace faceFor(FontFace face, char16_t c) const;
};

// The font file of a face (loaded once per process). Throws r13::Error when fonts-liberation is
// missing. A fallback face whose file is missing reads as the primary face's file.
const TrueTypeFont &fontFile(FontFace face);
// A QFont that draws the face; the size is set by the caller.
QFont qtFont(FontFace face);

} // namespace r13::reportengine
