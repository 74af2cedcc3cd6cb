// `r13 pick` as a person and a script use it: a screenshot run writes its picture and exits 0,
// also when the search finds one row and picks it; and, on a real X server (a private Xvfb, when
// installed), the dialog's title as the window system shows it is its own caption, with nothing
// added after it.
#include "r13run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <optional>

using namespace r13::test;

namespace {

QStringList pickArgs(const DemoPlant &plant, const QString &what)
{
    return {QStringLiteral("pick"), what, QStringLiteral("--db"), plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"),
            QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--config"), plant.config};
}

bool isPng(const QString &path)
{
    return readAll(path).startsWith("\x89PNG\r\n\x1a\n");
}

// A private X server on a display nobody uses, gone with the object.
class PrivateX {
public:
    PrivateX()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            return;
        for (int n = 70 + int(QCoreApplication::applicationPid() % 200); n < 400; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                return;
            for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
                QThread::msleep(50);
            if (m_server.state() == QProcess::Running) {
                m_display = QStringLiteral(":%1").arg(n);
                return;
            }
        }
    }
    ~PrivateX()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }
    bool ok() const { return !m_display.isEmpty(); }
    const QString &display() const { return m_display; }

    void prepare(QProcess &p, const QString &config) const
    {
        r13::test::prepare(p, config);
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
    }

    QByteArray run(const QString &program, const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return p.readAllStandardOutput();
    }

    // The names of the top-level windows that are shown, as the window system has them.
    QStringList windowNames() const
    {
        QStringList names;
        const QString tree = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}));
        static const QRegularExpression named(QStringLiteral("0x[0-9a-f]+ \"([^\"]*)\""));
        for (auto it = named.globalMatch(tree); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }

    // Waits until a window whose name starts with `start` is shown; its whole name.
    std::optional<QString> waitForWindow(const QString &start, int ms = 60000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const QString &name : windowNames()) {
                if (name.startsWith(start))
                    return name;
            }
            QThread::msleep(200);
        }
        return std::nullopt;
    }

private:
    QProcess m_server;
    QString m_display;
};

void stop(QProcess &p)
{
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
}

} // namespace

// The search finds one family and picks it before the timer draws the dialog: the picture is
// still written, the row printed, and the run ends well.
TEST(Pick, ScreenshotOfASearchThatPicksItsOneRow)
{
    DemoPlant plant;
    const QString png = plant.path(QStringLiteral("family.png"));
    const ChildRun r = runR13(pickArgs(plant, QStringLiteral("family")) << QStringLiteral("--search") << QStringLiteral("diant")
                                                                          << QStringLiteral("--screenshot") << png,
                              plant.config);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toStdString(), "301");
    EXPECT_TRUE(isPng(png));

    const QString all = plant.path(QStringLiteral("qualification.png"));
    const ChildRun q = runR13(pickArgs(plant, QStringLiteral("qualification")) << QStringLiteral("--screenshot") << all,
                              plant.config);
    EXPECT_EQ(q.exitCode, 0) << q.err.toStdString();
    EXPECT_TRUE(isPng(all));
}

TEST(Pick, TitleIsTheDialogsCaptionOnAnXServer)
{
    PrivateX x;
    if (!x.ok())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    DemoPlant plant;

    QProcess pick;
    x.prepare(pick, plant.config);
    pick.start(QStringLiteral(R13_PROGRAM), pickArgs(plant, QStringLiteral("family")));
    const std::optional<QString> title = x.waitForWindow(QStringLiteral("Pesquisa"));
    stop(pick);
    ASSERT_TRUE(title) << "no pick dialog showed: " << pick.readAllStandardError().toStdString();
    EXPECT_EQ(title->toStdString(), "Pesquisa ");
}
