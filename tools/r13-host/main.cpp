// r13-host: a host program as the plant system is one. It loads libr13.so with dlopen, hands it
// the connection parameters, optionally switches the company, prints the session it got, opens
// the report (modal, or modeless with its own message loop until the user has closed every
// window) or exports it to PDF or XLSX, then calls LibExit and unloads the module. It knows the module
// only through include/r13/r13.h and dlsym, and does not use Qt itself.
#include "r13/r13.h"

#include "core/codetext.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#ifndef R13_DEFAULT_MODULE
#define R13_DEFAULT_MODULE "libr13.so"
#endif

namespace {

struct Options {
    std::string module;
    std::string paramsFile;
    std::string optionLines;
    bool setCompany = false;
    double company = 0;
    bool report = false;
    bool modal = false;
    std::string exportFile;
    std::string format;  // "pdf" or "xlsx"; empty: by the file's extension
    std::string filtersFile;
    bool noSign = false;
    bool quiet = false;
    bool skipLibExit = false;
    bool keepLoaded = false;
};

struct Module {
    void *handle = nullptr;
    r13_DBSyncXE_fn DBSyncXE = nullptr;
    r13_SetEmpresa_fn SetEmpresa = nullptr;
    r13_Ex_F_RMapeamentoDesossaV7_fn Ex_F_RMapeamentoDesossaV7 = nullptr;
    r13_LibExit_fn LibExit = nullptr;
    r13_last_error_fn lastError = nullptr;
    r13_session_info_fn sessionInfo = nullptr;
    r13_export_pdf_fn exportPdf = nullptr;
    r13_export_pdf_draft_fn exportPdfDraft = nullptr;
    r13_export_xlsx_fn exportXlsx = nullptr;
    r13_process_events_fn processEvents = nullptr;
    r13_remove_partial_output_fn removePartialOutput = nullptr;
};

// The module's clean-up of a stopped export, while the module is loaded.
std::atomic<r13_remove_partial_output_fn> g_removePartialOutput{nullptr};

void onStopSignal(int sig)
{
    if (const r13_remove_partial_output_fn remove = g_removePartialOutput.load())
        remove();
    // End as the signal would have ended the process, so the caller sees how the run ended.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The host owns its process, so its signals: a stop while the module writes a report takes the
// partial output along. A file-size limit makes the write fail (and report "File too large")
// instead of killing the process in the middle of it.
void handleSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)  // as under nohup: keep ignoring it
            continue;
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

// Whether the module's windows would reach a screen: Qt's off-screen and minimal platforms draw
// nowhere, and without a platform named the module picks off screen when there is no display.
bool canShowWindows()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        const std::string name(platform, std::strcspn(platform, ":"));
        return name != "offscreen" && name != "minimal";
    }
    const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// One row per option: its name, its value's name (none: a switch), its help and what it sets. The
// usage text and the parser both read this table, so an option cannot be listed and not taken.
struct Option {
    const char *name;
    const char *value;  // nullptr: a switch
    const char *help;   // a line break continues the help on the next line
    // Sets the option; false when the value is refused (the message already printed).
    bool (*apply)(Options &o, const std::string &value);
    const char *alias = nullptr;
};

// The connection options are lines of the parameter text, ahead of --params.
bool paramLine(Options &o, const char *key, const std::string &value)
{
    o.optionLines += std::string(key) + "=" + value + "\r\n";
    return true;
}

const Option kOptions[] = {
    {"--module", "PATH", "the module to load (default: $R13_MODULE, else the built libr13.so)",
     [](Options &o, const std::string &v) { o.module = v; return true; }},
    {"--params", "FILE", "connection-parameter text, lines Name=Value (\"-\": standard input)",
     [](Options &o, const std::string &v) { o.paramsFile = v; return true; }},
    {"--server", "NAME", "SERVER NAME (the plant database)",
     [](Options &o, const std::string &v) { return paramLine(o, "SERVER NAME", v); }},
    {"--user", "NAME", "USER NAME", [](Options &o, const std::string &v) { return paramLine(o, "USER NAME", v); }},
    {"--password", "TEXT", "PASSWORD (visible to other users of this machine: prefer --params)",
     [](Options &o, const std::string &v) { return paramLine(o, "PASSWORD", v); }},
    {"--company", "CODE", "DEFAULT COMPANY",
     [](Options &o, const std::string &v) { return paramLine(o, "DEFAULT COMPANY", v); }},
    {"--set-company", "CODE", "call SetEmpresa after connecting",
     [](Options &o, const std::string &v) {
         // The module's own rule for codes, so that this option and DEFAULT COMPANY agree.
         const std::optional<double> code = r13::parseCodeText(v);
         if (!code) {
             std::fprintf(stderr, "r13-host: --set-company needs a company code (a whole number, 0 or more, in "
                                  "digits), not '%s'\n", v.c_str());
             return false;
         }
         o.company = *code;
         o.setCompany = true;
         return true;
     }},
    {"--open-report", nullptr, "open the report's filter form (modeless; returns when every report\nwindow is closed)",
     [](Options &o, const std::string &) { return o.report = true; }, "--report"},
    {"--modal", nullptr, "with --open-report: open it modally (after the clock check)",
     [](Options &o, const std::string &) { return o.modal = true; }},
    {"--export", "FILE",
     "write the report to FILE without a window (\"-\": standard output,\nwith nothing else printed there): an XLSX "
     "workbook when FILE ends in\n.xlsx, else a PDF",
     [](Options &o, const std::string &v) { o.exportFile = v; return true; }},
    {"--format", "pdf|xlsx", "with --export: the file's format, whatever its name",
     [](Options &o, const std::string &v) {
         if (v != "pdf" && v != "xlsx") {
             std::fprintf(stderr, "r13-host: --format takes pdf or xlsx, not '%s'\n", v.c_str());
             return false;
         }
         o.format = v;
         return true;
     }},
    {"--filters", "FILE", "with --export: the filters, lines Name=Value (see r13.h; \"-\": stdin)",
     [](Options &o, const std::string &v) { o.filtersFile = v; return true; }},
    {"--no-sign", nullptr, "with --export: an unsigned draft, even when the module's configuration\nsigns its PDFs",
     [](Options &o, const std::string &) { return o.noSign = true; }},
    {"--quiet", nullptr, "do not print the session", [](Options &o, const std::string &) { return o.quiet = true; }},
    {"--skip-libexit", nullptr, "unload without calling LibExit (the module complains)",
     [](Options &o, const std::string &) { return o.skipLibExit = true; }},
    {"--keep-loaded", nullptr, "exit without unloading the module",
     [](Options &o, const std::string &) { return o.keepLoaded = true; }},
};

std::string usage()
{
    std::string text = "usage: r13-host [OPTIONS]\n"
                       "Loads the R13 module, connects it, prints the session and lets it go.\n"
                       "\n";
    constexpr std::size_t kHelpColumn = 23;
    for (const Option &o : kOptions) {
        std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : std::string());
        head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
        std::string help = o.help;
        for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, kHelpColumn, ' ');
        text += head + help + "\n";
    }
    return text + "Options given on the command line come before the lines of --params, so they win.\n";
}

const Option *findOption(const std::string &arg)
{
    for (const Option &o : kOptions)
        if (arg == o.name || (o.alias && arg == o.alias))
            return &o;
    return nullptr;
}

// The options that only make sense together, and what follows from the ones given.
bool checkCombination(Options &o)
{
    // A PDF on standard output must have it to itself.
    if (o.exportFile == "-")
        o.quiet = true;
    if (o.report && !canShowWindows()) {
        // The module would draw its form off screen, where nobody can close it: the host would
        // wait for ever.
        std::fprintf(stderr, "r13-host: --open-report needs a display (DISPLAY or WAYLAND_DISPLAY); "
                             "the report's platform here is off screen, where nobody could close the form\n");
        return false;
    }
    if (o.modal && !o.report) {
        std::fprintf(stderr, "r13-host: --modal goes with --open-report\n");
        return false;
    }
    if (!o.format.empty() && o.exportFile.empty()) {
        std::fprintf(stderr, "r13-host: --format goes with --export FILE\n");
        return false;
    }
    if (o.format.empty() && !o.exportFile.empty()) {
        const std::string &f = o.exportFile;
        const bool xlsx = f.size() > 5 && strcasecmp(f.c_str() + f.size() - 5, ".xlsx") == 0;
        o.format = xlsx ? "xlsx" : "pdf";
    }
    if (o.noSign && o.format == "xlsx") {
        std::fprintf(stderr, "r13-host: --no-sign is for a PDF; a workbook is never signed\n");
        return false;
    }
    if (o.noSign && o.exportFile.empty()) {
        std::fprintf(stderr, "r13-host: --no-sign goes with --export PDF\n");
        return false;
    }
    if (!o.filtersFile.empty() && o.exportFile.empty()) {
        std::fprintf(stderr, "r13-host: --filters goes with --export FILE\n");
        return false;
    }
    if (o.filtersFile == "-" && o.paramsFile == "-") {
        std::fprintf(stderr, "r13-host: only one of --params and --filters can read standard input\n");
        return false;
    }
    return true;
}

bool parseArgs(int argc, char **argv, Options &o)
{
    const char *env = std::getenv("R13_MODULE");
    o.module = env && *env ? env : R13_DEFAULT_MODULE;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            // The end of the options; r13-host takes no other arguments.
            if (i + 1 < argc) {
                std::fprintf(stderr, "r13-host: unexpected argument '%s'\n", argv[i + 1]);
                return false;
            }
            break;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(usage().c_str(), stdout);
            std::exit(0);
        }
        const Option *option = findOption(a);
        if (!option) {
            std::fprintf(stderr, "r13-host: unknown option '%s'\n%s", a.c_str(), usage().c_str());
            return false;
        }
        std::string value;
        if (option->value) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "r13-host: %s needs a value\n", a.c_str());
                return false;
            }
            value = argv[++i];
        }
        if (!option->apply(o, value))
            return false;
    }
    return checkCombination(o);
}

// Reads a whole text file ("-": standard input). A folder or a read error is refused rather than
// read as an empty text (which would mean "no filters" and report success for a run nobody asked
// for), and so is a NUL byte: the module takes C strings, so whatever followed it would be lost.
bool readFile(const std::string &path, const char *what, std::string &text)
{
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "r13-host: cannot read the %s file %s: %s\n", what, path.c_str(), std::strerror(errno));
        return false;
    }
    std::string data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "r13-host: cannot read the %s file %s: %s\n", what, path.c_str(), std::strerror(errno));
            if (fd != STDIN_FILENO)
                ::close(fd);
            return false;
        }
        data.append(buf, size_t(n));
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    if (data.find('\0') != std::string::npos) {
        std::fprintf(stderr, "r13-host: the %s file %s holds a NUL byte: it is not a text file\n", what, path.c_str());
        return false;
    }
    text += data;
    return true;
}

// The export never goes onto a file this host reads (the module refuses its own: the database,
// its configuration, the certificate): the parameter file, which holds a password, or the filter
// file. The same file by identity, so that a link or another spelling of its name is caught;
// standard input counts as the file it reads from.
bool exportOntoOwnInput(const Options &o)
{
    struct stat target {};
    if (o.exportFile.empty() || o.exportFile == "-" || ::stat(o.exportFile.c_str(), &target) != 0)
        return false;
    const std::pair<const std::string *, const char *> inputs[] = {{&o.paramsFile, "parameter"}, {&o.filtersFile, "filter"}};
    for (const auto &[path, what] : inputs) {
        struct stat st {};
        const bool found = path->empty() ? false : *path == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path->c_str(), &st) == 0;
        if (found && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            std::fprintf(stderr, "r13-host: cannot write %s: it is the %s file %s, which this run reads\n", o.exportFile.c_str(),
                         what, *path == "-" ? "(standard input)" : path->c_str());
            return true;
        }
    }
    return false;
}

bool readParams(const Options &o, std::string &text)
{
    text = o.optionLines;
    return o.paramsFile.empty() || readFile(o.paramsFile, "parameter", text);
}

bool loadModule(const std::string &path, Module &m)
{
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
        std::fprintf(stderr, "r13-host: cannot load the module: %s\n", dlerror());
        return false;
    }
    struct Sym {
        const char *name;
        void **slot;
    } syms[] = {
        {"DBSyncXE", reinterpret_cast<void **>(&m.DBSyncXE)},
        {"SetEmpresa", reinterpret_cast<void **>(&m.SetEmpresa)},
        {"Ex_F_RMapeamentoDesossaV7", reinterpret_cast<void **>(&m.Ex_F_RMapeamentoDesossaV7)},
        {"LibExit", reinterpret_cast<void **>(&m.LibExit)},
        {"r13_last_error", reinterpret_cast<void **>(&m.lastError)},
        {"r13_session_info", reinterpret_cast<void **>(&m.sessionInfo)},
        {"r13_export_pdf", reinterpret_cast<void **>(&m.exportPdf)},
        {"r13_export_pdf_draft", reinterpret_cast<void **>(&m.exportPdfDraft)},
        {"r13_export_xlsx", reinterpret_cast<void **>(&m.exportXlsx)},
        {"r13_process_events", reinterpret_cast<void **>(&m.processEvents)},
        {"r13_remove_partial_output", reinterpret_cast<void **>(&m.removePartialOutput)},
    };
    for (const Sym &s : syms) {
        *s.slot = dlsym(m.handle, s.name);
        if (!*s.slot) {
            std::fprintf(stderr, "r13-host: the module has no entry point %s\n", s.name);
            dlclose(m.handle);
            m.handle = nullptr;
            return false;
        }
    }
    return true;
}

// Reports a failed call with the module's own message.
bool check(const Module &m, const char *entry, int status)
{
    if (status == R13_OK)
        return true;
    if (status == R13_ABORTED)
        std::fprintf(stderr, "r13-host: %s: cancelled\n", entry);
    else
        std::fprintf(stderr, "r13-host: %s: %s\n", entry, m.lastError());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parseArgs(argc, argv, o))
        return 2;
    if (exportOntoOwnInput(o))
        return 1;
    std::string params, filters;
    if (!readParams(o, params))
        return 2;
    if (!o.filtersFile.empty() && !readFile(o.filtersFile, "filter", filters))
        return 2;

    handleSignals();
    Module m;
    if (!loadModule(o.module, m))
        return 3;
    g_removePartialOutput = m.removePartialOutput;

    bool ok = check(m, "DBSyncXE", m.DBSyncXE(nullptr, nullptr, params.c_str()));
    if (ok && o.setCompany)
        ok = check(m, "SetEmpresa", m.SetEmpresa(o.company));
    if (ok && !o.quiet) {
        char info[1024];
        ok = check(m, "r13_session_info", m.sessionInfo(info, sizeof info));
        if (ok)
            std::fputs(info, stdout);
    }
    if (ok && o.report) {
        ok = check(m, "Ex_F_RMapeamentoDesossaV7", m.Ex_F_RMapeamentoDesossaV7(nullptr, o.modal ? 1 : 0));
        // A modeless window lives on the host's message loop: this host has none of its own,
        // so it lets the module handle its events until the user has closed every window.
        int open = 1;
        while (ok && !o.modal && open > 0)
            ok = check(m, "r13_process_events", m.processEvents(100, &open));
    }
    if (ok && !o.exportFile.empty() && o.format == "xlsx") {
        ok = check(m, "r13_export_xlsx", m.exportXlsx(filters.c_str(), o.exportFile.c_str()));
        if (ok && !o.quiet)
            std::printf("XLSX=%s\n", o.exportFile.c_str());
    } else if (ok && !o.exportFile.empty()) {
        ok = o.noSign ? check(m, "r13_export_pdf_draft", m.exportPdfDraft(filters.c_str(), o.exportFile.c_str()))
                      : check(m, "r13_export_pdf", m.exportPdf(filters.c_str(), o.exportFile.c_str()));
        if (ok && !o.quiet)
            std::printf("PDF=%s\n", o.exportFile.c_str());
    }
    // The module is let go as a host does, also after a failure.
    if (!o.skipLibExit && !check(m, "LibExit", m.LibExit()))
        ok = false;
    std::fflush(stdout);
    g_removePartialOutput = nullptr;
    if (!o.keepLoaded)
        dlclose(m.handle);
    return ok ? 0 : 1;
}
