// Table and index definitions of the plant database. Column names are those of the plant
// system's SQL, upper case; declared types follow Oracle so that the data-type map rules of the
// connection (NUMBER(p,s), VARCHAR2(n), DATE, BLOB) act on the result columns.
#include "plantdb/schema.h"

#include "core/error.h"

#include <sqlite3.h>

namespace r13::plantdb {

// Holds the fixed description of the plant file and decides whether an open handle really is one.
// The table list feeds the session's guard, which looks up names in it and uses its schema to word
// refusals. The schema functions map the plant's schema names to the database that holds their
// tables, and isServerTable marks those that stay closed to SQL. checkPlantDatabase relies on none
// of these: it reads the marks in R13_INFO, and the session calls it before it attaches anything.
const QList<TableInfo> &tables()
{
    // Built on the first call and shared by reference afterwards. Names must be upper case and
    // unique across schemas, because the session's guard upper-cases the name SQLite reports and
    // looks it up without its schema. Column texts are adjacent literals joined into one, so each
    // piece but the last has to end with its comma and blank.
    static const QList<TableInfo> list = {
        // The embedded server's own tables.
        {"R13", "R13_INFO", "CHAVE VARCHAR2(40) NOT NULL, VALOR VARCHAR2(400)"},
        // SENHA holds a salted, deliberately slow hash (see passwordhash.h), never the password.
        {"R13", "R13_USUARIO", "USUARIO VARCHAR2(30) NOT NULL, SENHA VARCHAR2(200) NOT NULL"},
        {"R13", "R13_USUARIO_EMPRESA", "USUARIO VARCHAR2(30) NOT NULL, CODIGO_EMPRESA NUMBER(4) NOT NULL"},

        {"TALVA_FIS", "EMPRESA",
         "CODIGO_EMPRESA NUMBER(4) NOT NULL, RAZAO_SOCIAL VARCHAR2(60), NOME_FANTASIA VARCHAR2(40), "
         "SIF NUMBER(6), CIDADE VARCHAR2(40), UF VARCHAR2(2), LOGOTIPO BLOB"},

        {"TALVA_PEC", "PARAMETROS",
         "CODIGO_EMPRESA NUMBER(4) NOT NULL, UTILIZA_DESCLASSIFICACAO_BANDA NUMBER(1), "
         "DATA_EMISSAO_RELATORIO NUMBER(1)"},
        {"TALVA_PEC", "DESTINO_ABATE",
         "ID_DESTINO_ABATE NUMBER(10) NOT NULL, SIGLA VARCHAR2(10), DESCRICAO VARCHAR2(60), ATIVO NUMBER(1), "
         "TIPO_DESTINO VARCHAR2(1), MERCADO_INTERNO NUMBER(1), CLASSIFICACAO_RASTREABILIDADE NUMBER(2)"},
        {"TALVA_PEC", "DIA", "ID_DIA NUMBER(10) NOT NULL, NUMERO_DIA VARCHAR2(20), DATA_EMISSAO DATE"},
        {"TALVA_PEC", "LOTE_ABATE",
         "ID_LOTE_ABATE NUMBER(10) NOT NULL, CODIGO_EMPRESA NUMBER(4), SEQUENCIA NUMBER(6), DATA_ABATE DATE, "
         "ID_DESTINO_ABATE NUMBER(10), QUANTIDADE_ANIMAIS NUMBER(5)"},
        {"TALVA_PEC", "CARCACA_PESAGEM",
         "ID_CARCACA_PESAGEM NUMBER(10) NOT NULL, PESO_BANDA_A NUMBER(12,3), PESO_BANDA_B NUMBER(12,3), "
         "DATA_PESAGEM DATE"},
        {"TALVA_PEC", "REGISTRO_ABATE",
         "ID_REGISTRO_ABATE NUMBER(10) NOT NULL, CODIGO_EMPRESA NUMBER(4), ID_LOTE_ABATE NUMBER(10), "
         "ID_CARCACA_PESAGEM NUMBER(10), ID_DIA NUMBER(10), DATA_ABATE DATE, SEQUENCIA_ABATE NUMBER(6), "
         "NUMERO_BRINCO VARCHAR2(20), ID_ENDERECO_ALMOXARIFADO NUMBER(10), ID_ENDERECO_ALMOXARIFADO_B NUMBER(10), "
         "PROCEDENCIA_FINAL NUMBER(10), PROCEDENCIA_FINAL_B NUMBER(10), CLASSIFICACAO_CHILE_A VARCHAR2(10), "
         "CLASSIFICACAO_CHILE_B VARCHAR2(10)"},
        {"TALVA_PEC", "PESAGEM_DESOSSA",
         "ID_PESAGEM_DESOSSA NUMBER(10) NOT NULL, ID_ORDEM_PRODUCAO NUMBER(10), ID_LOTE_ENTRADA NUMBER(10), "
         "ID_REGISTRO_ABATE NUMBER(10), BANDA NUMBER(1), PESO NUMBER(12,3), DATA_MOVIMENTO DATE, "
         "ID_ENDERECO_ALMOXARIFADO NUMBER(10)"},
        // Destinations a carcass conforms to, per side ('A', 'B'; NULL for the whole carcass) and
        // optionally only within one entry lot; read by PKG_DESTINO_ABATE.CONCATENA_DESTINO.
        {"TALVA_PEC", "CONFORMIDADE_DESTINO",
         "ID_CONFORMIDADE_DESTINO NUMBER(10) NOT NULL, ID_REGISTRO_ABATE NUMBER(10) NOT NULL, BANDA VARCHAR2(1), "
         "ID_DESTINO_ABATE NUMBER(10) NOT NULL, ID_LOTE_ENTRADA NUMBER(10)"},

        {"TALVA_PCP", "LINHA_PRODUCAO",
         "ID_LINHA_PRODUCAO NUMBER(10) NOT NULL, CODIGO_EMPRESA NUMBER(4), DESCRICAO VARCHAR2(60), ATIVA NUMBER(1), "
         "TIPO_PROCESSO VARCHAR2(1), SIF NUMBER(6), LOCAL_PRODUCAO VARCHAR2(60)"},
        {"TALVA_PCP", "FAMILIA",
         "ID_FAMILIA NUMBER(10) NOT NULL, CODIGO_FAMILIA NUMBER(6), DESCRICAO VARCHAR2(60), ATIVO NUMBER(1), "
         "REFERENCIA_RASTREABILIDADE NUMBER(2)"},
        {"TALVA_PCP", "TABELA_PCP",
         "ID_TABELA_PCP NUMBER(10) NOT NULL, ID_LINHA_PRODUCAO NUMBER(10), ID_FAMILIA NUMBER(10), "
         "DESCRICAO VARCHAR2(60), DATA_ABERTURA DATE"},
        {"TALVA_PCP", "ORDEM_PRODUCAO", "ID_ORDEM_PRODUCAO NUMBER(10) NOT NULL, ID_TABELA_PCP NUMBER(10), DATA DATE"},
        {"TALVA_PCP", "LOTE_ENTRADA",
         "ID_LOTE_ENTRADA NUMBER(10) NOT NULL, CODIGO_EMPRESA NUMBER(4), DATA_ENTRADA DATE, DATA_ABATE DATE, "
         "PROCEDENCIA NUMBER(10), ID_ENDERECO_ALMOXARIFADO NUMBER(10), ID_ITEM_RECEPCAO_PRODUTO NUMBER(10), "
         "SEQUENCIAL_PRODUTO NUMBER(10)"},
        {"TALVA_PCP", "QUARTEIO",
         "ID_QUARTEIO NUMBER(10) NOT NULL, ID_REGISTRO_ABATE NUMBER(10), ID_LOTE_ENTRADA NUMBER(10), BANDA NUMBER(1), "
         "FORMA_PESAGEM VARCHAR2(1), ID_ENDERECO_ALMOXARIFADO NUMBER(10)"},
        {"TALVA_PCP", "RECEPCAO_ITEM_RASTREADO",
         "ID_RECEPCAO_ITEM_RASTREADO NUMBER(10) NOT NULL, SEQUENCIA_ABATE NUMBER(6), "
         "SEQUENCIA_LOTE_TRANSFERENCIA NUMBER(6), DIA VARCHAR2(20), SIF NUMBER(6)"},

        {"TALVA_MAT", "CAMARA",
         "ID_CAMARA NUMBER(10) NOT NULL, NUMERO_CAMARA NUMBER(4), DESCRICAO VARCHAR2(60), TIPO_CAMARA VARCHAR2(1)"},
        {"TALVA_MAT", "ENDERECO_ALMOXARIFADO",
         "ID_ENDERECO_ALMOXARIFADO NUMBER(10) NOT NULL, ID_CAMARA NUMBER(10), DESCRICAO VARCHAR2(60)"},

        {"TALVA_VEN", "ENTIDADE", "ID_ENTIDADE NUMBER(10) NOT NULL, NOME VARCHAR2(60), CIDADE VARCHAR2(40), UF VARCHAR2(2)"},
        {"TALVA_VEN", "PRODUTO",
         "SEQUENCIAL_PRODUTO NUMBER(10) NOT NULL, CODIGO_PRODUTO NUMBER(10), DESCRICAO VARCHAR2(60), TIPO_PECA NUMBER(1)"},
        {"TALVA_VEN", "RECEPCAO_PRODUTO",
         "ID_RECEPCAO_PRODUTO NUMBER(10) NOT NULL, CODIGO_EMPRESA NUMBER(4), ID_ENTIDADE NUMBER(10), "
         "ID_DESTINO_ABATE NUMBER(10), DATA_RECEPCAO DATE, NOTA_FISCAL NUMBER(10)"},
        {"TALVA_VEN", "ITEM_RECEPCAO_PRODUTO",
         "ID_ITEM_RECEPCAO_PRODUTO NUMBER(10) NOT NULL, ID_RECEPCAO_PRODUTO NUMBER(10), SEQUENCIAL_PRODUTO NUMBER(10), "
         "ID_RECEPCAO_ITEM_RASTREADO NUMBER(10), PESO NUMBER(12,3)"},
    };
    return list;
}

QStringList plantSchemas()
{
    // Each name here becomes one more attachment of the same file. TALVA is left out because it is
    // attached separately as an in-memory database, and R13 because it is not attached under that
    // name at all.
    return {QStringLiteral("TALVA_PCP"), QStringLiteral("TALVA_PEC"), QStringLiteral("TALVA_FIS"),
            QStringLiteral("TALVA_MAT"), QStringLiteral("TALVA_VEN")};
}

QString schemaDatabase(const QString &schema)
{
    // The session attaches the file under each plant schema's name too, for SQL written by hand;
    // translated statements read every plant schema through main, so that one statement sees
    // one committed state of the file (each attachment would read its own).
    if (schema.compare(QLatin1String(kScratchSchema), Qt::CaseInsensitive) == 0)
        return QLatin1String(kScratchSchema);
    // Letter case is ignored, so talva_pec gives main just as TALVA_PEC does.
    for (const QString &s : plantSchemas())
        if (schema.compare(s, Qt::CaseInsensitive) == 0)
            return QStringLiteral("main");
    // R13 ends up here too and comes back as R13, so the server's own tables are not mapped to
    // main.
    return schema;
}

bool isServerTable(const QString &table)
{
    // Goes by the prefix alone, not by the list above. The guard asks this before it looks at the
    // role, so an enabled role does not open these tables; a new server table without the prefix
    // would become readable with the role.
    return table.startsWith(QLatin1String("R13_"), Qt::CaseInsensitive);
}

void checkPlantDatabase(sqlite3 *db, const QString &path)
{
    sqlite3_stmt *stmt = nullptr;
    // Preparing makes SQLite read the file's schema, so a file that is no database, or one without
    // R13_INFO, already fails here rather than at the first step.
    const int rc = sqlite3_prepare_v2(db, "SELECT CHAVE, VALOR FROM main.R13_INFO WHERE CHAVE IN ('FORMAT', 'VERSION')",
                                      -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The low byte is the primary result code; an extended code such as 266
        // (SQLITE_IOERR_READ) becomes 10 (SQLITE_IOERR). It is taken before any further call on
        // the handle can replace it.
        const int code = sqlite3_errcode(db) & 0xff;
        sqlite3_finalize(stmt);
        if (code == SQLITE_NOTADB)
            throw DatabaseError(QStringLiteral("'%1' is not a plant database (not an SQLite database file)").arg(path));
        // The generic SQL error covers a missing table or column: a readable SQLite database, but
        // of another kind.
        if (code == SQLITE_ERROR)
            throw DatabaseError(QStringLiteral("'%1' is not a plant database").arg(path));
        // Other codes, such as a locked file or a read error, say nothing about what the file is,
        // so SQLite's own message is passed on.
        throw DatabaseError(QStringLiteral("Cannot read '%1': %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
    }
    // Both stay empty when their row is missing, and the checks after the loop depend on that.
    QString format, version;
    int step;
    // The rows come in no fixed order, so each value is assigned by its key. Should a key occur
    // twice, the last row read wins.
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // VALOR may be NULL; the null pointer then gives an empty string, which counts as a
        // missing mark.
        const QString value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        (key == QLatin1String("FORMAT") ? format : version) = value;
    }
    // The loop also ends on an error, which must not pass for a file without marks. The message is
    // copied before finalizing, while it still belongs to the failed step.
    const QString err = step == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    if (!err.isEmpty())
        throw DatabaseError(QStringLiteral("Cannot read '%1': %2").arg(path, err));
    // The format is checked before the version, so that a foreign file with an R13_INFO table of
    // its own is not reported as a plant database of some other version.
    if (format != QLatin1String(kFormatName))
        throw DatabaseError(QStringLiteral("'%1' is not a plant database").arg(path));
    // Compared as text and for equality: with kFormatVersion 1 only "1" passes, while "01", "2"
    // and a missing version are refused, the last one shown as "?".
    if (version != QString::number(kFormatVersion))
        throw DatabaseError(QStringLiteral("'%1' is a plant database of version %2; this program reads version %3")
                                .arg(path, version.isEmpty() ? QStringLiteral("?") : version)
                                .arg(kFormatVersion));
}

} // namespace r13::plantdb
