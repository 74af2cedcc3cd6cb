// The Qt platform of an application object the module or the command line makes itself, chosen
// so that an unusable display never ends the process. Qt aborts when the platform it is given
// cannot start (a DISPLAY with no server behind it, a stale WAYLAND_DISPLAY, a misspelt
// QT_QPA_PLATFORM); here the off-screen platform follows as a fallback, so whatever draws no
// window (an export, a query, a PDF) runs as before, and what would show a window learns why it
// cannot (windowsUnavailableReason()) and says so instead.
//
// Thread: the thread that makes the application object.
#pragma once

#include <QByteArray>
#include <QString>

namespace r13::forms {

// The value for the application's "-platform" argument: the platform the session asks for (its
// QT_QPA_PLATFORM, else Qt's own choice for a DISPLAY or WAYLAND_DISPLAY, else off screen), with
// the off-screen platform after it for when it cannot start. windowsNeeded false: off screen
// alone, whatever the display (nothing will be shown).
QByteArray platformArgument(bool windowsNeeded);

// Once the application object exists: empty when windows can be shown on the platform asked
// for, else why they cannot ("the display :99 cannot be reached (DISPLAY=:99)").
QString windowsUnavailableReason();

// Throws r13::Error "<what>: no window can be opened: <reason>" when windows cannot be shown.
void requireWindows(const QString &what);

} // namespace r13::forms
