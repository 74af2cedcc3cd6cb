// Runs the r13 command line in a child process, and a small demo plant database with its module
// configuration in a temporary folder, made by `r13 demo-db`.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace r13::test {

struct ChildRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out, err;
};

inline void prepare(QProcess &p, const QString &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!config.isEmpty())
        env.insert(QStringLiteral("R13_CONFIG"), config);
    p.setProcessEnvironment(env);
}

// Waits for a started child (two minutes at most, then kills it) and collects what it said.
inline ChildRun finish(QProcess &p)
{
    ChildRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline ChildRun runR13(const QStringList &args, const QString &config = QString(), const QString &workDir = QString())
{
    QProcess p;
    prepare(p, config);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(R13_PROGRAM), args);
    p.closeWriteChannel();
    return finish(p);
}

// Any program (r13, r13-host) in a child process: env changes the environment of prepare(),
// childSetup runs in the child before the program starts (limits, for one).
inline ChildRun runProgram(const QString &program, const QStringList &args, const QString &config,
                           const std::function<void(QProcessEnvironment &)> &env = {},
                           const std::function<void()> &childSetup = {}, const QByteArray &input = {})
{
    QProcess p;
    prepare(p, config);
    if (env) {
        QProcessEnvironment e = p.processEnvironment();
        env(e);
        p.setProcessEnvironment(e);
    }
    if (childSetup)
        p.setChildProcessModifier(childSetup);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    return finish(p);
}

// A demo plant, by default with two thousand weighings: some thirty pages of report for line 1
// on every slaughter date.
class DemoPlant {
public:
    explicit DemoPlant(int weighings = 2000)
    {
        db = dir.filePath(QStringLiteral("plant.db"));
        config = dir.filePath(QStringLiteral("r13.conf"));
        const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"),
                           QString::number(weighings), QStringLiteral("--write-config"), config});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QStringList renderArgs() const
    {
        return {QStringLiteral("render"), QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1"),
                QStringLiteral("--slaughter-filter"), QStringLiteral("0")};
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The connection-parameter text of r13-host for the demo user.
    QByteArray hostParams() const
    {
        return QStringLiteral("SERVER NAME=%1\nUSER NAME=DEMO\nPASSWORD=demo\nDEFAULT COMPANY=1\n").arg(db).toUtf8();
    }

    QTemporaryDir dir;
    QString db, config;
};

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace r13::test
