// Deterministic demo data for the plant database: a realistic month of a meat-packing plant's
// deboning room at any size, in which every branch and filter of the R13 report finds rows and
// leaves rows out.
//
// What it holds (the same for a given seed, day and size):
// - companies 1 "FRIGORIFICO MODELO" (sides handled apart, emission date on, BMP logo),
//   2 "FRIGORIFICO VALE VERDE" (sides together, emission date off, no logo) and
//   3 "CARNES SERRA AZUL" (no PARAMETROS row, a logo that is not a BMP picture);
// - production lines of process types 'D' (deboning), 'M' and 'A', some inactive; the first
//   line of company 1 in description order, "DESOSSA 01 - BOVINOS", has slaughters and
//   weighings today;
// - families of traceability references 1, 2, 3, 4 and none, one inactive; active and inactive
//   destinations with exactly one internal-market piece destination (TIPO_DESTINO 'P',
//   MERCADO_INTERNO 1); chill rooms including sequestration rooms ('S') and addresses without
//   a room;
// - the last 30 days of slaughter (two sides per carcass, carcasses with and without quarter
//   rows, identification records and Chile classifications on one side or both) and deboning
//   (hindquarter, forequarter and ponta de agulha weighed under production orders, several per
//   day and line), piece-weighed entry lots, and received products with and without tracked-item
//   data, of every piece type and none;
// - users DEMO (password "demo": companies 1 and 2), OPERADOR ("operador": company 2 only),
//   AUDITOR ("auditor": all three) and VISITANTE ("visitante": none).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace r13::plantdb {

struct DemoOptions {
    // The most weighings a demo takes: some 1.5 GB of file and minutes of work; beyond it a
    // typing slip would fill the disk.
    static constexpr qint64 kMaxWeighings = 10'000'000;
    qint64 weighings = 100000;  // deboning weighings to make, approximately; 0 to kMaxWeighings
    quint64 seed = 13;
    QString rolePassword;       // password of the role TALVA_USER; must not be empty
    QDate today;                // last day of data; invalid: the server's date (R13_SERVER_NOW or the clock)
    int hashIterations = 0;     // PBKDF2 iterations of the stored hashes; 0 for the default
};

// Writes the demo plant database to path (replacing a file there) through a temporary file that
// is renamed when complete. Throws r13::DatabaseError naming the file on failure.
void generateDemo(const QString &path, const DemoOptions &options);

// A fresh random role password: 29 characters of upper-case letters and digits.
QString randomRolePassword();

// The demo company logo as a Windows bitmap (BMP) file.
QByteArray demoLogoBmp();

} // namespace r13::plantdb
