// The demo data: deterministic, and rich enough that each of the four branches of the report
// query, and each of its filters, finds rows and leaves rows out. The queries below mirror the
// core joins and conditions of each branch in SQLite.
#include "fixture.h"

#include "core/datetime.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/builder/summary.h"

#include <QImage>
#include <gtest/gtest.h>

using plantdbtest::Handle;

namespace {

// Fixed rather than taken from the clock, because the generator receives it as its notion of today
// and the filters below count back from it. A moving date would shift the slaughter and weighing
// dates that the assertions rely on.
const QDate kToday(2025, 3, 10);

// Shared filters, as the report binds them; :flag 0 switches a filter off.
const char *const kFilters =
    " AND LP.ID_LINHA_PRODUCAO = :linha"
    " AND (:fa = 0 OR %1 BETWEEN :da AND :daf + 0.99999)"
    " AND (:fd = 0 OR PD.DATA_MOVIMENTO BETWEEN :di AND :df)"
    " AND (:dest = 0 OR DA.ID_DESTINO_ABATE = :dest)"
    " AND (:seq = 1 OR COALESCE(CA.TIPO_CAMARA, 'X') <> 'S')"
    " AND (:fop = 0 OR OP.ID_TABELA_PCP IN (SELECT NUMERO FROM TALVA.CLAUSULA_IN WHERE CHAVE = 1))";

// Climbs from a weighing to its production order, header, line, company and family. The aliases
// are a contract: kFilters needs OP and LP, the branches need F, EMP and PR. PARAMETROS is a left
// join because a company may have no settings row, and an inner join would drop all its weighings.
const char *const kOrderLine =
    " JOIN ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
    " JOIN TABELA_PCP PCP ON PCP.ID_TABELA_PCP = OP.ID_TABELA_PCP"
    " JOIN LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = PCP.ID_LINHA_PRODUCAO"
    " JOIN EMPRESA EMP ON EMP.CODIGO_EMPRESA = LP.CODIGO_EMPRESA"
    " JOIN FAMILIA F ON F.ID_FAMILIA = PCP.ID_FAMILIA"
    " LEFT JOIN PARAMETROS PR ON PR.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA";

// Branches 1 and 2: side from the quarter row (1) or from the weighing (2).
QString carcassBranch(bool withQuarters)
{
    // An SQL expression, not a value: it is pasted in wherever the address and destination rules
    // ask which side the weighing belongs to.
    const QString side = withQuarters ? QStringLiteral("Q.BANDA") : QStringLiteral("PD.BANDA");
    // Last resort for the storage address, used when the slaughter record yields none; it comes
    // from the same row that supplies the side.
    const QString fallback = withQuarters ? QStringLiteral("Q.ID_ENDERECO_ALMOXARIFADO") : QStringLiteral("PD.ID_ENDERECO_ALMOXARIFADO");
    QString sql = QStringLiteral("SELECT PD.ID_PESAGEM_DESOSSA FROM PESAGEM_DESOSSA PD") + QLatin1String(kOrderLine) +
                  QStringLiteral(
                      " JOIN LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
                      " JOIN REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE AND R.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA"
                      " JOIN LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE"
                      " JOIN CARCACA_PESAGEM C ON C.ID_CARCACA_PESAGEM = R.ID_CARCACA_PESAGEM"
                      " LEFT JOIN DIA ON DIA.ID_DIA = R.ID_DIA");
    // Matches on both the slaughter record and the entry lot. Each matching quarter gives a row of
    // its own, so one weighing can appear several times in this branch.
    if (withQuarters)
        sql += QStringLiteral(" JOIN QUARTEIO Q ON Q.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE AND Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA");
    // With the setting at 1, side 1 reads the plain column and another side reads the _B column;
    // with it at 0 or missing, the plain column serves both. For side 2 with an empty _B address,
    // COALESCE falls back to the plain address, then to %2. The destination tries the entry lot
    // first and the slaughter lot last. A :ref of 0 compares the reference with itself, and the
    // COALESCE to 0 keeps families without a reference, since NULL = NULL would not hold.
    sql += QStringLiteral(
               " JOIN ENDERECO_ALMOXARIFADO EA ON EA.ID_ENDERECO_ALMOXARIFADO = COALESCE("
               "  CASE WHEN COALESCE(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0) = 1 THEN"
               "   CASE WHEN %1 = 1 THEN R.ID_ENDERECO_ALMOXARIFADO ELSE R.ID_ENDERECO_ALMOXARIFADO_B END"
               "  ELSE R.ID_ENDERECO_ALMOXARIFADO END, R.ID_ENDERECO_ALMOXARIFADO, %2)"
               " LEFT JOIN CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA"
               " JOIN DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = COALESCE(LE.PROCEDENCIA,"
               "  CASE WHEN COALESCE(PR.UTILIZA_DESCLASSIFICACAO_BANDA, 0) = 1 THEN"
               "   CASE WHEN %1 = 1 THEN R.PROCEDENCIA_FINAL ELSE R.PROCEDENCIA_FINAL_B END"
               "  ELSE R.PROCEDENCIA_FINAL END, L.ID_DESTINO_ABATE)"
               " WHERE COALESCE(F.REFERENCIA_RASTREABILIDADE, 0) = CASE :ref WHEN 0 THEN COALESCE(F.REFERENCIA_RASTREABILIDADE, 0) ELSE :ref END")
               .arg(side, fallback);
    // Uses the same two keys as the quarter join above, so the first two branches cannot share a
    // weighing: either a quarter matches or none does.
    if (!withQuarters)
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM QUARTEIO Q WHERE Q.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE"
                              " AND Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA)");
    // The filters start with AND, so they must follow a WHERE. Their %1 is filled separately from
    // the text above, here with the slaughter date of the carcass record.
    return sql + QString::fromLatin1(kFilters).arg(QStringLiteral("R.DATA_ABATE"));
}

// Reaches the quarters through the entry lot alone, so a weighing meets every quarter of its lot;
// DISTINCT folds these to one row per weighing, side and slaughter record. The destination does
// not depend on the weighing: a subquery picks the internal-market one of type P, and
// HasWhatTheReportNeeds checks that exactly one exists. Lots that came from a reception item are
// left to receivedBranch.
QString pieceBranch()
{
    return QStringLiteral("SELECT DISTINCT PD.ID_PESAGEM_DESOSSA, Q.BANDA, Q.ID_REGISTRO_ABATE FROM PESAGEM_DESOSSA PD") +
           QLatin1String(kOrderLine) +
           QStringLiteral(
               " JOIN LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
               " JOIN QUARTEIO Q ON Q.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA"
               " LEFT JOIN ENDERECO_ALMOXARIFADO EA ON EA.ID_ENDERECO_ALMOXARIFADO = LE.ID_ENDERECO_ALMOXARIFADO"
               " LEFT JOIN CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA"
               " JOIN DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = (SELECT DS.ID_DESTINO_ABATE FROM DESTINO_ABATE DS"
               "  WHERE DS.TIPO_DESTINO = 'P' AND DS.MERCADO_INTERNO = 1)"
               " WHERE Q.FORMA_PESAGEM = 'P' AND LE.ID_ITEM_RECEPCAO_PRODUTO IS NULL"
               " AND COALESCE(F.REFERENCIA_RASTREABILIDADE, 0) = CASE :ref WHEN 0 THEN COALESCE(F.REFERENCIA_RASTREABILIDADE, 0) ELSE :ref END") +
           QString::fromLatin1(kFilters).arg(QStringLiteral("LE.DATA_ABATE"));
}

// Follows the lot back to its reception item, which supplies the destination through the reception
// header. The tracked item is optional, but the quarter join is not: a received lot without
// quarters yields nothing, and one with several repeats the weighing. The :ref filter tests the
// product's piece type here, not the family's reference.
QString receivedBranch()
{
    // Type 4 counts as 1 and so does a missing type, while 2 stays 2. With :ref at 1 the branch
    // therefore keeps products of type 1, 4 or NULL.
    const QString kind = QStringLiteral("COALESCE(CASE P.TIPO_PECA WHEN 4 THEN 1 ELSE P.TIPO_PECA END, 1)");
    return QStringLiteral("SELECT PD.ID_PESAGEM_DESOSSA FROM PESAGEM_DESOSSA PD") + QLatin1String(kOrderLine) +
           QStringLiteral(
               " JOIN LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
               " JOIN ITEM_RECEPCAO_PRODUTO IR ON IR.ID_ITEM_RECEPCAO_PRODUTO = LE.ID_ITEM_RECEPCAO_PRODUTO"
               " JOIN RECEPCAO_PRODUTO RP ON RP.ID_RECEPCAO_PRODUTO = IR.ID_RECEPCAO_PRODUTO"
               " JOIN ENTIDADE E ON E.ID_ENTIDADE = RP.ID_ENTIDADE"
               " LEFT JOIN RECEPCAO_ITEM_RASTREADO RIR ON RIR.ID_RECEPCAO_ITEM_RASTREADO = IR.ID_RECEPCAO_ITEM_RASTREADO"
               " JOIN QUARTEIO Q ON Q.ID_LOTE_ENTRADA = LE.ID_LOTE_ENTRADA"
               " JOIN DESTINO_ABATE DA ON DA.ID_DESTINO_ABATE = RP.ID_DESTINO_ABATE"
               " JOIN PRODUTO P ON P.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO"
               " LEFT JOIN ENDERECO_ALMOXARIFADO EA ON EA.ID_ENDERECO_ALMOXARIFADO = LE.ID_ENDERECO_ALMOXARIFADO"
               " LEFT JOIN CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA"
               " WHERE %1 = CASE :ref WHEN 0 THEN %1 ELSE :ref END")
               .arg(kind) +
           QString::fromLatin1(kFilters).arg(QStringLiteral("LE.DATA_ABATE"));
}

// Weighings on the line that each branch could take by their source, before its conditions.
const char *const kCandidates[4] = {
    "PD.ID_REGISTRO_ABATE IS NOT NULL AND EXISTS (SELECT 1 FROM QUARTEIO Q WHERE Q.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE"
    " AND Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA)",
    "PD.ID_REGISTRO_ABATE IS NOT NULL AND NOT EXISTS (SELECT 1 FROM QUARTEIO Q WHERE Q.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE"
    " AND Q.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA)",
    "PD.ID_REGISTRO_ABATE IS NULL AND LE.ID_ITEM_RECEPCAO_PRODUTO IS NULL",
    "LE.ID_ITEM_RECEPCAO_PRODUTO IS NOT NULL",
};

struct Filters {
    int linha = 1, fa = 0, fd = 0, ref = 0, dest = 0, seq = 1, fop = 0;
    // Day numbers whose fraction is the time of day, read only when fa or fd is 1.
    double da = 0, daf = 0, di = 0, df = 0;
};

// Generates one demo database for the whole suite, since building it per test would repeat the
// costly step. The tests share the file, so they must leave its content alone: SameSeedSameContent
// hashes it again, and the tests may run in another order. Rows added to TALVA.CLAUSULA_IN go to
// the session's scratch schema instead.
class DemoData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must exist before path() is called further down, because path() dereferences it.
        s_dir = new QTemporaryDir;
        r13::plantdb::DemoOptions opt;
        // The size, seed, date and iteration count are repeated in SameSeedSameContent; change
        // them in both places or the hashes will differ.
        opt.weighings = 20000;
        opt.seed = 7;
        opt.rolePassword = plantdbtest::kRolePassword;
        opt.today = kToday;
        opt.hashIterations = 1000;
        r13::plantdb::generateDemo(path(), opt);
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the directory with the databases in it.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path() { return s_dir->filePath(QStringLiteral("demo.db")); }

    // Rows of a branch under the filters (distinct weighings for branch 3 count its rows).
    static qint64 rows(Handle &h, const QString &branch, const Filters &f)
    {
        sqlite3_stmt *stmt = nullptr;
        // Counts the rows as the branch returns them, repeats included; a caller that wants
        // weighings wraps the branch in SELECT DISTINCT first.
        const QByteArray sql = (QStringLiteral("SELECT COUNT(*) FROM (") + branch + QStringLiteral(")")).toUtf8();
        if (sqlite3_prepare_v2(h.db(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and -1, which no count can be, goes back to the caller.
            ADD_FAILURE() << sqlite3_errmsg(h.db());
            return -1;
        }
        auto bind = [&](const char *name, double v) {
            // SQLite gives a repeated name one index, so a single bind covers every use of :linha
            // or :ref. Index 0 means the statement has no such parameter, and it is skipped.
            const int i = sqlite3_bind_parameter_index(stmt, name);
            if (i > 0)
                sqlite3_bind_double(stmt, i, v);
        };
        bind(":linha", f.linha);
        bind(":fa", f.fa);
        bind(":fd", f.fd);
        bind(":ref", f.ref);
        bind(":dest", f.dest);
        bind(":seq", f.seq);
        bind(":fop", f.fop);
        bind(":da", f.da);
        bind(":daf", f.daf);
        bind(":di", f.di);
        bind(":df", f.df);
        qint64 n = -1;
        // COUNT(*) without grouping yields exactly one row, so any other result is an error.
        if (sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int64(stmt, 0);
        else
            ADD_FAILURE() << sqlite3_errmsg(h.db());
        sqlite3_finalize(stmt);
        return n;
    }

    static QTemporaryDir *s_dir;
};

QTemporaryDir *DemoData::s_dir = nullptr;

} // namespace

TEST_F(DemoData, SameSeedSameContent)
{
    r13::plantdb::DemoOptions opt;
    opt.weighings = 20000;
    opt.seed = 7;
    // Differs from the suite's password on purpose: the hashes must still agree, so the password
    // may not influence what contentHash covers.
    opt.rolePassword = QStringLiteral("another password");
    opt.today = kToday;
    opt.hashIterations = 1000;
    const QString again = s_dir->filePath(QStringLiteral("again.db"));
    r13::plantdb::generateDemo(again, opt);
    EXPECT_EQ(r13::plantdb::contentHash(again), r13::plantdb::contentHash(path()));
    // Only the seed changes now, which shows that it really drives the data. The target path
    // already holds the previous database.
    opt.seed = 8;
    r13::plantdb::generateDemo(again, opt);
    EXPECT_NE(r13::plantdb::contentHash(again), r13::plantdb::contentHash(path()));
    // Nothing left behind but the two databases.
    EXPECT_EQ(QDir(s_dir->path()).entryList(QDir::Files).size(), 2);
}

TEST_F(DemoData, HasWhatTheReportNeeds)
{
    Handle h(path(), QStringLiteral("demo"), QStringLiteral("demo"));
    // The plant's tables are guarded by a role, so this has to come before the first query on
    // them.
    h.enableRole();
    // Sets the company that GET_EMPRESA returns below; the line list sorts that company's lines
    // first.
    h.scalar(QStringLiteral("SELECT TALVA__PKG_TALVA__SET_EMPRESA(1)"));
    auto n = [&](const char *sql) { return h.scalar(QString::fromLatin1(sql)).toLongLong(); };
    const qint64 today = qint64(r13::fromQDate(kToday));

    // The first line of the current company in the line list order has today's slaughter.
    EXPECT_EQ(h.scalar(QStringLiteral(
                  "SELECT L.ID_LINHA_PRODUCAO FROM LINHA_PRODUCAO L WHERE L.ATIVA = 1 AND L.TIPO_PROCESSO IN ('M','D')"
                  " AND TALVA__PERMISSAO_EMPRESA(L.CODIGO_EMPRESA) = 1"
                  " ORDER BY CASE L.CODIGO_EMPRESA WHEN TALVA__PKG_TALVA__GET_EMPRESA() THEN 1 ELSE 2 END, L.DESCRICAO LIMIT 1"))
                  .toInt(),
              1);
    // The half-open range takes in any time of day on today's date without reaching midnight of
    // the next.
    EXPECT_GT(h.scalar(QStringLiteral("SELECT COUNT(*) FROM PESAGEM_DESOSSA PD JOIN REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = PD.ID_REGISTRO_ABATE"
                                      " JOIN ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
                                      " JOIN TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP"
                                      " WHERE T.ID_LINHA_PRODUCAO = 1 AND R.DATA_ABATE >= %1 AND R.DATA_ABATE < %1 + 1")
                          .arg(today))
                  .toLongLong(),
              0);

    // Exactly one, because pieceBranch uses this selection as a single value.
    EXPECT_EQ(n("SELECT COUNT(*) FROM DESTINO_ABATE WHERE TIPO_DESTINO = 'P' AND MERCADO_INTERNO = 1"), 1);
    EXPECT_GT(n("SELECT COUNT(*) FROM DESTINO_ABATE WHERE ATIVO = 0"), 0);
    EXPECT_EQ(n("SELECT COUNT(DISTINCT TIPO_PROCESSO) FROM LINHA_PRODUCAO WHERE TIPO_PROCESSO IN ('M','D')"), 2);
    EXPECT_GT(n("SELECT COUNT(*) FROM LINHA_PRODUCAO WHERE ATIVA = 0"), 0);
    // A missing reference and 0 count as one value here, as they do in the branches.
    EXPECT_EQ(n("SELECT COUNT(DISTINCT COALESCE(REFERENCIA_RASTREABILIDADE, 0)) FROM FAMILIA"), 5);
    EXPECT_EQ(n("SELECT COUNT(DISTINCT COALESCE(TIPO_PECA, 0)) FROM PRODUTO"), 5);
    // Such addresses have no chamber to join, so they exercise the left join and the COALESCE that
    // lets them pass the sequestration filter.
    EXPECT_GT(n("SELECT COUNT(*) FROM ENDERECO_ALMOXARIFADO WHERE ID_CAMARA IS NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM CAMARA WHERE TIPO_CAMARA = 'S'"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM REGISTRO_ABATE WHERE ID_DIA IS NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM REGISTRO_ABATE WHERE ID_DIA IS NOT NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM REGISTRO_ABATE WHERE CLASSIFICACAO_CHILE_A IS NOT NULL AND CLASSIFICACAO_CHILE_B IS NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM REGISTRO_ABATE WHERE CLASSIFICACAO_CHILE_A IS NOT NULL AND CLASSIFICACAO_CHILE_B IS NOT NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM ITEM_RECEPCAO_PRODUTO WHERE ID_RECEPCAO_ITEM_RASTREADO IS NULL"), 0);
    EXPECT_GT(n("SELECT COUNT(*) FROM ITEM_RECEPCAO_PRODUTO WHERE ID_RECEPCAO_ITEM_RASTREADO IS NOT NULL"), 0);
    // Needs at least one record whose joined destination text is long, over 100 characters.
    EXPECT_GT(n("SELECT COUNT(*) FROM REGISTRO_ABATE R WHERE LENGTH(TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO(R.ID_REGISTRO_ABATE, 'AB', NULL)) > 100"), 0);
    // Several production orders per day on the deboning lines, dated their entry day.
    EXPECT_GE(n("SELECT MIN(C) FROM (SELECT COUNT(*) C FROM ORDEM_PRODUCAO O JOIN TABELA_PCP T ON T.ID_TABELA_PCP = O.ID_TABELA_PCP"
                " WHERE T.ID_LINHA_PRODUCAO = 1 GROUP BY O.DATA)"), 4);
    // Settings per company: sides apart and emission date on, off, and no row at all.
    EXPECT_EQ(h.scalar(QStringLiteral("SELECT GROUP_CONCAT(E.CODIGO_EMPRESA || ':' || COALESCE(P.UTILIZA_DESCLASSIFICACAO_BANDA, '-')"
                                      " || COALESCE(P.DATA_EMISSAO_RELATORIO, '-')) FROM EMPRESA E LEFT JOIN PARAMETROS P"
                                      " ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA"))
                  .toString(),
              QStringLiteral("1:11,2:00,3:--"));
    // Grants: DEMO sees companies 1 and 2, not 3.
    EXPECT_EQ(n("SELECT TALVA__PERMISSAO_EMPRESA(1) + TALVA__PERMISSAO_EMPRESA(2) * 10 + TALVA__PERMISSAO_EMPRESA(3) * 100"), 11);
}

TEST_F(DemoData, LogoIsABitmapForOneCompanyOnly)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    // The order matters: the list of results is compared by position, company 1 first.
    sqlite3_prepare_v2(db, "SELECT CODIGO_EMPRESA, LOGOTIPO FROM EMPRESA ORDER BY 1", -1, &stmt, nullptr);
    QList<bool> loads;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Copies the blob, since SQLite's pointer is good only until the next step. A NULL logo
        // gives an empty array, which counts as not loading.
        const QByteArray bytes(static_cast<const char *>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1));
        QImage image;
        loads << (!bytes.isEmpty() && image.loadFromData(bytes, "BMP") && image.width() == 240);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(loads, (QList<bool>{true, false, false}));
}

TEST_F(DemoData, EveryBranchFindsRowsAndLeavesRowsOut)
{
    Handle h(path(), QStringLiteral("DEMO"), QStringLiteral("demo"));
    h.enableRole();
    // Same order as kCandidates; the loop below uses one index for both and treats index 2 as the
    // piece branch.
    const QString branches[4] = {carcassBranch(true), carcassBranch(false), pieceBranch(), receivedBranch()};
    const double today = r13::fromQDate(kToday);
    const r13::plantdb::WeighingKinds kinds = r13::plantdb::weighingKinds(path());
    EXPECT_GT(kinds.withQuarters, kinds.total() * 3 / 4);
    EXPECT_GT(kinds.withoutQuarters, 0);
    EXPECT_GT(kinds.pieceLots, 0);
    EXPECT_GT(kinds.received, 0);

    // Orders listed under key 1 of the scratch table: the headers of line 1 of yesterday and today.
    h.exec(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN (CHAVE, NUMERO) SELECT 1, ID_TABELA_PCP FROM TABELA_PCP"
                          " WHERE ID_LINHA_PRODUCAO = 1 AND DATA_ABERTURA >= %1")
               .arg(today - 1));

    struct Case {
        const char *name;
        Filters f;
    };
    // From the start of 9 March to the end of 10 March: the filter itself adds 0.99999 of a day to
    // the upper bound, which reaches 23:59:59.
    Filters slaughter;
    slaughter.fa = 1;
    slaughter.da = today - 1;
    slaughter.daf = today;
    Filters deboning;
    deboning.fd = 1;
    // 8 March at 06:00, up to 10 March at 14:00 on the next line. The divisions need the decimal
    // point, as 6 / 24 in integers would be 0.
    deboning.di = today - 2 + 6.0 / 24;
    deboning.df = today + 14.0 / 24;
    Filters ref1, ref2, ref3, dest, seq, fop;
    ref1.ref = 1;
    ref2.ref = 2;
    ref3.ref = 3;
    dest.dest = 3;  // UE
    seq.seq = 0;
    // Works only because the headers were inserted under key 1 through this same handle.
    fop.fop = 1;
    const Case cases[] = {{"slaughter dates", slaughter}, {"deboning entry", deboning}, {"hindquarter", ref1},
                          {"ponta de agulha", ref2},      {"forequarter", ref3},        {"qualification", dest},
                          {"sequestration", seq},         {"production orders", fop}};

    for (int b = 0; b < 4; ++b) {
        const qint64 all = rows(h, branches[b], Filters());
        EXPECT_GT(all, 0) << "branch " << b + 1;
        // Weighings of the branch's source on the line that the branch's own conditions leave out.
        const qint64 candidates =
            h.scalar(QStringLiteral("SELECT COUNT(*) FROM PESAGEM_DESOSSA PD JOIN LOTE_ENTRADA LE ON LE.ID_LOTE_ENTRADA = PD.ID_LOTE_ENTRADA"
                                    " JOIN ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
                                    " JOIN TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP WHERE T.ID_LINHA_PRODUCAO = 1 AND ") +
                     QLatin1String(kCandidates[b]))
                .toLongLong();
        // The candidates count each weighing once, while the quarter joins can repeat it, so the
        // comparison needs distinct weighings; otherwise repeats could hide the ones left out.
        const qint64 found = rows(h, QStringLiteral("SELECT DISTINCT ID_PESAGEM_DESOSSA FROM (%1)").arg(branches[b]), Filters());
        EXPECT_LT(found, candidates) << "branch " << b + 1 << " leaves nothing out";
        Filters otherLine;
        otherLine.linha = 6;
        const qint64 line6 = rows(h, branches[b], otherLine);
        EXPECT_GT(line6, 0) << "branch " << b + 1 << " line 6";

        for (const Case &c : cases) {
            // Compared with the unfiltered count of the same branch, so repeated rows weigh
            // equally on both sides. Each filter must remove something and, with the exception
            // below, leave something.
            const qint64 n = rows(h, branches[b], c.f);
            EXPECT_LT(n, all) << "branch " << b + 1 << ", filter " << c.name << " leaves nothing out";
            // Piece lots are ponta de agulha or hindquarter pieces on the internal-market
            // destination: a forequarter or another destination rightly finds none there.
            if (b == 2 && (c.f.ref == 3 || c.f.dest != 0))
                continue;
            EXPECT_GT(n, 0) << "branch " << b + 1 << ", filter " << c.name << " finds nothing";
        }
    }
}
