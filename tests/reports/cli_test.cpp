// The r13 command line on a small demo plant database, run as a user runs it: one set of filter
// options, every bad value refused up front with exit status 2, --help everywhere, only the
// session's lines, the configuration found beside the database, nothing on standard error when it
// is not a terminal.
#include "demoplant.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace r13;

namespace {

// The status is the exit code, or -1 when the process did not exit normally, so a crash never
// matches the 0, 1 or 2 the tests expect.
struct Result {
    int status;
    QString out, err;
};

// Every test runs the command as a separate process against one demo database built for the whole
// suite. The tests share that file and its folder, so a test must not change the rows, and each
// output file needs a name of its own.
class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_plant = new tests::DemoPlant; }
    static void TearDownTestSuite()
    {
        delete s_plant;
        s_plant = nullptr;
    }

    // The default environment is read anew at each call, so the child inherits what the test
    // program has set by then, the offscreen platform and the fixed server clock included. A test
    // passes its own environment only to take something away or redirect it.
    static Result r13(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(R13_BINARY), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Puts the connection options before the rest, so that a "--" in the rest cannot end the
    // options too early. The password follows the demo rule of the user's name in lower case: DEMO
    // logs in with demo.
    static QStringList as(const char *user, int company, const QStringList &rest)
    {
        return QStringList{QStringLiteral("--db"), s_plant->dbPath, QStringLiteral("--user"), QString::fromLatin1(user),
                           QStringLiteral("--password"), QString::fromLatin1(user).toLower(), QStringLiteral("--company"),
                           QString::number(company)} +
               rest;
    }

    // Counts line ends, not parsed records: a header and three rows give four CRLFs, hence 3. This
    // relies on the last line being terminated too. A failed run is reported here, and its count
    // is then meaningless.
    static int csvRows(const QStringList &args)
    {
        const Result r = r13(QStringList{QStringLiteral("query")} + as("DEMO", 1, args + QStringList{"--format", "csv"}));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        return int(r.out.count(QStringLiteral("\r\n"))) - 1;
    }

    static inline tests::DemoPlant *s_plant = nullptr;
};

// No case gives a password, since the arguments alone must be enough for the refusal.
TEST_F(Cli, BadOptionValuesAreRefusedUpFrontWithTheirName)
{
    const QString db = s_plant->dbPath;
    // The second member is a text the error must hold. It is usually the option at fault, but also
    // one that is missing (render without an output, query without a database), the missing
    // statement, or the unknown command itself. Dates are day/month/year, so 2025-03-01 is
    // refused, and so is the hour 24:00. A line given twice is an error too: the last one does not
    // win.
    const struct {
        QStringList args;
        const char *named;
    } cases[] = {
        {{"render", "--db", db, "--user", "DEMO", "--order-by", "5", "--pdf", "x.pdf"}, "--order-by"},
        {{"render", "--db", db, "--user", "DEMO", "--dpi", "0", "--png", "dir"}, "--dpi"},
        {{"render", "--db", db, "--user", "DEMO", "--weight", "yes", "--pdf", "x.pdf"}, "--weight"},
        {{"render", "--db", db, "--user", "DEMO"}, "--pdf"},
        {{"bench-render", "--synthetic", "abc"}, "--synthetic"},
        {{"bench-render", "--writer", "bogus", "--synthetic", "10"}, "--writer"},
        {{"preview", "--db", db, "--user", "DEMO", "--screenshot", "window.jpg"}, "--screenshot"},
        {{"query", "--db", db, "--user", "DEMO", "--slaughter-from", "2025-03-01"}, "--slaughter-from"},
        {{"query", "--db", db, "--user", "DEMO", "--entry-to", "10/03/2025 24:00"}, "--entry-to"},
        {{"query", "--db", db, "--user", "DEMO", "--format", "json"}, "--format"},
        {{"legend", "--db", db, "--user", "DEMO", "--line", "1", "--line", "2"}, "--line"},
        {{"query", "--db", db, "--user", "DEMO", "--pdf", "x.pdf"}, "--pdf"},
        {{"query", "--user", "DEMO"}, "--db"},
        {{"sql", "--db", db, "--user", "DEMO"}, "statement"},
        {{"pick", "family", "--db", db, "--user", "DEMO", "--company", "abc", "--screenshot", "p.png"}, "--company"},
        {{"pick", "family", "--db", db, "--user", "DEMO", "--screenshot", "dialog.jpg"}, "--screenshot"},
        {{"no-such-command"}, "no-such-command"},
    };
    for (const auto &c : cases) {
        const Result r = r13(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.named))) << r.err.toStdString();
        // The complaint belongs on standard error alone, so a reader of the output never takes it
        // for data.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(Cli, EveryCommandAnswersHelp)
{
    for (const char *arg : {"--help", "-h", "--version"}) {
        const Result r = r13({QLatin1String(arg)});
        EXPECT_EQ(r.status, 0) << arg;
        EXPECT_FALSE(r.out.isEmpty()) << arg;
    }
    const Result list = r13({QStringLiteral("--help")});
    // Takes the first word of each line indented by exactly two spaces. A deeper indent does not
    // match, because the third character must not be a space.
    const QRegularExpression command(QStringLiteral("^  (\\S+)"), QRegularExpression::MultilineOption);
    int commands = 0;
    // The commands come from the program's own list, so a new one is covered without a change
    // here. Each match is counted in the loop header.
    for (auto it = command.globalMatch(list.out); it.hasNext(); ++commands) {
        const QString name = it.next().captured(1);
        const Result r = r13({name, QStringLiteral("--help")});
        EXPECT_EQ(r.status, 0) << name.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(name)) << name.toStdString();
    }
    // Without this floor, a change in the help's indentation would leave the loop with nothing to
    // run and the test would still pass.
    EXPECT_GE(commands, 8);
    const Result render = r13({QStringLiteral("render"), QStringLiteral("--help")});
    for (const char *option : {"--line", "--family", "--production-order", "--weight", "--chill-room", "--order-by", "--pdf", "--dpi"})
        EXPECT_TRUE(render.out.contains(QLatin1String(option))) << option;
}

TEST_F(Cli, GivingADateRangeSwitchesItsFilterOn)
{
    // No slaughter option is given, so the filter is off and this is the count the others are
    // measured against.
    const int all = csvRows({"--line", "1"});
    const int today = csvRows({"--line", "1", "--slaughter-filter", "1"});  // the dates default to today
    // Only the dates are given here, with no --slaughter-filter: the narrower count shows that
    // they switched it on.
    const int oneDay = csvRows({"--line", "1", "--slaughter-from", "01/03/2025", "--slaughter-to", "01/03/2025"});
    // An explicit 0 wins over the date beside it, so the count must equal the unfiltered one.
    const int switchedOff = csvRows({"--line", "1", "--slaughter-from", "01/03/2025", "--slaughter-filter", "0"});
    // The strict comparisons also need demo rows on both 10 March, the fixed today, and 1 March,
    // as well as rows outside each day.
    EXPECT_GT(all, today);
    EXPECT_GT(today, 0);
    EXPECT_GT(oneDay, 0);
    EXPECT_LT(oneDay, all);
    EXPECT_EQ(switchedOff, all);
    // Entry limits carry a time as well: this range runs from midnight on 5 March to noon on 6
    // March.
    const int entries = csvRows({"--line", "1", "--entry-from", "05/03/2025 00:00", "--entry-to",
                                 "06/03/2025 12:00"});
    EXPECT_GT(entries, 0);
    EXPECT_LT(entries, all);
}

TEST_F(Cli, OnlyALineOfTheSessionsListIsAccepted)
{
    const Result other = r13(QStringList{"query"} + as("OPERADOR", 2, {"--line", "1"}));
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(other.err.contains(QStringLiteral("Linha de produção 1"))) << other.err.toStdString();
    const Result none = r13(QStringList{"render"} + as("VISITANTE", 0, {"--pdf", s_plant->dir.filePath("none.pdf")}));
    EXPECT_EQ(none.status, 1);
    // A refused run must not leave a report behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(s_plant->dir.filePath("none.pdf")));
    // Without --line the first line of the user's own list serves, as on the form.
    const Result own = r13(QStringList{"query"} + as("OPERADOR", 2, {"--format", "csv"}));
    EXPECT_EQ(own.status, 0) << own.err.toStdString();
    EXPECT_TRUE(own.out.contains(QStringLiteral("(6) DESOSSA PRINCIPAL"))) << own.out.left(500).toStdString();
    EXPECT_FALSE(own.out.contains(QStringLiteral("(1) DESOSSA 01")));
}

TEST_F(Cli, FindsTheConfigurationBesideTheDatabaseAndKeepsStandardErrorQuiet)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the variable gone, the command has to find r13.conf in the folder of the database it is
    // given.
    env.remove(QStringLiteral("R13_CONFIG"));
    // Points at a folder that is never created, so that a configuration in the home of whoever
    // runs the tests cannot stand in for the one beside the database.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), s_plant->dir.filePath(QStringLiteral("no-config-here")));
    const QString pdf = s_plant->dir.filePath(QStringLiteral("cli.pdf"));
    const Result r = r13(QStringList{"render"} + as("DEMO", 1, {"--pdf", pdf}), env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();  // no progress lines into a pipe
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Cli, TheTableMarksACutValue)
{
    // The table shows 60 characters at most here: the 70 letters come out as 59 and an ellipsis,
    // which takes the sixtieth place.
    const QString longText(70, QLatin1Char('x'));
    const Result r = r13(QStringList{"sql"} + as("DEMO", 1, {QStringLiteral("SELECT '%1' T FROM DUAL").arg(longText)}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString(59, QLatin1Char('x')) + QChar(0x2026))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(longText));
}

// A statement that opens with an SQL comment is a statement, not an option; "--" ends the options
// in every command, so whatever follows it is a plain argument, "-h" included.
TEST_F(Cli, DoubleDashEndsTheOptionsAndACommentStartsAStatement)
{
    // A leading "--" followed by a space or a tab is read as an SQL comment, while "--note" needs
    // a separate "--" before it. After that mark "-h" is run as a statement and fails with 1
    // instead of printing help. query takes no plain argument, so "--line" is refused. pick takes
    // one, so the second "orders" is the one too many.
    const struct {
        QStringList args;
        int status;
        const char *printed;  // on standard output when the run succeeds, on standard error when not
    } cases[] = {
        {QStringList{"sql"} + as("DEMO", 1, {"-- note\nSELECT 7 N FROM DUAL"}), 0, "7"},
        {QStringList{"sql"} + as("DEMO", 1, {"--\tnote\r\nSELECT 8 N FROM DUAL"}), 0, "8"},
        {QStringList{"sql"} + as("DEMO", 1, {"--", "--note\nSELECT 9 N FROM DUAL"}), 0, "9"},
        {QStringList{"sql", "--db", s_plant->dbPath, "--user", "DEMO", "--password", "demo", "--", "-h"}, 1, "-h"},
        {QStringList{"query"} + as("DEMO", 1, {"--", "--line", "1"}), 2, "unexpected argument '--line'"},
        {QStringList{"pick"} + as("DEMO", 1, {"--", "orders", "orders"}), 2, "unexpected argument 'orders'"},
    };
    for (const auto &c : cases) {
        const Result r = r13(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        const QString &where = c.status == 0 ? r.out : r.err;
        EXPECT_TRUE(where.contains(QString::fromUtf8(c.printed))) << r.out.toStdString() << r.err.toStdString();
        // The row count line shows that the statement was really run, as a lone digit could turn
        // up elsewhere in the output.
        if (c.status == 0)
            EXPECT_TRUE(r.out.contains(QStringLiteral("(1 row)"))) << r.out.toStdString();
        // Usage text here would mean that "-h" or a comment had been taken for an option.
        EXPECT_FALSE(r.out.contains(QStringLiteral("usage:")));
    }
}

} // namespace

TEST_F(Cli, SyntheticRowsReachTheReportWholeAcrossTheBlocksTheyAreMadeIn)
{
    // 7,200 rows: made in blocks of 7,168, so the last 32 come from a second block.
    const QString pdf = s_plant->dir.filePath(QStringLiteral("synthetic.pdf"));
    // 7,200 rows on 180 pages make 40 rows a page, so a change of row height or page layout alters
    // this figure too.
    const Result r = r13({"bench-render", "--synthetic", "7200", "--pdf", pdf});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("rows=7200 pages=180 ")) << r.out.toStdString();
    // Needs the pdftotext program on the path; the "-" sends the text to standard output.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    // Each row prints its own animal number, once; the last block's rows follow the first's.
    for (qint64 row : {0, 7167, 7168, 7199}) {
        // The number is the base plus the row's index from zero, so row 7199 prints
        // 105350017106619. Rows 7167 and 7168 are the last of the first block and the first of the
        // second, where a row could be lost or repeated.
        const QString number = QString::number(105350017099420LL + row);
        EXPECT_EQ(pages.count(number), 1) << number.toStdString();
    }
    EXPECT_LT(pages.indexOf(QString::number(105350017099420LL + 7167)), pages.indexOf(QString::number(105350017099420LL + 7168)));
}

// The C text floor reads the synthetic rows from this file: every row, in order, across the
// blocks they are made in, with the texts that hold a comma quoted as one field.
TEST_F(Cli, SyntheticRowsWrittenAsCsvAreTheRowsTheEngineGets)
{
    const QString csv = s_plant->dir.filePath(QStringLiteral("synthetic.csv"));
    const Result r = r13({"bench-render", "--synthetic", "7200", "--rows-csv", csv});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the final newline, which would otherwise count as
    // a line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header line and 7,200 rows.
    ASSERT_EQ(lines.size(), 7201);
    const QStringList header = lines[0].split(QLatin1Char(','));
    // The column is looked up by name, so columns may be added before it. The check below splits
    // at every comma, quoted or not, and so holds only while no field to its left contains one.
    const int number = int(header.indexOf(QStringLiteral("NUMERO_DIA")));
    ASSERT_GE(number, 0);
    for (int row : {0, 7167, 7168, 7199})
        EXPECT_EQ(lines[row + 1].section(QLatin1Char(','), number, number), QString::number(105350017099420LL + row));
    // Row 0 has the long status: one quoted field, the line's last but one.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",\"CHILE, CHINA, SINGAPURA, UNIAO EUROPEIA, HILTON, MEXICO\",DEMO")))
        << lines[1].toStdString();
}
