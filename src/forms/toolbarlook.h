// Small pieces of the tool bars' look shared by the module's windows (forms, preview, search
// dialogs): the white panels the tool-bar strip is made of, the divider between groups of
// buttons and the button glyphs, drawn in code so they stay sharp at any scale.
#pragma once

#include <QIcon>
#include <QWidget>

class QFrame;

namespace r13::forms {

// The tool-bar strip across the top of a window: its height, the white margin above the buttons
// and the etched line below them, in pixels.
inline constexpr int kToolBarStripHeight = 37;
inline constexpr int kToolBarTopMargin = 5;
inline constexpr int kToolBarBevel = 3;

// A borderless panel filled white, named `name` (the strip and its parts are made of these).
QFrame *whitePanel(QWidget *parent, const QString &name);

// A tool-bar divider: an etched vertical line centred in its width (8 pixels by default).
class ToolBarDivider : public QWidget {
public:
    explicit ToolBarDivider(QWidget *parent = nullptr, int width = 8);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Tool-bar glyphs, then the search dialogs' confirm, cancel and three marking buttons.
enum class Glyph {
    Exit, Printer, First, Previous, Next, Last, Pdf, Spreadsheet, Find,
    Ok, Cancel, SelectAll, UnselectAll, InvertSelection
};

// The glyph drawn at `size` pixels (square), for tool buttons.
QIcon glyphIcon(Glyph glyph, int size);

} // namespace r13::forms
