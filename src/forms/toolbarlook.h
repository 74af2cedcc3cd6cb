// Small pieces of the tool bars' look shared by the module's windows: the divider between groups
// of buttons and the button glyphs, drawn in code so they stay sharp at any scale.
#pragma once

#include <QIcon>
#include <QWidget>

namespace r13::forms {

// A tool-bar divider: an etched vertical line centred in its width (8 pixels by default).
class ToolBarDivider : public QWidget {
public:
    explicit ToolBarDivider(QWidget *parent = nullptr, int width = 8);

protected:
    void paintEvent(QPaintEvent *event) override;
};

enum class Glyph { Exit, Printer, First, Previous, Next, Last, Pdf, Find };

// The glyph drawn at `size` pixels (square), for tool buttons.
QIcon glyphIcon(Glyph glyph, int size);

} // namespace r13::forms
