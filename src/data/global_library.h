// TGlobal_Library: the module's shared data module. Its one instance, Global_Library, holds the
// connection every query of the module runs on (DBXConnection) and prepares each new database
// session of it: the role of the module's user, the national-language parameters and the user's
// company. It also offers a daily text log to the product family's screens.
//
// Global_Library is created by the module's start-up and destroyed by LibExit; everything here
// runs on the user-interface thread.
#pragma once

#include "db/connection.h"

#include <QObject>

namespace r13::data {

class TGlobal_Library : public QObject {
    Q_OBJECT
public:
    // Both connections exist, closed, with the driver "Embedded" and the module's type-map rules.
    explicit TGlobal_Library(QObject *owner = nullptr);
    ~TGlobal_Library() override;  // closes both connections

    // Second connection for work on other threads; nothing in this module opens it. Before it
    // connects it takes over DBXConnection's parameters with "EnableBCD"="False".
    db::Connection SQLconectionThreads;
    // The module's one working connection. DBSyncXE sets its database, user, password and the
    // extra parameter "DEFAULT COMPANY", then opens it.
    db::Connection DBXConnection;

    // Offline point-of-sale switch: when on, the after-connect set-ups do nothing. Off by default;
    // nothing in this module turns it on.
    bool ePDVOFFLine() const { return FePDVOFFLine; }
    void setEPDVOFFLine(bool on) { FePDVOFFLine = on; }

    void FormCreate(QObject *Sender);
    // Session set-up after each connect of Sender: SET ROLE with the configured role password,
    // the national-language parameters, then the company of "DEFAULT COMPANY" (empty or not a
    // number: 0). Failures propagate to whoever opened the connection.
    void DBXConnectionAfterConnect(db::Connection &Sender);
    void SQLconectionThreadsBeforeConnect(db::Connection &Sender);
    // The same set-up for the threads connection; not attached to it.
    void SQLconectionThreadsAfterConnect(db::Connection &Sender);

    // Makes codigo_empresa the session's current company on DBXConnection.
    void SetEmpresa(double codigo_empresa);
    // Appends msg to today's log file Nome<yymmdd>.txt (Notificacoes_<yymmdd>.txt when Nome is
    // empty) in <host program folder>/LogPDV/. See saveLogEntry for the rules.
    void SaveLog(const QString &msg, const QString &Nome);

    // The data-type map rules of DBXConnection, in the order they apply.
    static QList<db::TypeMapRule> typeMapRules();

private:
    bool FePDVOFFLine = false;
};

// The single instance; nullptr before start-up and after LibExit.
extern TGlobal_Library *Global_Library;

// The working connection of the module. Throws r13::Error when Global_Library does not exist.
db::Connection &mainConnection();

} // namespace r13::data
