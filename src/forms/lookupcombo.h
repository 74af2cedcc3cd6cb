// TLookupComboBox: the form's fixed-list choice box (the production line). It finds an item by
// its text as the person types it, spaces included ("DESOSSA 02"), without opening the list;
// the typed text is kept while the keys follow each other within a second or the interval the
// desktop sets, whichever is longer. Space on its own, Alt+Down or F4 open the list. In the open
// list, Tab and Shift+Tab keep the item the list stands on, close it and move to the next or
// previous control. The wheel changes the choice only while the box has the focus.
//
// Thread: user-interface thread only.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>

namespace r13::forms {

class TLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TLookupComboBox(QWidget *parent = nullptr);

    // What type-ahead has gathered so far ("" once the pause between keys was too long).
    QString typedSoFar() const;

signals:
    // A typed key matched no item (the box beeped).
    void refused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int findFromStart(const QString &prefix) const;
    int pauseMs() const;

    QString m_typed;
    QElapsedTimer m_lastKey;
};

} // namespace r13::forms
