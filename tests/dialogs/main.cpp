// Runs every registered Qt Test class of the search dialogs; the exit code counts the failures.
#include "testregistry.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("r13"));
    int failures = 0;
    for (const auto &make : dialogstests::registry()) {
        auto test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures;
}
