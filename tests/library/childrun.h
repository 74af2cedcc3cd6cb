// Runs a host program in a child process on a plant fixture (its configuration, a fixed server
// clock, the built module rather than one named by the environment) and keeps what it printed.
#pragma once

#include "../data/plantfixture.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace r13::test {

struct ChildRun {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

inline ChildRun run(const QString &program, const QStringList &args, const PlantFixture &fx,
                    const QByteArray &stdinData = QByteArray())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("R13_CONFIG"), fx.configPath);
    env.insert(QStringLiteral("R13_SERVER_NOW"), QStringLiteral("2026-12-14 08:05:09"));
    env.remove(QStringLiteral("R13_MODULE"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.write(stdinData);
    p.closeWriteChannel();
    ChildRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace r13::test
