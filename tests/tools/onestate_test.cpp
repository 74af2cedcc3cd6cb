// A report is evidence of one state of the plant. While a writer moves 1 kg from one weighing of
// line 1's report to another in every commit (the true total never changes), the report read by
// `r13 render`, by the module's headless export in r13-host and by `r13 legend` shows one
// committed state: its "Total Geral" and its legend's totals are exact, and every figure that
// follows the two weighings (their rows, their dates' totals, their legend lines) moved by the
// same number of commits.
#include "r13run.h"

#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <sqlite3.h>
#include <thread>

using namespace r13::test;

namespace {

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The plant's writer: in each commit, 1 kg from one weighing to another.
class Writer {
public:
    Writer(const QString &db, qint64 from, qint64 to)
    {
        m_thread = std::thread([this, path = QFile::encodeName(db), from, to] {
            sqlite3 *h = nullptr;
            sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(h, 10000);
            sqlite3_exec(h, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
            const QByteArray move = QStringLiteral("BEGIN IMMEDIATE;"
                                                   "UPDATE PESAGEM_DESOSSA SET PESO = PESO + 1 WHERE ID_PESAGEM_DESOSSA = %1;"
                                                   "UPDATE PESAGEM_DESOSSA SET PESO = PESO - 1 WHERE ID_PESAGEM_DESOSSA = %2;"
                                                   "COMMIT;")
                                        .arg(to)
                                        .arg(from)
                                        .toUtf8();
            while (!m_stop) {
                if (sqlite3_exec(h, move.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                    ++m_commits;
                } else {
                    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
                    ++m_failures;
                }
            }
            sqlite3_close(h);
        });
    }
    ~Writer() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int commits() const { return m_commits; }
    int failures() const { return m_failures; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_commits = 0, m_failures = 0;
    std::thread m_thread;
};

// The numbers of a line: of the report's text, weights as it prints them ("1.234,567"); of CSV,
// every cell that is a number.
QList<double> numbersOf(const QString &line, bool csv = false)
{
    static const QRegularExpression weight(QStringLiteral(R"((?<![\d.,])-?\d{1,3}(?:\.\d{3})*,\d+)"));
    static const QRegularExpression cell(QStringLiteral(R"((?:^|,)("(?:[^"]|"")*"|[^,]*))"));
    QList<double> out;
    for (auto m = (csv ? cell : weight).globalMatch(line); m.hasNext();) {
        QString n = m.next().captured(csv ? 1 : 0);
        bool ok = true;
        const double v = csv ? n.toDouble(&ok) : n.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        if (ok)
            out << v;
    }
    return out;
}

// The writer's commits that a text shows, from the same text before the writer (`before`) and
// after its `commits` commits (`after`): for every number that moved, how many commits it shows.
// One state gives one value; where the text matches neither shape, the reason.
struct States {
    QSet<qint64> states;
    int moved = 0;  // numbers that moved between before and after
    QString mismatch;
};

States statesOf(const QString &before, const QString &after, int commits, const QString &text, bool csv = false)
{
    States r;
    const QStringList b = before.split(QLatin1Char('\n')), a = after.split(QLatin1Char('\n')), t = text.split(QLatin1Char('\n'));
    if (b.size() != a.size() || b.size() != t.size()) {
        r.mismatch = QStringLiteral("line counts %1, %2, %3").arg(b.size()).arg(a.size()).arg(t.size());
        return r;
    }
    for (int i = 0; i < b.size(); ++i) {
        const QList<double> nb = numbersOf(b[i], csv), na = numbersOf(a[i], csv), nt = numbersOf(t[i], csv);
        if (nb.size() != na.size() || nb.size() != nt.size()) {
            r.mismatch = QStringLiteral("line %1: '%2' / '%3'").arg(i + 1).arg(b[i], t[i]);
            return r;
        }
        for (int k = 0; k < nb.size(); ++k) {
            if (na[k] == nb[k]) {
                if (nt[k] != nb[k])
                    r.mismatch = QStringLiteral("line %1 changed where the writer changes nothing: '%2' / '%3'").arg(i + 1).arg(b[i], t[i]);
                continue;
            }
            ++r.moved;
            const double perCommit = (na[k] - nb[k]) / commits;
            r.states.insert(qRound64((nt[k] - nb[k]) / perCommit));
        }
    }
    return r;
}

QString lineWith(const QString &text, const QString &what)
{
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.contains(what))
            return line.simplified();
    return QString();
}

// The last line of the legend: its totals.
QString legendTotals(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int legend = int(lines.indexOf(QRegularExpression(QStringLiteral("^\\s*Legenda\\s*$"))));
    QString last;
    for (int i = legend; legend >= 0 && i < lines.size(); ++i)
        if (numbersOf(lines[i]).size() >= 4 && !QRegularExpression(QStringLiteral("[A-Za-z]")).match(lines[i]).hasMatch())
            last = lines[i].simplified();
    return last;
}

QList<QStringList> csvRows(const QByteArray &csv)
{
    QList<QStringList> rows;
    for (const QString &line : QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList cells;
        static const QRegularExpression cell(QStringLiteral(R"((?:^|,)("(?:[^"]|"")*"|[^,]*))"));
        for (auto m = cell.globalMatch(line); m.hasNext();) {
            QString c = m.next().captured(1);
            if (c.startsWith(QLatin1Char('"')))
                c = c.mid(1, c.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            cells << c;
        }
        rows << cells;
    }
    return rows;
}

// The legend's weight in all: its rows' hindquarter, forequarter and tip weights.
double legendWeight(const QString &csv)
{
    const QList<QStringList> rows = csvRows(csv.toUtf8());
    double sum = 0;
    for (const QStringList &row : rows.mid(1))
        for (const char *column : {"PESO_TRASEIRO", "PESO_DIANTEIRO", "PESO_PA"})
            sum += row.value(int(rows.first().indexOf(QLatin1String(column)))).toDouble();
    return std::round(sum * 1000);
}

// The weighing of line 1 behind a report row, by its deboning time and weight.
qint64 weighingOf(sqlite3 *db, const QString &dataMovimento, const QString &peso)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT PD.ID_PESAGEM_DESOSSA FROM PESAGEM_DESOSSA PD"
                       " JOIN ORDEM_PRODUCAO OP ON OP.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO"
                       " JOIN TABELA_PCP T ON T.ID_TABELA_PCP = OP.ID_TABELA_PCP"
                       " WHERE T.ID_LINHA_PRODUCAO = 1 AND ABS(PD.PESO - ?2) < 0.0005"
                       "   AND ABS(PD.DATA_MOVIMENTO + 2415018.5 - julianday(?1)) < 0.5 / 86400",
                       -1, &s, nullptr);
    const QByteArray when = dataMovimento.toUtf8();
    sqlite3_bind_text(s, 1, when.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(s, 2, peso.toDouble());
    qint64 id = -1;
    int found = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        id = sqlite3_column_int64(s, 0);
        ++found;
    }
    sqlite3_finalize(s);
    return found == 1 ? id : -1;
}

class OneState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_plant.db.isEmpty());
        writeFile(m_plant.path(QStringLiteral("filters.txt")), "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    }

    ChildRun run(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("R13_CONFIG"), m_plant.config);
        // The emission time on every page stays the same from run to run.
        env.insert(QStringLiteral("R13_SERVER_NOW"), QStringLiteral("2026-12-15 12:00:00"));
        p.setProcessEnvironment(env);
        p.start(program, args);
        ChildRun r;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out";
            return r;
        }
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    QStringList connection() const
    {
        return {QStringLiteral("--db"), m_plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"), QStringLiteral("--password"),
                QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--slaughter-filter"),
                QStringLiteral("0")};
    }

    // The three doors, each giving the text a person reads: the rendered PDF's, the exported
    // PDF's, the legend's rows.
    QString render(const QString &name)
    {
        const QString pdf = m_plant.path(name + QStringLiteral(".pdf"));
        const ChildRun r = run(QStringLiteral(R13_PROGRAM), QStringList{QStringLiteral("render")} + connection() + QStringList{QStringLiteral("--pdf"), pdf});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return pdfText(pdf);
    }
    QString exportPdf(const QString &name)
    {
        const QString pdf = m_plant.path(name + QStringLiteral(".pdf"));
        const ChildRun r = run(QStringLiteral(R13_HOST_PROGRAM),
                               {QStringLiteral("--server"), m_plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                                QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--company"), QStringLiteral("1"),
                                QStringLiteral("--quiet"), QStringLiteral("--export"), pdf, QStringLiteral("--filters"),
                                m_plant.path(QStringLiteral("filters.txt"))});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return pdfText(pdf);
    }
    QString legend()
    {
        const ChildRun r = run(QStringLiteral(R13_PROGRAM), QStringList{QStringLiteral("legend")} + connection() +
                                                                QStringList{QStringLiteral("--format"), QStringLiteral("csv")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    DemoPlant m_plant;
};

TEST_F(OneState, RenderExportAndLegendEachShowOneCommittedState)
{
    // The two weighings: the report's first row (its first date, read in the first part) and the
    // last row of its last date with another destination (read in the last part; another line
    // of the legend).
    const ChildRun q = run(QStringLiteral(R13_PROGRAM), QStringList{QStringLiteral("query")} + connection() +
                                                            QStringList{QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(q.exitCode, 0) << q.err.toStdString();
    const QList<QStringList> rows = csvRows(q.out);
    ASSERT_GT(rows.size(), 100);
    const QStringList header = rows.first();
    const int date = int(header.indexOf(QStringLiteral("DATA_ENTRADA"))), destination = int(header.indexOf(QStringLiteral("DESTINO"))),
              time = int(header.indexOf(QStringLiteral("DATA_MOVIMENTO"))), weight = int(header.indexOf(QStringLiteral("PESO")));
    const QStringList first = rows[1];
    QStringList last;
    for (int i = int(rows.size()) - 1; i > 1 && last.isEmpty(); --i)
        if (!rows[i][date].isEmpty() && rows[i][destination] != first[destination])
            last = rows[i];
    ASSERT_FALSE(last.isEmpty());
    ASSERT_NE(first[date], last[date]);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_plant.db).constData(), &db), SQLITE_OK);
    const qint64 to = weighingOf(db, first[time], first[weight]), from = weighingOf(db, last[time], last[weight]);
    ASSERT_GT(to, 0);
    ASSERT_GT(from, 0);
    // A thousand tonnes more on both first: however many commits the writer makes, no weight goes below
    // zero, and each of the two stays the heaviest of its legend lines of the same description
    // (which the legend orders by weight).
    const QByteArray heavier = QStringLiteral("UPDATE PESAGEM_DESOSSA SET PESO = PESO + 1000000 WHERE ID_PESAGEM_DESOSSA IN (%1, %2)")
                                   .arg(from)
                                   .arg(to)
                                   .toUtf8();
    ASSERT_EQ(sqlite3_exec(db, heavier.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const QString renderBefore = render(QStringLiteral("before")), exportBefore = exportPdf(QStringLiteral("export-before")),
                  legendBefore = legend();
    const QString totalGeral = lineWith(renderBefore, QStringLiteral("Total Geral "));
    const QString legendTotal = legendTotals(renderBefore);
    ASSERT_TRUE(totalGeral.contains(QStringLiteral(" kg"))) << totalGeral.toStdString();
    ASSERT_FALSE(legendTotal.isEmpty());

    // Every door, a few times, while the writer commits.
    struct Shown {
        const char *door;
        QString text;
        int commitsDuring;
    };
    QList<Shown> shown;
    Writer writer(m_plant.db, from, to);
    while (writer.commits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 3; ++i) {
        int c = writer.commits();
        const QString r = render(QStringLiteral("during-%1").arg(i));
        shown.append({"render", r, writer.commits() - c});
        c = writer.commits();
        const QString e = exportPdf(QStringLiteral("export-during-%1").arg(i));
        shown.append({"export", e, writer.commits() - c});
        c = writer.commits();
        const QString l = legend();
        shown.append({"legend", l, writer.commits() - c});
    }
    writer.stop();
    const int commits = writer.commits();
    ASSERT_GT(commits, 0);

    const QString renderAfter = render(QStringLiteral("after")), legendAfter = legend();
    // The writer keeps the true total: the quiet reports before and after agree on it, and the
    // figures of the two weighings moved (rows, dates' totals, legend lines).
    EXPECT_EQ(lineWith(renderAfter, QStringLiteral("Total Geral ")), totalGeral);
    EXPECT_EQ(legendTotals(renderAfter), legendTotal);
    const States renderMoved = statesOf(renderBefore, renderAfter, commits, renderAfter);
    EXPECT_GE(renderMoved.moved, 6) << "two rows, two dates' totals, two legend lines";
    const States legendMoved = statesOf(legendBefore, legendAfter, commits, legendAfter, true);
    EXPECT_GE(legendMoved.moved, 2);
    const States exported = statesOf(renderBefore, renderAfter, commits, exportBefore);
    EXPECT_TRUE(exported.mismatch.isEmpty()) << exported.mismatch.toStdString();
    EXPECT_EQ(exported.states, QSet<qint64>{0}) << "the export prints what render prints";

    for (const Shown &s : shown) {
        SCOPED_TRACE(s.door);
        EXPECT_GT(s.commitsDuring, 0) << "the writer committed while the report was read";
        const bool isLegend = QLatin1String(s.door) == QLatin1String("legend");
        if (!isLegend) {
            EXPECT_EQ(lineWith(s.text, QStringLiteral("Total Geral ")), totalGeral);
            EXPECT_EQ(legendTotals(s.text), legendTotal);
        }
        if (isLegend) {
            EXPECT_EQ(legendWeight(s.text), legendWeight(legendBefore));
        }
        const States st = isLegend ? statesOf(legendBefore, legendAfter, commits, s.text, true)
                                   : statesOf(renderBefore, renderAfter, commits, s.text);
        EXPECT_TRUE(st.mismatch.isEmpty()) << st.mismatch.toStdString();
        EXPECT_EQ(st.states.size(), 1) << "figures from different commits in one report";
    }
}

} // namespace
