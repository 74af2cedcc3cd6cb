// A run that goes well says nothing on standard error, also in a session without a runtime folder
// (a plain ssh or CI shell) and off screen: the command line's preview and render, and the module
// loaded by r13-host.
#include "r13run.h"

using namespace r13::test;

TEST(Quiet, NothingOnStandardErrorWhenAllGoesWell)
{
    DemoPlant plant;
    const QStringList connect = {QStringLiteral("--db"), plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                                 QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1")};
    struct Case {
        const char *name;
        QString program;
        QStringList args;
    } cases[] = {
        {"preview off screen", QStringLiteral(R13_PROGRAM),
         QStringList{QStringLiteral("preview")} + connect
             << QStringLiteral("--screenshot") << plant.path(QStringLiteral("preview.png"))},
        {"render", QStringLiteral(R13_PROGRAM),
         plant.renderArgs() << QStringLiteral("--pdf") << plant.path(QStringLiteral("report.pdf"))},
        {"a pick dialog off screen", QStringLiteral(R13_PROGRAM),
         {QStringLiteral("pick"), QStringLiteral("orders"), QStringLiteral("--db"), plant.db, QStringLiteral("--user"),
          QStringLiteral("DEMO"), QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--config"), plant.config,
          QStringLiteral("--screenshot"), plant.path(QStringLiteral("pick.png"))}},
        {"the module in r13-host", QStringLiteral(R13_HOST_PROGRAM),
         {QStringLiteral("--server"), plant.db, QStringLiteral("--user"), QStringLiteral("DEMO"), QStringLiteral("--password"),
          QStringLiteral("demo")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        prepare(p, plant.config);
        QProcessEnvironment env = p.processEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        p.setProcessEnvironment(env);
        p.start(c.program, c.args);
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardError().toStdString(), "");
    }
}
