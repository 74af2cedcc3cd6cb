// Finding text in the pages of the preview window: a find bar (Ctrl+F opens it, Enter finds the
// next occurrence, Esc closes it) and a marker drawn over the viewer around the text found.
//
// The search runs over the pages laid out so far, from just after the last hit, wrapping round
// to the first page once; the comparison ignores case and accents ("acao" finds "AÇÃO"), and the
// marker covers the printed characters that matched.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace r13::reportengine {
class ReportViewer;
}

namespace r13::forms {

// A text folded for finding: accents dropped, case folded, and for each folded character the
// index of the character of the text it came from.
struct FoldedText {
    QString text;
    std::vector<int> origin;
};
FoldedText foldForFind(const QString &text);
// Where the needle is in the text, ignoring case and accents: start and length in the text's own
// characters; start -1 when it is not there.
std::pair<int, int> findFolded(const QString &text, const QString &needle);

class PreviewFindBar : public QFrame {
    Q_OBJECT
public:
    PreviewFindBar(reportengine::ReportViewer *viewer, QWidget *parent);

    // Shows the bar and puts the focus in its text box, the text selected.
    void open();
    // Finds the next occurrence and shows it; returns false when there is none.
    bool findNext();
    QLineEdit *textBox() const { return m_text; }
    // Where the current hit is: page (1-based) and its box in millimetres; page 0 when none.
    int hitPage() const { return m_hitPage; }
    QRectF hitRectMm() const { return m_hitRect; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void close();
    void showHit();
    void updateMarker();

    QPointer<reportengine::ReportViewer> m_viewer;
    // The viewer's viewport, kept apart: it is destroyed while ~ReportViewer runs, and its events
    // then reach the filter when the viewer is no longer a ReportViewer.
    QPointer<QWidget> m_viewport;
    QLineEdit *m_text = nullptr;
    QLabel *m_result = nullptr;
    QPointer<QWidget> m_marker;  // a child of the viewport: it goes with the viewer
    int m_hitPage = 0;
    int m_hitOp = -1;
    QRectF m_hitRect;
};

} // namespace r13::forms
