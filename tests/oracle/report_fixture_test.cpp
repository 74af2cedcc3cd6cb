// The report query on hand-made plant databases small enough to know every row: the piece-weighed
// entry lots (branch 3) against the number of internal-market piece destinations, and the quarter
// kind of received products (branch 4) read from the product's piece type.
#include "db/clientdataset.h"
#include "db/connection.h"
#include "core/error.h"
#include "db/query.h"
#include "plantdb/builder/plantfile.h"
#include "reportrun.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

using namespace r13;

namespace {

const QString kRolePassword = QStringLiteral("FixtureRole7");
const QDate kSlaughter(2025, 3, 8);

// Entry lots: 500 is piece-weighed and not received (branch 3); 600 + product is one received
// lot per product (branch 4).
constexpr int kPieceLot = 500;
constexpr int kReceivedLot = 600;

struct Product {
    int seq;
    QVariant tipoPeca;  // null: no piece type
    int codigo;
    const char *descricao;
};
const Product kProducts[] = {
    {1, 1, 101, "TRASEIRO SERROTE"},
    {2, 4, 104, "TRASEIRO ESPECIAL"},
    {3, QVariant(), 777, "COSTELA"},
    {4, 2, 102, "PA"},
    {5, 3, 103, "DIANTEIRO"},
};

// The plant of every case: one company, one line, one order of a hindquarter family, an export
// destination for the reception, a piece-weighed lot and five received lots.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override { makePlant(); }

    // Writes the plant afresh, replacing any earlier file.
    void makePlant()
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("plant.db"));
        plantdb::CreateOptions opt;
        opt.rolePassword = kRolePassword;
        opt.users = {{QStringLiteral("ANA"), QStringLiteral("ana-pw"), {1}}};
        opt.hashIterations = 1;
        plantdb::createDatabase(m_path, opt);

        plantdb::PlantFile f(m_path);
        f.begin();
        f.insert("EMPRESA", {{"CODIGO_EMPRESA", 1}, {"SIF", 1234}, {"CIDADE", "PROMISSAO"}, {"UF", "SP"}});
        f.insert("LINHA_PRODUCAO", {{"ID_LINHA_PRODUCAO", 1}, {"CODIGO_EMPRESA", 1}, {"DESCRICAO", "DESOSSA"}, {"ATIVA", 1},
                                    {"TIPO_PROCESSO", "D"}});
        f.insert("FAMILIA", {{"ID_FAMILIA", 1}, {"CODIGO_FAMILIA", 10}, {"DESCRICAO", "TRASEIRO"}, {"REFERENCIA_RASTREABILIDADE", 1}});
        f.insert("TABELA_PCP", {{"ID_TABELA_PCP", 10}, {"ID_LINHA_PRODUCAO", 1}, {"ID_FAMILIA", 1}, {"DESCRICAO", "OP DEZ"}});
        f.insert("ORDEM_PRODUCAO", {{"ID_ORDEM_PRODUCAO", 100}, {"ID_TABELA_PCP", 10}, {"DATA", QDate(2025, 3, 10)}});
        f.insert("DESTINO_ABATE", {{"ID_DESTINO_ABATE", 1}, {"SIGLA", "UE"}, {"TIPO_DESTINO", "E"}, {"MERCADO_INTERNO", 0}});
        // A piece destination that is not on the internal market never counts.
        f.insert("DESTINO_ABATE", {{"ID_DESTINO_ABATE", 9}, {"SIGLA", "PX"}, {"TIPO_DESTINO", "P"}, {"MERCADO_INTERNO", 0}});

        f.insert("LOTE_ENTRADA", {{"ID_LOTE_ENTRADA", kPieceLot}, {"CODIGO_EMPRESA", 1}, {"DATA_ABATE", kSlaughter}});
        f.insert("QUARTEIO", {{"ID_QUARTEIO", 1}, {"ID_LOTE_ENTRADA", kPieceLot}, {"BANDA", 1}, {"FORMA_PESAGEM", "P"}});
        weighing(f, 1, kPieceLot, 41.5);

        f.insert("ENTIDADE", {{"ID_ENTIDADE", 1}, {"NOME", "FRIGORIFICO VIZINHO"}});
        f.insert("RECEPCAO_PRODUTO", {{"ID_RECEPCAO_PRODUTO", 1}, {"CODIGO_EMPRESA", 1}, {"ID_ENTIDADE", 1}, {"ID_DESTINO_ABATE", 1}});
        f.insert("RECEPCAO_ITEM_RASTREADO", {{"ID_RECEPCAO_ITEM_RASTREADO", 1}, {"SEQUENCIA_ABATE", 7}, {"SIF", 4321}});
        for (const Product &p : kProducts) {
            f.insert("PRODUTO", {{"SEQUENCIAL_PRODUTO", p.seq}, {"CODIGO_PRODUTO", p.codigo}, {"DESCRICAO", p.descricao},
                                 {"TIPO_PECA", p.tipoPeca}});
            f.insert("ITEM_RECEPCAO_PRODUTO", {{"ID_ITEM_RECEPCAO_PRODUTO", p.seq}, {"ID_RECEPCAO_PRODUTO", 1},
                                               {"SEQUENCIAL_PRODUTO", p.seq},
                                               {"ID_RECEPCAO_ITEM_RASTREADO", p.seq == 1 ? QVariant(1) : QVariant()}});
            const int lot = kReceivedLot + p.seq;
            f.insert("LOTE_ENTRADA", {{"ID_LOTE_ENTRADA", lot}, {"CODIGO_EMPRESA", 1}, {"DATA_ABATE", kSlaughter},
                                      {"ID_ITEM_RECEPCAO_PRODUTO", p.seq}, {"SEQUENCIAL_PRODUTO", p.seq}});
            f.insert("QUARTEIO", {{"ID_QUARTEIO", 10 + p.seq}, {"ID_LOTE_ENTRADA", lot}, {"BANDA", 2}, {"FORMA_PESAGEM", "Q"}});
            weighing(f, 10 + p.seq, lot, 20 + p.seq);
        }
        f.commit();
    }

    static void weighing(plantdb::PlantFile &f, int id, int lot, double peso)
    {
        f.insert("PESAGEM_DESOSSA", {{"ID_PESAGEM_DESOSSA", id}, {"ID_ORDEM_PRODUCAO", 100}, {"ID_LOTE_ENTRADA", lot},
                                     {"PESO", peso}, {"DATA_MOVIMENTO", QDateTime(QDate(2025, 3, 10), QTime(8, 0, id))}});
    }

    // Internal-market piece destinations: 'P' on the internal market, ids 2, 3, ...
    void addInternalMarketDestinations(int count)
    {
        plantdb::PlantFile f(m_path);
        for (int i = 0; i < count; ++i)
            f.insert("DESTINO_ABATE", {{"ID_DESTINO_ABATE", 2 + i}, {"SIGLA", QStringLiteral("MI%1").arg(i + 1)}, {"TIPO_DESTINO", "P"},
                                       {"MERCADO_INTERNO", 1}, {"CLASSIFICACAO_RASTREABILIDADE", 5}});
    }

    void run(const tests::ReportFilters &f, db::ClientDataSet &ds)
    {
        db::Connection c;
        tests::openWithRole(c, m_path, QStringLiteral("ANA"), QStringLiteral("ana-pw"), kRolePassword);
        tests::runReport(c, QStringLiteral("Q_Relatorio"), f, ds);
    }

    // Rows of one entry lot.
    static QList<int> rowsOfLot(db::ClientDataSet &ds, int lot)
    {
        QList<int> rows;
        for (int r = 0; r < ds.recordCount(); ++r)
            if (tests::fieldAt(ds, r, "ID_LOTE_ENTRADA").toInt() == lot)
                rows << r;
        return rows;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(ReportFixture, PieceLotsCarryTheSingleInternalMarketDestination)
{
    struct Case {
        const char *name;
        int destinations;
        int pieceRows;       // rows of the piece-weighed lot; -1: the statement fails
        const char *destino; // DESTINO of those rows
    };
    const Case cases[] = {
        {"no internal-market destination", 0, 0, nullptr},
        {"one internal-market destination", 1, 1, "MI1"},
        {"two internal-market destinations", 2, -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makePlant();
        addInternalMarketDestinations(c.destinations);
        db::ClientDataSet ds;
        if (c.pieceRows < 0) {
            try {
                run({}, ds);
                ADD_FAILURE() << "the statement ran";
            } catch (const Error &e) {
                EXPECT_TRUE(e.message().contains(QLatin1String("single-row subquery returns more than one row"))) << e.message().toStdString();
            }
            continue;
        }
        run({}, ds);
        const QList<int> piece = rowsOfLot(ds, kPieceLot);
        ASSERT_EQ(piece.size(), c.pieceRows);
        for (int r : piece) {
            EXPECT_EQ(tests::fieldAt(ds, r, "DESTINO").toString(), QLatin1String(c.destino));
            EXPECT_EQ(tests::fieldAt(ds, r, "CLASSIFICACAO_RASTREABILIDADE").toInt(), 5);
            EXPECT_EQ(tests::fieldAt(ds, r, "BANDA").toString(), QLatin1String("A"));
            EXPECT_EQ(tests::fieldAt(ds, r, "PESO").toDouble(), 41.5);
            EXPECT_FALSE(tests::fieldAt(ds, r, "SEQUENCIA_ABATE").isValid());
            EXPECT_EQ(tests::fieldAt(ds, r, "ORDEM").toInt(), 0);
        }
        // The received lots do not depend on the internal-market destination.
        int received = 0;
        for (const Product &p : kProducts)
            received += rowsOfLot(ds, kReceivedLot + p.seq).size();
        EXPECT_EQ(received, 5);
    }
}

TEST_F(ReportFixture, ReceivedProductsTakeTheirQuarterKindFromThePieceType)
{
    addInternalMarketDestinations(1);
    struct Case {
        int referencia;
        QStringList descricoes;  // DESCRICAO of products 1..5, empty when the product is left out
    };
    const Case cases[] = {
        {0, {"TRASEIRO", "TRASEIRO", "777-COSTELA", "PA", "DIANTEIRO"}},
        // Piece type 4 and no piece type count as hindquarter.
        {1, {"TRASEIRO", "TRASEIRO", "777-COSTELA", "", ""}},
        {2, {"", "", "", "PA", ""}},
        {3, {"", "", "", "", "DIANTEIRO"}},
    };
    const QVariant reference[] = {1.0, 1.0, QVariant(), 2.0, 3.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "REFERENCIA_RASTREABILIDADE " << c.referencia);
        tests::ReportFilters f;
        f.referencia = c.referencia;
        db::ClientDataSet ds;
        run(f, ds);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "product " << kProducts[i].seq);
            const QList<int> rows = rowsOfLot(ds, kReceivedLot + kProducts[i].seq);
            if (c.descricoes[i].isEmpty()) {
                EXPECT_TRUE(rows.isEmpty());
                continue;
            }
            ASSERT_EQ(rows.size(), 1);
            const int r = rows.first();
            EXPECT_EQ(tests::fieldAt(ds, r, "DESCRICAO").toString(), c.descricoes[i]);
            EXPECT_EQ(tests::fieldAt(ds, r, "REFERENCIA_RASTREABILIDADE"), reference[i]);
            EXPECT_EQ(tests::fieldAt(ds, r, "DESTINO").toString(), QLatin1String("UE"));
            EXPECT_EQ(tests::fieldAt(ds, r, "BANDA").toString(), QLatin1String("B"));
            // Only product 1 has a tracked item: its SIF and slaughter sequence.
            EXPECT_EQ(tests::fieldAt(ds, r, "CODIGO_SIF"), i == 0 ? QVariant(4321.0) : QVariant());
            EXPECT_EQ(tests::fieldAt(ds, r, "ORDEM"), i == 0 ? QVariant(7.0) : QVariant());
        }
        // The piece-weighed lot of a hindquarter family passes 0 and 1 only.
        EXPECT_EQ(rowsOfLot(ds, kPieceLot).size(), c.referencia <= 1 ? 1 : 0);
    }
}

} // namespace

// Received products whose piece type is 4 or none count as hindquarters in the legend, yet each
// is a total of its own beside type 1: the grouped legend keeps them apart as the window totals
// do, with and without the sequestration rooms and for each cut.
TEST_F(ReportFixture, TheLegendByGroupingIsTheLegendByWindowTotals)
{
    addInternalMarketDestinations(2);
    db::Connection c;
    tests::openWithRole(c, m_path, QStringLiteral("ANA"), QStringLiteral("ana-pw"), kRolePassword);
    const struct {
        const char *what;
        tests::ReportFilters filters;
    } cases[] = {
        {"everything", {}},
        {"no sequestration rooms", {.sequestro = 0}},
        {"hindquarters", {.referencia = 1}},
        {"forequarters", {.referencia = 3}},
        {"one qualification", {.destino = 1}},
        {"one production order", {.ops = {10}}},
    };
    for (const auto &k : cases)
        tests::expectSameLegendAsByWindows(c, k.filters, k.what);
    // A product without a piece type weighing what the one hindquarter of type 1 weighs: the two
    // totals are equal rows, which the legend's grouping of them takes as one.
    {
        plantdb::PlantFile f(m_path);
        f.exec(QStringLiteral("UPDATE PRODUTO SET TIPO_PECA = 3 WHERE SEQUENCIAL_PRODUTO = 2"));
        f.exec(QStringLiteral("UPDATE PESAGEM_DESOSSA SET PESO = 21 WHERE ID_PESAGEM_DESOSSA = 13"));
    }
    tests::expectSameLegendAsByWindows(c, {}, "equal totals of two piece types");
}
