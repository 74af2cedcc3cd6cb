// A display that cannot be used (a DISPLAY with no server behind it, a stale WAYLAND_DISPLAY, a
// platform that cannot start or does not exist) never aborts the command line or the host that
// loaded the module: what draws no window runs as it does off screen, and what would show one
// says that none can be opened.
#include "r13run.h"

using namespace r13::test;

namespace {

// A display number with no server: none of the X servers of this machine listens there.
QString deadDisplay()
{
    for (int n = 93; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return QString();
}

struct Session {
    const char *name;
    QList<QPair<QString, QString>> set;  // an empty value removes the variable
};

} // namespace

TEST(Display, AnUnusableDisplayAbortsNothing)
{
    DemoPlant plant;
    const QString dead = deadDisplay();
    ASSERT_FALSE(dead.isEmpty());
    const Session sessions[] = {
        {"DISPLAY with no server", {{"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", dead}}},
        {"a stale WAYLAND_DISPLAY", {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "bogus"}, {"XDG_SESSION_TYPE", "wayland"}}},
        {"QT_QPA_PLATFORM=xcb without a display", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
        {"a platform that does not exist", {{"QT_QPA_PLATFORM", "bogus"}}},
    };
    writeFile(plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    const QStringList logon = {QStringLiteral("--db"), plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                               QStringLiteral("--password"), QStringLiteral("demo")};
    struct Door {
        const char *name;
        bool host;
        QStringList args;
        bool needsWindow;
    } doors[] = {
        {"render", false, plant.renderArgs() << QStringLiteral("--pdf") << plant.path(QStringLiteral("r.pdf")), false},
        {"query", false, QStringList{QStringLiteral("query")} + logon << QStringLiteral("--line") << QStringLiteral("1"), false},
        {"sql", false, QStringList{QStringLiteral("sql")} + logon << QStringLiteral("SELECT 1 FROM DUAL"), false},
        {"r13-host --export", true,
         {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--export"), plant.path(QStringLiteral("h.pdf")),
          QStringLiteral("--filters"), plant.path(QStringLiteral("filters.txt"))},
         false},
        {"pick", false, QStringList{QStringLiteral("pick"), QStringLiteral("family")} + logon, true},
        {"form", false, QStringList{QStringLiteral("form")} + logon, true},
        {"r13-host --open-report --modal", true,
         {QStringLiteral("--params"), QStringLiteral("-"), QStringLiteral("--open-report"), QStringLiteral("--modal")}, true},
    };
    for (const Session &s : sessions) {
        for (const Door &d : doors) {
            SCOPED_TRACE(std::string(s.name) + ", " + d.name);
            const ChildRun r = runProgram(
                d.host ? QStringLiteral(R13_HOST_PROGRAM) : QStringLiteral(R13_PROGRAM), d.args, plant.config,
                [&](QProcessEnvironment &env) {
                    for (const auto &[name, value] : s.set) {
                        if (value.isEmpty())
                            env.remove(name);
                        else
                            env.insert(name, value);
                    }
                },
                {}, d.host ? plant.hostParams() : QByteArray());
            EXPECT_FALSE(r.crashed) << r.err.toStdString();
            if (d.needsWindow) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_TRUE(r.err.contains("no window can be opened")) << r.err.toStdString();
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            }
        }
    }
    EXPECT_TRUE(readAll(plant.path(QStringLiteral("r.pdf"))).startsWith("%PDF-"));
    EXPECT_TRUE(readAll(plant.path(QStringLiteral("h.pdf"))).startsWith("%PDF-"));
}
