// Button glyphs of the search dialogs (confirm, cancel and the three marking buttons), drawn in
// code like the tool-bar glyphs of the forms, so they stay sharp at any scale.
#pragma once

#include <QIcon>

namespace r13::dialogs {

enum class DialogGlyph { Ok, Cancel, SelectAll, UnselectAll, InvertSelection };

// The glyph drawn at `size` pixels (square).
QIcon dialogGlyph(DialogGlyph glyph, int size);

} // namespace r13::dialogs
