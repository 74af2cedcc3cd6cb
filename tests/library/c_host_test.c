/* A host written in plain C: proves that r13.h is C, and drives libr13.so through dlopen and
 * dlsym exactly as the plant system does, including calls out of order, bad parameter texts,
 * and unloading and loading the module again in the same process. With CLOSER and PDF it also
 * opens the report modally (CLOSER is a small library that plays the user and closes what opens)
 * and exports it to the file PDF with chosen filters.
 *
 * usage: c_host_test MODULE DATABASE USER PASSWORD [CLOSER PDF]
 *        (R13_CONFIG names the role password file) */
#define _POSIX_C_SOURCE 200112L /* setenv, unsetenv */
#include "r13/r13.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond, what)                                                   \
    do {                                                                    \
        if (!(cond)) {                                                      \
            fprintf(stderr, "c_host_test: FAILED %s (line %d)\n", what, __LINE__); \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

struct Module {
    void *handle;
    r13_DBSyncXE_fn DBSyncXE;
    r13_SetEmpresa_fn SetEmpresa;
    r13_Ex_F_RMapeamentoDesossaV7_fn Ex_F_RMapeamentoDesossaV7;
    r13_LibExit_fn LibExit;
    r13_last_error_fn last_error;
    r13_session_info_fn session_info;
    r13_export_pdf_fn export_pdf;
    r13_process_events_fn process_events;
};

typedef int (*closer_start_fn)(void);
typedef const char *(*closer_log_fn)(void);

static int load(const char *path, struct Module *m)
{
    m->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m->handle) {
        fprintf(stderr, "c_host_test: dlopen: %s\n", dlerror());
        return 0;
    }
    *(void **)&m->DBSyncXE = dlsym(m->handle, "DBSyncXE");
    *(void **)&m->SetEmpresa = dlsym(m->handle, "SetEmpresa");
    *(void **)&m->Ex_F_RMapeamentoDesossaV7 = dlsym(m->handle, "Ex_F_RMapeamentoDesossaV7");
    *(void **)&m->LibExit = dlsym(m->handle, "LibExit");
    *(void **)&m->last_error = dlsym(m->handle, "r13_last_error");
    *(void **)&m->session_info = dlsym(m->handle, "r13_session_info");
    *(void **)&m->export_pdf = dlsym(m->handle, "r13_export_pdf");
    *(void **)&m->process_events = dlsym(m->handle, "r13_process_events");
    return m->DBSyncXE && m->SetEmpresa && m->Ex_F_RMapeamentoDesossaV7 && m->LibExit && m->last_error && m->session_info &&
           m->export_pdf && m->process_events;
}

static int fails_with(const struct Module *m, int status, const char *part)
{
    const char *msg = m->last_error();
    if (status != R13_ERROR || strstr(msg, part) == NULL) {
        fprintf(stderr, "c_host_test: status %d, message \"%.200s\", expected \"%s\"\n", status, msg, part);
        return 0;
    }
    return 1;
}

static char *params(const char *db, const char *user, const char *password, const char *extra)
{
    size_t n = strlen(db) + strlen(user) + strlen(password) + strlen(extra) + 64;
    char *text = malloc(n);
    snprintf(text, n, "server name=%s\nuser name=%s\npassword=%s\n%s", db, user, password, extra);
    return text;
}

/* The report as the plant's user meets it: modal (the clock check first), then a PDF. */
static void report_checks(const struct Module *m, const char *closer_path, const char *pdf)
{
    void *closer = dlopen(closer_path, RTLD_NOW | RTLD_LOCAL);
    closer_start_fn start;
    closer_log_fn log;
    FILE *f;
    char head[5] = {0};

    if (!closer) {
        fprintf(stderr, "c_host_test: dlopen closer: %s\n", dlerror());
        ++failures;
        return;
    }
    *(void **)&start = dlsym(closer, "r13_test_closer_start");
    *(void **)&log = dlsym(closer, "r13_test_closer_log");
    CHECK(start && log && start(), "closer started");

    /* A server clock a day away: the warning, no form, and the call returns. */
    setenv("R13_SERVER_NOW", "2001-01-01 12:00:00", 1);
    CHECK(m->Ex_F_RMapeamentoDesossaV7(NULL, 1) == R13_OK, "modal launch with a wrong server clock");
    CHECK(strstr(log(), "message: Data/hora do servidor") != NULL, "clock warning shown");
    CHECK(strstr(log(), "window:") == NULL, "no form with a wrong clock");
    /* The real clock on both sides: the form is shown, and closed by the user. */
    unsetenv("R13_SERVER_NOW");
    CHECK(m->Ex_F_RMapeamentoDesossaV7(NULL, 1) == R13_OK, "modal launch");
    CHECK(strstr(log(), "window: R13 - Mapeamento de Quartos Desossados") != NULL, "modal form shown");

    CHECK(m->export_pdf("LINHA=1\r\nFILTRAR_DATA_ABATE=0\r\nOBSERVACAO=Exportado pelo host em C\r\n", pdf) == R13_OK,
          "export with chosen filters");
    f = fopen(pdf, "rb");
    CHECK(f != NULL && fread(head, 1, 4, f) == 4 && strcmp(head, "%PDF") == 0, "a PDF was written");
    if (f)
        fclose(f);
    CHECK(fails_with(m, m->export_pdf("LINHA=9", pdf), "9"), "a line the session has not");
    CHECK(fails_with(m, m->export_pdf(NULL, pdf), "null"), "no filters");
    printf("c_host_test: closer saw:\n%s", log());
}

int main(int argc, char **argv)
{
    struct Module m;
    char info[256];
    char *good, *wrong, *huge, *nul;
    int round;

    int open_windows = -1;

    if (argc != 5 && argc != 7) {
        fprintf(stderr, "usage: c_host_test MODULE DATABASE USER PASSWORD [CLOSER PDF]\n");
        return 2;
    }
    good = params(argv[2], argv[3], argv[4], "DEFAULT COMPANY=2");
    wrong = params(argv[2], argv[3], "not-the-password", "");
    nul = params(argv[2], argv[3], argv[4], "");
    nul[strlen("server name=") + strlen(argv[2]) + 1] = '\0'; /* cut after the server line */
    huge = malloc(4 * 1024 * 1024);
    memset(huge, 'A', 4 * 1024 * 1024 - 1);
    huge[4 * 1024 * 1024 - 1] = '\0';

    for (round = 0; round < 2; ++round) { /* the second round loads the module again */
        if (!load(argv[1], &m))
            return 1;
        CHECK(strcmp(m.last_error(), "") == 0, "no error after load");

        CHECK(fails_with(&m, m.SetEmpresa(1), "before a successful DBSyncXE"), "SetEmpresa before DBSyncXE");
        CHECK(fails_with(&m, m.Ex_F_RMapeamentoDesossaV7(NULL, 1), "before a successful DBSyncXE"), "report before DBSyncXE");
        CHECK(fails_with(&m, m.session_info(info, sizeof info), "before a successful DBSyncXE"), "info before DBSyncXE");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, NULL), "null"), "null parameters");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, "no equals\r\nanywhere"), "No database given"), "no = lines");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, huge), "No database given"), "huge line");
        CHECK(strlen(m.last_error()) < 5000, "messages stay short");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, "SERVER NAME=/nonexistent/plant.db"), "does not exist"), "unreachable database");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, wrong), ""), "wrong password");
        CHECK(strstr(m.last_error(), "not-the-password") == NULL, "password not in the message");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, nul), ""), "text after NUL is not read");

        CHECK(m.DBSyncXE(NULL, NULL, good) == R13_OK, "connect with lower-case keys");
        CHECK(strcmp(m.last_error(), "") == 0, "success clears the error");
        CHECK(m.session_info(info, sizeof info) == R13_OK, "session info");
        CHECK(strstr(info, "COMPANY=2\n") != NULL, "company from the parameters");
        CHECK(fails_with(&m, m.session_info(info, 8), "bytes"), "small buffer");
        CHECK(m.SetEmpresa(1) == R13_OK, "SetEmpresa");
        CHECK(m.session_info(info, sizeof info) == R13_OK && strstr(info, "COMPANY=1\n") != NULL, "company switched");
        CHECK(m.Ex_F_RMapeamentoDesossaV7(NULL, 0) == R13_OK, "modeless report window");
        CHECK(m.Ex_F_RMapeamentoDesossaV7(NULL, 0) == R13_OK, "a second modeless report window");
        CHECK(m.process_events(10, &open_windows) == R13_OK && open_windows == 2, "two report windows open");
        if (argc == 7 && round == 0) /* the second round proves the module unloads after a report */
            report_checks(&m, argv[5], argv[6]);

        CHECK(m.LibExit() == R13_OK, "LibExit");
        CHECK(fails_with(&m, m.LibExit(), "after LibExit"), "LibExit twice");
        CHECK(fails_with(&m, m.SetEmpresa(1), "after LibExit"), "SetEmpresa after LibExit");
        CHECK(fails_with(&m, m.DBSyncXE(NULL, NULL, good), "after LibExit"), "DBSyncXE after LibExit");
        CHECK(dlclose(m.handle) == 0, "dlclose");
        /* The module really left: nothing it did (queries, SQL functions) keeps it in memory. */
        CHECK(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == NULL, "the module is unloaded by dlclose");
    }
    free(good);
    free(wrong);
    free(nul);
    free(huge);
    if (failures)
        return 1;
    printf("c_host_test: all checks passed\n");
    return 0;
}
