// The application object's platform; see displayplatform.h.
#include "forms/displayplatform.h"

#include "core/error.h"

#include <QGuiApplication>

namespace r13::forms {

namespace {

// The platform the session asks for, as Qt would pick it; empty when there is no display at all.
QByteArray requestedPlatform()
{
    const QByteArray env = qgetenv("QT_QPA_PLATFORM");
    if (!env.isEmpty())
        return env;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland && qgetenv("XDG_SESSION_TYPE") == "wayland")
        return qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray("wayland") : QByteArray("wayland;xcb");
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || wayland)
        return QByteArray("xcb");
    return QByteArray();
}

// The platforms named by a "-platform" value, without their arguments ("xcb:opt;offscreen").
QList<QByteArray> platformNames(const QByteArray &value)
{
    QList<QByteArray> names;
    for (const QByteArray &entry : value.split(';'))
        if (!entry.trimmed().isEmpty())
            names << entry.trimmed().split(':').first();
    return names;
}

bool drawsNowhere(const QByteArray &name)
{
    return name == "offscreen" || name == "minimal";
}

} // namespace

QByteArray platformArgument(bool windowsNeeded)
{
    const QByteArray requested = requestedPlatform();
    if (!windowsNeeded || requested.isEmpty())
        return QByteArrayLiteral("offscreen");
    const QList<QByteArray> names = platformNames(requested);
    if (names.isEmpty() || names.contains("offscreen"))
        return requested;
    return requested + ";offscreen";
}

QString windowsUnavailableReason()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringLiteral("the application object cannot show windows");
    const QByteArray requested = requestedPlatform();
    const QByteArray running = QGuiApplication::platformName().toUtf8();
    // Off screen by choice (tests, a screenshot) is a platform like any other.
    if (requested.isEmpty() || !drawsNowhere(running) || platformNames(requested).contains(running))
        return QString();
    const QByteArray env = qgetenv("QT_QPA_PLATFORM");
    if (!env.isEmpty())
        return QStringLiteral("the platform QT_QPA_PLATFORM=%1 cannot be started").arg(QString::fromLocal8Bit(env));
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("the display %1 cannot be reached (DISPLAY)").arg(qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("the display %1 cannot be reached (WAYLAND_DISPLAY)").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
}

void requireWindows(const QString &what)
{
    const QString reason = windowsUnavailableReason();
    if (!reason.isEmpty())
        throw Error(QStringLiteral("%1: no window can be opened: %2").arg(what, reason));
}

} // namespace r13::forms
