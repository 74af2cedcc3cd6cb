// The eight column-to-JSON field maps, exactly as the traceability service's interface names its
// fields. A dataset column of one blank stands for fields the plant system has no column for yet;
// those entries share the blank key, so a lookup by it finds only the first of them.
#include "json/mapeamentodadosparajson.h"

#include <span>

namespace r13::json {

// buildMaps() tests this variable alone to decide whether the maps exist, so it must not be set or
// cleared apart from the others.
MapaDadosParaJSON *MapaEscalaAbate = nullptr;
MapaDadosParaJSON *MapaNotaFiscalProdutor = nullptr;
MapaDadosParaJSON *MapaClassificacaoCarcaca = nullptr;
MapaDadosParaJSON *MapaCarcacaPesoLote = nullptr;
MapaDadosParaJSON *MapaCarcacaPeso = nullptr;
MapaDadosParaJSON *MapaCarcacaLote = nullptr;
MapaDadosParaJSON *MapaLoteFornecedor = nullptr;
MapaDadosParaJSON *MapaLadoCarcaca = nullptr;

MapaDadosParaJSON::~MapaDadosParaJSON()
{
    // The standard does not fix the order in which a vector destroys its elements, so the entries
    // are freed here front to back; the vector then drops pairs whose pointers are already null.
    for (auto &pair : m_pairs)
        pair.second.reset();  // in order; destroying an entry cannot fail
}

int MapaDadosParaJSON::indexOf(const QString &key) const
{
    // A linear scan from the front is what makes the first of several equal keys win. In
    // MapaEscalaAbate the one-blank key sits at 6, 7, 8, 10 and 34, and the answer is 6. Blanks
    // are compared like any other character, not trimmed.
    for (size_t i = 0; i < m_pairs.size(); ++i)
        if (m_pairs[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TDeDadosParaJSON *MapaDadosParaJSON::find(const QString &key) const
{
    const int i = indexOf(key);
    // The sign is tested before the cast, since -1 as size_t would be a huge index. The entry
    // returned still belongs to the map and dies with it, so callers must not delete it.
    return i < 0 ? nullptr : m_pairs[size_t(i)].second.get();
}

// The list is freed when the local owner goes out of scope. The parameter is a reference, so the
// caller's own variable becomes null and a second call has nothing to free.
void LiberaMapa(MapaDadosParaJSON *&mapa) noexcept
{
    // The variable lets go first, so that it never names a list being destroyed.
    std::unique_ptr<MapaDadosParaJSON> owned(std::exchange(mapa, nullptr));
}

namespace {

// Plain pointers to literals let the tables be constexpr; no QString is made until build() runs.
struct Row {
    const char *column;
    const char *apiKey;
    TJSONTipoCampo type;
};

// Row order becomes the index that key() and entry() take, and it decides which of the blank-keyed
// rows a lookup finds. Those rows can be reached individually only by index.
constexpr Row kEscalaAbate[] = {
    {"NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
    {"DATA_ABATE", "dt_abate", tpDate},
    {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", tpString},
    {"PROPRIEDADE_RURAL", "faz_nome", tpString},
    {"NUMERO_CAR", "faz_num_car", tpString},
    {"INCRA", "faz_num_incra", tpString},
    {" ", "faz_num_lar_lau", tpString},
    {" ", "faz_num_licenca_ambiental", tpString},
    {" ", "faz_num_licenca_operacao", tpString},
    {"NIRF", "faz_num_nirf", tpString},
    {" ", "faz_num_sisbov", tpString},
    {"PROPRIEDADE_ENDERECO", "faz_endereco", tpString},
    {"PROPRIEDADE_CIDADE", "faz_cidade", tpString},
    {"PROPRIEDADE_ESTADO", "faz_estado", tpString},
    {"PROPRIEDADE_CEP", "faz_cep", tpString},
    {"ID_LOTE_ECOTRACE", "nr_lote_abate", tpString},
    {"SEQUENCIA", "nr_escala_abate", tpString},
    {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", tpString},
    {"CURRAIS", "nr_currais", tpString},
    {"SIGLA", "mercado", tpString},
    {"QUANTIDADE", "qtde", tpInteger},
    {"ESPECIE", "tipo_animal", tpString},
    {"GTAS", "gtas", tpString},
    {"NOME_PRODUTOR", "prod_nome_razaosocial", tpString},
    {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", tpString},
    {"INSCRICAO_PRODUTOR", "prod_num_ie", tpString},
    {"NUMERO_RG", "prod_rg", tpString},
    {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", tpString},
    {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
    {"ENDERECO", "prod_endereco", tpString},
    {"CIDADE", "prod_cidade", tpString},
    {"UF", "prod_estado", tpString},
    {"CEP", "prod_cep", tpString},
    {"E_MAIL", "prod_email", tpString},
    {" ", "dt_alteracao_escala", tpDate},
    {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
};

constexpr Row kNotaFiscalProdutor[] = {
    {"CHAVE_ACESSO", "chave", tpString},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
    {"SERIE", "serie", tpString},
};

constexpr Row kClassificacaoCarcaca[] = {
    {"id_acabamento", "in_id_acabamento", tpInteger},
    {"id_conformacao", "in_id_conformacao", tpInteger},
    {"id_contusao", "in_flag_contusao", tpInteger},
    {"data_abate", "in_dt_abate", tpDate},
    {"id_destino_abate", "in_id_destino_abate", tpInteger},
    {"id_destino_mercado", "in_id_destino_mercado", tpNumeric},
    {"st_genero_animal", "in_st_genero_animal", tpString},
    {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", tpString},
    {"id_escala_abate", "in_nr_escala_abate", tpInteger},
    {"id_empresa_abate", "in_id_empresa_abate", tpString},
    {"st_forn_ie", "in_st_forn_ie", tpString},
    {"id_status_integracao", "in_id_status_integracao", tpInteger},
    {"nr_banda", "in_nr_banda", tpInteger},
    {"id_maturidade", "in_id_maturidade", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"id_raca", "in_id_raca", tpInteger},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "in_nr_sequencial_final", tpInteger},
    {"st_sisbov", "in_st_sisbov", tpString},
    {"st_chip", "in_st_chip", tpString},
    {"peso", "in_peso", tpNumeric},
    {"in_dif", "in_dif", tpString},
    {"cod_barra_ind", "in_cod_barra_ind", tpString},
};

// This table and the next two share their first three rows and differ in carrying weight, lot or
// both. A change to a shared field has to be made in each of them.
constexpr Row kCarcacaPesoLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

constexpr Row kCarcacaPeso[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
};

constexpr Row kCarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// The API name cannot be worked out from the column by adding a prefix: forn_nfs feeds
// v_forn_nfes, and id_escala_abate feeds v_nr_escala_abate.
constexpr Row kLoteFornecedor[] = {
    {"data_abate", "v_dt_abate", tpDate},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
    {"st_forn_ie", "v_forn_ie", tpString},
    {"forn_nfs", "v_forn_nfes", tpString},
    {"nr_lote_abate", "v_nr_lote_abate", tpString},
    {"nr_sequencial", "v_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
    {"id_escala_abate", "v_nr_escala_abate", tpInteger},
};

// Column names differ between maps for like-named fields: the slaughter date is dt_abate here but
// data_abate in kLoteFornecedor, so a key that works in one map may give nullptr in another.
constexpr Row kLadoCarcaca[] = {
    {"dt_abate", "in_dt_abate", tpDate},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"nr_lado", "in_nr_lado", tpInteger},
};

// Every map with its variable, in the order they are built and released.
struct MapDefinition {
    // The address of the global variable, not its value, so that buildMaps() can fill it and
    // releaseMaps() can null it through the same table.
    MapaDadosParaJSON **variable;
    std::span<const Row> rows;
};

// MapaEscalaAbate has to stay in this table, because buildMaps() takes it as the sign that the
// maps are built.
const MapDefinition kMaps[] = {
    {&MapaEscalaAbate, kEscalaAbate},
    {&MapaNotaFiscalProdutor, kNotaFiscalProdutor},
    {&MapaClassificacaoCarcaca, kClassificacaoCarcaca},
    {&MapaCarcacaPesoLote, kCarcacaPesoLote},
    {&MapaCarcacaPeso, kCarcacaPeso},
    {&MapaCarcacaLote, kCarcacaLote},
    {&MapaLoteFornecedor, kLoteFornecedor},
    {&MapaLadoCarcaca, kLadoCarcaca},
};

// The variables hold the lists from load to unload; LiberaMapa takes them back.
MapaDadosParaJSON *build(std::span<const Row> rows)
{
    // Held by a unique_ptr while it fills, so an exception partway frees the list and the entries
    // added so far.
    auto map = std::make_unique<MapaDadosParaJSON>();
    for (const Row &r : rows) {
        const QString column = QString::fromUtf8(r.column);
        // The key is stored apart from the entry's own column name. They start out equal, but a
        // later setNomeColunaDataSet() on the entry would not change the key that lookups use.
        map->append(column, std::make_unique<TDeDadosParaJSON>(column, QString::fromUtf8(r.apiKey), r.type));
    }
    return map.release();
}

} // namespace

void buildMaps()
{
    // Without this test a second call would overwrite the variables and leak the lists they hold.
    if (MapaEscalaAbate)
        return;
    for (const MapDefinition &m : kMaps)
        *m.variable = build(m.rows);
}

void releaseMaps() noexcept
{
    // Pointers obtained earlier from find() or entry() dangle after this. The variables are null
    // again, so buildMaps() can build a fresh set.
    for (const MapDefinition &m : kMaps)
        LiberaMapa(*m.variable);
}

} // namespace r13::json
