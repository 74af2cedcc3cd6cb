// Fixtures of the report engine tests.
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace r13::reportengine::test {

// Scans in column order, ignoring case, so the first of two names that differ only in case wins.
// An absent name gives -1, which value() must not be passed, since it indexes the row directly.
int VectorPipeline::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Depends on drawing order: an element's Box operation comes first and its content follows, up to
// the next Box of any element. Without recorded boxes the result is empty.
std::vector<Placed> placements(const Page &page, const QString &name)
{
    std::vector<Placed> out;
    for (std::size_t i = 0; i < page.ops.size(); ++i) {
        const DrawOp &op = page.ops[i];
        // For a Box operation, index points at the element's name in page.texts; for a Text
        // operation it points at the drawn string.
        if (op.kind != DrawOp::Box || page.texts.at(op.index) != name)
            continue;
        Placed p;
        p.box = QRectF(op.x, op.y, op.w, op.h);
        // Operations Box A, Text "x", Line, Text "y", Box B give A the texts "x" and "y"; the line
        // is passed over.
        for (std::size_t k = i + 1; k < page.ops.size() && page.ops[k].kind != DrawOp::Box; ++k)
            if (page.ops[k].kind == DrawOp::Text)
                p.texts << page.texts.at(page.ops[k].index);
        out.push_back(p);
    }
    return out;
}

Placed placed(const Page &page, const QString &name)
{
    auto all = placements(page, name);
    return all.empty() ? Placed() : all.front();
}

// A placement without text still adds an empty string, so the list's size equals the number of
// placements.
QStringList textsOf(const Page &page, const QString &name)
{
    QStringList out;
    for (const Placed &p : placements(page, name))
        out << p.texts.join(QLatin1Char('|'));
    return out;
}

std::vector<std::shared_ptr<Page>> layoutAll(Report &report)
{
    std::vector<std::shared_ptr<Page>> pages;
    // Each page is copied, so the result does not depend on how long the report keeps its own.
    report.setPageObserver([&](const Page &p) { pages.push_back(std::make_shared<Page>(p)); });
    report.run();
    // The observer holds a reference to the local vector, so it must be removed before this
    // function returns.
    report.setPageObserver(nullptr);
    return pages;
}

void R13ReportTest::SetUp()
{
    report.loadTemplate(r13Template(), "r13.json");
    // placements() finds elements by their Box operations, so this has to be on before a run.
    report.setRecordBoxes(true);
    legend = legendPipeline();
    report.setPipeline("ppBDEPipeline2", legend.get());
}

std::vector<std::shared_ptr<Page>> R13ReportTest::run(const std::vector<R13Row> &rows)
{
    // A second call frees the earlier rows here, so the new pointer must reach the report before
    // the layout starts.
    data = r13Pipeline(rows);
    report.setPipeline("ppBDEPipeline1", data.get());
    return layoutAll(report);
}

QByteArray r13Template()
{
    QFile f(QStringLiteral(R13_TEMPLATE_FILE));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

std::unique_ptr<VectorPipeline> r13Pipeline(const std::vector<R13Row> &rows)
{
    // The values appended below follow this order, 17 to a row; a new field needs its value at the
    // same position.
    auto p = std::make_unique<VectorPipeline>(QStringList{
        "DATA_ENTRADA", "OP_DESCRICAO", "OP", "CODIGO_SIF", "LINHA_PRODUCAO", "LINHA_PRODUCAO_OP", "SIF", "CAMARA",
        "LOTE", "SEQUENCIA_ABATE", "BANDA", "NUMERO_DIA", "PESO", "HORARIO_DESOSSA", "DESTINO", "STATUS", "USUARIO"});
    for (const R13Row &r : rows)
        p->append({Variant::fromDateTime(r.dataEntrada), Variant::fromString(r.opDescricao), Variant::fromString(r.op),
                   Variant::fromInt32(r.codigoSif), Variant::fromString("(1) DESOSSA"),
                   Variant::fromString("(1) DESOSSA"), Variant::fromString("Serviço de Inspeção Federal - 1234 - Cidade"),
                   Variant::fromInt32(3), Variant::fromInt32(77), Variant::fromInt32(r.sequencia),
                   Variant::fromString("A"), Variant::fromString("105000123456789"), Variant::fromDouble(r.peso),
                   Variant::fromString("08:15:00"), Variant::fromString("UE"), Variant::fromString(r.status),
                   Variant::fromString("OPERADOR")});
    return p;
}

std::unique_ptr<VectorPipeline> legendPipeline()
{
    auto p = std::make_unique<VectorPipeline>(QStringList{
        "DESCRICAO_DESTINO", "QUANTIDADE_TRASEIRO", "PESO_TRASEIRO", "QUANTIDADE_DIANTEIRO", "PESO_DIANTEIRO",
        "QUANTIDADE_PA", "PESO_PA", "QUANTIDADE_CLASSIFICACAO", "PESO_CLASSIFICACAO"});
    // The classification pair repeats the row's sums: 2 + 0 + 0 pieces and 210.5 + 0 + 0 in
    // weight.
    p->append({Variant::fromString("UE - União Europeia"), Variant::fromInt32(2), Variant::fromDouble(210.5),
               Variant::fromInt32(0), Variant::fromDouble(0), Variant::fromInt32(0), Variant::fromDouble(0),
               Variant::fromInt32(2), Variant::fromDouble(210.5)});
    p->append({Variant::fromString("CH - China"), Variant::fromInt32(0), Variant::fromDouble(0), Variant::fromInt32(1),
               Variant::fromDouble(95), Variant::fromInt32(0), Variant::fromDouble(0), Variant::fromInt32(1),
               Variant::fromDouble(95)});
    return p;
}

QString tempPath(const QString &name)
{
    // Created on the first call and shared by later ones, so two tests using the same name get the
    // same path.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

} // namespace r13::reportengine::test
