// Start-up, tear-down and the entry points' work, in the order the host relies on:
//   load:    application object -> embedded driver -> column-to-JSON maps and constants ->
//            InicializaBiblioteca (UI layer initialization, Global_Library, F_PesquisaGlobal7,
//            F_PesquisaGlobal7Report, short date format)
//   LibExit: F_PesquisaGlobal7 -> F_PesquisaGlobal7Report -> Global_Library -> UI layer finalization
//   unload:  JSON constants and maps -> application object (when the module made it)
#include "library/module.h"

#include "data/ansitext.h"
#include "data/global_library.h"
#include "data/talva7.h"
#include "dialogs/c_pesquisaglobal7.h"
#include "dialogs/c_pesquisaglobal7report.h"
#include "forms/displayplatform.h"
#include "forms/qttranslations.h"
#include "core/error.h"
#include "core/formats.h"
#include "core/runtimefolder.h"
#include "db/query.h"
#include "json/mapeamentodadosparajson.h"
#include "json/ujson.h"
#include "library/launch.h"
#include "library/paramtext.h"
#include "plantdb/embeddeddriver.h"
#include "reports/reportrun.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace r13::library {

namespace {

const char kNeedFinalize[] = "Need call dxFinalize before free library!";

struct ModuleGlobals {
    ModuleState state = ModuleState::NotLoaded;
    QString loadError;
    std::thread::id loaderThread;
    QApplication *ownApplication = nullptr;
    // Set by the UI layer's deferred initialization at start-up, cleared by its finalization in
    // LibExit: a library unloaded while it is still set was let go without LibExit.
    bool uiFinalizePending = false;
    QString unloadMessage;
};

// Not a static object: unloading reads it after the library's static objects are gone. Freed by
// releaseModuleState(), the last step of the unload, so that a host that loads and unloads the
// module again and again loses nothing.
ModuleGlobals *g_globals = nullptr;

ModuleGlobals &globals()
{
    if (!g_globals)
        g_globals = new ModuleGlobals;
    return *g_globals;
}

// The application object's command line must outlive it.
int g_argc = 3;
char g_arg0[] = "r13";
char g_arg1[] = "-platform";
QByteArray *g_platform = nullptr;
char *g_argv[] = {g_arg0, g_arg1, nullptr, nullptr};

void ensureApplication()
{
    // A Qt host's application object serves the module; any other host gets the module's own.
    if (QCoreApplication::instance())
        return;
    // A display that cannot be reached must not abort the host: the platform falls back to off
    // screen, where an export still runs and a window is refused with the reason.
    if (!g_platform)
        g_platform = new QByteArray;
    *g_platform = forms::platformArgument(true);
    g_argv[2] = g_platform->data();
    g_argc = 3;
    // Qt warns on every start when the session has no runtime folder (a plain ssh or CI shell, a
    // service): the module's own application gets a private one.
    ensurePrivateRuntimeFolder();
    auto *app = new QApplication(g_argc, g_argv);
    // The host decides when the process ends, not the module's last window.
    app->setQuitOnLastWindowClosed(false);
    globals().ownApplication = app;
}

void uiDeferredInitialization()
{
    globals().uiFinalizePending = true;
}

void uiDeferredFinalization()
{
    globals().uiFinalizePending = false;
}

void freeGlobalLibrary()
{
    data::TGlobal_Library *library = data::Global_Library;
    data::Global_Library = nullptr;  // the reference is cleared first, then the object goes
    delete library;
}

// The two search dialogs that live as long as the module. A host without a widget application
// object can show no window, and gets none.
void createSearchDialogs()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    forms::installQtTranslations();
    dialogs::F_PesquisaGlobal7 = new dialogs::TF_PesquisaGlobal7;
    dialogs::F_PesquisaGlobal7Report = new dialogs::TF_PesquisaGlobal7Report;
}

void freeSearchDialogs()
{
    dialogs::TF_PesquisaGlobal7 *single = dialogs::F_PesquisaGlobal7;
    dialogs::F_PesquisaGlobal7 = nullptr;
    delete single;
    dialogs::TF_PesquisaGlobal7Report *report = dialogs::F_PesquisaGlobal7Report;
    dialogs::F_PesquisaGlobal7Report = nullptr;
    delete report;
}

void requireCaller(const char *entry)
{
    ModuleGlobals &g = globals();
    if (g.state == ModuleState::NotLoaded)
        throw Error(QStringLiteral("%1: the module did not start: %2").arg(QLatin1String(entry), g.loadError));
    if (std::this_thread::get_id() != g.loaderThread)
        throw Error(QStringLiteral("%1 must be called on the thread that loaded the module").arg(QLatin1String(entry)));
    if (g.state == ModuleState::Finalized)
        throw Error(QStringLiteral("%1 called after LibExit: the module is finalized and can only be unloaded").arg(QLatin1String(entry)));
}

void requireConnected(const char *entry)
{
    requireCaller(entry);
    if (globals().state != ModuleState::Connected)
        throw Error(QStringLiteral("%1 called before a successful DBSyncXE: the module is not connected").arg(QLatin1String(entry)));
}

} // namespace

ModuleState moduleState()
{
    return globals().state;
}

QString unloadMessage()
{
    return globals().unloadMessage;
}

void InicializaBiblioteca()
{
    uiDeferredInitialization();
    // Global_Library comes before any form: every dataset of the module runs on its connection.
    data::Global_Library = new data::TGlobal_Library;
    createSearchDialogs();
    formatSettings().shortDateFormat = QStringLiteral("dd/mm/yyyy");
}

void loadModule() noexcept
{
    ModuleGlobals &g = globals();
    if (g.state != ModuleState::NotLoaded)
        return;
    g.loaderThread = std::this_thread::get_id();
    try {
        ensureApplication();
        // The connections Global_Library makes open the plant database file through this driver.
        plantdb::registerEmbeddedDriver();
        json::buildMaps();
        json::initializeConstants();
        InicializaBiblioteca();
        g.state = ModuleState::Loaded;
    } catch (const Error &e) {
        g.loadError = e.message();
    } catch (const std::exception &e) {
        g.loadError = QString::fromLocal8Bit(e.what());
    } catch (...) {
        g.loadError = QStringLiteral("unknown failure");
    }
}

void unloadModule(bool processExiting) noexcept
{
    ModuleGlobals &g = globals();
    if (g.uiFinalizePending) {
        g.unloadMessage = QString::fromLatin1(kNeedFinalize);
        std::fprintf(stderr, "%s\n", kNeedFinalize);
        std::fflush(stderr);
        // Let go of what LibExit would have, so that the host loses nothing to the mistake
        // (widgets only while the application object that made them is there).
        if (!processExiting) {
            closeWindows();
            if (QCoreApplication::instance()) {
                freeSearchDialogs();
                forms::removeQtTranslations();
            }
        }
        freeGlobalLibrary();
        uiDeferredFinalization();
    }
    json::finalizeConstants();
    json::releaseMaps();
    // At process exit Qt's own globals may already be gone: the system reclaims the object.
    if (!processExiting) {
        delete g.ownApplication;
        g.ownApplication = nullptr;
        delete g_platform;
        g_platform = nullptr;
    }
    g.state = ModuleState::NotLoaded;
}

void releaseModuleState() noexcept
{
    delete g_globals;
    g_globals = nullptr;
}

void DBSyncXE(const char *Parametros)
{
    requireCaller("DBSyncXE");
    if (!Parametros)
        throw Error(QStringLiteral("DBSyncXE: no connection parameters (null pointer)"));
    const ParamText params(data::fromLocale8Bit(Parametros, std::strlen(Parametros)));
    db::Connection &connection = data::mainConnection();
    // A second call reconnects with the new parameters.
    connection.close();
    globals().state = ModuleState::Loaded;
    params.applyTo(connection);
    connection.open();
    globals().state = ModuleState::Connected;
}

void SetEmpresa(double Empresa)
{
    requireConnected("SetEmpresa");
    // NaN or infinity would become the session's company as they are ("COMPANY=inf").
    if (!std::isfinite(Empresa))
        throw Error(QStringLiteral("SetEmpresa: %1 is not a company code: the code must be a finite number")
                        .arg(QString::number(Empresa)));
    db::Query query(data::mainConnection(), QStringLiteral("SetEmpresa"));
    query.setSql(QStringLiteral("BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(Empresa);
    query.execSql();
}

void Ex_F_RMapeamentoDesossaV7(bool Modal)
{
    requireConnected("Ex_F_RMapeamentoDesossaV7");
    openReport(Modal);
}

void exportReportPdf(const QString &filterText, const QString &path, bool sign)
{
    requireConnected(sign ? "r13_export_pdf" : "r13_export_pdf_draft");
    exportReport(filterText, path, reports::OutputFormat::Pdf, sign);
}

void exportReportXlsx(const QString &filterText, const QString &path)
{
    requireConnected("r13_export_xlsx");
    exportReport(filterText, path, reports::OutputFormat::Xlsx);
}

int processWindowEvents(int waitMs)
{
    requireCaller("r13_process_events");
    // Waits the whole time, handling what arrives, so a host's loop does not spin.
    QEventLoop loop;
    QTimer::singleShot(std::max(0, waitMs), &loop, &QEventLoop::quit);
    loop.exec();
    return visibleWindowCount();
}

void LibExit()
{
    requireCaller("LibExit");
    // The report windows read the connection that goes next.
    closeWindows();
    freeSearchDialogs();
    forms::removeQtTranslations();
    freeGlobalLibrary();
    uiDeferredFinalization();
    globals().state = ModuleState::Finalized;
}

QString sessionInfo()
{
    requireConnected("r13_session_info");
    db::Query query(data::mainConnection(), QStringLiteral("SessionInfo"));
    query.setSql(QStringLiteral("SELECT USER \"USUARIO\", TALVA.PKG_TALVA.GET_EMPRESA \"EMPRESA\" FROM DUAL"));
    query.open();
    const QString user = query.fieldByName(QStringLiteral("USUARIO")).asString();
    const double company = query.fieldByName(QStringLiteral("EMPRESA")).asFloat();
    query.close();
    const DateTime now = data::DataHoraServidor(data::mainConnection());
    return QStringLiteral("USER=%1\nCOMPANY=%2\nSERVER TIME=%3\n")
        .arg(user, formatFloatGeneral(company), formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), now));
}

} // namespace r13::library
