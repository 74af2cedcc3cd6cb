// The shared database routines, each on a query of its own over the connection it is given.
#include "data/talva7.h"

#include "core/error.h"
#include "db/query.h"

namespace r13::data {

// Runs small, self-contained statements for the rest of the module: the company logo, a
// single-value lookup, the server clock, and the rows of TALVA.CLAUSULA_IN, which are stored and
// deleted by key. Each call builds its own query on the caller's connection and keeps no state
// between calls. The logo depends on the company already selected in that session, and its errors
// end as an empty image, whereas the other routines let theirs reach the caller.
QImage LogotipoEmpresa(db::Connection &connection)
{
    try {
        db::Query query(connection, QStringLiteral("LogotipoEmpresa"));
        query.addLine(QStringLiteral("SELECT LOGOTIPO FROM TALVA_FIS.EMPRESA"));
        query.addLine(QStringLiteral(" WHERE CODIGO_EMPRESA = TALVA.PKG_TALVA.GET_EMPRESA"));
        query.open();
        if (query.eof())
            return QImage();
        const db::Field logo = query.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return QImage();
        QImage image;
        if (!image.loadFromData(logo.value().toBlob(), "BMP"))
            return QImage();
        return image;
    } catch (...) {
        // A report without a logo is still a report: no picture, no message.
        return QImage();
    }
}

// Tabela, Campo, CampoChave and Condicao become statement text, so they must be SQL the caller
// wrote; only Valor is bound. With T, NOME, ID and "A = 1 OR B = 2" the query is SELECT NOME FROM
// T WHERE ID = :1 AND (A = 1 OR B = 2); without the parentheses the OR would escape the key test.
Variant BuscaValorCampo(db::Connection &connection, const QString &Tabela, const QString &Campo,
                        const QString &CampoChave, const QString &Condicao, const Variant &Valor)
{
    db::Query query(connection, QStringLiteral("BuscaValorCampo"));
    query.addLine(QStringLiteral("SELECT ") + Campo + QStringLiteral(" FROM ") + Tabela + QStringLiteral(" WHERE ") +
                  CampoChave + QStringLiteral(" = :1"));
    if (!Condicao.isEmpty())
        query.addLine(QStringLiteral("AND (") + Condicao + QStringLiteral(")"));
    query.paramByName(QStringLiteral("1")).setValue(Valor);
    query.open();
    // No row gives a null Variant. Otherwise the first row's value comes back as text whatever the
    // column's type, and further rows are ignored.
    if (query.eof())
        return Variant::null();
    return Variant::fromString(query.field(0).asString());
}

DateTime DataHoraServidor(db::Connection &connection)
{
    db::Query query(connection, QStringLiteral("DataHoraServidor"));
    // The quotes keep the alias in mixed case; Oracle would fold an unquoted one to DATA.
    query.setSql(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    query.open();
    const DateTime now = query.fieldByName(QStringLiteral("Data")).asDateTime();
    query.close();
    return now;
}

// Removes every row stored under Chave; a key with no rows is no error.
void LimpaClausulaIn(db::Connection &connection, qint32 Chave)
{
    db::Query query(connection, QStringLiteral("LimpaClausulaIn"));
    query.setSql(QStringLiteral("DELETE TALVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    query.paramByName(QStringLiteral("Chave")).setAsInteger(Chave);
    query.execSql();
}

void InsereClausulaIn(db::Connection &connection, qint32 Chave, const Variant &Valor)
{
    // The full code decides, so arrays and by-reference values never pass for a plain kind.
    QString column;
    // The value's type picks the one data column filled: 12.5 as varDouble goes to NUMERO, a
    // varDate to DATA. An unlisted type throws before any query exists, so nothing is inserted.
    switch (Valor.type()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varByte:
        column = QStringLiteral("NUMERO ) ");
        break;
    case varDate:
        column = QStringLiteral("DATA )");
        break;
    case varString: case varUString:
        column = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw Error(QString::fromUtf8("Tipo de dado inválido!"));
    }
    db::Query query(connection, QStringLiteral("InsereClausulaIn"));
    // The column fragment carries the closing parenthesis, so a number yields INSERT INTO
    // TALVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS ).
    query.addLine(QStringLiteral("INSERT INTO TALVA.CLAUSULA_IN ( CHAVE , "));
    query.addLine(column);
    query.addLine(QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    query.paramByName(QStringLiteral("CHAVE")).setAsInteger(Chave);
    query.paramByName(QStringLiteral("DADOS")).setValue(Valor);
    query.execSql();
}

} // namespace r13::data
