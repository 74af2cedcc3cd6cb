// Running the report's statements in tests as the filter form does: the production-order list
// written to TALVA.CLAUSULA_IN under key 1, every parameter bound by name, the rows copied into a
// client dataset. Shared by the tests on the demo database and those on hand-made fixtures.
#pragma once

#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/datetime.h"
#include "db/query.h"
#include "plantdb/demodata.h"
#include "plantdb/embeddeddriver.h"
#include "reports/reportresources.h"

#include <QDate>
#include <QList>
#include <QTemporaryDir>
#include <QVariant>

namespace r13::tests {

// The report's statements reach the demo plant files through the embedded driver.
inline const bool g_embeddedDriver = (plantdb::registerEmbeddedDriver(), true);

// A small demo plant database in its own temporary folder, for a test suite to share; the
// caller deletes it in TearDownTestSuite. Logons are cheap (one hash iteration).
inline QTemporaryDir *makeDemoPlant(int weighings, const QString &rolePassword, const QDate &today)
{
    auto *dir = new QTemporaryDir;
    plantdb::DemoOptions opt;
    opt.weighings = weighings;
    opt.rolePassword = rolePassword;
    opt.today = today;
    opt.hashIterations = 1;
    plantdb::generateDemo(dir->filePath(QStringLiteral("plant.db")), opt);
    return dir;
}

struct ReportFilters {
    int line = 1;
    int filtrarAbate = 0, filtrarDesossa = 0;
    DateTime abate = 0, abateFinal = 0, inicial = 0, final_ = 0;
    int referencia = 0, destino = 0, sequestro = 1, ordenacao = 0;
    QList<int> ops;  // production-order headers; empty means FILTRAROP 0
};

// Binds the filters to the parameters of q that the statement has, as the filter form does.
inline void bindReport(db::Query &q, const ReportFilters &f)
{
    auto set = [&](const char *p, auto apply) {
        if (db::Param *x = q.findParam(QLatin1String(p)))
            apply(*x);
    };
    set("DATA_ABATE", [&](db::Param &p) { p.setAsDate(f.abate); });
    set("DATA_ABATE_FINAL", [&](db::Param &p) { p.setAsDate(f.abateFinal); });
    set("DATA_INICIAL", [&](db::Param &p) { p.setAsDateTime(f.inicial); });
    set("DATA_FINAL", [&](db::Param &p) { p.setAsDateTime(f.final_); });
    set("ID_LINHA_PRODUCAO", [&](db::Param &p) { p.setAsFloat(f.line); });
    set("REFERENCIA_RASTREABILIDADE", [&](db::Param &p) { p.setAsInteger(f.referencia); });
    set("ID_DESTINO_ABATE", [&](db::Param &p) { p.setAsFloat(f.destino); });
    set("IMPRIME_CARCACA_SEQUESTRO", [&](db::Param &p) { p.setAsFloat(f.sequestro); });
    set("FILTRAROP", [&](db::Param &p) { p.setAsInteger(f.ops.isEmpty() ? 0 : 1); });
    set("FILTRAR_DATA_ABATE", [&](db::Param &p) { p.setAsInteger(f.filtrarAbate); });
    set("FILTRAR_DATA_DESOSSA", [&](db::Param &p) { p.setAsInteger(f.filtrarDesossa); });
    set("ORDENACAO", [&](db::Param &p) { p.setAsFloat(f.ordenacao); });
}

// Runs Q_Relatorio or Q_Legenda on c with the filters and loads the rows into ds.
inline void runReport(db::Connection &c, const QString &name, const ReportFilters &f, db::ClientDataSet &ds)
{
    db::Query del(c);
    del.setSql(QStringLiteral("DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    del.paramByName(QStringLiteral("Chave")).setAsInteger(1);
    del.execSql();
    for (int op : f.ops) {
        db::Query ins(c);
        ins.setSql(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )"));
        ins.paramByName(QStringLiteral("CHAVE")).setAsInteger(1);
        ins.paramByName(QStringLiteral("DADOS")).setAsInteger(op);
        ins.execSql();
    }
    db::Query q(c, name);
    q.setSql(reports::sqlText(name));
    bindReport(q, f);
    ds.loadFrom(q);
}

// A field of one row: an invalid QVariant for NULL, a QString for text, a double for numbers
// and dates.
inline QVariant fieldAt(db::ClientDataSet &ds, int row, const char *field)
{
    const Variant v = ds.valueAt(row, ds.fieldIndex(QLatin1String(field)));
    if (v.isNullOrEmpty())
        return QVariant();
    return v.isString() ? QVariant(v.toString()) : QVariant(v.toDouble());
}

} // namespace r13::tests
