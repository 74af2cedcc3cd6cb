// A small demo plant database shared by a test suite, its module configuration named by
// R13_CONFIG, and the module's data module connected to it as one of the demo users.
#pragma once

#include "moduleconfig.h"

#include "data/global_library.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/embeddeddriver.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QTemporaryDir>

namespace r13::tests {

inline const QString kDemoRolePassword = QStringLiteral("ROLE4REPORTS");

class DemoPlant {
public:
    explicit DemoPlant(int weighings = 2000)
    {
        // The module registers the embedded driver when it starts; these tests start no module.
        plantdb::registerEmbeddedDriver();
        plantdb::DemoOptions opt;
        opt.weighings = weighings;
        opt.rolePassword = kDemoRolePassword;
        opt.today = QDate(2025, 3, 10);
        opt.hashIterations = 1;
        dbPath = dir.filePath(QStringLiteral("plant.db"));
        plantdb::generateDemo(dbPath, opt);
        test::writeModuleConfig(dir.filePath(QStringLiteral("r13.conf")), test::roleConfig(kDemoRolePassword));
    }

    // Changes the file directly (as the plant's own programs would), outside any session: a
    // suite's fixture rows.
    void change(const char *sql) const
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    QTemporaryDir dir;
    QString dbPath;
};

// Global_Library connected as user (password: the user's name in lower case) with a company.
class Session {
public:
    Session(const DemoPlant &plant, const QString &user = QStringLiteral("DEMO"), int company = 1)
    {
        data::Global_Library = &library;
        db::Connection &c = library.DBXConnection;
        c.setDatabase(plant.dbPath);
        c.setUserName(user);
        c.setPassword(user.toLower());
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), QString::number(company));
        c.open();
    }
    ~Session() { data::Global_Library = nullptr; }

    data::TGlobal_Library library;
};

} // namespace r13::tests
