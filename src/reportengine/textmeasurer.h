// Text measurement for layout, from the font files themselves: these are the metrics a PDF viewer
// and the print system use, and the screen draws the same outlines unhinted, so a text measured
// to fit is drawn within its box on every device.
//
// The engine draws every template font as Liberation Sans (metric-compatible with Arial) in one
// of four faces. A character Liberation Sans lacks is drawn, and measured, in the matching face of
// the fallback family (DejaVu Sans), when that is installed, else in the wide face (Droid Sans
// Fallback: Chinese, Japanese and Korean), when that is. A character no font has (an emoji, say)
// prints as a visible box, one per character, and still reads back as itself from the PDF's text.
// UTF-16 is measured by code unit: the first half of a surrogate pair carries the box's width,
// the second half none, so a pair is never cut in two by a fit.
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

    // The advance of each UTF-16 code unit in the face's own font units (65536 entries), and a
    // sum of those in millimetres at a size, as advanceMm() gives it: for code that measures
    // many pieces of one text with running sums.
    const float *unitTable(FontFace face) const;
    double unitsToMm(FontFace face, double sizePt, double units) const;

    // True when every character of the text is in the face's own font (no fallback needed).
    bool coveredBy(FontFace face, QStringView text) const;

    // What laying out a text asks of it, found in one pass: its advance (as advanceMm() gives
    // it), whether the face covers it (as coveredBy()), and whether it holds a control character
    // (below U+0020, or U+007F to U+009F).
    struct Run {
        double advanceMm = 0;
        bool covered = true;
        bool hasControl = false;
    };
    Run run(FontFace face, double sizePt, QStringView text) const;
    // The face that draws `c` for `face`: the face itself, or its fallback when only that has it.
    FontFace faceFor(FontFace face, char16_t c) const;
    // Loads the face's font files and builds its tables now (once per process, from any thread),
    // so that the first text measured in it does not wait for them. Throws r13::Error as
    // measuring would.
    void prepare(FontFace face) const;
};

// How a face draws a character (a whole code point): the glyph and its advance in font units.
// A character the face lacks is its replacement box (a white square), or nothing at all (an
// empty glyph of no width) when the character is a format character that prints nothing.
struct DrawnGlyph {
    quint16 glyph = 0;
    int advance = 0;
};
DrawnGlyph drawnGlyph(FontFace face, char32_t c);
// The text as the screen draws it in a face: each character the face lacks is the box.
QString screenText(FontFace face, const QString &text);

// The font file of a face (loaded once per process). Throws r13::Error when fonts-liberation is
// missing. A fallback face whose file is missing reads as the primary face's file.
const TrueTypeFont &fontFile(FontFace face);
// A QFont that draws the face; the size is set by the caller.
QFont qtFont(FontFace face);

} // namespace r13::reportengine
