// The module's configuration file as the tests write it: it holds the role password, so it is
// private to its owner (the module refuses it otherwise), and R13_CONFIG names it.
#pragma once

#include <QFile>
#include <QString>

namespace r13::test {

// Writes `text` as the configuration at `path`, readable and writable by its owner only, and
// names it in R13_CONFIG.
inline void writeModuleConfig(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("R13_CONFIG", path.toLocal8Bit());
}

// A configuration that gives the role password and nothing else.
inline QString roleConfig(const QString &rolePassword)
{
    return QStringLiteral("[database]\nrole_password=%1\n").arg(rolePassword);
}

} // namespace r13::test
