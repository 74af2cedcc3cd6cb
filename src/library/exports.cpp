// The exported C functions of libr13.so, and the load and unload hooks. Every export catches
// everything: an exception must never unwind into a host that knows nothing of C++. The message
// of a failure is kept per thread for r13_last_error().
#include "r13/r13.h"

#include "data/ansitext.h"
#include "db/error.h"
#include "library/module.h"

#include <QString>
#include <cstring>
#include <new>
#include <string>

namespace {

// Long enough for any sensible message; a parameter text of megabytes must not come back whole.
constexpr qsizetype kMaxMessage = 4000;

thread_local std::string t_lastError;

void keepError(const QString &message)
{
    QString m = message;
    if (m.size() > kMaxMessage)
        m = m.left(kMaxMessage) + QStringLiteral("...");
    try {
        const QByteArray bytes = r13::data::toLocale8Bit(m);
        t_lastError.assign(bytes.constData(), std::size_t(bytes.size()));
    } catch (...) {
        t_lastError = m.toStdString();
    }
}

template <typename Work>
int guarded(Work work) noexcept
{
    t_lastError.clear();
    try {
        work();
        return R13_OK;
    } catch (const r13::SilentAbort &) {
        return R13_ABORTED;
    } catch (const r13::Error &e) {
        keepError(e.message());
    } catch (const std::bad_alloc &) {
        t_lastError = "Out of memory";
    } catch (const std::exception &e) {
        keepError(QString::fromUtf8(e.what()));
    } catch (...) {
        t_lastError = "Unknown failure inside the module";
    }
    return R13_ERROR;
}

// Set by the destruction of the module's static objects. At dlclose the unload hook runs before
// them; when the process exits they go first. So the hook can tell the two apart.
bool g_processExiting = false;
struct ExitSentinel {
    ~ExitSentinel() { g_processExiting = true; }
} g_exitSentinel;

__attribute__((constructor)) void onLoad()
{
    r13::library::loadModule();
}

__attribute__((destructor)) void onUnload()
{
    r13::library::unloadModule(g_processExiting);
    const QString message = r13::library::unloadMessage();
    if (!message.isEmpty())
        keepError(message);
}

} // namespace

extern "C" {

R13_EXPORT int DBSyncXE(void *, void *, const char *parametros)
{
    return guarded([&] { r13::library::DBSyncXE(parametros); });
}

R13_EXPORT int SetEmpresa(double empresa)
{
    return guarded([&] { r13::library::SetEmpresa(empresa); });
}

R13_EXPORT int Ex_F_RMapeamentoDesossaV7(void *, unsigned char modal)
{
    return guarded([&] { r13::library::Ex_F_RMapeamentoDesossaV7(modal != 0); });
}

R13_EXPORT int LibExit(void)
{
    return guarded([] { r13::library::LibExit(); });
}

R13_EXPORT const char *r13_last_error(void)
{
    return t_lastError.c_str();
}

R13_EXPORT int r13_session_info(char *buffer, size_t size)
{
    return guarded([&] {
        const QByteArray text = r13::data::toLocale8Bit(r13::library::sessionInfo());
        if (!buffer || size < std::size_t(text.size()) + 1) {
            if (buffer && size > 0)
                buffer[0] = '\0';
            throw r13::Error(QStringLiteral("r13_session_info: the buffer needs %1 bytes").arg(text.size() + 1));
        }
        std::memcpy(buffer, text.constData(), std::size_t(text.size()) + 1);
    });
}

} // extern "C"
