// The daily text log: file names, the INICIO and FIM rules, CR LF, appending, and which failures
// are silent.
#include "data/global_library.h"
#include "data/savelog.h"
#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace r13;
using namespace r13::data;

namespace {
// Passed to every saveLogEntry call so that stamps and file names are constants. The single-digit
// hour, minute and second also show the zero padding, as 08:05:09.
const QDateTime kNow(QDate(2026, 12, 14), QTime(8, 5, 9));

// Opens without text mode, so CR LF pairs are compared byte for byte. A file that cannot be opened
// yields a marker instead of empty bytes, which keeps "never written" apart from "written but
// empty" in a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(SaveLog, EntryRules)
{
    struct Case {
        const char *name;
        const char *msg;
        const char *nome;
        const char *file;
        const char *expected;
    } cases[] = {
        {"plain message gets a time stamp", "Venda gravada", "", "Notificacoes_261214.txt", "14/12/2026 08:05:09 - Venda gravada\r\n"},
        {"prefix names the file", "Abriu caixa", "Caixa_", "Caixa_261214.txt", "14/12/2026 08:05:09 - Abriu caixa\r\n"},
        {"INICIO alone, no stamp", "=== INICIO DO DIA ===", "", "Notificacoes_261214.txt", "=== INICIO DO DIA ===\r\n"},
        {"FIM first word: no stamp, empty line after", "FIM de processamento", "", "Notificacoes_261214.txt", "FIM de processamento\r\n\r\n"},
        {"INICIO and FIM: written once, no empty line", "INICIO/FIM", "", "Notificacoes_261214.txt", "INICIO/FIM\r\n"},
        {"lower-case inicio is a plain message", "inicio do turno", "", "Notificacoes_261214.txt", "14/12/2026 08:05:09 - inicio do turno\r\n"},
        {"Fim in mixed case is a plain message", "Fim", "", "Notificacoes_261214.txt", "14/12/2026 08:05:09 - Fim\r\n"},
        {"FIM inside a word still counts", "CONFIMADO", "", "Notificacoes_261214.txt", "CONFIMADO\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case: most cases write to the same Notificacoes_261214.txt, and
        // since entries are appended, a shared folder would mix their texts.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("app/LogPDV/"));  // missing parents are made
        saveLogEntry(folder, QString::fromUtf8(c.msg), QString::fromUtf8(c.nome), kNow);
        // The path is plain concatenation, so the folder passed in has to end with a slash.
        EXPECT_EQ(readAll(folder + QString::fromUtf8(c.file)), QByteArray(c.expected));
    }
}

TEST(SaveLog, AppendsDuringTheDayAndStartsAFileNextDay)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/LogPDV/");
    saveLogEntry(folder, QStringLiteral("um"), QString(), kNow);
    // One minute later is still the same day, hence the same file. The FIM entry carries no stamp,
    // so the added minute appears nowhere in the expected text.
    saveLogEntry(folder, QStringLiteral("FIM"), QString(), kNow.addSecs(60));
    // Exactly one day on: the date in both the file name and the stamp moves to the 15th while the
    // time stays 08:05:09.
    saveLogEntry(folder, QStringLiteral("tres"), QString(), kNow.addDays(1));
    EXPECT_EQ(readAll(folder + QStringLiteral("Notificacoes_261214.txt")),
              QByteArray("14/12/2026 08:05:09 - um\r\nFIM\r\n\r\n"));
    EXPECT_EQ(readAll(folder + QStringLiteral("Notificacoes_261215.txt")), QByteArray("15/12/2026 08:05:09 - tres\r\n"));
}

TEST(SaveLog, FolderThatCannotBeMadeIsSilentOtherErrorsAreNot)
{
    QTemporaryDir dir;
    // A file where the folder should be: the folder cannot be made, nothing is written, no error.
    QFile blocker(dir.filePath(QStringLiteral("LogPDV")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_NO_THROW(saveLogEntry(dir.filePath(QStringLiteral("LogPDV/")), QStringLiteral("x"), QString(), kNow));
    // One level deeper the cause is the same: LogPDV is a file, so no folder can be made beneath
    // it.
    EXPECT_NO_THROW(saveLogEntry(dir.filePath(QStringLiteral("LogPDV/sub/")), QStringLiteral("x"), QString(), kNow));

    // The day's file name taken by a folder: the file cannot be opened, an error naming it.
    const QString folder = dir.filePath(QStringLiteral("ok/"));
    // mkpath makes a directory that bears the log file's name. The log folder therefore exists,
    // and the failure can only come from opening the file.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Notificacoes_261214.txt")));
    try {
        saveLogEntry(folder, QStringLiteral("x"), QString(), kNow);
        FAIL() << "expected an error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Notificacoes_261214.txt"))) << e.message().toStdString();
    }
}

TEST(SaveLog, WritesBesideTheHostProgram)
{
    // The test program is the host here: the log goes to its folder + LogPDV/.
    const QString folder = hostExecutableFolder() + QStringLiteral("LogPDV/");
    // SaveLog takes no time, so the expected name is built from today's date. The prefix keeps
    // this test's file apart from other logs in the folder.
    const QString file = folder + QStringLiteral("SaveLogTest_") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".txt");
    // A file left by an earlier run on the same day would be appended to, giving INICIO twice.
    QFile::remove(file);
    TGlobal_Library library;
    // INICIO is written without a stamp, so the whole content can be compared without knowing the
    // clock.
    library.SaveLog(QStringLiteral("INICIO"), QStringLiteral("SaveLogTest_"));
    EXPECT_EQ(readAll(file), QByteArray("INICIO\r\n"));
    QFile::remove(file);
    // rmdir removes only an empty folder, so other logs kept there survive.
    QDir().rmdir(folder);
}
