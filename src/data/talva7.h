// Small database routines the report form and the module boundary share: the current company's
// logo, a one-value lookup by key, the server's clock, and the two halves of the IN-list scratch
// table through which a picked list of values reaches a big query as a sub-select.
//
// Every routine runs on the connection it is given (the module's is Global_Library->DBXConnection,
// data::mainConnection()) through a query of its own, released before it returns (also on
// failure), and opens, closes, commits or rolls back nothing itself. Call them on the thread that
// uses the connection.
#pragma once

#include "core/datetime.h"
#include "core/variant.h"

#include <QImage>
#include <QString>

namespace r13::db {
class Connection;
}

namespace r13::data {

// The current company's logo (a BMP picture in TALVA_FIS.EMPRESA.LOGOTIPO), or a null image when
// there is none, it is not a BMP picture, or anything at all fails. Never throws.
QImage LogotipoEmpresa(db::Connection &connection);

// SELECT Campo FROM Tabela WHERE CampoChave = :1 [AND (Condicao)], with Valor bound to "1" with
// its own type: the first column of the first row as a wide-string variant (a null column gives
// an empty text), or the null variant when no row comes back. Tabela, Campo, CampoChave and
// Condicao must be fixed texts of the calling code, never user input: they become SQL.
Variant BuscaValorCampo(db::Connection &connection, const QString &Tabela, const QString &Campo,
                        const QString &CampoChave, const QString &Condicao, const Variant &Valor);

// The database server's current date and time (whole seconds).
DateTime DataHoraServidor(db::Connection &connection);

// Deletes the scratch rows of list Chave.
void LimpaClausulaIn(db::Connection &connection, qint32 Chave);

// Adds Valor to list Chave: numbers (codes 2, 3, 4, 5, 6, 17) go to NUMERO, dates (7) to DATA,
// texts (256, 258) to CARACTER. Any other type code, flags included, throws r13::Error
// "Tipo de dado inválido!" before anything reaches the database.
void InsereClausulaIn(db::Connection &connection, qint32 Chave, const Variant &Valor);

} // namespace r13::data
