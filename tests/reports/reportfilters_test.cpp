// The report's filters as text: the headless filter lines and the command-line options, read over
// the form's start values, and every bad value refused with its name.
#include "reports/reportfilters.h"
#include "filteroptions.h"

#include "core/datetime.h"

#include <gtest/gtest.h>

using namespace r13;
using namespace r13::reports;
using r13::cli::FilterOptions;

namespace {

// A function, not a constant: the date routines have their own static set-up.
DateTime now() { return encodeDateTime(2025, 3, 10, 14, 30, 0); }
// Expands to a call, so the date is encoded inside each running test and not during static set-up;
// every use gives the same fixed instant, 10 March 2025 at 14:30.
#define kNow now()

TEST(ReportFilters, AtShowHoldsTheFormsStartValues)
{
    const ReportFilters f = ReportFilters::atShow(kNow, 6);
    EXPECT_EQ(f.line, 6);
    // The slaughter limits start as the day alone, without the 14:30 of kNow, while the entry
    // limits below keep the full time.
    EXPECT_EQ(f.slaughterFrom, encodeDate(2025, 3, 10));
    EXPECT_EQ(f.slaughterTo, encodeDate(2025, 3, 10));
    EXPECT_EQ(f.entryFrom, kNow);
    EXPECT_EQ(f.entryTo, kNow);
    EXPECT_TRUE(f.filterSlaughterDate);
    EXPECT_FALSE(f.filterEntryDate);
    EXPECT_TRUE(f.sequestrationRooms && f.showWeight && f.showTime && f.showLegend && f.showChillRoom);
    EXPECT_EQ(f.family, 0);
    EXPECT_EQ(f.qualification, 0);
    EXPECT_EQ(f.orderBy, 0);
    EXPECT_TRUE(f.productionOrders.isEmpty());
}

TEST(ReportFilters, FilterTextSetsEveryControl)
{
    // Mixes CRLF, lone CR and lone LF line ends and starts with a lower-case key, so the parser
    // must split on all three and ignore case. LINHA comes again at the end with 9, which must not
    // replace the 2.
    const QString text = QStringLiteral(
        "linha=2\r\nFAMILIA=101\rDATA_ABATE=01/03/2025\nDATA_ABATE_FINAL=05/03/2025\r\n"
        "DATA_DESOSSA_INICIAL=02/03/2025 06:00\r\nDATA_DESOSSA_FINAL=03/03/2025 18:30:15\r\n"
        "HABILITACAO=3\r\nORDEM_PRODUCAO=10\r\nORDEM_PRODUCAO=\r\nORDEM_PRODUCAO= 20\r\n"
        "OBSERVACAO=\r\nOBSERVACAO=linha = dois\r\nCAMARAS_SEQUESTRO=0\r\nEXIBE_PESO=0\r\nEXIBE_HORARIO=0\r\n"
        "EXIBIR_LEGENDA=0\r\nEXIBIR_CAMARA=0\r\nORDENACAO=1\r\nLINHA=9\r\n");
    const ReportFilters f = parseFilterText(text, ReportFilters::atShow(kNow, 1));
    EXPECT_EQ(f.line, 2);  // the first occurrence wins
    EXPECT_EQ(f.family, 101);
    EXPECT_EQ(f.slaughterFrom, encodeDate(2025, 3, 1));
    EXPECT_EQ(f.slaughterTo, encodeDate(2025, 3, 5));
    EXPECT_EQ(f.entryFrom, encodeDateTime(2025, 3, 2, 6, 0, 0));
    EXPECT_EQ(f.entryTo, encodeDateTime(2025, 3, 3, 18, 30, 15));
    EXPECT_TRUE(f.filterSlaughterDate);
    EXPECT_TRUE(f.filterEntryDate);  // giving the range switches it on
    EXPECT_EQ(f.qualification, 3);
    // Order lines are kept raw at this stage: the empty one stays and " 20" keeps its space.
    // Dropping blanks and converting to numbers happens later, in the run's MontaListaOP.
    EXPECT_EQ(f.productionOrders, QStringList({"10", "", " 20"}));
    // Only the first equals sign separates key from value, so "linha = dois" survives whole and
    // isn't taken as a LINHA key. An empty observation line is kept too.
    EXPECT_EQ(f.observation, QStringList({"", "linha = dois"}));
    EXPECT_FALSE(f.sequestrationRooms || f.showWeight || f.showTime || f.showLegend || f.showChillRoom);
    EXPECT_EQ(f.orderBy, 1);
}

TEST(ReportFilters, AnExplicitSwitchWinsOverTheDatesInEitherOrder)
{
    const ReportFilters base = ReportFilters::atShow(kNow, 1);
    // The switch stands before the date here and after it in the next check. The parser therefore
    // can't just let the last line win; it has to know that a switch was given explicitly.
    EXPECT_FALSE(parseFilterText("FILTRAR_DATA_DESOSSA=0\nDATA_DESOSSA_INICIAL=01/03/2025", base).filterEntryDate);
    EXPECT_FALSE(parseFilterText("DATA_ABATE=01/03/2025\nFILTRAR_DATA_ABATE=0", base).filterSlaughterDate);
    EXPECT_TRUE(parseFilterText("DATA_DESOSSA_FINAL=01/03/2025", base).filterEntryDate);
    EXPECT_EQ(parseFilterText("", base), base);

    // Options are collected by add and laid over the base only in apply. One end of the entry
    // range is enough to turn its filter on, and a repeated --production-order adds a line in the
    // order given.
    FilterOptions o;
    o.add("--entry-to", "10/03/2025 23:59");
    o.add("--production-order", "7");
    o.add("--production-order", "8");
    const ReportFilters f = o.apply(base);
    EXPECT_TRUE(f.filterEntryDate);
    EXPECT_EQ(f.entryTo, encodeDateTime(2025, 3, 10, 23, 59, 0));
    EXPECT_EQ(f.productionOrders, QStringList({"7", "8"}));
}

TEST(ReportFilters, BadKeysAndValuesAreRefusedByName)
{
    const ReportFilters base = ReportFilters::atShow(kNow, 1);
    // Each text is paired with the name its error must carry. Several values would pass a lenient
    // number conversion (nan, 0x10, 1e3), so plain digits are what counts. 31/02 has the right
    // shape but is no calendar day, a time is refused on a date-only key, and a line without an
    // equals sign is reported as its own name.
    const struct {
        const char *text, *name;
    } text[] = {
        {"LINHAS=1", "LINHAS"},
        {"LINHA=abc", "LINHA"},
        {"LINHA=nan", "LINHA"},
        {"FAMILIA=-1", "FAMILIA"},
        {"FAMILIA=201,5", "FAMILIA"},
        {"HABILITACAO=1.5", "HABILITACAO"},
        {"LINHA=0x10", "LINHA"},
        {"FAMILIA=1e3", "FAMILIA"},
        {"ORDEM_PRODUCAO=1.5", "ORDEM_PRODUCAO"},
        {"ORDEM_PRODUCAO=1,5", "ORDEM_PRODUCAO"},
        {"ORDEM_PRODUCAO=12a", "ORDEM_PRODUCAO"},
        {"DATA_ABATE=31/02/2025", "DATA_ABATE"},
        {"DATA_ABATE=01/03/2025 10:00", "DATA_ABATE"},
        {"DATA_DESOSSA_FINAL=01/03/2025 25:00", "DATA_DESOSSA_FINAL"},
        {"EXIBE_PESO=yes", "EXIBE_PESO"},
        {"ORDENACAO=2", "ORDENACAO"},
        {"just text", "just text"},
    };
    for (const auto &c : text) {
        try {
            parseFilterText(QString::fromUtf8(c.text), base);
            // ADD_FAILURE records the failure without throwing, so the loop goes on and one
            // wrongly accepted value doesn't hide the others.
            ADD_FAILURE() << c.text << " accepted";
        } catch (const FilterError &e) {
            EXPECT_EQ(e.name(), QString::fromUtf8(c.name)) << c.text;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.name))) << e.message().toStdString();
        }
    }
    // Here the refusal must come from add itself, before any apply. The date is refused for its
    // year-first order, as dates are read day/month/year, and an empty value is no line number.
    const struct {
        const char *option, *value;
    } options[] = {{"--order-by", "5"}, {"--line", ""}, {"--slaughter-from", "2025-03-01"}, {"--nope", "1"}, {"--legend", "true"},
                   {"--qualification", "1.5"}, {"--production-order", "1.5"}, {"--production-order", "0x10"},
                   {"--line", "1,0"}};
    for (const auto &c : options) {
        FilterOptions o;
        try {
            o.add(QString::fromUtf8(c.option), QString::fromUtf8(c.value));
            ADD_FAILURE() << c.option << " " << c.value << " accepted";
        } catch (const FilterError &e) {
            // The message has to name the option as it was typed, dashes included, and not the key
            // of the text form.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.option))) << e.message().toStdString();
        }
    }
    FilterOptions twice;
    twice.add("--line", "1");
    // A second --line is an error, whereas the text form quietly keeps the first LINHA. Only the
    // options that gather lines, such as --production-order, may be repeated.
    EXPECT_THROW(twice.add("--line", "2"), FilterError);
}

TEST(ReportFilters, EveryKeyHasAnOptionAndTheUsageListsThem)
{
    const QString usage = FilterOptions::usage();
    for (const FilterField &k : filterFields()) {
        EXPECT_TRUE(FilterOptions::isFilterOption("--" + k.option)) << k.key.toStdString();
        // The trailing space makes the match end with the option's name; without it, an option
        // that is the beginning of a longer one would count as listed through that longer one.
        EXPECT_TRUE(usage.contains("--" + k.option + " ")) << k.option.toStdString();
    }
}

// Each row of the filter table sets its own member and nothing else (besides the switch a range
// limit turns on): a row wired to another member, or a kind read by the wrong parser, shows here.
TEST(ReportFilters, EveryRowSetsItsOwnMember)
{
    const ReportFilters base = ReportFilters::atShow(kNow, 1);
    for (const FilterField &field : filterFields()) {
        QString sample;
        switch (field.kind) {
        case FilterKind::Line:
        case FilterKind::Code:
            sample = "7";
            break;
        case FilterKind::Date:
            sample = "01/02/2024";
            break;
        case FilterKind::DateTime:
            sample = "01/02/2024 10:11:12";
            break;
        case FilterKind::Switch:
            // Switches differ in their start value, so the sample is the opposite of what the base
            // holds.
            sample = field.on(base) ? "0" : "1";
            break;
        case FilterKind::Choice:
            sample = "1";
            break;
        case FilterKind::OrderLines:
            sample = "42";
            break;
        case FilterKind::TextLines:
            sample = "nota";
            break;
        }
        const ReportFilters got = parseFilterText(field.key + "=" + sample, base);
        // Without this check a row that sets nothing would pass the comparison below, since rest
        // would equal base anyway.
        EXPECT_NE(got, base) << field.key.toStdString();
        // Put back what the row may change: then nothing else may differ.
        ReportFilters rest = got;
        // The member is a variant of pointers to members of different types; the visitor copies
        // the base's value back through whichever one the row holds.
        std::visit([&](auto member) { rest.*member = base.*member; }, field.member);
        // Null for rows that are no range limit. The slaughter switch is already on in the base,
        // so this proves a change only for the entry range.
        if (field.rangeSwitch) {
            EXPECT_TRUE(got.*field.rangeSwitch) << field.key.toStdString();
            rest.*field.rangeSwitch = base.*field.rangeSwitch;
        }
        EXPECT_EQ(rest, base) << field.key.toStdString();
        // The same value through its command-line option.
        FilterOptions o;
        o.add("--" + field.option, sample);
        EXPECT_EQ(o.apply(base), got) << field.option.toStdString();
    }
}

// The rows as a reader of the report sees them: one per caption of the form, ranges joined.
TEST(ReportFilters, CaptionsOnePerRowOfTheForm)
{
    ReportFilters f = ReportFilters::atShow(kNow, 1);
    f.filterEntryDate = true;
    f.showTime = false;
    f.orderBy = 1;
    f.observation = QStringList{"a", "b"};
    // The callback supplies the text of the rows that hold a code or a list of orders. Echoing the
    // key in angle brackets shows which rows ask for it and with which field; ranges, observation,
    // switches and order are worded by filterCaptions itself.
    const auto items = filterCaptions(f, [](const FilterField &field) { return "<" + field.key + ">"; });
    const QList<QPair<QString, QString>> expected{
        {"Linha Produção", "<LINHA>"},
        {"Familia", "<FAMILIA>"},
        {"Data do Abate", "10/03/2025 à 10/03/2025"},
        {"Entrada Desossa", "10/03/2025 14:30:00 à 10/03/2025 14:30:00"},
        {"Habilitação", "<HABILITACAO>"},
        {"Ordem Produção", "<ORDEM_PRODUCAO>"},
        {"Observação", "a\nb"},
        {"Imprimir Carcaças contidas em Câmaras de Sequestro", "Sim"},
        {"Exibir Peso da Desossa", "Sim"},
        {"Exibir Horário da Desossa", "Não"},
        {"Exibir Quadro Legenda", "Sim"},
        {"Exibir a Coluna Câmara", "Sim"},
        {"Ordenação", "Horário da Desossa"},
    };
    EXPECT_EQ(items, expected);
    f.filterSlaughterDate = false;
    // Index 2 is the slaughter date row. With its filter off it shows kTodas, which can't have
    // come from the callback, as that returns an empty string.
    EXPECT_EQ(filterCaptions(f, [](const FilterField &) { return QString(); })[2].second, kTodas);
}

} // namespace
