// A small plant database for tests: one file in a temporary folder with the user ANA (companies 1
// and 2), a module configuration file holding the role password, named by R13_CONFIG, and the
// embedded driver registered.
#pragma once

#include "moduleconfig.h"

#include "plantdb/builder/plantfile.h"
#include "plantdb/embeddeddriver.h"

#include <QFile>
#include <QTemporaryDir>

namespace r13::test {

inline constexpr const char *kUser = "ANA";
inline constexpr const char *kPassword = "ana-pw";
inline constexpr const char *kRolePassword = "ROLE123SECRET";

class PlantFixture {
public:
    PlantFixture()
    {
        // The data module's connections reach the file through the embedded driver, which the
        // module registers when it starts; these tests start no module.
        plantdb::registerEmbeddedDriver();
        dbPath = dir.filePath(QStringLiteral("plant.db"));
        plantdb::CreateOptions opt;
        opt.rolePassword = QString::fromLatin1(kRolePassword);
        opt.users = {{QString::fromLatin1(kUser), QString::fromLatin1(kPassword), {1, 2}}};
        opt.hashIterations = 1000;  // fixtures need no slow hashes
        plantdb::createDatabase(dbPath, opt);
        configPath = dir.filePath(QStringLiteral("r13.conf"));
        writeConfig(roleConfig(QString::fromLatin1(kRolePassword)));
    }
    ~PlantFixture() { qunsetenv("R13_CONFIG"); }

    void writeConfig(const QString &text) const { writeModuleConfig(configPath, text); }

    // "SERVER NAME=...\r\nUSER NAME=ANA\r\nPASSWORD=ana-pw" plus extra lines.
    QString paramText(const QString &extra = QString()) const
    {
        return QStringLiteral("SERVER NAME=%1\r\nUSER NAME=%2\r\nPASSWORD=%3\r\n%4")
            .arg(dbPath, QString::fromLatin1(kUser), QString::fromLatin1(kPassword), extra);
    }

    QTemporaryDir dir;
    QString dbPath;
    QString configPath;
};

} // namespace r13::test
