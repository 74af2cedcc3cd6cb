// The report's workbook read back by an independent reader (openpyxl) and held against the PDF of
// the same run: sheets, headers in the page's order, cell types, the row count, the totals equal to
// the page's "Total Geral", identifiers and formula-looking texts kept as text, the empty report.
#include "demoplant.h"
#include "pdftext.h"
#include "xlsxread.h"

#include "core/datetime.h"
#include "core/formats.h"
#include "data/global_library.h"
#include "db/clientdataset.h"
#include "reportengine/report.h"
#include "reports/reportrun.h"
#include "reports/reportworkbook.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace r13;
using namespace r13::reports;

namespace {

// A fixed moment handed to ReportFilters::atShow, so what the filters take from the clock is the
// same on each run of the tests.
DateTime now() { return encodeDateTime(2025, 3, 10, 14, 30, 0); }

// The page's grand total: pieces, and the weight when the page shows it.
struct PageTotal {
    // -1 stands for a text in which no total was found. A record count cannot equal it, so a total
    // missing from the PDF fails the comparison instead of passing for zero.
    qint64 pieces = -1;
    std::optional<double> weight;
};

// Walks through every match and overwrites both fields each time, so the last match in the text
// wins. The weight group is optional as a whole: "Total Geral 1.234 Peças" alone still matches and
// gives 1234 pieces with no weight, while the full line "Total Geral 1.234 Peças 56.789,012 kg"
// gives 1234 and 56789.012.
PageTotal pageTotal(const QString &pdfText)
{
    // "Total Geral 1.234 Peças 56.789,012 kg"; the legend's "Total Geral" heading has no "Peças".
    static const QRegularExpression re(QStringLiteral("Total Geral\\s+([\\d.]+)\\s+Peças(?:\\s+(-?[\\d.]+,\\d{3})\\s+kg)?"));
    PageTotal t;
    QRegularExpressionMatchIterator it = re.globalMatch(pdfText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();  // the last one is the summary band's
        // The dots group thousands and toLongLong would reject them: "1.234" has to become "1234"
        // first.
        t.pieces = m.captured(1).remove(QLatin1Char('.')).toLongLong();
        // A group that took no part in the match is captured as an empty string, which becomes
        // nullopt, so a page without a weight stays distinct from one showing 0,000. The dots must
        // go before the comma turns into one: "56.789,012" becomes "56789,012", then "56789.012".
        // In the other order the decimal point would be removed too.
        t.weight = m.captured(2).isEmpty()
                       ? std::nullopt
                       : std::optional<double>(m.captured(2).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    }
    return t;
}

// Gives one text per cell, an empty one for a null, so an index in the list is also the column's
// index in the row. Going through QVariant turns numbers into text as well, which toString on the
// JSON value would not do.
QStringList rowTexts(const QJsonArray &row)
{
    QStringList out;
    for (const QJsonValue c : row)
        out << c.toObject().value(QStringLiteral("value")).toVariant().toString();
    return out;
}

// Looks for the exact caption in the header row and gives its zero-based column, ready for cellAt,
// or -1 when the sheet has no such column. The test of a report without weight relies on that -1.
int columnOf(const QJsonObject &sheet, const QString &caption)
{
    return int(rowTexts(sheet.value(QStringLiteral("rows")).toArray().at(0).toArray()).indexOf(caption));
}

// Both indexes count from zero and row 0 is the header, so record r of the data set is at row r +
// 1. An index out of range gives an empty object, whose values read as an empty text or 0, and not
// a crash.
QJsonObject cellAt(const QJsonObject &sheet, int row, int col)
{
    return sheet.value(QStringLiteral("rows")).toArray().at(row).toArray().at(col).toObject();
}

// One plant serves the whole suite, because building it is shared work. It is altered before the
// first test and then used as it stands. The tests also share its folder, so each passes bothOf
// its own file names.
class Workbook : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_plant = new tests::DemoPlant;
        // A third of the animal identifications get a leading zero; two qualifications get
        // abbreviations a spreadsheet would run as formulas.
        const char *sql =
            "UPDATE DIA SET NUMERO_DIA = '0' || NUMERO_DIA WHERE ID_DIA % 3 = 0;"
            "UPDATE DESTINO_ABATE SET SIGLA = '=1+2' WHERE ID_DESTINO_ABATE = 1;"
            "UPDATE DESTINO_ABATE SET SIGLA = '@SUM(A1)' WHERE ID_DESTINO_ABATE = 2;";
        // The changes must be in place before a test prepares a run, since the tests count on
        // finding them among the rows. The first one turns an identification such as 123 into
        // 0123, which would lose its zero if it were written as a number.
        s_plant->change(sql);
    }
    static void TearDownTestSuite()
    {
        delete s_plant;
        s_plant = nullptr;
    }

    // Starts from the filters as atShow gives them and drops the slaughter date condition, so rows
    // of any day can enter the report and the tests have enough of them to compare.
    static ReportFilters allDays()
    {
        ReportFilters f = ReportFilters::atShow(now(), 1);
        f.filterSlaughterDate = false;
        return f;
    }

    // The PDF and the workbook of one prepared run.
    struct Output {
        // Read from the text of the PDF, so it is a figure obtained independently of the
        // workbook's writer.
        PageTotal page;
        QJsonObject book;
        // What the writer says of its own work, held against what the file turns out to contain.
        WorkbookSummary summary;
    };
    // The run must already be prepared. The PDF and the workbook are both made from that same run,
    // with no second prepare between them, so a difference in totals cannot come from different
    // data. A name used again in the plant's folder refers to the same two files.
    Output bothOf(ReportRun &run, const QString &name)
    {
        Output o;
        const QString pdf = s_plant->dir.filePath(name + QStringLiteral(".pdf"));
        run.report().exportPdf(pdf);
        o.page = pageTotal(r13::test::pdfText(pdf));
        const QString xlsx = s_plant->dir.filePath(name + QStringLiteral(".xlsx"));
        o.summary = ReportWorkbook(run).write(xlsx);
        QString error;
        o.book = r13::test::readXlsx(xlsx, &error);
        // An EXPECT, because googletest's ASSERT macros need a function that returns void. After a
        // failure the caller goes on with an empty book, and its own checks on rows then fail too.
        EXPECT_FALSE(o.book.isEmpty()) << error.toStdString();
        return o;
    }

    static inline tests::DemoPlant *s_plant = nullptr;
};

// Runs the report with three sets of filters and compares each workbook with its own page. Columns
// that come and go with the filters are found by caption, and the first four, present in each
// case, by fixed index.
TEST_F(Workbook, RowsColumnsAndTotalsAreThoseOfThePageOfTheSameRun)
{
    tests::Session session(*s_plant);
    // These lead the sheet in each case, which is why the checks below may use indexes 0 to 3 for
    // them, and column D, index 3, for the count.
    const QStringList keys{"Data Entrada", "Data do Abate", "OP", "Descrição da OP"};
    const struct {
        const char *name;
        // 0 means no family was chosen, and the Filtros sheet then has to say "<Todas>".
        double family;
        bool peso, horario, camara;
        // Must agree with the three flags: a flag that is off takes its column out, and the
        // columns after it move left.
        QStringList detail;  // the page's detail columns, left to right
    } cases[] = {
        {"all", 0, true, true, true,
         {"Câmara", "Lote", "Seq.", "Banda", "SISBOV", "Peso (kg)", "SIF", "Horário da Desossa", "Habilitação", "Conforme Para"}},
        {"family-no-weight", 101, false, true, true,
         {"Câmara", "Lote", "Seq.", "Banda", "SISBOV", "SIF", "Horário da Desossa", "Habilitação", "Conforme Para"}},
        {"no-chill-room", 0, true, false, false,
         {"Lote", "Seq.", "Banda", "SISBOV", "Peso (kg)", "SIF", "Habilitação", "Conforme Para"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRun run(data::mainConnection());
        ReportFilters f = allDays();
        f.family = c.family;
        f.showWeight = c.peso;
        f.showTime = c.horario;
        f.showChillRoom = c.camara;
        // Done before prepare. This is the test that compares captions such as "101 - TRASEIRO
        // BOVINO" on the Filtros sheet, not just the numbers behind them.
        run.resolveCaptions(f);
        run.prepare(f);
        const Output o = bothOf(run, QString::fromLatin1(c.name));
        const int n = run.rows().recordCount();
        // Keeps the comparisons from passing on a nearly empty report, and makes the first and the
        // last row, both checked below, two different rows.
        ASSERT_GT(n, 10);
        ASSERT_EQ(o.page.pieces, n);
        // The weight must be missing from the page, not merely zero, when the filter hides it.
        EXPECT_EQ(o.page.weight.has_value(), c.peso);

        QStringList sheets;
        for (const QJsonValue s : o.book.value("sheets").toArray())
            sheets << s.toObject().value("name").toString();
        EXPECT_EQ(sheets, (QStringList{"Mapeamento", "Legenda", "Filtros"}));
        EXPECT_EQ(o.book.value("title").toString(), QStringLiteral("R13 - Mapeamento de Quartos Desossados"));
        EXPECT_TRUE(o.book.value("creator").toString().startsWith(QStringLiteral("1 - "))) << o.book.value("creator").toString().toStdString();

        const QJsonObject sheet = r13::test::sheetOf(o.book, "Mapeamento");
        const QJsonArray rows = sheet.value("rows").toArray();
        EXPECT_EQ(rowTexts(rows.at(0).toArray()), keys + c.detail);
        EXPECT_EQ(sheet.value("freeze").toString(), QStringLiteral("A2"));
        // The number of columns, used to work out the last column's letter. The three cases have
        // 14, 13 and 12 columns, so they end at N, M and L. One letter is enough for up to 26
        // columns.
        const int last = int((keys + c.detail).size());
        // The filter covers the header and the n records, and stops before the empty row and the
        // totals, so filtering or sorting leaves those alone. With 20 records and 14 columns it is
        // A1:N21.
        EXPECT_EQ(sheet.value("autofilter").toString(),
                  QStringLiteral("A1:%1%2").arg(QChar(u'A' + last - 1)).arg(n + 1));
        // Header, the rows, an empty row, the totals.
        ASSERT_EQ(rows.size(), n + 3);
        EXPECT_EQ(o.summary.rows, n);

        // Cell types, on the first row and on the last.
        for (const int r : {1, n}) {
            // The types are openpyxl's codes: "d" for a date, "n" for a number, "s" for text and
            // "f" for a formula. A date is stored as a number and is recognised by its format, so
            // type and format are checked together.
            EXPECT_EQ(cellAt(sheet, r, 0).value("type").toString(), QStringLiteral("d"));
            EXPECT_EQ(cellAt(sheet, r, 0).value("format").toString(), QStringLiteral("dd/mm/yyyy"));
            EXPECT_EQ(cellAt(sheet, r, 1).value("type").toString(), QStringLiteral("d"));
            EXPECT_EQ(cellAt(sheet, r, 2).value("type").toString(), QStringLiteral("n"));
            EXPECT_EQ(cellAt(sheet, r, 3).value("type").toString(), QStringLiteral("s"));
            // The identification is made of digits but must be text to keep its leading zeros,
            // whereas the sequence beside it must be a number.
            EXPECT_EQ(cellAt(sheet, r, columnOf(sheet, "SISBOV")).value("type").toString(), QStringLiteral("s"));
            EXPECT_EQ(cellAt(sheet, r, columnOf(sheet, "Seq.")).value("type").toString(), QStringLiteral("n"));
            if (c.peso) {
                const QJsonObject w = cellAt(sheet, r, columnOf(sheet, "Peso (kg)"));
                EXPECT_EQ(w.value("type").toString(), QStringLiteral("n"));
                EXPECT_EQ(w.value("format").toString(), QStringLiteral("#,##0.000"));
            }
            if (c.horario) {
                const QJsonObject t = cellAt(sheet, r, columnOf(sheet, "Horário da Desossa"));
                EXPECT_EQ(t.value("type").toString(), QStringLiteral("d"));
                EXPECT_EQ(t.value("format").toString(), QStringLiteral("dd/mm/yyyy hh:mm:ss"));
            }
        }

        // The totals: formulas over the rows whose stored values are the page's.
        const QJsonArray total = rows.at(n + 2).toArray();
        // Counting from zero, the header is row 0, the records are 1 to n, the empty row is n + 1
        // and the totals are n + 2, which a spreadsheet numbers n + 3.
        EXPECT_EQ(total.at(0).toObject().value("value").toString(), QStringLiteral("Total Geral"));
        const QJsonObject count = total.at(3).toObject();
        // Function 103 counts the cells that are not empty and skips hidden rows, so the total
        // follows the filter a user sets. The range takes in the empty row, which adds nothing,
        // and stops just above the formula itself: with 20 records it is D2:D22 and the formula is
        // in row 23.
        EXPECT_EQ(count.value("formula").toString(), QStringLiteral("=SUBTOTAL(103,D2:D%1)").arg(n + 2));
        EXPECT_EQ(count.value("value").toDouble(), double(o.page.pieces));
        const int pesoCol = columnOf(sheet, "Peso (kg)");
        if (c.peso) {
            const QJsonObject weight = total.at(pesoCol).toObject();
            const QString col(QChar(u'A' + pesoCol));
            // Function 109 is the sum that skips hidden rows, over the same span of rows as the
            // count.
            EXPECT_EQ(weight.value("formula").toString(),
                      QStringLiteral("=SUBTOTAL(109,") + col + QStringLiteral("2:") + col + QString::number(n + 2) + QStringLiteral(")"));
            // The page prints three decimals, so its figure may be off by up to half of the last
            // one, 0.0005.
            EXPECT_NEAR(weight.value("value").toDouble(), *o.page.weight, 0.0005);
            // And the stored value is the sum of the cells the formula adds.
            double sum = 0;
            for (int r = 1; r <= n; ++r)
                sum += cellAt(sheet, r, pesoCol).value("value").toDouble();
            EXPECT_NEAR(weight.value("value").toDouble(), sum, 1e-6);
            // Stored at the column's three decimals, without the noise of adding in binary.
            const double stored = weight.value("value").toDouble();
            // Exact equality is intended: a value already rounded to three decimals comes back
            // unchanged from this rounding. A raw binary sum such as 0.1 + 0.2 is
            // 0.30000000000000004, comes back as 0.3, and would fail.
            EXPECT_EQ(stored, std::round(stored * 1000) / 1000) << QString::number(stored, 'g', 17).toStdString();
        } else {
            // The column is gone altogether, not just empty. For that reason pesoCol is used as an
            // index only in the branch above.
            EXPECT_EQ(pesoCol, -1);
            for (const QJsonValue cell : total) {
                // isNull is false for a key that is absent, so this relies on the reader giving an
                // explicit null to cells without a formula. What remains must be a count, as there
                // is no weight left to add.
                if (!cell.toObject().value("formula").isNull()) {
                    EXPECT_TRUE(cell.toObject().value("formula").toString().startsWith("=SUBTOTAL(103,"));
                }
            }
        }

        const QJsonObject filtros = r13::test::sheetOf(o.book, "Filtros");
        // Pairs each caption in the first column with the cell beside it, and passes over rows
        // with fewer than two cells, which have no value. A caption that is missing yields an
        // empty object, so the comparisons below fail on it instead of crashing.
        QHash<QString, QJsonObject> byCaption;
        for (const QJsonValue r : filtros.value("rows").toArray())
            if (r.toArray().size() > 1)
                byCaption.insert(r.toArray().at(0).toObject().value("value").toString(), r.toArray().at(1).toObject());
        EXPECT_EQ(byCaption.value("Registros").value("value").toDouble(), double(n));
        EXPECT_EQ(byCaption.value("Familia").value("value").toString(),
                  c.family ? QStringLiteral("101 - TRASEIRO BOVINO") : QStringLiteral("<Todas>"));
        EXPECT_EQ(byCaption.value("Exibir Peso da Desossa").value("value").toString(), c.peso ? "Sim" : "Não");
        EXPECT_EQ(byCaption.value("Exibir a Coluna Câmara").value("value").toString(), c.camara ? "Sim" : "Não");
        // Pins the line's number and leaves its name open.
        EXPECT_EQ(byCaption.value("Linha Produção").value("value").toString().left(4), QStringLiteral("(1) "));
        EXPECT_EQ(byCaption.value("Usuário").value("value").toString(), QStringLiteral("DEMO"));
        EXPECT_EQ(byCaption.value("Emissão").value("type").toString(), QStringLiteral("d"));
        // For these captions only the presence is required, since their values are not compared
        // here.
        for (const char *caption : {"Data do Abate", "Entrada Desossa", "Habilitação", "Ordem Produção", "Observação",
                                    "Imprimir Carcaças contidas em Câmaras de Sequestro", "Exibir Horário da Desossa",
                                    "Exibir Quadro Legenda", "Ordenação", "Empresa"})
            EXPECT_TRUE(byCaption.contains(QString::fromUtf8(caption))) << caption;
    }
}

// Prepares the report with and without weights, because each cut has one column or two depending
// on that filter. The expected figures come from the run's own legend data set.
TEST_F(Workbook, TheLegendSheetHasThePagesRowsAndTotals)
{
    tests::Session session(*s_plant);
    for (const bool peso : {true, false}) {
        SCOPED_TRACE(peso);
        ReportRun run(data::mainConnection());
        ReportFilters f = allDays();
        f.showWeight = peso;
        run.prepare(f);
        const Output o = bothOf(run, QStringLiteral("legend"));
        // A reference into the run, so it is valid only while run lives.
        const db::ClientDataSet &legend = run.legend();
        const int m = legend.recordCount();
        ASSERT_GT(m, 0);
        const QJsonObject sheet = r13::test::sheetOf(o.book, "Legenda");
        const QJsonArray rows = sheet.value("rows").toArray();
        // The same layout as the main sheet: header, m rows, an empty row, totals.
        ASSERT_EQ(rows.size(), m + 3);
        QStringList header{"Habilitação"};
        // With weights the header has 1 + 4 × 2 = 9 columns, without them 1 + 4 = 5. The all-cut
        // count is therefore at index 7 or at index 4, which is why it is looked up by caption.
        for (const char *cut : {"Traseiro", "Dianteiro", "Ponta de Agulha", "Total Geral"}) {
            header << QStringLiteral("%1 - Peças").arg(QString::fromUtf8(cut));
            if (peso)
                header << QStringLiteral("%1 - Pesos (kg)").arg(QString::fromUtf8(cut));
        }
        EXPECT_EQ(rowTexts(rows.at(0).toArray()), header);
        const int total = columnOf(sheet, "Total Geral - Peças");
        double pieces = 0;
        for (int i = 0; i < m; ++i) {
            EXPECT_EQ(cellAt(sheet, i + 1, 0).value("value").toString(),
                      legend.valueAt(i, legend.fieldIndex("DESCRICAO_DESTINO")).toString());
            // Adds the all-cut counts from the data set, so the stored total is checked against
            // the source and not against other cells of the sheet.
            pieces += legend.valueAt(i, legend.fieldIndex("QUANTIDADE_CLASSIFICACAO")).toDouble();
        }
        EXPECT_EQ(cellAt(sheet, m + 2, total).value("value").toDouble(), pieces);
        // A plain SUM, unlike the SUBTOTAL of the main sheet. With 5 rows and weights shown it is
        // =SUM(H2:H7) in row 8, where row 7 is the empty one.
        EXPECT_EQ(cellAt(sheet, m + 2, total).value("formula").toString(), QStringLiteral("=SUM(%1%2:%1%3)")
                                                                                  .arg(QChar(u'A' + total))
                                                                                  .arg(2)
                                                                                  .arg(m + 2));
        // Weight sums are stored at the column's three decimals.
        for (int c = 1; peso && c < header.size(); ++c)
            if (header.at(c).endsWith(QStringLiteral("Pesos (kg)"))) {
                const double stored = cellAt(sheet, m + 2, c).value("value").toDouble();
                EXPECT_EQ(stored, std::round(stored * 1000) / 1000)
                    << header.at(c).toStdString() << " " << QString::number(stored, 'g', 17).toStdString();
            }
        // Cut counts show nothing for zero, as the page; the all-cut ones show it.
        EXPECT_EQ(cellAt(sheet, 1, 1).value("format").toString(), QStringLiteral("#,##0;-#,##0;"));
        EXPECT_EQ(cellAt(sheet, 1, total).value("format").toString(), QStringLiteral("#,##0"));
    }
}

// Compares each record with its cell in order, then goes through every sheet for stray formulas,
// then checks the filter text that was typed in.
TEST_F(Workbook, IdentifiersAndFormulaLookingTextsStayText)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = allDays();
    // Each text begins with one of =, +, - and @, the characters by which a spreadsheet may take
    // typed text for a formula. They are expected back on the Filtros sheet as plain text.
    f.observation = {"=HYPERLINK(\"http://example.invalid\",\"abrir\")", "+55 11 5555-0000", "-1", "@SUM(A1:A9)"};
    run.prepare(f);
    const Output o = bothOf(run, QStringLiteral("text"));
    const db::ClientDataSet &data = run.rows();
    const int n = data.recordCount();
    const QJsonObject sheet = r13::test::sheetOf(o.book, "Mapeamento");
    const int sisbov = columnOf(sheet, "SISBOV"), destino = columnOf(sheet, "Habilitação");
    int leadingZeros = 0, formulaLooking = 0;
    for (int r = 0; r < n; ++r) {
        const QString id = data.valueAt(r, data.fieldIndex("NUMERO_DIA")).toString();
        const QJsonObject cell = cellAt(sheet, r + 1, sisbov);
        // An ASSERT, so that rows out of step stop the test at the first one instead of reporting
        // each row after it.
        ASSERT_EQ(cell.value("value").toString(), id) << r;
        // The type is not pinned for an empty identification, as there is no text to protect.
        if (!id.isEmpty()) {
            EXPECT_EQ(cell.value("type").toString(), QStringLiteral("s"));
        }
        // The comparison counts as 1 or 0, so this is the number of identifications that begin
        // with a zero.
        leadingZeros += id.startsWith(QLatin1Char('0'));
        const QString dest = data.valueAt(r, data.fieldIndex("DESTINO")).toString();
        const QJsonObject d = cellAt(sheet, r + 1, destino);
        ASSERT_EQ(d.value("value").toString(), dest) << r;
        EXPECT_EQ(d.value("type").toString(), QStringLiteral("s"));
        if (dest.startsWith(QLatin1Char('=')) || dest.startsWith(QLatin1Char('@'))) {
            ++formulaLooking;
            // "@" is the spreadsheet's Text format. With it the content remains text even when a
            // user edits the cell and confirms it.
            EXPECT_EQ(d.value("format").toString(), QStringLiteral("@"));
        }
    }
    // Without these two checks the loop could pass having met neither kind of value, for example
    // if the changes made to the plant did not reach the report.
    EXPECT_GT(leadingZeros, 0);
    EXPECT_GT(formulaLooking, 0);
    // No formula anywhere but the totals.
    for (const QJsonValue s : o.book.value("sheets").toArray()) {
        const QJsonArray rows = s.toObject().value("rows").toArray();
        for (int r = 0; r < rows.size(); ++r)
            for (const QJsonValue c : rows.at(r).toArray()) {
                // Holds for all sheets: a formula is accepted in a sheet's last row and nowhere
                // above it.
                if (c.toObject().value("type").toString() == QLatin1String("f")) {
                    EXPECT_EQ(r, rows.size() - 1) << s.toObject().value("name").toString().toStdString();
                }
            }
    }
    const QJsonObject filtros = r13::test::sheetOf(o.book, "Filtros");
    // Makes a missing "Observação" row a failure; otherwise the checks inside the loop would
    // simply not run.
    bool found = false;
    for (const QJsonValue r : filtros.value("rows").toArray()) {
        const QJsonArray row = r.toArray();
        if (row.size() > 1 && row.at(0).toObject().value("value").toString() == QStringLiteral("Observação")) {
            found = true;
            EXPECT_EQ(row.at(1).toObject().value("type").toString(), QStringLiteral("s"));
            EXPECT_EQ(row.at(1).toObject().value("value").toString(), f.observationText());
        }
    }
    EXPECT_TRUE(found);
}

// With no records the totals row must still be there, its formulas valid and their stored values
// zero.
TEST_F(Workbook, AnEmptyReportHasItsHeaderZeroTotalsAndFilters)
{
    tests::Session session(*s_plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = ReportFilters::atShow(now(), 1);
    // A single day for which the plant has no records, as the count below confirms. Here the
    // slaughter date condition stays as atShow sets it, which allDays would have switched off.
    f.slaughterFrom = f.slaughterTo = encodeDate(2020, 1, 1);
    run.prepare(f);
    const Output o = bothOf(run, QStringLiteral("empty"));
    ASSERT_EQ(run.rows().recordCount(), 0);
    QStringList sheets;
    for (const QJsonValue s : o.book.value("sheets").toArray())
        sheets << s.toObject().value("name").toString();
    // There is no Legenda sheet, since there is nothing to sum up.
    EXPECT_EQ(sheets, (QStringList{"Mapeamento", "Filtros"}));
    const QJsonObject sheet = r13::test::sheetOf(o.book, "Mapeamento");
    const QJsonArray rows = sheet.value("rows").toArray();
    // The usual n + 3 with n = 0: header, empty row, totals.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rowTexts(rows.at(0).toArray()).first(), QStringLiteral("Data Entrada"));
    const int peso = columnOf(sheet, "Peso (kg)");
    // The range shrinks to the empty row alone. The formula is in row 3, so it still does not
    // include itself.
    EXPECT_EQ(cellAt(sheet, 2, 3).value("formula").toString(), QStringLiteral("=SUBTOTAL(103,D2:D2)"));
    EXPECT_EQ(cellAt(sheet, 2, 3).value("value").toDouble(), 0.0);
    EXPECT_EQ(cellAt(sheet, 2, peso).value("value").toDouble(), 0.0);
    // The zero is the stored result of a formula, not a number written in its place.
    EXPECT_EQ(cellAt(sheet, 2, peso).value("type").toString(), QStringLiteral("f"));
    EXPECT_FALSE(r13::test::sheetOf(o.book, "Filtros").isEmpty());
}

// Rows of more than a megabyte reach the file in several compressed pieces while more rows come,
// and the last ones at the close: every row comes back, in order, in a package whose parts all
// read back whole.
TEST(WorkbookOfManyRows, EveryRowComesBackInOrder)
{
    // Some one and a half megabytes of rows, handed over a quarter of a megabyte at a time.
    tests::DemoPlant plant(7000);
    tests::Session session(plant);
    ReportRun run(data::mainConnection());
    ReportFilters f = ReportFilters::atShow(now(), 1);
    f.filterSlaughterDate = false;
    run.prepare(f);
    const QString xlsx = plant.dir.filePath(QStringLiteral("many.xlsx"));
    const WorkbookSummary summary = ReportWorkbook(run).write(xlsx);
    QString error;
    const QJsonObject book = r13::test::readXlsx(xlsx, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();

    const db::ClientDataSet &data = run.rows();
    const int n = data.recordCount();
    // 2000 rows at 600 bytes are 1,200,000 bytes, more than the 1,048,576 of a megabyte. With
    // fewer rows the test could pass without the data being split.
    ASSERT_GT(n, 2000) << "over a megabyte of rows, at some 600 bytes of XML a row";
    const QJsonObject sheet = r13::test::sheetOf(book, "Mapeamento");
    const QJsonArray rows = sheet.value("rows").toArray();
    ASSERT_EQ(rows.size(), n + 3);
    ASSERT_EQ(summary.rows, n);
    const int sisbov = columnOf(sheet, "SISBOV"), seq = columnOf(sheet, "Seq."), peso = columnOf(sheet, "Peso (kg)");
    double sum = 0;
    for (int r = 0; r < n; ++r) {
        ASSERT_EQ(cellAt(sheet, r + 1, sisbov).value("value").toString(), data.valueAt(r, data.fieldIndex("NUMERO_DIA")).toString()) << r;
        // Compares both numeric columns the same way, each paired with the data set field it comes
        // from.
        for (const auto &[col, field] : {std::pair{seq, "SEQUENCIA_ABATE"}, std::pair{peso, "PESO"}}) {
            const Variant v = data.valueAt(r, data.fieldIndex(field));
            const QJsonValue cell = cellAt(sheet, r + 1, col).value("value");
            // A field without a value must give a cell without a value, because a 0 would look
            // like a real figure.
            if (v.isNullOrEmpty())
                ASSERT_TRUE(cell.isNull()) << field << " " << r;
            else
                ASSERT_NEAR(cell.toDouble(), v.toDouble(), 1e-9) << field << " " << r;
        }
        // A cell without a weight reads as 0 here and leaves the sum as it is.
        sum += cellAt(sheet, r + 1, peso).value("value").toDouble();
    }
    EXPECT_NEAR(sum, summary.weight, 1e-6);
    // Exact, because the file and the summary must carry the very same figure. The sum above gets
    // a tolerance, since adding thousands of binary fractions leaves a small error.
    EXPECT_EQ(cellAt(sheet, n + 2, peso).value("value").toDouble(), summary.weight);
    EXPECT_EQ(rowTexts(rows.at(n + 2).toArray()).first(), QStringLiteral("Total Geral"));
}

} // namespace
