// The person in front of a test host's screen, as a small library that a host without Qt loads
// after the module: every modal window that opens (a message box, a report form shown modally) is
// noted in a log the host reads back, and closed. It plays the user only; the module under test
// is the real one.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

QByteArray g_log;
QPointer<QWidget> g_current;

void poll()
{
    if (g_current && !g_current->isVisible())
        g_current = nullptr;
    QWidget *w = QApplication::activeModalWidget();
    if (!w || w == g_current || !w->isVisible())
        return;
    g_current = w;
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        g_log += "message: " + box->text().toUtf8() + "\n";
        box->done(QMessageBox::Ok);
    } else {
        g_log += "window: " + w->windowTitle().toUtf8() + "\n";
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
}

} // namespace

extern "C" {

// Starts watching; needs the module's application object (load the module first).
__attribute__((visibility("default"))) int r13_test_closer_start(void)
{
    if (!qApp)
        return 0;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, &poll);
    timer->start(30);
    return 1;
}

// What was seen so far, one line per window: "message: TEXT" or "window: TITLE".
__attribute__((visibility("default"))) const char *r13_test_closer_log(void)
{
    return g_log.constData();
}

}
