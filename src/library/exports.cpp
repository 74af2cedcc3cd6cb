// The exported C functions of libr13.so, and the load and unload hooks. Every export catches
// everything: an exception must never unwind into a host that knows nothing of C++. The message
// of a failure is kept per thread for r13_last_error().
#include "r13/r13.h"

#include "data/ansitext.h"
#include "core/error.h"
#include "core/outputfile.h"
#include "library/module.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Long enough for any sensible message; a parameter text of megabytes must not come back whole.
constexpr qsizetype kMaxMessage = 4000;

// A fixed buffer rather than a std::string: a thread-local object with a destructor would pin
// the module in memory (the C library refuses to unload a library whose thread-local
// destructors are still pending), so dlclose would not unload it and a later dlopen would find
// the finalized module again. Room for the longest kept message in multi-byte text.
constexpr std::size_t kErrorBufferSize = 4 * kMaxMessage + 16;
thread_local char t_lastError[kErrorBufferSize];

void setError(const char *data, std::size_t size)
{
    size = std::min(size, kErrorBufferSize - 1);
    std::memcpy(t_lastError, data, size);
    t_lastError[size] = '\0';
}

void setError(const char *text)
{
    setError(text, std::strlen(text));
}

void keepError(const QString &message)
{
    QString m = message;
    if (m.size() > kMaxMessage)
        m = m.left(kMaxMessage) + QStringLiteral("...");
    try {
        const QByteArray bytes = r13::data::toLocale8Bit(m);
        setError(bytes.constData(), std::size_t(bytes.size()));
    } catch (...) {
        const QByteArray utf8 = m.toUtf8();
        setError(utf8.constData(), std::size_t(utf8.size()));
    }
}

template <typename Work>
int guarded(Work work) noexcept
{
    t_lastError[0] = '\0';
    try {
        work();
        return R13_OK;
    } catch (const r13::SilentAbort &) {
        return R13_ABORTED;
    } catch (const r13::Error &e) {
        keepError(e.message());
    } catch (const std::bad_alloc &) {
        setError("Out of memory");
    } catch (const std::exception &e) {
        keepError(QString::fromUtf8(e.what()));
    } catch (...) {
        setError("Unknown failure inside the module");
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
    r13::library::releaseModuleState();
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

R13_EXPORT int r13_export_pdf(const char *filters, const char *pdf_path)
{
    return guarded([&] {
        if (!filters || !pdf_path)
            throw r13::Error(QStringLiteral("r13_export_pdf: no filter text or no file name (null pointer)"));
        r13::library::exportReportPdf(r13::data::fromLocale8Bit(filters, std::strlen(filters)),
                                      r13::data::fromLocale8Bit(pdf_path, std::strlen(pdf_path)));
    });
}

R13_EXPORT int r13_export_pdf_draft(const char *filters, const char *pdf_path)
{
    return guarded([&] {
        if (!filters || !pdf_path)
            throw r13::Error(QStringLiteral("r13_export_pdf_draft: no filter text or no file name (null pointer)"));
        r13::library::exportReportPdf(r13::data::fromLocale8Bit(filters, std::strlen(filters)),
                                      r13::data::fromLocale8Bit(pdf_path, std::strlen(pdf_path)), false);
    });
}

R13_EXPORT int r13_export_xlsx(const char *filters, const char *xlsx_path)
{
    return guarded([&] {
        if (!filters || !xlsx_path)
            throw r13::Error(QStringLiteral("r13_export_xlsx: no filter text or no file name (null pointer)"));
        r13::library::exportReportXlsx(r13::data::fromLocale8Bit(filters, std::strlen(filters)),
                                       r13::data::fromLocale8Bit(xlsx_path, std::strlen(xlsx_path)));
    });
}

R13_EXPORT int r13_process_events(int wait_ms, int *open_windows)
{
    return guarded([&] {
        const int n = r13::library::processWindowEvents(wait_ms);
        if (open_windows)
            *open_windows = n;
    });
}

R13_EXPORT int LibExit(void)
{
    return guarded([] { r13::library::LibExit(); });
}

R13_EXPORT void r13_remove_partial_output(void)
{
    // No guarded(): a signal handler may call this, and it touches nothing but the file system.
    r13::removePartialOutputNow();
}

R13_EXPORT const char *r13_last_error(void)
{
    return t_lastError;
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
