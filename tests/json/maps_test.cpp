// The column-to-JSON field maps: sizes and order after load, case-blind first-match lookups, and
// that releasing them frees every entry.
#include "json/mapeamentodadosparajson.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace r13::json;

namespace {
// Checks the field maps, which are reached through global pointers that buildMaps fills and
// releaseMaps sets back to null. The fixture builds them before each of its tests and releases
// them afterwards, so the tables of cases can copy the pointers as soon as a test body starts. The
// lifetime test stands outside the fixture because it makes those calls itself. liveCount ties the
// two together: it shows how many entries exist at a given moment, whichever map holds them.
class Maps : public ::testing::Test {
protected:
    void SetUp() override { buildMaps(); }
    void TearDown() override { releaseMaps(); }
};
} // namespace

TEST_F(Maps, CountsAndOrder)
{
    struct Case {
        const char *name;
        MapaDadosParaJSON *map;
        int count;
        const char *firstColumn, *firstApiKey;
        const char *lastColumn, *lastApiKey;
        TJSONTipoCampo lastType;
    } cases[] = {
        {"EscalaAbate", MapaEscalaAbate, 36, "NUMERO_ORDEM_PRODUCAO", "nr_op", "NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
        {"NotaFiscalProdutor", MapaNotaFiscalProdutor, 3, "CHAVE_ACESSO", "chave", "SERIE", "serie", tpString},
        {"ClassificacaoCarcaca", MapaClassificacaoCarcaca, 23, "id_acabamento", "in_id_acabamento", "cod_barra_ind", "in_cod_barra_ind", tpString},
        {"CarcacaPesoLote", MapaCarcacaPesoLote, 5, "DATA_ABATE", "in_dt_abate", "ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
        {"CarcacaPeso", MapaCarcacaPeso, 4, "DATA_ABATE", "in_dt_abate", "PESO", "in_peso", tpNumeric},
        {"CarcacaLote", MapaCarcacaLote, 4, "DATA_ABATE", "in_dt_abate", "ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
        {"LoteFornecedor", MapaLoteFornecedor, 8, "data_abate", "v_dt_abate", "id_escala_abate", "v_nr_escala_abate", tpInteger},
        {"LadoCarcaca", MapaLadoCarcaca, 4, "dt_abate", "in_dt_abate", "nr_lado", "in_nr_lado", tpInteger},
    };
    int total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.map, nullptr);
        // Fatal on purpose: the indexes used below come from the expected count, so a shorter map
        // must end the test before entry(last) is dereferenced.
        ASSERT_EQ(c.map->count(), c.count);
        total += c.count;
        EXPECT_EQ(c.map->key(0), QString::fromUtf8(c.firstColumn));
        EXPECT_EQ(c.map->entry(0)->NomeColunaAPI(), QString::fromUtf8(c.firstApiKey));
        const int last = c.count - 1;
        EXPECT_EQ(c.map->key(last), QString::fromUtf8(c.lastColumn));
        EXPECT_EQ(c.map->entry(last)->NomeColunaDataSet(), QString::fromUtf8(c.lastColumn));
        EXPECT_EQ(c.map->entry(last)->NomeColunaAPI(), QString::fromUtf8(c.lastApiKey));
        EXPECT_EQ(c.map->entry(last)->TipoDoCampoJSON(), c.lastType);
        // The column name can be read both as the map's key and from the entry itself; the two
        // must agree at every position, not just at the ends.
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(c.map->key(i), c.map->entry(i)->NomeColunaDataSet()) << "pair " << i;
    }
    // 36 + 3 + 23 + 5 + 4 + 4 + 8 + 4 = 87, the figure the lifetime test also relies on.
    EXPECT_EQ(total, 87);
    // An absolute count, so it holds only if no entries from earlier tests are still alive.
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), 87);
}

TEST_F(Maps, Lookups)
{
    struct Case {
        const char *name;
        MapaDadosParaJSON *map;
        const char *key;
        const char *apiKey;  // nullptr: not found
        TJSONTipoCampo type;
    } cases[] = {
        {"letter case is ignored", MapaEscalaAbate, "data_abate", "dt_abate", tpDate},
        {"the blank key finds the first blank entry", MapaEscalaAbate, " ", "faz_num_lar_lau", tpString},
        {"integer field", MapaEscalaAbate, "Quantidade", "qtde", tpInteger},
        {"numeric field", MapaClassificacaoCarcaca, "PESO", "in_peso", tpNumeric},
        {"same column, other map", MapaLoteFornecedor, "NR_SEQUENCIAL", "v_nr_sequencial", tpInteger},
        {"absent key", MapaCarcacaPeso, "ID_LOTE_ECOTRACE", nullptr, tpString},
        {"empty key is not the blank key", MapaEscalaAbate, "", nullptr, tpString},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDeDadosParaJSON *e = c.map->find(QString::fromUtf8(c.key));
        // Rows for absent keys stop here, so the type written in them is never compared.
        if (!c.apiKey) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->NomeColunaAPI(), QString::fromUtf8(c.apiKey));
        EXPECT_EQ(e->TipoDoCampoJSON(), c.type);
    }
    // The five blank-keyed entries are all kept, in table order.
    QStringList blankKeys;
    // find stops at the first match, so the later entries with the same key can be reached only by
    // position.
    for (int i = 0; i < MapaEscalaAbate->count(); ++i)
        if (MapaEscalaAbate->key(i) == QLatin1String(" "))
            blankKeys << MapaEscalaAbate->entry(i)->NomeColunaAPI();
    EXPECT_EQ(blankKeys, (QStringList{"faz_num_lar_lau", "faz_num_licenca_ambiental", "faz_num_licenca_operacao",
                                       "faz_num_sisbov", "dt_alteracao_escala"}));
}

TEST(MapsLifetime, ReleaseFreesEverythingAndIsRepeatable)
{
    // Taken as a baseline, so the checks below measure only what this test creates and frees.
    const int before = TDeDadosParaJSON::liveCount();
    buildMaps();
    buildMaps();  // a second build while they exist changes nothing
    // Had the second build made new entries, the count would be before + 174.
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), before + 87);
    releaseMaps();
    EXPECT_EQ(TDeDadosParaJSON::liveCount(), before);
    // The list copies the pointers as they stand after the release; filled any earlier, it would
    // hold the old addresses and the check would fail.
    for (MapaDadosParaJSON *m : {MapaEscalaAbate, MapaNotaFiscalProdutor, MapaClassificacaoCarcaca, MapaCarcacaPesoLote,
                                 MapaCarcacaPeso, MapaCarcacaLote, MapaLoteFornecedor, MapaLadoCarcaca})
        EXPECT_EQ(m, nullptr);
    releaseMaps();  // nothing left: nothing happens

    // A named variable rather than a literal, so that its value can be checked again after the
    // call.
    MapaDadosParaJSON *none = nullptr;
    LiberaMapa(none);
    EXPECT_EQ(none, nullptr);
}
