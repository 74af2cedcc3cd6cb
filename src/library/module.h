// The module's lifecycle and the work behind its exported entry points. Everything here throws
// r13::Error (or SilentAbort) on failure; the C functions in exports.cpp catch and turn that
// into a status and a message.
//
// Lifecycle: loadModule() when the library is loaded (the Qt application object, the
// column-to-JSON maps and constants, then InicializaBiblioteca), the entry points while loaded,
// LibExit() once, unloadModule() when the library is unloaded.
#pragma once

#include <QString>

namespace r13::library {

enum class ModuleState {
    NotLoaded,   // before load, or start-up failed
    Loaded,      // start-up done, no connection yet (or the last DBSyncXE failed)
    Connected,   // DBSyncXE succeeded
    Finalized,   // LibExit done: unload only
};

ModuleState moduleState();

// Static initializations and start-up. Never throws: a failure is kept and reported by every
// entry point afterwards.
void loadModule() noexcept;
// Static finalizations. Without a LibExit before, reports "Need call dxFinalize before free
// library!" on stderr and tears down what LibExit would have. processExiting: the whole process
// is ending (exit() rather than dlclose()); the Qt application object is then left to the system.
void unloadModule(bool processExiting) noexcept;
// The module's own bookkeeping, freed as the very last step of an unload (after unloadMessage()
// has been read).
void releaseModuleState() noexcept;

// The start-up step: deferred initialization of the UI layer, Global_Library, the two long-lived
// search dialogs (F_PesquisaGlobal7, then F_PesquisaGlobal7Report), the short date format
// "dd/mm/yyyy".
void InicializaBiblioteca();

// Entry points. Each first checks that the call comes in order and on the loading thread.
void DBSyncXE(const char *Parametros);
void SetEmpresa(double Empresa);
void Ex_F_RMapeamentoDesossaV7(bool Modal);
void LibExit();
// The headless export: the report for the filter text written to the PDF file `path`.
void exportReportPdf(const QString &filterText, const QString &path, bool sign = true);
// The same export written as the XLSX workbook `path`.
void exportReportXlsx(const QString &filterText, const QString &path);
// Handles the module's pending window events for up to `waitMs` milliseconds; returns how many
// modeless report windows are still visible.
int processWindowEvents(int waitMs);
// "USER=...\nCOMPANY=...\nSERVER TIME=dd/mm/yyyy hh:nn:ss\n" of the open session.
QString sessionInfo();

// The message to hand the host when a finalization found work left undone, or "".
QString unloadMessage();

} // namespace r13::library
