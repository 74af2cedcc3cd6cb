// What the application's message loop does with an error that ends an event handler: the error's
// text goes to the user in a message box; the silent abort (r13::SilentAbort) ends the handler
// and shows nothing. Every handler the module's windows run on behalf of the user (button clicks,
// menu items, exit handlers of fields) goes through runHandler(), so no exception ever unwinds
// through Qt's event dispatch.
//
// Thread: user-interface thread only.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class QWidget;

namespace r13::forms {

// Shows an error that ended a handler: an error message box with the text and an OK button,
// parented to `parent` (may be null). The text is shown as is.
void reportError(QWidget *parent, const QString &message);

// The title of a message box shown over `parent`: the caption of the window it belongs to, so
// the person sees which window speaks; the program's name when there is none.
QString messageTitle(const QWidget *parent);

// Replaces what reportError() does (tests record the texts instead of opening a modal box).
// An empty reporter restores the message box. Returns the reporter that was installed before.
using ErrorReporter = std::function<void(QWidget *parent, const QString &message)>;
ErrorReporter setErrorReporter(ErrorReporter reporter);

// Runs one handler the way the message loop does. Returns true when it ended normally, false when
// it ended with an error (reported through reportError) or with the silent abort (not reported).
bool runHandler(QWidget *parent, const std::function<void()> &handler);

// The same, for a QApplication::notify override: calls `deliver`, reports what escapes it and
// returns false in that case. Lets a host's own application object give the module's windows the
// behaviour of the module's message loop.
bool notifyReporting(const std::function<bool()> &deliver);

// An application object whose notify() reports errors that escape an event handler. Programs
// that show the module's windows (the command line, the test host) may create this instead of a
// plain QApplication; the module's own handlers do not depend on it.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace r13::forms
