// Test main: a GUI application object (the report engine measures text) on the offscreen
// platform, and a fixed server clock, so the form's defaults and the demo's days are known.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("R13_SERVER_NOW", "2025-03-10 14:30:00");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
