/* r13.h: the C interface of the R13 report module ("R13 - Mapeamento de Quartos Desossados"),
 * libr13.so, for the host programs of the plant's traceability system.
 *
 * Conventions
 * -----------
 * Calling order. A host loads the module (dlopen), calls DBSyncXE once with the connection
 * parameters, SetEmpresa whenever the current company changes, Ex_F_RMapeamentoDesossaV7 each
 * time the user opens the report (or r13_export_pdf / r13_export_xlsx for a report without a window), LibExit once, and then unloads the module (dlclose). Loading
 * runs the module's start-up; LibExit is its tear-down. Unloading without LibExit writes
 * "Need call dxFinalize before free library!" to stderr, and the module then tears itself down.
 *
 * Threads. Every function must be called on the thread that loaded the module, which must be
 * the host's user-interface thread; calls are synchronous and never overlap. The module uses the
 * host's Qt application object when the host has one, and otherwise creates its own (on the
 * offscreen platform when there is no display).
 *
 * Errors. No function lets an exception or any other failure escape into the host. Each returns
 * R13_OK (0) on success; otherwise R13_ERROR, and r13_last_error() returns the message, or
 * R13_ABORTED when the user cancelled the action after the module had already told him why (the
 * message is then empty). Calls out of order (anything before DBSyncXE has succeeded, anything
 * after LibExit) return R13_ERROR with a message saying so.
 *
 * Text. The connection parameters are taken in the encoding of the process locale (LC_CTYPE; the
 * plain C/POSIX locale counts as UTF-8), the system's 8-bit encoding on this platform. Texts the
 * module hands back (messages, session information) are in the same encoding.
 *
 * Ownership. The module never keeps or frees a pointer the host passes; the host keeps what it
 * allocates. Strings the module returns belong to the module (see each function).
 *
 * Calling convention. The platform's C calling convention for every function. The arguments
 * marked "reserved" are accepted and ignored; pass NULL (or 0).
 */
#ifndef R13_R13_H
#define R13_R13_H

#include <stddef.h>

#if defined(R13_BUILDING_MODULE)
#define R13_EXPORT __attribute__((visibility("default")))
#else
#define R13_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    R13_OK = 0,
    R13_ERROR = 1,
    R13_ABORTED = 2
};

/* Takes over the connection parameters and opens the module's database connection, then
 * prepares the session: the database role, the national-language parameters and the company of
 * "DEFAULT COMPANY" (0 when missing or not a code).
 *
 * parametros: a zero-terminated text of lines Name=Value, separated by CR LF, CR or LF (the last
 * line may have no terminator). The name is everything before the first "=", the value everything
 * after it, neither trimmed; names are compared without regard to letter case and the first
 * occurrence wins. Keys: "SERVER NAME" (the database), "USER NAME", "PASSWORD", "DEFAULT COMPANY".
 * Other lines are ignored. The module reads the text during the call only.
 * "SERVER NAME" is a plant database file, or "odbc:" followed by an ODBC data-source name or
 * connection string ("odbc:DSN=PLANTA") for the plant's own server through unixODBC; the user
 * name and password then go to the ODBC driver as UID and PWD.
 *
 * Calling it again while connected closes the connection and connects with the new parameters.
 * A failure leaves the module unconnected. */
R13_EXPORT int DBSyncXE(void *reserved1, void *reserved2, const char *parametros);

/* Makes empresa (a company code) the session's current company. Requires a connection. */
R13_EXPORT int SetEmpresa(double empresa);

/* Opens the report form: modal (any non-zero value) shows it and returns when the user closes
 * it, after checking that the server's clock and the local clock agree (more than 3 hours apart:
 * the warning "Data/hora do servidor é muito diferente do computador local." and no form); the
 * form is gone when the call returns. Modeless (0) shows a new report window and returns at
 * once; each window stays until LibExit, closing it only hides it. The windows' events are
 * handled by the host's Qt event loop, or by r13_process_events. Requires a connection. */
R13_EXPORT int Ex_F_RMapeamentoDesossaV7(void *reserved, unsigned char modal);

/* Headless export for scheduled audit runs: writes the report to the PDF file pdf_path without
 * showing any window, through the same filter form, checks and print-time logic as a preview
 * from the form. Requires a connection; the session's company decides which production lines
 * may be chosen, exactly as the form's line list offers them.
 *
 * filters: a zero-terminated text of lines Name=Value with the rules of the connection
 * parameters (CR LF, CR or LF; name before the first "=", value after it, neither trimmed;
 * names compared without regard to letter case; the first occurrence wins), except that the two
 * memo keys ORDEM_PRODUCAO and OBSERVACAO add one line of their memo for each occurrence, in
 * order. A key that is missing keeps the value the form shows when it opens (server date, first
 * line of the list, every option ticked). An empty text gives the form's defaults.
 *
 *   LINHA                 production line id; must be one of the session's lines
 *   FAMILIA               yield-family code, 0 = all
 *   DATA_ABATE            first slaughter date, dd/mm/yyyy
 *   DATA_ABATE_FINAL      last slaughter date, dd/mm/yyyy
 *   FILTRAR_DATA_ABATE    0 or 1: the slaughter-date filter (on by default)
 *   DATA_DESOSSA_INICIAL  first deboning entry, dd/mm/yyyy hh:nn[:ss]
 *   DATA_DESOSSA_FINAL    last deboning entry, dd/mm/yyyy hh:nn[:ss]
 *   FILTRAR_DATA_DESOSSA  0 or 1: the deboning-entry filter (off by default)
 *   HABILITACAO           market qualification (slaughter destination id), 0 = all
 *   ORDEM_PRODUCAO        one production-order number (repeat the key for several)
 *   OBSERVACAO            one line of the observation printed at the end (repeatable)
 *   CAMARAS_SEQUESTRO     0 or 1: include carcasses in sequestration chill rooms
 *   EXIBE_PESO            0 or 1: weight columns
 *   EXIBE_HORARIO         0 or 1: deboning-time column
 *   EXIBIR_LEGENDA        0 or 1: legend box
 *   EXIBIR_CAMARA         0 or 1: chill-room column
 *   ORDENACAO             0 slaughter sequence, 1 deboning time
 *
 * Codes (LINHA, FAMILIA, HABILITACAO, ORDEM_PRODUCAO, and DEFAULT COMPANY above) are whole
 * numbers of 0 or more written in decimal digits, blanks around them allowed; "0x10", "1e3",
 * "1.5" and "1,5" are not codes. Giving a date of a range switches that range's
 * filter on unless the text also sets its FILTRAR_ key. What the form would tell its user (an
 * unknown family or qualification, a deboning start after its end, a production order that is
 * not a whole number, a line the session may not use, an unknown key or a bad value) comes back
 * as R13_ERROR with that message, and no file is written. A regular file is written under a
 * temporary name and renamed when complete, keeping the rights of the file it replaces; a failed
 * run leaves the earlier file as it was and nothing beside it. A FIFO or device is written in
 * place and never replaced; a reader that goes away makes the export fail (the process gets no
 * SIGPIPE). Refused before anything is written: a file the user may not write (a write-protected
 * earlier PDF; for root, a file with no write permission for anybody), and the files the module
 * reads (the plant database, the -wal and -shm beside it, the module configuration), however
 * they are named. A host that is stopped by a signal during the export can have the partial
 * output removed from its handler: see r13_remove_partial_output.
 * "-" is the process's standard output. pdf_path is in the encoding of the process locale.
 *
 * When the module configuration has a [signature] group (a PKCS#12 certificate and the file
 * holding its password), the PDF is signed; a certificate that cannot sign (missing, wrong
 * password, expired or not yet valid, without its private key or with another one) comes back
 * as R13_ERROR with a message in Portuguese, and no file is written. A signed PDF for a FIFO, a
 * device or standard output is made whole first and copied there once signed. */
R13_EXPORT int r13_export_pdf(const char *filters, const char *pdf_path);

/* As r13_export_pdf, but never signed, whatever the configuration says: a draft. */
R13_EXPORT int r13_export_pdf_draft(const char *filters, const char *pdf_path);

/* The same headless export written as an XLSX workbook (Office Open XML) to xlsx_path: the same
 * filter text, checks, rows and print-time column layout as r13_export_pdf, and the same
 * output-file rules (a regular file replaced only when the workbook is complete, keeping the
 * rights of the file it replaces, nothing left on failure; a FIFO or device written in place;
 * "-" for standard output). Sheets: "Mapeamento" (one row per detail line, the page's columns,
 * a "Total Geral" row whose stored values are the page's totals), "Legenda" when the page prints
 * the legend, and "Filtros" (every filter with its caption on the form, the company, the user,
 * the emission date and time, the row count). A report with more rows than a sheet holds
 * (1,048,573) is refused with R13_ERROR. xlsx_path is in the encoding of the process locale. */
R13_EXPORT int r13_export_xlsx(const char *filters, const char *xlsx_path);

/* For hosts without a Qt event loop of their own: handles the module's window events (the
 * modeless report windows, their dialogs and previews) for wait_ms milliseconds, then stores in
 * *open_windows (when not NULL) how many modeless report windows are still visible. A host calls
 * it from its own loop; a host that is a Qt application never needs it. */
R13_EXPORT int r13_process_events(int wait_ms, int *open_windows);

/* Destroys the modeless report windows, frees the module's long-lived forms and its data module
 * (closing the database connection) and finalizes it. Afterwards only unloading is allowed. */
R13_EXPORT int LibExit(void);

/* The message of the last call on this thread that returned R13_ERROR; "" when there is none.
 * The text belongs to the module and stays valid until the next call into the module on this
 * thread. */
R13_EXPORT const char *r13_last_error(void);

/* Diagnostics for the host's operators: writes three lines into buffer (always zero-terminated
 * when size > 0), "USER=<connected database user>", "COMPANY=<session's current company>" and
 * "SERVER TIME=<dd/mm/yyyy hh:mm:ss of the database server>", each ended by LF. Requires a
 * connection. Returns R13_ERROR when the buffer is too small (the message says how many bytes
 * are needed). */
R13_EXPORT int r13_session_info(char *buffer, size_t size);

/* For a host's own handler of the signals that end it (SIGINT, SIGTERM, SIGHUP): removes the
 * partial output of an r13_export_pdf under way (the private folder beside its target), so that
 * a stopped export leaves the target as it was and nothing beside it. Async-signal-safe, and the
 * one function that may be called on any thread, in a signal handler, at any time while the
 * module is loaded. The module installs no signal handler of its own: the signals are the
 * host's. */
R13_EXPORT void r13_remove_partial_output(void);

/* Pointer types for hosts that look the functions up with dlsym. */
typedef int (*r13_DBSyncXE_fn)(void *, void *, const char *);
typedef int (*r13_SetEmpresa_fn)(double);
typedef int (*r13_Ex_F_RMapeamentoDesossaV7_fn)(void *, unsigned char);
typedef int (*r13_LibExit_fn)(void);
typedef const char *(*r13_last_error_fn)(void);
typedef int (*r13_session_info_fn)(char *, size_t);
typedef int (*r13_export_pdf_fn)(const char *, const char *);
typedef int (*r13_export_pdf_draft_fn)(const char *, const char *);
typedef int (*r13_export_xlsx_fn)(const char *, const char *);
typedef int (*r13_process_events_fn)(int, int *);
typedef void (*r13_remove_partial_output_fn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* R13_R13_H */
