// A host that is itself a Qt application: the module must use the host's application object,
// serve its modeless report window from the host's event loop, leave the application object
// alive when it is unloaded, and the host must go on working afterwards.
//
// usage: qt_host_probe MODULE PARAMETER-FILE   (R13_CONFIG names the role password file)
#include "r13/r13.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray params = f.readAll();

    void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    auto sync = reinterpret_cast<r13_DBSyncXE_fn>(dlsym(h, "DBSyncXE"));
    auto libExit = reinterpret_cast<r13_LibExit_fn>(dlsym(h, "LibExit"));
    auto lastError = reinterpret_cast<r13_last_error_fn>(dlsym(h, "r13_last_error"));
    auto openReport = reinterpret_cast<r13_Ex_F_RMapeamentoDesossaV7_fn>(dlsym(h, "Ex_F_RMapeamentoDesossaV7"));
    if (QCoreApplication::instance() != &app) {
        std::fprintf(stderr, "the module replaced the host's application object\n");
        return 1;
    }
    auto reportWindow = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_RMapeamentoDesossaV7") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    if (sync(nullptr, nullptr, params.constData()) != R13_OK || openReport(nullptr, 0) != R13_OK) {
        std::fprintf(stderr, "module: %s\n", lastError());
        return 1;
    }
    // The modeless report window lives on this host's event loop.
    QTimer::singleShot(50, &app, [] { QCoreApplication::exit(3); });
    if (app.exec() != 3 || !reportWindow()) {
        std::fprintf(stderr, "no report window on the host's event loop\n");
        return 1;
    }
    if (libExit() != R13_OK) {
        std::fprintf(stderr, "module: %s\n", lastError());
        return 1;
    }
    if (reportWindow()) {
        std::fprintf(stderr, "the report window outlived LibExit\n");
        return 1;
    }
    dlclose(h);
    // The host's application object and event loop still work.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(7); });
    if (app.exec() != 7 || QCoreApplication::instance() != &app)
        return 1;
    std::printf("qt_host_probe: ok\n");
    return 0;
}
