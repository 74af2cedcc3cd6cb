// A command's session with the report: the module's data module connected as the options say
// (the configuration found as the module finds it, or beside the database), the report's filters
// from the options over the form's start values, and the report run that every report command
// shares with the filter form.
#pragma once

#include "options.h"

#include "reports/reportrun.h"

#include <memory>

namespace r13::data {
class TGlobal_Library;
}

namespace r13::cli {

// The module's data module (Global_Library) connected as the module connects it: to `db` as
// `user`, with `company` current. Global_Library points at it while it lives, and at nothing
// once it is gone, also when connecting fails.
class ConnectedLibrary {
public:
    ConnectedLibrary(const QString &db, const QString &user, const QString &password, const QString &company);
    // From --db, --user, --password and --company (1 when not given).
    explicit ConnectedLibrary(const Args &args);
    ~ConnectedLibrary();
    ConnectedLibrary(const ConnectedLibrary &) = delete;
    ConnectedLibrary &operator=(const ConnectedLibrary &) = delete;

private:
    std::unique_ptr<data::TGlobal_Library> m_library;
};

class ReportSession {
public:
    // Connects and reads the filters; throws UsageError for options that cannot be taken, and
    // r13::Error for a line the session's line list does not offer or an unknown code.
    explicit ReportSession(const Args &args);
    ~ReportSession();

    const reports::ReportFilters &filters() const { return m_filters; }
    reports::ReportRun &run() { return *m_run; }
    // The filter form's button steps: captions, scratch rows, checks, the report's rows.
    void prepare();

    // Points the module at the configuration: --config, else $R13_CONFIG or the user's file, else
    // r13.conf in the database's folder (where demo-db --write-config puts the demo's).
    static void findConfiguration(const Args &args);

private:
    std::unique_ptr<ConnectedLibrary> m_library;
    reports::ReportFilters m_filters;
    std::unique_ptr<reports::ReportRun> m_run;
};

} // namespace r13::cli
