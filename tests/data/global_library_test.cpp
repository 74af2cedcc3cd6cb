// Global_Library against a real plant database: the session set-up after connect (role, language
// parameters, company), the company switch, the role password setting, the offline switch and
// the threads connection.
#include "plantfixture.h"

#include "data/global_library.h"
#include "core/error.h"
#include "db/query.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace r13;
using namespace r13::data;

namespace {

void connect(TGlobal_Library &lib, const test::PlantFixture &fx, const QString &company, bool withCompany = true)
{
    db::Connection &c = lib.DBXConnection;
    c.setDatabase(fx.dbPath);
    c.setUserName(QStringLiteral("ana"));
    c.setPassword(QString::fromLatin1(test::kPassword));
    if (withCompany)
        c.params().setValue(QStringLiteral("DEFAULT COMPANY"), company);
    c.open();
}

Variant scalar(db::Connection &c, const QString &sql)
{
    db::Query q(c);
    q.setSql(sql);
    q.open();
    return q.value(0);
}

double currentCompany(db::Connection &c)
{
    return scalar(c, QStringLiteral("SELECT TALVA.PKG_TALVA.GET_EMPRESA FROM DUAL")).toDouble();
}

} // namespace

TEST(GlobalLibrary, AfterConnectSetsRoleLanguageAndCompany)
{
    test::PlantFixture fx;
    struct Case {
        const char *name;
        const char *company;  // nullptr: no "DEFAULT COMPANY" parameter at all
        double expected;
    } cases[] = {
        {"absent", nullptr, 0},
        {"whole number", "2", 2},
        {"blanks around the number", " 7 ", 7},
        {"not a number", "abc", 0},
        // A company is a code, read as every door reads one: whole, in decimal digits.
        {"a fraction with the module's decimal comma", "1,5", 0},
        {"a fraction with a decimal point", "1.5", 0},
        {"hexadecimal", "0x2", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGlobal_Library lib;
        ASSERT_NO_THROW(connect(lib, fx, QString::fromUtf8(c.company), c.company != nullptr));
        EXPECT_EQ(currentCompany(lib.DBXConnection), c.expected);
        // The role is on: plant tables can be read.
        EXPECT_EQ(scalar(lib.DBXConnection, QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")).toInt64(), 0);
    }
}

TEST(GlobalLibrary, SetEmpresaChangesTheSessionCompany)
{
    test::PlantFixture fx;
    TGlobal_Library lib;
    connect(lib, fx, QStringLiteral("1"));
    EXPECT_EQ(currentCompany(lib.DBXConnection), 1);
    lib.SetEmpresa(2);
    EXPECT_EQ(currentCompany(lib.DBXConnection), 2);
    lib.SetEmpresa(0);
    EXPECT_EQ(currentCompany(lib.DBXConnection), 0);
}

TEST(GlobalLibrary, NumbersArriveThroughTheTypeMapRules)
{
    test::PlantFixture fx;
    plantdb::PlantFile(fx.dbPath).insert(QStringLiteral("EMPRESA"), {{"CODIGO_EMPRESA", 1}, {"SIF", 4567}});
    TGlobal_Library lib;
    connect(lib, fx, QStringLiteral("1"));
    db::Query q(lib.DBXConnection);
    q.setSql(QStringLiteral("SELECT CODIGO_EMPRESA, SIF FROM TALVA_FIS.EMPRESA"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("CODIGO_EMPRESA")).dataType(), db::DataType::Int16);  // NUMBER(4)
    EXPECT_EQ(q.fieldByName(QStringLiteral("SIF")).dataType(), db::DataType::Int32);             // NUMBER(6)
}

TEST(GlobalLibrary, RolePasswordSettingFailures)
{
    test::PlantFixture fx;
    struct Case {
        const char *name;
        const char *config;  // nullptr: no file
        const char *messagePart;
        QFileDevice::Permissions mode = {};  // none: the owner's read and write only
    } cases[] = {
        {"no configuration file", nullptr, "does not exist"},
        {"no key", "[database]\nother=1\n", "no role_password"},
        {"empty value", "[database]\nrole_password=\n", "no role_password"},
        {"not a plain password", "[database]\nrole_password=\"A' OR '1\"\n", "may hold only"},
        {"wrong password", "[database]\nrole_password=WRONGPASSWORD9\n", "invalid password for role"},
        // The right password in a file others may read is refused all the same, with the cure.
        {"readable by the group", "[database]\nrole_password=ROLE123SECRET\n", "chmod 600",
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup},
        {"readable by everyone", "[database]\nrole_password=ROLE123SECRET\n", "chmod 600",
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.config)
            fx.writeConfig(QString::fromUtf8(c.config));
        else
            QFile::remove(fx.configPath);
        if (c.mode)
            QFile::setPermissions(fx.configPath, c.mode);
        TGlobal_Library lib;
        try {
            connect(lib, fx, QStringLiteral("1"));
            ADD_FAILURE() << "connected";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("WRONGPASSWORD9"))) << "the secret leaked";
            EXPECT_FALSE(e.message().contains(QStringLiteral("ROLE123SECRET"))) << "the secret leaked";
        }
        EXPECT_FALSE(lib.DBXConnection.isOpen());
    }
}

// The [database] timeout reaches the connection as its "Timeout" parameter, which the ODBC
// driver applies to the logon and to every call; a value that is no number of seconds is refused
// before anything connects.
TEST(GlobalLibrary, DatabaseTimeoutSetting)
{
    test::PlantFixture fx;
    const QString role = test::roleConfig(QString::fromLatin1(test::kRolePassword));
    const struct {
        const char *name;
        const char *line;  // added to [database]
        const char *parameter;  // nullptr: refused
    } cases[] = {
        {"absent", "", "30"},
        {"five seconds", "timeout=5\n", "5"},
        {"no limit", "timeout=0\n", "0"},
        {"not a number", "timeout=abc\n", nullptr},
        {"negative", "timeout=-1\n", nullptr},
        {"more than a day", "timeout=86401\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fx.writeConfig(role + QString::fromLatin1(c.line));
        TGlobal_Library lib;
        try {
            connect(lib, fx, QStringLiteral("1"));
            ASSERT_TRUE(c.parameter) << "connected";
            EXPECT_EQ(lib.DBXConnection.params().value(QStringLiteral("Timeout")), QString::fromLatin1(c.parameter));
        } catch (const Error &e) {
            EXPECT_FALSE(c.parameter) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("timeout in group [database]"))) << e.message().toStdString();
            EXPECT_FALSE(lib.DBXConnection.isOpen());
        }
    }
}

// The role password is taken only from a file nobody else controls: owned by the user running
// the module (or root), in folders no other user can write into (a sticky folder such as /tmp
// protects its entries). Holds for root too, whom the system would let read anything.
TEST(GlobalLibrary, RolePasswordFileMustBeBeyondOtherUsersReach)
{
    test::PlantFixture fx;
    const QString folder = fx.dir.filePath(QStringLiteral("conf"));
    const QByteArray folderName = QFile::encodeName(folder);
    struct Case {
        const char *name;
        uid_t fileOwner, folderOwner;  // -1: the test's own user
        mode_t folderMode;
        const char *messagePart;  // nullptr: accepted
    } cases[] = {
        {"the user's own, in a private folder", uid_t(-1), uid_t(-1), 0700, nullptr},
        {"in a folder everyone may write into, with the sticky bit", uid_t(-1), uid_t(-1), 01777, nullptr},
        {"another user's file", 65534, uid_t(-1), 0700, "belongs to another user"},
        {"in another user's folder", uid_t(-1), 65534, 0755, "of another user"},
        {"in a folder the group may write into", uid_t(-1), uid_t(-1), 0770, "chmod go-w"},
        {"in a folder everyone may write into", uid_t(-1), uid_t(-1), 0777, "chmod go-w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString config = QDir(folder).filePath(QStringLiteral("r13.conf"));
        test::writeModuleConfig(config, test::roleConfig(QString::fromLatin1(test::kRolePassword)));
        if ((c.fileOwner != uid_t(-1) && ::chown(QFile::encodeName(config).constData(), c.fileOwner, gid_t(-1)) != 0) ||
            (c.folderOwner != uid_t(-1) && ::chown(folderName.constData(), c.folderOwner, gid_t(-1)) != 0))
            GTEST_SKIP() << "cannot give files to another user here";
        ASSERT_EQ(::chmod(folderName.constData(), c.folderMode), 0);
        TGlobal_Library lib;
        try {
            connect(lib, fx, QStringLiteral("1"));
            EXPECT_TRUE(c.messagePart == nullptr) << "connected";
        } catch (const Error &e) {
            ASSERT_TRUE(c.messagePart != nullptr) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
            EXPECT_FALSE(lib.DBXConnection.isOpen());
        }
        ::chmod(folderName.constData(), 0700);
    }
    fx.writeConfig(test::roleConfig(QString::fromLatin1(test::kRolePassword)));
}

TEST(GlobalLibrary, OfflineSwitchSkipsTheSetUp)
{
    test::PlantFixture fx;
    QFile::remove(fx.configPath);  // the set-up would fail without it: it must not run
    TGlobal_Library lib;
    lib.setEPDVOFFLine(true);
    ASSERT_NO_THROW(connect(lib, fx, QStringLiteral("1")));
    EXPECT_THROW(scalar(lib.DBXConnection, QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")), DatabaseError);
}

TEST(GlobalLibrary, ThreadsConnectionStaysClosedAndCopiesTheMainParameters)
{
    test::PlantFixture fx;
    TGlobal_Library lib;
    EXPECT_FALSE(lib.SQLconectionThreads.isOpen());
    EXPECT_EQ(lib.SQLconectionThreads.params().value(QStringLiteral("RowsetSize")), QStringLiteral("20"));
    connect(lib, fx, QStringLiteral("2"));
    EXPECT_FALSE(lib.SQLconectionThreads.isOpen());

    // Whoever opens it gets the main connection's parameters with "EnableBCD"="False", and no
    // session set-up (its after-connect handler is not attached).
    lib.SQLconectionThreads.open();
    EXPECT_EQ(lib.SQLconectionThreads.database(), fx.dbPath);
    EXPECT_EQ(lib.SQLconectionThreads.userName(), QStringLiteral("ana"));
    EXPECT_EQ(lib.SQLconectionThreads.params().value(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("2"));
    EXPECT_EQ(lib.SQLconectionThreads.params().value(QStringLiteral("EnableBCD")), QStringLiteral("False"));
    EXPECT_FALSE(lib.SQLconectionThreads.params().contains(QStringLiteral("RowsetSize")));
    EXPECT_THROW(scalar(lib.SQLconectionThreads, QStringLiteral("SELECT COUNT(*) FROM TALVA_FIS.EMPRESA")), DatabaseError);
    // The handler that exists for it runs the same set-up when called.
    lib.SQLconectionThreadsAfterConnect(lib.SQLconectionThreads);
    EXPECT_EQ(currentCompany(lib.SQLconectionThreads), 2);
}
