// The search dialogs' query text: where the condition and the ordering go, what the condition
// says for each comparison and letter case, and what value it binds for the typed text.
#include "qtestregistry.h"

#include "core/datetime.h"
#include "core/error.h"
#include "dialogs/searchquery.h"

#include <QTest>

using namespace r13;
using namespace r13::dialogs;

// The checks call the query functions directly on strings and lists, so no dialog is opened. Qt
// Test pairs a slot with the _data slot of the same name and runs it once for each row.
class SearchQueryTest : public QObject {
    Q_OBJECT
private slots:
    // The rows pair each of the six comparisons with one letter case, and each case comes up
    // twice; they are not every combination of the two.
    void conditionForEveryComparisonAndCase_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("line");
        // The options travel through the table as plain int, and the test slot casts them back to
        // CaseOption.
        const int up = int(CaseOption::Maiusculas), low = int(CaseOption::Minusculas), same = int(CaseOption::Identico);
        // The wildcards are joined to the parameter inside the SQL, so the typed text is bound and
        // never becomes part of the statement. Contendo has one on both sides, Iniciado only
        // after, Finalizado only before. The blank at the end counts, because the whole line is
        // compared.
        QTest::newRow("Contendo") << "Contendo" << up << "WHERE Upper(\"Descrição\") LIKE '%' || :VALOR_PESQUISA || '%' ";
        QTest::newRow("Iniciado") << "Iniciado" << low << "WHERE Lower(\"Descrição\") LIKE :VALOR_PESQUISA || '%' ";
        QTest::newRow("Finalizado") << "Finalizado" << same << "WHERE \"Descrição\" LIKE '%' || :VALOR_PESQUISA ";
        // With Identico the column stands bare; the other two options wrap it in Upper or Lower.
        QTest::newRow("=") << "=" << same << "WHERE \"Descrição\" = :VALOR_PESQUISA ";
        QTest::newRow("<>") << "<>" << up << "WHERE Upper(\"Descrição\") <> :VALOR_PESQUISA ";
        QTest::newRow(">=") << ">=" << low << "WHERE Lower(\"Descrição\") >= :VALOR_PESQUISA ";
    }
    void conditionForEveryComparisonAndCase()
    {
        QFETCH(QString, op);
        QFETCH(int, option);
        QFETCH(QString, line);
        QCOMPARE(conditionLine(QStringLiteral("Descrição"), op, CaseOption(option)), line);
    }

    // A search replaces the condition of the search before it and keeps the ordering after the
    // second marker; an ordering replaces the ordering and keeps the condition.
    void searchAndOrderingEachKeepTheOther()
    {
        // The ordering is passed as " b " and must come out trimmed and in double quotes.
        QStringList lines = wrapQuery(QStringLiteral("SELECT * FROM ("), QStringLiteral("select a, b from t"), QStringLiteral(")"),
                                      QStringLiteral(" b "));
        // Nothing stands between the two markers yet, since no search has been made.
        QCOMPARE(lines, (QStringList{"SELECT * FROM (", "select a, b from t", ")", "/* Clausula WHERE */",
                                     "/* Clausula ORDER BY */", "ORDER BY \"b\""}));
        applySearch(lines, QStringLiteral("a"), QStringLiteral("="), CaseOption::Identico);
        // This second search must take the place of the line on "a". If it were added instead, the
        // list below would hold two WHERE lines.
        applySearch(lines, QStringLiteral("b"), QStringLiteral("Contendo"), CaseOption::Maiusculas);
        // A double quote inside a name is doubled, so say "x" becomes "say ""x""" and stays a
        // single identifier.
        applyOrder(lines, QStringLiteral("say \"x\""));
        QCOMPARE(lines, (QStringList{"SELECT * FROM (", "select a, b from t", ")", "/* Clausula WHERE */",
                                     "WHERE Upper(\"b\") LIKE '%' || :VALOR_PESQUISA || '%' ", "/* Clausula ORDER BY */",
                                     "ORDER BY \"say \"\"x\"\"\""}));
    }

    void valueToBind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("type");
        // The prefix tells the bound type apart: the number 201 and the text 201 would otherwise
        // compare equal.
        QTest::addColumn<QString>("bound");  // "null", "text:...", "int:...", "date:..."
        const int up = int(CaseOption::Maiusculas), low = int(CaseOption::Minusculas), same = int(CaseOption::Identico);
        const int text = int(db::DataType::WideString), number = int(db::DataType::BCD), date = int(db::DataType::DateTime);
        // Only ASCII letters change case, so á stays small among the capitals. The blank inside
        // the text is kept; only the ends are trimmed.
        QTest::newRow("trimmed, ASCII letters up") << " \td'água x\n" << "Contendo" << up << text << "text:D'áGUA X";
        QTest::newRow("ASCII letters down") << "D'ÁGUA" << "=" << low << text << "text:d'Água";
        QTest::newRow("apostrophe kept as typed") << "O'BRIEN" << "=" << same << text << "text:O'BRIEN";
        QTest::newRow("empty text binds null") << "   " << "Contendo" << up << text << "null";
        QTest::newRow("number column, identical =") << " 201 " << "=" << same << number << "int:201";
        // The same text and column as the row above give a number there and a text here: once the
        // column goes through Upper, the comparison is between texts.
        QTest::newRow("number column through Upper stays text") << "201" << "=" << up << number << "text:201";
        QTest::newRow("number column with LIKE stays text") << "20" << "Iniciado" << same << number << "text:20";
        QTest::newRow("date column, identical =") << "14/12/2026" << "=" << same << date << "date:14/12/2026";
        QTest::newRow("wildcards stay wildcards") << "50%" << "Contendo" << same << text << "text:50%";
    }
    void valueToBind()
    {
        QFETCH(QString, text);
        QFETCH(QString, op);
        QFETCH(int, option);
        QFETCH(int, type);
        QFETCH(QString, bound);
        // Null is asked first, then integer, then date. Whatever is left is written as text, so a
        // value of an unexpected type fails on its prefix.
        const Variant v = searchValue(text, op, CaseOption(option), db::DataType(type));
        QString got;
        if (v.isNull())
            got = QStringLiteral("null");
        else if (v.isInteger())
            got = QStringLiteral("int:") + QString::number(v.toInt64());
        else if (v.type() == varDate)
            got = QStringLiteral("date:") + toQDate(v.toDouble()).toString(QStringLiteral("dd/MM/yyyy"));
        else
            got = QStringLiteral("text:") + v.toString();
        QCOMPARE(got, bound);
    }

    // What the database says of a text that is no number or no date compared with such a column.
    void textThatDoesNotConvertFailsAsTheDatabaseDoes()
    {
        // A try block is used here because the message is checked too. ORA-01722 is Oracle's error
        // for an invalid number.
        try {
            searchValue(QStringLiteral("abc"), QStringLiteral("="), CaseOption::Identico, db::DataType::BCD);
            QFAIL("no error");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QLatin1String("ORA-01722")), qPrintable(e.message()));
        }
        // The text has the shape of a date, but February has no day 31. The comparison is "<", so
        // the conversion is not tied to "=".
        QVERIFY_THROWS_EXCEPTION(DatabaseError, searchValue(QStringLiteral("31/02/2026"), QStringLiteral("<"),
                                                            CaseOption::Identico, db::DataType::DateTime));
    }
};

R13_QTEST_CLASS(SearchQueryTest)
#include "searchquery_test.moc"
