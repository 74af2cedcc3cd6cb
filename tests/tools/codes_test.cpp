// Codes (companies, lines, families, qualifications, production orders) follow one rule at every
// door: whole numbers of 0 or more in decimal digits. A command line with anything else is refused
// while it is read, before anything connects (exit status 2); the host's DEFAULT COMPANY reads the
// same way, what is not a code giving company 0.
#include "r13run.h"

using namespace r13::test;

TEST(Codes, NotACodeIsRefusedBeforeConnecting)
{
    // The database does not exist: a command that got as far as connecting would fail with 1.
    const QStringList logon = {QStringLiteral("--db"), QStringLiteral("/nonexistent/plant.db"), QStringLiteral("--user"),
                               QStringLiteral("DEMO"), QStringLiteral("--password"), QStringLiteral("demo")};
    struct Case {
        const char *option, *value;
    } cases[] = {
        {"--production-order", "1.5"}, {"--production-order", "1,5"}, {"--production-order", "0x10"},
        {"--production-order", "-3"},  {"--line", "0x10"},            {"--family", "1e3"},
        {"--qualification", "1,5"},    {"--company", "0x10"},         {"--company", "1.5"},
        {"--company", "-1"},           {"--company", "1234567890123456"},
    };
    for (const Case &c : cases) {
        for (const char *command : {"render", "query"}) {
            SCOPED_TRACE(std::string(command) + " " + c.option + " " + c.value);
            QStringList args = QStringList{QString::fromLatin1(command)} + logon;
            args << QString::fromLatin1(c.option) << QString::fromLatin1(c.value);
            if (QByteArrayView(command) == "render")
                args << QStringLiteral("--pdf") << QStringLiteral("/nonexistent/r.pdf");
            const ChildRun r = runR13(args);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.option)) << r.err.toStdString();
        }
    }
    const ChildRun pick = runR13(QStringList{QStringLiteral("pick"), QStringLiteral("family")} + logon
                                 << QStringLiteral("--company") << QStringLiteral("0x10"));
    EXPECT_EQ(pick.exitCode, 2) << pick.err.toStdString();
    for (const char *value : {"0x10", "1.5", "1,5", "inf", ""}) {
        SCOPED_TRACE(value);
        const ChildRun host = runProgram(QStringLiteral(R13_HOST_PROGRAM),
                                         {QStringLiteral("--server"), QStringLiteral("/nonexistent/plant.db"),
                                          QStringLiteral("--set-company"), QString::fromLatin1(value)},
                                         QString());
        EXPECT_EQ(host.exitCode, 2) << host.err.toStdString();
        EXPECT_TRUE(host.err.contains("--set-company")) << host.err.toStdString();
    }
}

// The host's DEFAULT COMPANY and its --set-company read a code the same way.
TEST(Codes, DefaultCompanyAndSetCompanyAgree)
{
    DemoPlant plant;
    struct Case {
        const char *defaultCompany;
        const char *setCompany;  // nullptr: not given
        const char *company;
    } cases[] = {
        {"2", nullptr, "2"},     {" 2 ", nullptr, "2"},   {"0x2", nullptr, "0"}, {"1,5", nullptr, "0"},
        {"1.5", nullptr, "0"},   {"2e0", nullptr, "0"},   {"1", "2", "2"},       {"1", " 002 ", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.defaultCompany) + " / " + (c.setCompany ? c.setCompany : "-"));
        QStringList args{QStringLiteral("--params"), QStringLiteral("-")};
        if (c.setCompany)
            args << QStringLiteral("--set-company") << QString::fromLatin1(c.setCompany);
        const QByteArray params = QStringLiteral("SERVER NAME=%1\nUSER NAME=DEMO\nPASSWORD=demo\nDEFAULT COMPANY=%2\n")
                                      .arg(plant.db, QString::fromLatin1(c.defaultCompany))
                                      .toUtf8();
        const ChildRun r = runProgram(QStringLiteral(R13_HOST_PROGRAM), args, plant.config, {}, {}, params);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QByteArray("COMPANY=") + c.company + "\n")) << r.out.toStdString();
    }
}
