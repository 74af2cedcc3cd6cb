// Reporting of errors that end an event handler; see apperrors.h.
#include "forms/apperrors.h"

#include "core/error.h"

#include <QGuiApplication>
#include <QWidget>
#include <QMessageBox>
#include <QPointer>
#include <exception>

namespace r13::forms {

namespace {

ErrorReporter &installedReporter()
{
    static ErrorReporter reporter;
    return reporter;
}

void showMessageBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, messageTitle(parent), message,
                    QMessageBox::Ok, parent);
    box.exec();
}

// Turns the exception in flight into a report. Must be called from a catch block.
void reportCurrentException(QWidget *parent)
{
    try {
        throw;
    } catch (const SilentAbort &) {
        // Whoever raised it has already told the user what is wrong.
    } catch (const Error &e) {
        reportError(parent, e.message());
    } catch (const std::exception &e) {
        reportError(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportError(parent, QStringLiteral("Erro inesperado."));
    }
}

} // namespace

QString messageTitle(const QWidget *parent)
{
    const QString caption = parent ? parent->window()->windowTitle().trimmed() : QString();
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

void reportError(QWidget *parent, const QString &message)
{
    if (installedReporter())
        installedReporter()(parent, message);
    else
        showMessageBox(parent, message);
}

ErrorReporter setErrorReporter(ErrorReporter reporter)
{
    ErrorReporter previous = std::move(installedReporter());
    installedReporter() = std::move(reporter);
    return previous;
}

bool runHandler(QWidget *parent, const std::function<void()> &handler)
{
    // The handler may close and delete the window it ran for; do not parent a box to a corpse.
    QPointer<QWidget> guard(parent);
    try {
        handler();
        return true;
    } catch (...) {
        reportCurrentException(guard.data());
        return false;
    }
}

bool notifyReporting(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (...) {
        reportCurrentException(QApplication::activeWindow());
        return false;
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    return notifyReporting([&] { return QApplication::notify(receiver, event); });
}

} // namespace r13::forms
