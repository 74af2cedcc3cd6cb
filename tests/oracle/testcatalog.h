// A small catalog for translation cases: a few tables with Oracle declared types and what the
// plant's routines return, and the same tables as an in-memory SQLite database with the
// translator's functions, for result cases.
#pragma once

#include "db/oracle/translator.h"

#include <QStringList>
#include <sqlite3.h>

namespace r13::oracle::test {

struct TestTable {
    const char *schema;
    const char *name;
    QList<ColumnType> columns;
};

inline const QList<TestTable> &testTables()
{
    static const QList<TestTable> t = {
        {"TALVA_PCP", "FAMILIA", {{"ID_FAMILIA", "NUMBER(10)"}, {"CODIGO_FAMILIA", "NUMBER(6)"}, {"DESCRICAO", "VARCHAR2(60)"},
                                  {"ATIVO", "NUMBER(1)"}, {"REFERENCIA_RASTREABILIDADE", "NUMBER(2)"}}},
        {"TALVA_PEC", "PESAGEM_DESOSSA", {{"ID_PESAGEM_DESOSSA", "NUMBER(10)"}, {"ID_ORDEM_PRODUCAO", "NUMBER(10)"},
                                          {"BANDA", "NUMBER(1)"}, {"PESO", "NUMBER(12,3)"}, {"DATA_MOVIMENTO", "DATE"}}},
        {"TALVA_PCP", "ORDEM_PRODUCAO", {{"ID_ORDEM_PRODUCAO", "NUMBER(10)"}, {"ID_TABELA_PCP", "NUMBER(10)"}, {"DATA", "DATE"}}},
        {"TALVA_MAT", "CAMARA", {{"ID_CAMARA", "NUMBER(10)"}, {"NUMERO_CAMARA", "NUMBER(4)"}, {"DESCRICAO", "VARCHAR2(60)"},
                                 {"TIPO_CAMARA", "VARCHAR2(1)"}}},
        {"TALVA_MAT", "ENDERECO_ALMOXARIFADO", {{"ID_ENDERECO_ALMOXARIFADO", "NUMBER(10)"}, {"ID_CAMARA", "NUMBER(10)"}}},
        {"TALVA_VEN", "PRODUTO", {{"SEQUENCIAL_PRODUTO", "NUMBER(10)"}, {"CODIGO_PRODUTO", "NUMBER(10)"},
                                  {"DESCRICAO", "VARCHAR2(60)"}, {"TIPO_PECA", "NUMBER(1)"}}},
        {"TALVA_PEC", "PARAMETROS", {{"CODIGO_EMPRESA", "NUMBER(4)"}, {"UTILIZA_DESCLASSIFICACAO_BANDA", "NUMBER(1)"}}},
        {"TALVA", "CLAUSULA_IN", {{"CHAVE", "NUMBER(10)"}, {"NUMERO", "NUMBER"}, {"DATA", "DATE"}, {"CARACTER", "VARCHAR2(4000)"}}},
        // A table with a column named like a routine: the column wins.
        {"TALVA", "PKG_TALVA", {{"GET_EMPRESA", "NUMBER(4)"}}},
    };
    return t;
}

class TestCatalog : public Catalog {
public:
    std::optional<QList<ColumnType>> columnsOf(const QString &schema, const QString &table) const override
    {
        for (const TestTable &t : testTables())
            if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0 &&
                (schema.isEmpty() || schema.compare(QLatin1String(t.schema), Qt::CaseInsensitive) == 0))
                return t.columns;
        return std::nullopt;
    }
    QString routineType(const QStringList &path) const override
    {
        const QString p = path.join(QLatin1Char('.'));
        if (p == QLatin1String("TALVA.PKG_TALVA.GET_EMPRESA") || p == QLatin1String("TALVA.PERMISSAO_EMPRESA"))
            return QStringLiteral("NUMBER(10)");
        if (p == QLatin1String("TALVA_PEC.PKG_DESTINO_ABATE.CONCATENA_DESTINO"))
            return QStringLiteral("VARCHAR2(4000)");
        return QString();
    }
};

// An in-memory database holding the test tables under their schemas, with the translator's
// functions registered. The caller closes it.
inline sqlite3 *openTestDatabase()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    QStringList schemas;
    for (const TestTable &t : testTables())
        if (!schemas.contains(QLatin1String(t.schema)))
            schemas << QLatin1String(t.schema);
    for (const QString &s : schemas)
        sqlite3_exec(db, QStringLiteral("ATTACH ':memory:' AS %1").arg(s).toUtf8().constData(), nullptr, nullptr, nullptr);
    for (const TestTable &t : testTables()) {
        QStringList cols;
        for (const ColumnType &c : t.columns)
            cols << c.name + QLatin1Char(' ') + c.declType;
        const QString sql = QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(QLatin1String(t.schema), QLatin1String(t.name), cols.join(QStringLiteral(", ")));
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    registerFunctions(db);
    // The plant database's session functions and routines, only so that translations that call
    // them can be prepared here (their behaviour is tested on real plant database fixtures).
    auto placeholder = [](sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_null(ctx); };
    const struct {
        const char *name;
        int argc;
    } sessionFunctions[] = {{"r13_user", 0}, {"r13_sysdate", 0}, {"r13_set_role", 2},
                            {"TALVA__PKG_TALVA__GET_EMPRESA", 0}, {"TALVA__PKG_TALVA__SET_EMPRESA", 1},
                            {"TALVA__PERMISSAO_EMPRESA", 1}, {"TALVA__SET_NLS_PARAMETERS", 0},
                            {"TALVA_PEC__PKG_DESTINO_ABATE__CONCATENA_DESTINO", 3}};
    for (const auto &f : sessionFunctions)
        sqlite3_create_function_v2(db, f.name, f.argc, SQLITE_UTF8, nullptr, placeholder, nullptr, nullptr, nullptr);
    return db;
}

} // namespace r13::oracle::test
