// The report's statements in tests: a shared small demo plant, the filters bound by the report's
// own parameter routines, the rows copied into a client dataset. Shared by the tests on the demo
// database and those on hand-made fixtures.
#pragma once

#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/datetime.h"
#include "db/query.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/embeddeddriver.h"
#include "reports/reportresources.h"
#include "reports/reportrun.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <string>
#include <gtest/gtest.h>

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

// Points c at a plant file for user/password with the role enabled after every connect, as the
// module's session set-up does, and opens it.
inline void openWithRole(db::Connection &c, const QString &path, const QString &user, const QString &password,
                         const QString &rolePassword)
{
    c.setDatabase(path);
    c.setUserName(user);
    c.setPassword(password);
    c.setAfterConnect([rolePassword](db::Connection &conn) {
        db::Query q(conn);
        q.setSql(QStringLiteral("SET ROLE TALVA_USER IDENTIFIED BY ") + rolePassword);
        q.execSql();
    });
    c.open();
}

// The filters of a query test: the query-level values a run of the report computes (the family
// reference rather than the family code), turned into the report's own filters and run state so
// the statements are bound by the report's own routines.
struct ReportFilters {
    int line = 1;
    int filtrarAbate = 0, filtrarDesossa = 0;
    DateTime abate = 0, abateFinal = 0, inicial = 0, final_ = 0;
    int referencia = 0, destino = 0, sequestro = 1, ordenacao = 0;
    QList<int> ops;  // production-order headers; empty means FILTRAROP 0
};

inline std::pair<reports::ReportFilters, reports::RunState> toReport(const ReportFilters &t)
{
    reports::ReportFilters f;
    f.line = t.line;
    f.filterSlaughterDate = t.filtrarAbate;
    f.filterEntryDate = t.filtrarDesossa;
    f.slaughterFrom = t.abate;
    f.slaughterTo = t.abateFinal;
    f.entryFrom = t.inicial;
    f.entryTo = t.final_;
    f.qualification = t.destino;
    f.sequestrationRooms = t.sequestro != 0;
    f.orderBy = t.ordenacao;
    for (int op : t.ops)
        f.productionOrders << QString::number(op);
    reports::RunState s;
    s.referencia_rastreabilidade = t.referencia;
    s.filtrarDataAbate = qint16(t.filtrarAbate);
    s.filtrarDataDesossa = qint16(t.filtrarDesossa);
    const reports::ProductionOrderList ops = reports::parseProductionOrders(f.productionOrders);
    s.filtrarOP = ops.numbers.isEmpty() ? 0 : 1;
    s.listaOPFiltro = ops.caption;
    return {f, s};
}

// Binds the filters with the report's routine for the report query or, for legend, the legend's.
inline void bindReport(db::Query &q, const ReportFilters &t, bool legend = false)
{
    const auto [f, s] = toReport(t);
    if (legend)
        reports::bindLegendParams(q, f, s);
    else
        reports::bindReportParams(q, f, s);
}

// Runs a text of Q_Relatorio or Q_Legenda (by default the report's own) on c with the filters
// and loads the rows into ds. The scratch rows of key 1 are fixture data here, written on c itself.
inline void runReport(db::Connection &c, const QString &name, const ReportFilters &f, db::ClientDataSet &ds,
                      const QString &sql = QString())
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
    q.setSql(sql.isEmpty() ? reports::sqlText(name) : sql);
    bindReport(q, f, name == QLatin1String("Q_Legenda"));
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

#ifdef R13_LEGEND_WINDOWS_SQL
// The legend as the report reads it (its totals per qualification and cut by plain grouping),
// against the legend written with window totals over every weighing, read from the source tree:
// the same rows in the same order, counts and texts equal, weights equal but for the order in
// which binary sums were added.
inline void expectSameLegendAsByWindows(db::Connection &c, const ReportFilters &f, const char *what)
{
    QFile file(QStringLiteral(R13_LEGEND_WINDOWS_SQL));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << R13_LEGEND_WINDOWS_SQL;
    db::ClientDataSet grouped, windows;
    runReport(c, QStringLiteral("Q_Legenda"), f, grouped);
    runReport(c, QStringLiteral("Q_Legenda"), f, windows, QString::fromUtf8(file.readAll()));
    ASSERT_EQ(grouped.recordCount(), windows.recordCount()) << what;
    ASSERT_EQ(grouped.fieldCount(), windows.fieldCount()) << what;
    for (int r = 0; r < grouped.recordCount(); ++r)
        for (int k = 0; k < grouped.fieldCount(); ++k) {
            const Variant a = grouped.valueAt(r, k), b = windows.valueAt(r, k);
            const std::string where = std::string(what) + ", row " + std::to_string(r) + ", " +
                                      grouped.fieldDef(k).name.toStdString();
            ASSERT_EQ(a.isNullOrEmpty(), b.isNullOrEmpty()) << where;
            if (a.isNullOrEmpty())
                continue;
            if (a.isString())
                EXPECT_EQ(a.toString(), b.toString()) << where;
            else
                EXPECT_NEAR(a.toDouble(), b.toDouble(), 1e-9 * std::max(1.0, std::fabs(b.toDouble()))) << where;
        }
}
#endif

} // namespace r13::tests
