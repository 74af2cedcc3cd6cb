// Runs every Qt Test class the program's files registered (qtestregistry.h) on the offscreen
// platform unless another is asked for; the exit code counts the failures.
#include "qtestregistry.h"

#include <QApplication>
#include <QTest>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("r13"));
    int failures = 0;
    for (const auto &make : r13::test::qtestRegistry()) {
        auto test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures;
}
