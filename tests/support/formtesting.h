// What the tests of the module's windows share: showing a window the way the user gets it (shown
// and active), and the errors the message loop would have shown, collected instead of shown.
#pragma once

#include "forms/apperrors.h"

#include <QStringList>
#include <QTest>
#include <QWidget>

namespace r13::test {

// Records what the message loop would have shown as an error while it lives.
struct ReportedErrors {
    QStringList texts;
    forms::ErrorReporter previous;
    ReportedErrors()
    {
        previous = forms::setErrorReporter([this](QWidget *, const QString &text) { texts << text; });
    }
    ~ReportedErrors() { forms::setErrorReporter(previous); }
};

inline void showActive(QWidget &w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace r13::test
