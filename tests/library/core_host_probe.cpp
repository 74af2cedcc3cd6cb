// A host whose Qt application object is a plain QCoreApplication, with no platform plugin to be
// found: the headless export must write the report without any widget or GUI application object
// (making either would end this process). Also exports a second time, into the same file, to show
// that the second run replaces the first whole.
//
// usage: core_host_probe MODULE PARAMETER-FILE FILTER-FILE PDF   (R13_CONFIG names the role
// password file)
#include "r13/r13.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <dlfcn.h>

namespace {

QByteArray readAll(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    const QByteArray params = readAll(argv[2]);
    const QByteArray filters = readAll(argv[3]);

    void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    auto sync = reinterpret_cast<r13_DBSyncXE_fn>(dlsym(h, "DBSyncXE"));
    auto exportPdf = reinterpret_cast<r13_export_pdf_fn>(dlsym(h, "r13_export_pdf"));
    auto libExit = reinterpret_cast<r13_LibExit_fn>(dlsym(h, "LibExit"));
    auto lastError = reinterpret_cast<r13_last_error_fn>(dlsym(h, "r13_last_error"));
    if (sync(nullptr, nullptr, params.constData()) != R13_OK) {
        std::fprintf(stderr, "DBSyncXE: %s\n", lastError());
        return 1;
    }
    for (int i = 0; i < 2; ++i) {
        if (exportPdf(filters.constData(), argv[4]) != R13_OK) {
            std::fprintf(stderr, "r13_export_pdf: %s\n", lastError());
            return 1;
        }
    }
    if (QCoreApplication::instance() != &app || app.inherits("QGuiApplication")) {
        std::fprintf(stderr, "the module changed the host's application object\n");
        return 1;
    }
    if (libExit() != R13_OK) {
        std::fprintf(stderr, "LibExit: %s\n", lastError());
        return 1;
    }
    dlclose(h);
    std::printf("core_host_probe: ok\n");
    return 0;
}
