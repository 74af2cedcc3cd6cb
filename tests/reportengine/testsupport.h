// Small fixtures for the report engine tests: an in-memory pipeline, the R13 template with rows
// made in code, and lookups of laid-out elements on a page.
#pragma once

#include "reportengine/datapipeline.h"
#include "reportengine/page.h"
#include "reportengine/report.h"

#include <QRectF>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace r13::reportengine::test {

class VectorPipeline : public DataPipeline {
public:
    explicit VectorPipeline(QStringList fields) : m_fields(std::move(fields)) {}
    void append(QList<Variant> row) { m_rows.push_back(std::move(row)); }
    int rowCount() const override { return int(m_rows.size()); }
    int fieldIndex(const QString &name) const override;
    Variant value(int row, int field) const override { return m_rows[row][field]; }

private:
    QStringList m_fields;
    std::vector<QList<Variant>> m_rows;
};

// One laid-out element: its box and the texts drawn right after it (its content).
struct Placed {
    QRectF box;
    QStringList texts;
};
// Every placement of the named element on the page, in drawing order.
std::vector<Placed> placements(const Page &page, const QString &name);
// The first placement; a default Placed (empty box) when absent.
Placed placed(const Page &page, const QString &name);
// The texts of every placement of the named element, one entry per placement ("|" between the
// texts of one placement).
QStringList textsOf(const Page &page, const QString &name);

// Lays out a report synchronously (a screen run) and keeps every page in memory.
std::vector<std::shared_ptr<Page>> layoutAll(Report &report);

// The R13 template from its data file.
QByteArray r13Template();

// Rows in the shape of the R13 report query, and of the legend query.
struct R13Row {
    double dataEntrada;  // day count
    QString op;
    QString opDescricao;
    int codigoSif = 1234;
    int sequencia = 1;
    double peso = 100;
    QString status = QStringLiteral("UE");
};
std::unique_ptr<VectorPipeline> r13Pipeline(const std::vector<R13Row> &rows);
std::unique_ptr<VectorPipeline> legendPipeline();

// A test on the R13 template with its legend rows, recording the boxes the layout places; run()
// lays the report out over the given rows.
class R13ReportTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::vector<std::shared_ptr<Page>> run(const std::vector<R13Row> &rows);

    Report report;
    std::unique_ptr<VectorPipeline> data, legend;
};

// A path in a temporary folder that lives as long as the test program.
QString tempPath(const QString &name);

} // namespace r13::reportengine::test
