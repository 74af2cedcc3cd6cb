// A host that is itself a Qt application: the module must use the host's application object,
// leave it alive when it is unloaded, and the host must go on working afterwards.
//
// usage: qt_host_probe MODULE PARAMETER-FILE   (R13_CONFIG names the role password file)
#include "r13/r13.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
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
    if (QCoreApplication::instance() != &app) {
        std::fprintf(stderr, "the module replaced the host's application object\n");
        return 1;
    }
    if (sync(nullptr, nullptr, params.constData()) != R13_OK || libExit() != R13_OK) {
        std::fprintf(stderr, "module: %s\n", lastError());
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
