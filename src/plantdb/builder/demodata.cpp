// The demo data generator. One pass over the days, line by line, writes slaughter, quartering
// and deboning rows with prepared statements in one transaction; indexes come after the bulk
// insert. Every random choice comes from one seeded generator in a fixed order, so a seed, a day
// and a size always give the same content.
#include "plantdb/builder/demodata.h"

#include "core/datetime.h"
#include "plantdb/builder/filebuilder_p.h"
#include "plantdb/builder/hashpassword.h"
#include "plantdb/builder/plantfile.h"
#include "plantdb/builder/schemabuild.h"
#include "plantdb/schema.h"
#include "plantdb/session.h"
#include "plantdb/sqlite_p.h"

#include <QMap>
#include <QRandomGenerator>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace r13::plantdb {

using detail::Stmt;

namespace {

// splitmix64: small, fast, and the same on every platform and library.
class Rng {
public:
    explicit Rng(quint64 seed) : m_s(seed) {}
    quint64 next()
    {
        quint64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }

private:
    quint64 m_s;
};

constexpr int kDays = 30;
constexpr double kHour = 1.0 / 24.0;

// Destinations. Exactly one is an internal-market piece destination ('P', MERCADO_INTERNO 1).
enum Destino { MI = 1, MIC, UE, HILTON, CHILE, CHINA, EUA, ARABIA, RUSSIA, ISRAEL, EGITO, CANADA, JAPAO,
               SUICA, LISTA, COREIA, SINGAPURA, FILIPINAS, VIETNA, MEXICO, kDestinos = MEXICO };
struct DestinoDef {
    const char *sigla, *descricao;
    int ativo;
    const char *tipo;
    int mercadoInterno, classificacao;
};
const DestinoDef kDestinoDefs[kDestinos] = {
    {"MI", "MERCADO INTERNO", 1, "P", 1, 1},
    {"MIC", "MERCADO INTERNO - CARCACA", 1, "C", 1, 1},
    {"UE", "UNIAO EUROPEIA", 1, "C", 0, 2},
    {"HILTON", "COTA HILTON - UNIAO EUROPEIA", 1, "C", 0, 2},
    {"CHILE", "CHILE", 1, "C", 0, 3},
    {"CHINA", "CHINA", 1, "C", 0, 3},
    {"EUA", "ESTADOS UNIDOS", 1, "C", 0, 3},
    {"ARABIA", "ARABIA SAUDITA - HALAL", 1, "C", 0, 3},
    {"RUSSIA", "RUSSIA (SUSPENSO)", 0, "C", 0, 3},
    {"ISRAEL", "ISRAEL - KOSHER", 1, "C", 0, 3},
    {"EGITO", "EGITO", 1, "C", 0, 3},
    {"CANADA", "CANADA", 1, "C", 0, 3},
    {"JAPAO", "JAPAO", 1, "C", 0, 3},
    {"SUICA", "SUICA (INATIVO)", 0, "C", 0, 2},
    {"LISTA", "LISTA GERAL DE EXPORTACAO", 1, "C", 0, 2},
    {"COREIA", "COREIA DO SUL", 1, "C", 0, 3},
    {"SINGAPURA", "SINGAPURA", 1, "C", 0, 3},
    {"FILIPINAS", "FILIPINAS", 1, "C", 0, 3},
    {"VIETNA", "VIETNA", 1, "C", 0, 3},
    {"MEXICO", "MEXICO", 1, "", 0, 3},
};

// Families: id, code, description, active, reference (0: none), weight range of one piece.
struct FamiliaDef {
    int id, codigo;
    const char *descricao;
    int ativo, referencia;
    double pesoMin, pesoMax;
};
const FamiliaDef kFamilias[] = {
    {1, 101, "TRASEIRO BOVINO", 1, 1, 52, 78},
    {2, 102, "TRASEIRO EXPORTACAO", 1, 1, 55, 80},
    {3, 201, "PONTA DE AGULHA", 1, 2, 9, 19},
    {4, 301, "DIANTEIRO BOVINO", 1, 3, 42, 63},
    {5, 302, "DIANTEIRO VACA", 0, 3, 38, 55},
    {6, 401, "MIUDOS", 1, 4, 6, 14},
    {7, 501, "RECORTES DIVERSOS", 1, 0, 4, 12},
};
const FamiliaDef &familia(int id) { return kFamilias[id - 1]; }

struct LinhaDef {
    int id, empresa;
    const char *descricao;
    int ativa;
    const char *tipo;
    int sif;                      // 0: none
    const char *local;            // nullptr: none
    double share;                 // of the carcass weighings
    std::array<int, 3> familias;  // headers opened per day (0: none)
    int ultimoDia;                // last day index with production (inactive lines stopped earlier)
};
const LinhaDef kLinhas[] = {
    {1, 1, "DESOSSA 01 - BOVINOS", 1, "D", 0, nullptr, 0.33, {1, 4, 3}, kDays - 1},
    {2, 1, "DESOSSA 02 - EXPORTACAO", 1, "D", 4567, "UNIDADE II - PROMISSAO-SP", 0.18, {2, 4, 3}, kDays - 1},
    {3, 1, "DESOSSA 03 - RESERVA", 0, "D", 0, nullptr, 0.03, {1, 4, 3}, 9},
    {4, 1, "ABATE BOVINOS", 1, "A", 0, nullptr, 0, {0, 0, 0}, -1},
    {5, 1, "MIUDOS E RECORTES", 1, "M", 0, nullptr, 0.04, {6, 7, 0}, kDays - 1},
    {6, 2, "DESOSSA PRINCIPAL", 1, "D", 0, "VALE VERDE-GO", 0.26, {1, 4, 3}, kDays - 1},
    {7, 2, "MISTA", 1, "M", 0, nullptr, 0.04, {6, 7, 0}, kDays - 1},
    {8, 2, "DESOSSA ANTIGA", 0, "D", 0, nullptr, 0, {1, 4, 3}, -1},
    {9, 3, "DESOSSA", 1, "D", 5678, "SERRA AZUL-MT", 0.12, {1, 4, 3}, kDays - 1},
};
constexpr int kLinhaCount = int(sizeof kLinhas / sizeof kLinhas[0]);

// Products of receptions: sequential, code, description, piece type (0: none).
struct ProdutoDef {
    int seq, codigo;
    const char *descricao;
    int tipoPeca;
};
const ProdutoDef kProdutos[] = {
    {1, 10101, "TRASEIRO BOVINO RESFRIADO", 1}, {2, 10104, "TRASEIRO SERROTE", 4},
    {3, 10201, "PONTA DE AGULHA RESFRIADA", 2}, {4, 10301, "DIANTEIRO BOVINO RESFRIADO", 3},
    {5, 10901, "CARNE INDUSTRIAL", 0},          {6, 10902, "RECORTE BOVINO CONGELADO", 0},
};

// Chill rooms 1..6 ordinary, 7..8 sequestration; four addresses per room, then four without one.
constexpr int kCamaras = 8, kEnderecosPorCamara = 4;
constexpr int kEnderecosSemCamara = 4;
int enderecoComum(Rng &r) { return 1 + r.below(6 * kEnderecosPorCamara); }
int enderecoSequestro(Rng &r) { return 1 + 6 * kEnderecosPorCamara + r.below(2 * kEnderecosPorCamara); }
int enderecoSemCamara(Rng &r) { return 1 + kCamaras * kEnderecosPorCamara + r.below(kEnderecosSemCamara); }

class Generator {
public:
    Generator(sqlite3 *db, const DemoOptions &opt);
    void run();

private:
    void referenceData();
    void users();
    void openStatements();
    void productionOrders(int day);
    int ordem(int day, int linha, int familiaId, double when);
    void carcassDeboning(int day, const LinhaDef &l, int carcasses);
    qint64 carcass(int empresa, int slaughterDay);
    void pieceLots(int day, const LinhaDef &l, int pieces);
    void receptions(int day, const LinhaDef &l, int pieces);
    qint64 weighing(int ordem, qint64 lote, qint64 registro, int banda, double peso, double when, int endereco);
    qint64 entryLot(int empresa, double entrada, double abate, int procedencia, int endereco, qint64 item, int produto);
    void quarter(qint64 registro, qint64 lote, int banda, const char *forma, int endereco);
    int destinoLote();

    sqlite3 *m_db;
    DemoOptions m_opt;
    Rng m_rng;
    double m_first = 0;  // day count of the first day (midnight)

    Stmt m_insRegistro, m_insCarcaca, m_insDia, m_insLoteAbate, m_insPesagem, m_insQuarteio, m_insLote,
        m_insConformidade, m_insTabela, m_insOrdem, m_insRir, m_insRecepcao, m_insItem;

    qint64 m_idRegistro = 0, m_idCarcaca = 0, m_idDia = 0, m_idLoteAbate = 0, m_idPesagem = 0, m_idQuarteio = 0,
           m_idLote = 0, m_idConformidade = 0, m_idTabela = 0, m_idOrdem = 0, m_idRir = 0, m_idRecepcao = 0,
           m_idItem = 0;

    // Slaughter state per company and day: next sequence, current lot and its destination.
    struct Abate {
        int sequencia = 0;
        qint64 lote = 0;
        int noLote = 0, tamanhoLote = 0, destino = 0, loteSeq = 0;
    };
    QMap<QPair<int, int>, Abate> m_abate;
    // Production orders per (day, line, family): two shifts split at 13:30.
    QMap<std::array<int, 3>, std::array<int, 2>> m_ordens;
    // Entry lots of deboned carcass sides per (slaughter lot, day, line, side).
    QMap<std::array<qint64, 4>, qint64> m_lotesEntrada;
    struct Carcass {
        qint64 id;
        int empresa, slaughterDay, endereco, enderecoB;
    };
    Carcass m_last{};
};

Generator::Generator(sqlite3 *db, const DemoOptions &opt) : m_db(db), m_opt(opt), m_rng(opt.seed)
{
    const QDate today = opt.today.isValid() ? opt.today : toQDate(serverNow());
    m_first = fromQDate(today.addDays(-(kDays - 1)));
}

void Generator::openStatements()
{
    m_insRegistro = Stmt(m_db, "INSERT INTO REGISTRO_ABATE VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
    m_insCarcaca = Stmt(m_db, "INSERT INTO CARCACA_PESAGEM VALUES (?1,?2,?3,?4)");
    m_insDia = Stmt(m_db, "INSERT INTO DIA VALUES (?1,?2,?3)");
    m_insLoteAbate = Stmt(m_db, "INSERT INTO LOTE_ABATE VALUES (?1,?2,?3,?4,?5,?6)");
    m_insPesagem = Stmt(m_db, "INSERT INTO PESAGEM_DESOSSA VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
    m_insQuarteio = Stmt(m_db, "INSERT INTO QUARTEIO VALUES (?1,?2,?3,?4,?5,?6)");
    m_insLote = Stmt(m_db, "INSERT INTO LOTE_ENTRADA VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
    m_insConformidade = Stmt(m_db, "INSERT INTO CONFORMIDADE_DESTINO VALUES (?1,?2,?3,?4,?5)");
    m_insTabela = Stmt(m_db, "INSERT INTO TABELA_PCP VALUES (?1,?2,?3,?4,?5)");
    m_insOrdem = Stmt(m_db, "INSERT INTO ORDEM_PRODUCAO VALUES (?1,?2,?3)");
    m_insRir = Stmt(m_db, "INSERT INTO RECEPCAO_ITEM_RASTREADO VALUES (?1,?2,?3,?4,?5)");
    m_insRecepcao = Stmt(m_db, "INSERT INTO RECEPCAO_PRODUTO VALUES (?1,?2,?3,?4,?5,?6)");
    m_insItem = Stmt(m_db, "INSERT INTO ITEM_RECEPCAO_PRODUTO VALUES (?1,?2,?3,?4,?5)");
}

void Generator::referenceData()
{
    Stmt emp(m_db, "INSERT INTO EMPRESA VALUES (?1,?2,?3,?4,?5,?6,?7)");
    emp.bind(1, 1).bind(2, "FRIGORIFICO MODELO S/A").bind(3, "FRIGORIFICO MODELO").bind(4, 1234)
        .bind(5, "PROMISSAO").bind(6, "SP").bindBlob(7, demoLogoBmp()).run();
    emp.bind(1, 2).bind(2, "FRIGORIFICO VALE VERDE LTDA").bind(3, "FRIGORIFICO VALE VERDE").bind(4, 2345)
        .bind(5, "SAO MIGUEL DO ARAGUAIA").bind(6, "GO").run();
    // A logo the bitmap reader cannot load (a PNG signature and nothing more).
    emp.bind(1, 3).bind(2, "CARNES SERRA AZUL LTDA").bind(3, "SERRA AZUL").bind(4, 3456)
        .bind(5, "BARRA DO GARCAS").bind(6, "MT").bindBlob(7, QByteArray("\x89PNG\r\n\x1a\n", 8)).run();

    Stmt par(m_db, "INSERT INTO PARAMETROS VALUES (?1,?2,?3)");
    par.bind(1, 1).bind(2, 1).bind(3, 1).run();
    par.bind(1, 2).bind(2, 0).bind(3, 0).run();

    Stmt dest(m_db, "INSERT INTO DESTINO_ABATE VALUES (?1,?2,?3,?4,?5,?6,?7)");
    for (int i = 0; i < kDestinos; ++i) {
        const DestinoDef &d = kDestinoDefs[i];
        dest.bind(1, i + 1).bind(2, d.sigla).bind(3, d.descricao).bind(4, d.ativo);
        if (*d.tipo)
            dest.bind(5, d.tipo);
        dest.bind(6, d.mercadoInterno).bind(7, d.classificacao).run();
    }

    Stmt lin(m_db, "INSERT INTO LINHA_PRODUCAO VALUES (?1,?2,?3,?4,?5,?6,?7)");
    for (const LinhaDef &l : kLinhas) {
        lin.bind(1, l.id).bind(2, l.empresa).bind(3, l.descricao).bind(4, l.ativa).bind(5, l.tipo).bindId(6, l.sif)
            .bind(7, l.local).run();
    }

    Stmt fam(m_db, "INSERT INTO FAMILIA VALUES (?1,?2,?3,?4,?5)");
    for (const FamiliaDef &f : kFamilias)
        fam.bind(1, f.id).bind(2, f.codigo).bind(3, f.descricao).bind(4, f.ativo).bindId(5, f.referencia).run();

    Stmt cam(m_db, "INSERT INTO CAMARA VALUES (?1,?2,?3,?4)");
    for (int c = 1; c <= kCamaras; ++c) {
        const bool sequestro = c > 6;
        const QString desc = sequestro ? QStringLiteral("SEQUESTRO %1").arg(c - 6, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("CAMARA FRIA %1").arg(c, 2, 10, QLatin1Char('0'));
        cam.bind(1, c).bind(2, sequestro ? 90 + c - 6 : c).bind(3, desc).bind(4, sequestro ? "S" : "R").run();
    }
    Stmt end(m_db, "INSERT INTO ENDERECO_ALMOXARIFADO VALUES (?1,?2,?3)");
    int id = 0;
    for (int c = 1; c <= kCamaras; ++c)
        for (int t = 1; t <= kEnderecosPorCamara; ++t)
            end.bind(1, ++id).bind(2, c).bind(3, QStringLiteral("CAMARA %1 - TRILHO %2").arg(c).arg(t)).run();
    const char *semCamara[kEnderecosSemCamara] = {"PATIO DE EXPEDICAO", "DOCA 01", "DOCA 02", "ANTECAMARA"};
    for (const char *d : semCamara)
        end.bind(1, ++id).bind(3, d).run();

    Stmt ent(m_db, "INSERT INTO ENTIDADE VALUES (?1,?2,?3,?4)");
    const char *entidades[] = {"FRIGORIFICO PARCEIRO NORTE LTDA", "CARNES DO CERRADO S/A", "FRIGOBOI INDUSTRIA LTDA",
                               "ABATEDOURO SAO JORGE", "COOPERATIVA PECUARIA DO VALE"};
    const char *cidades[] = {"ARACATUBA", "RIO VERDE", "CUIABA", "CAMPO GRANDE", "UBERLANDIA"};
    const char *ufs[] = {"SP", "GO", "MT", "MS", "MG"};
    for (int i = 0; i < 5; ++i)
        ent.bind(1, i + 1).bind(2, entidades[i]).bind(3, cidades[i]).bind(4, ufs[i]).run();

    Stmt pro(m_db, "INSERT INTO PRODUTO VALUES (?1,?2,?3,?4)");
    for (const ProdutoDef &p : kProdutos)
        pro.bind(1, p.seq).bind(2, p.codigo).bind(3, p.descricao).bindId(4, p.tipoPeca).run();
}

void Generator::users()
{
    // Demo users; their passwords are part of the demo and stated in the README.
    const UserAccount list[] = {
        {QStringLiteral("DEMO"), QStringLiteral("demo"), {1, 2}},
        {QStringLiteral("OPERADOR"), QStringLiteral("operador"), {2}},
        {QStringLiteral("AUDITOR"), QStringLiteral("auditor"), {1, 2, 3}},
        {QStringLiteral("VISITANTE"), QStringLiteral("visitante"), {}},
    };
    Stmt u(m_db, "INSERT INTO R13_USUARIO VALUES (?1,?2)");
    Stmt g(m_db, "INSERT INTO R13_USUARIO_EMPRESA VALUES (?1,?2)");
    for (const UserAccount &s : list) {
        u.bind(1, s.name).bind(2, hashPassword(s.password, m_opt.hashIterations)).run();
        for (int c : s.companies)
            g.bind(1, s.name).bind(2, c).run();
    }
    Stmt role(m_db, "INSERT INTO R13_INFO VALUES (?1,?2)");
    role.bind(1, QStringLiteral("ROLE %1").arg(QLatin1String(kRoleName)))
        .bind(2, hashPassword(m_opt.rolePassword, m_opt.hashIterations)).run();
}

// Headers (TABELA_PCP) per line and family, each with one order per shift dated the entry day.
void Generator::productionOrders(int day)
{
    const double date = m_first + day;
    const QString ddmm = toQDate(date).toString(QStringLiteral("dd/MM"));
    for (const LinhaDef &l : kLinhas) {
        if (day > l.ultimoDia)
            continue;
        for (int f : l.familias) {
            if (!f)
                continue;
            // Some days line 1 debones cow forequarters under the (now inactive) family.
            const int header = l.id == 1 && f == 4 && day % 7 == 3 ? 5 : f;
            const qint64 tabela = ++m_idTabela;
            m_insTabela.bind(1, tabela).bind(2, l.id).bind(3, header)
                .bind(4, QStringLiteral("%1 %2").arg(QLatin1String(familia(header).descricao), ddmm))
                .bind(5, date + 5 * kHour).run();
            std::array<int, 2> shifts{};
            for (int s = 0; s < 2; ++s) {
                shifts[s] = int(++m_idOrdem);
                m_insOrdem.bind(1, m_idOrdem).bind(2, tabela).bind(3, date).run();
            }
            m_ordens.insert({day, l.id, f}, shifts);
        }
    }
}

int Generator::ordem(int day, int linha, int familiaId, double when)
{
    const auto it = m_ordens.constFind({day, linha, familiaId});
    if (it == m_ordens.constEnd())
        return 0;
    return (*it)[when - std::floor(when) < 13.5 * kHour ? 0 : 1];
}

int Generator::destinoLote()
{
    static const std::pair<int, int> weights[] = {{UE, 25}, {HILTON, 10}, {CHINA, 20}, {CHILE, 10}, {MI, 12},
                                                  {MIC, 6}, {EUA, 6}, {ARABIA, 5}, {RUSSIA, 2}, {ISRAEL, 4}};
    int r = m_rng.below(100);
    for (const auto &[d, w] : weights) {
        if (r < w)
            return d;
        r -= w;
    }
    return UE;
}

// One slaughtered carcass of a company on a day: slaughter record, carcass weighing,
// identification record and conformity rows.
qint64 Generator::carcass(int empresa, int slaughterDay)
{
    Abate &a = m_abate[{empresa, slaughterDay}];
    const double date = m_first + slaughterDay;
    if (a.noLote >= a.tamanhoLote) {
        a.lote = ++m_idLoteAbate;
        a.noLote = 0;
        a.tamanhoLote = m_rng.between(18, 42);
        a.destino = destinoLote();
        ++a.loteSeq;
        m_insLoteAbate.bind(1, a.lote).bind(2, empresa).bind(3, a.loteSeq).bind(4, date).bind(5, a.destino)
            .bind(6, a.tamanhoLote).run();
    }
    ++a.noLote;
    const int sequencia = ++a.sequencia;
    const qint64 id = ++m_idRegistro;
    const double abatidoEm = date + 6 * kHour + sequencia * (40.0 / 86400.0);

    qint64 carcaca = 0;
    if (!m_rng.chance(0.01)) {  // a few carcasses never reached the scale
        carcaca = ++m_idCarcaca;
        m_insCarcaca.bind(1, carcaca).bind(2, m_rng.between(105.0, 145.0)).bind(3, m_rng.between(105.0, 145.0))
            .bind(4, roundToSecond(abatidoEm + 0.01)).run();
    }
    char numero[24];
    qint64 dia = 0;
    if (m_rng.chance(0.8)) {
        dia = ++m_idDia;
        std::snprintf(numero, sizeof numero, "105%012lld", (long long)(350000000000LL + qint64(m_rng.below(99999999))));
        m_insDia.bind(1, dia).bind(2, numero).bind(3, date - m_rng.between(200, 900)).run();
    }
    char brinco[24];
    const bool temBrinco = !m_rng.chance(0.03);
    if (temBrinco)
        std::snprintf(brinco, sizeof brinco, "%08d", m_rng.between(10000000, 99999999));

    // Chill-room addresses of the two sides; a few records have none (the quarter row or the
    // weighing then tells), some sides go to sequestration rooms or to addresses without a room.
    auto side = [&]() {
        const int r = m_rng.below(100);
        return r < 92 ? enderecoComum(m_rng) : r < 97 ? enderecoSequestro(m_rng) : enderecoSemCamara(m_rng);
    };
    const int endA = m_rng.chance(0.02) ? 0 : side();
    const int endB = empresa == 1 && m_rng.chance(0.12) ? side() : endA;

    // Final origin per side: usually the lot's destination, sometimes downgraded, sometimes unset.
    int finalA = 0;
    const int r = m_rng.below(100);
    if (r < 72)
        finalA = a.destino;
    else if (r < 88)
        finalA = m_rng.chance(0.5) ? MI : MIC;
    const int finalB = empresa == 1 && m_rng.chance(0.15) ? (m_rng.chance(0.5) ? MI : UE) : finalA;

    static const char *const chile[] = {"V", "N", "T", "C"};
    const char *chileA = nullptr, *chileB = nullptr;
    const int c = m_rng.below(100);
    if (c < 10) {
        chileA = chile[m_rng.below(4)];
    } else if (c < 13) {
        chileB = chile[m_rng.below(4)];
    } else if (c < 20) {
        chileA = chile[m_rng.below(4)];
        chileB = chile[m_rng.below(4)];
    }

    m_insRegistro.bind(1, id).bind(2, empresa).bind(3, a.lote).bindId(4, carcaca).bindId(5, dia).bind(6, date)
        .bind(7, sequencia).bind(8, temBrinco ? brinco : nullptr).bindId(9, endA).bindId(10, endB)
        .bindId(11, finalA).bindId(12, finalB).bind(13, chileA).bind(14, chileB).run();

    // Conformity: whole-carcass destinations, a few side-only ones, and now and then a carcass
    // fit for every active destination (a list longer than the report's 100 characters).
    auto conforme = [&](int destino, const char *banda) {
        m_insConformidade.bind(1, ++m_idConformidade).bind(2, id).bind(3, banda).bind(4, destino).run();
    };
    if (m_rng.chance(0.05)) {
        for (int d = 1; d <= kDestinos; ++d)
            if (kDestinoDefs[d - 1].ativo)
                conforme(d, nullptr);
    } else {
        int mask = 1 << (a.destino - 1);
        const int extra = m_rng.below(3);
        for (int i = 0; i < extra; ++i)
            mask |= 1 << m_rng.below(kDestinos);
        for (int d = 1; d <= kDestinos; ++d)
            if (mask & (1 << (d - 1)))
                conforme(d, nullptr);
        if (m_rng.chance(0.25)) {
            const int d = 1 + m_rng.below(kDestinos);
            if (!(mask & (1 << (d - 1))))
                conforme(d, m_rng.chance(0.5) ? "A" : "B");
        }
    }
    m_last = {id, empresa, slaughterDay, endA, endB};
    return id;
}

qint64 Generator::entryLot(int empresa, double entrada, double abate, int procedencia, int endereco, qint64 item, int produto)
{
    const qint64 id = ++m_idLote;
    m_insLote.bind(1, id).bind(2, empresa).bind(3, entrada).bind(4, abate).bindId(5, procedencia).bindId(6, endereco)
        .bindId(7, item).bindId(8, produto).run();
    return id;
}

void Generator::quarter(qint64 registro, qint64 lote, int banda, const char *forma, int endereco)
{
    m_insQuarteio.bind(1, ++m_idQuarteio).bindId(2, registro).bind(3, lote).bindId(4, banda).bind(5, forma)
        .bindId(6, endereco).run();
}

qint64 Generator::weighing(int ordem, qint64 lote, qint64 registro, int banda, double peso, double when, int endereco)
{
    const qint64 id = ++m_idPesagem;
    m_insPesagem.bind(1, id).bindId(2, ordem).bind(3, lote).bindId(4, registro).bindId(5, banda)
        .bind(6, std::round(peso * 1000) / 1000).bind(7, roundToSecond(when)).bindId(8, endereco).run();
    return id;
}

// Carcasses deboned on a line during a day: most were slaughtered the day before, some the
// same day (hot deboning) or two days earlier. Each side is quartered into its own entry lot
// and each of its pieces is weighed under the production order of the piece's family.
void Generator::carcassDeboning(int day, const LinhaDef &l, int carcasses)
{
    const double date = m_first + day;
    for (int i = 0; i < carcasses; ++i) {
        int lag = 1;
        const int r = m_rng.below(100);
        if (r < 20 || (day == kDays - 1 && i < 2))
            lag = 0;
        else if (r >= 90)
            lag = 2;
        const int slaughterDay = std::max(0, day - lag);
        const qint64 registro = carcass(l.empresa, slaughterDay);
        const bool quartered = !m_rng.chance(0.15);
        const qint64 loteAbate = m_abate.value({l.empresa, slaughterDay}).lote;
        double when = date + 5 * kHour + (i + m_rng.uniform()) * (17 * kHour) / carcasses;
        for (int banda = 1; banda <= 2; ++banda) {
            qint64 &lote = m_lotesEntrada[{loteAbate, day, l.id, banda}];
            if (!lote) {
                const int procedencia = m_rng.chance(0.08) ? (m_rng.chance(0.5) ? MI : UE) : 0;
                lote = entryLot(l.empresa, date, m_first + slaughterDay, procedencia, enderecoComum(m_rng), 0, 0);
            }
            const int endereco = banda == 1 ? m_last.endereco : m_last.enderecoB;
            // Without an address on the record, the quarter row or the weighing tells; rarely neither.
            const int enderecoPeca = endereco ? endereco : (m_rng.chance(0.75) ? enderecoComum(m_rng) : 0);
            if (quartered)
                quarter(registro, lote, banda, "C", enderecoPeca);
            for (int f : l.familias) {
                if (!f)
                    continue;
                const FamiliaDef &fd = familia(f);
                weighing(ordem(day, l.id, f, when), lote, registro, banda, m_rng.between(fd.pesoMin, fd.pesoMax), when,
                         enderecoPeca);
                when += 25.0 / 86400.0;
            }
        }
    }
}

// Entry lots of pieces weighed one by one (ponta de agulha and trimmings of the line), not from
// a received product; a few lots were quartered by carcass and belong to no branch of the report.
void Generator::pieceLots(int day, const LinhaDef &l, int pieces)
{
    const double date = m_first + day;
    while (pieces > 0) {
        const int m = std::min(pieces, m_rng.between(3, 10));
        pieces -= m;
        const int r = m_rng.below(100);
        const int endereco = r < 75 ? enderecoComum(m_rng) : r < 85 ? enderecoSequestro(m_rng) : r < 92 ? enderecoSemCamara(m_rng) : 0;
        // Pieces of carcasses slaughtered the day before, or of today's hot deboning.
        const int lag = m_rng.chance(0.3) ? 0 : 1;
        const qint64 lote = entryLot(l.empresa, date, m_first + std::max(0, day - lag), 0, endereco, 0, 0);
        const char *forma = m_rng.chance(0.9) ? "P" : "C";
        const qint64 registro = m_rng.chance(0.3) ? m_last.id : 0;
        quarter(registro, lote, 1, forma, endereco);
        if (m_rng.chance(0.3))
            quarter(registro, lote, 2, forma, endereco);
        const int f = m_rng.chance(0.8) ? l.familias[2] : l.familias[0];
        for (int k = 0; k < m; ++k) {
            const double when = date + m_rng.between(6 * kHour, 21 * kHour);
            weighing(ordem(day, l.id, f, when), lote, 0, 0, m_rng.between(familia(f).pesoMin, familia(f).pesoMax), when, endereco);
        }
    }
}

// Quarters bought from other plants: a reception (entity, destination) with items, each made an
// entry lot with one quarter row and weighed at deboning. Most items carry tracked-item data.
void Generator::receptions(int day, const LinhaDef &l, int pieces)
{
    const double date = m_first + day;
    const qint64 recepcao = ++m_idRecepcao;
    static const int destinos[] = {UE, CHINA, MI, HILTON, MIC};
    m_insRecepcao.bind(1, recepcao).bind(2, l.empresa).bindId(3, m_rng.chance(0.04) ? 0 : 1 + m_rng.below(5))
        .bind(4, destinos[m_rng.below(5)]).bind(5, date - 1 + 15 * kHour).bind(6, 100000 + int(recepcao)).run();
    while (pieces > 0) {
        const int m = std::min(pieces, m_rng.between(1, 4));
        pieces -= m;
        static const int produtos[] = {1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 6};
        const ProdutoDef &p = kProdutos[produtos[m_rng.below(12)] - 1];
        qint64 rir = 0;
        if (m_rng.chance(0.7)) {
            rir = ++m_idRir;
            char sisbov[24];
            std::snprintf(sisbov, sizeof sisbov, "105%012lld", (long long)(520000000000LL + qint64(m_rng.below(99999999))));
            m_insRir.bind(1, rir).bind(2, m_rng.between(1, 450)).bind(3, m_rng.between(1, 60)).bind(4, sisbov)
                .bind(5, 2001 + m_rng.below(5)).run();
        }
        const qint64 item = ++m_idItem;
        m_insItem.bind(1, item).bind(2, recepcao).bind(3, p.seq).bindId(4, rir).bind(5, m_rng.between(40.0, 80.0) * m).run();
        const int r = m_rng.below(100);
        const int endereco = r < 70 ? enderecoComum(m_rng) : r < 80 ? enderecoSequestro(m_rng) : 0;
        const qint64 lote = entryLot(l.empresa, date, date - m_rng.below(3), 0, endereco, item, p.seq);
        const int banda = 1 + m_rng.below(2);
        quarter(0, lote, banda, m_rng.chance(0.5) ? "C" : "P", endereco);
        const int f = p.tipoPeca == 2 ? l.familias[2] : p.tipoPeca == 3 ? l.familias[1] : l.familias[0];
        for (int k = 0; k < m; ++k) {
            const double when = date + m_rng.between(6 * kHour, 21 * kHour);
            weighing(ordem(day, l.id, f, when), lote, 0, banda, m_rng.between(familia(f).pesoMin, familia(f).pesoMax), when, endereco);
        }
    }
}

void Generator::run()
{
    createTables(m_db);
    referenceData();
    users();
    openStatements();

    // Weighings per day follow the working week (little on Sundays).
    std::array<double, kDays> weight{};
    for (int d = 0; d < kDays; ++d)
        weight[d] = toQDate(m_first + d).dayOfWeek() == 7 ? 0.25 : 1.0;
    const double n = double(std::max<qint64>(m_opt.weighings, 0));
    // Each line's share spread over its own working days; piece lots and receptions only on
    // the active deboning lines (receptions not at company 3).
    double shareTotal = 0, pieceShareTotal = 0, receivedShareTotal = 0;
    std::array<double, kLinhaCount> lineDays{};
    for (int li = 0; li < kLinhaCount; ++li) {
        const LinhaDef &l = kLinhas[li];
        shareTotal += l.share;
        for (int d = 0; d <= l.ultimoDia; ++d)
            lineDays[li] += weight[d];
        if (*l.tipo == 'D' && l.ativa) {
            pieceShareTotal += l.share;
            if (l.empresa != 3)
                receivedShareTotal += l.share;
        }
    }

    std::array<double, kLinhaCount> carcassAcc{}, pieceAcc{}, receivedAcc{};
    std::array<qint64, kLinhaCount> carcassDone{}, pieceDone{}, receivedDone{};
    for (int d = 0; d < kDays; ++d) {
        productionOrders(d);
        for (int li = 0; li < kLinhaCount; ++li) {
            const LinhaDef &l = kLinhas[li];
            if (d > l.ultimoDia || l.share == 0)
                continue;
            int perCarcass = 0;
            for (int f : l.familias)
                perCarcass += f ? 2 : 0;
            // 90% of the weighings come from carcasses, 4% from piece lots, 6% from receptions;
            // every active deboning line gets at least a little of each on the last days.
            carcassAcc[li] += n * 0.90 * l.share / shareTotal * weight[d] / lineDays[li] / perCarcass;
            qint64 carcasses = qint64(std::floor(carcassAcc[li])) - carcassDone[li];
            if (d == kDays - 1 && l.ativa)
                carcasses = std::max<qint64>(carcasses, 3);
            carcassDone[li] += carcasses;
            carcassDeboning(d, l, int(carcasses));
            if (*l.tipo != 'D' || !l.ativa)
                continue;
            pieceAcc[li] += n * 0.04 * l.share / pieceShareTotal * weight[d] / lineDays[li];
            qint64 pieces = qint64(std::floor(pieceAcc[li])) - pieceDone[li];
            if (d >= kDays - 3)
                pieces = std::max<qint64>(pieces, 4);
            pieceDone[li] += pieces;
            pieceLots(d, l, int(pieces));
            if (l.empresa == 3)
                continue;
            receivedAcc[li] += n * 0.06 * l.share / receivedShareTotal * weight[d] / lineDays[li];
            qint64 received = qint64(std::floor(receivedAcc[li])) - receivedDone[li];
            if (d >= kDays - 3)
                received = std::max<qint64>(received, 6);
            receivedDone[li] += received;
            if (received > 0)
                receptions(d, l, int(received));
        }
        // Today's slaughter not deboned yet: carcasses still in the chill rooms.
        if (d == kDays - 1) {
            for (int empresa = 1; empresa <= 3; ++empresa) {
                const int extra = std::max(3, m_abate.value({empresa, d}).sequencia / 3);
                for (int i = 0; i < extra; ++i)
                    carcass(empresa, d);
            }
        }
    }
}

} // namespace

void generateDemo(const QString &path, const DemoOptions &options)
{
    if (options.rolePassword.isEmpty())
        throw DatabaseError(QStringLiteral("Cannot create '%1': the role %2 needs a password").arg(path, QLatin1String(kRoleName)));
    try {
        detail::FileBuilder file(path);
        sqlite3 *db = file.db();
        // A bulk load into a file nobody else sees yet: no journal, no syncs, big pages and cache.
        detail::exec(db, "PRAGMA page_size = 8192; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                         "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -131072; PRAGMA temp_store = MEMORY");
        detail::exec(db, "BEGIN");
        Generator(db, options).run();
        createIndexes(db);
        // Statistics for the planner (sqlite_stat1), as a plant database gets them from its
        // maintenance: with them the planner sees how selective each index is, rather than
        // guessing. A sample of 2,000 rows per index keeps this under a second at any size.
        detail::exec(db, "PRAGMA analysis_limit = 2000; ANALYZE");
        detail::exec(db, "COMMIT");
        detail::exec(db, "PRAGMA locking_mode = NORMAL; PRAGMA journal_mode = DELETE");
        file.finish();
    } catch (const DatabaseError &e) {
        if (e.message().contains(path))
            throw;
        throw DatabaseError(QStringLiteral("Cannot create '%1': %2").arg(path, e.message()));
    }
}

QString randomRolePassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    for (int i = 0; i < 29; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return out;
}

} // namespace r13::plantdb
