// A private CUPS scheduler with a virtual PDF printer (cups-pdf) for printing tests, one per test
// program: it listens on a socket in a temporary folder, CUPS_SERVER points the print system's
// clients at it, and what is printed comes back as a PDF in ~/PDF named after the job title.
// A test program stops it with stopIfStarted() while its application object still exists.
#pragma once

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace r13::test {

class PrivateCups {
public:
    static PrivateCups &instance()
    {
        static PrivateCups cups;
        s_started = true;
        return cups;
    }
    // Stops the scheduler while the program's application object still exists.
    static void stopIfStarted()
    {
        if (s_started)
            instance().stop();
    }
    bool ok() const { return m_ok; }
    const QString &why() const { return m_why; }
    QString printer() const { return QStringLiteral("R13TestPDF"); }

    // The file the virtual printer wrote for the job `title` (cups-pdf writes into the submitting
    // user's ~/PDF, naming the file after the job title), or "" after 30 s. The backend takes the
    // home folder from the user's account, not from this process's HOME.
    QString waitForPrintedFile(const QString &title) const
    {
        const passwd *account = getpwuid(getuid());
        const QDir out((account ? QFile::decodeName(account->pw_dir) : QDir::homePath()) + QStringLiteral("/PDF"));
        for (int i = 0; i < 300; ++i) {
            const QStringList files = out.entryList({title + QStringLiteral("*.pdf")}, QDir::Files);
            if (!files.isEmpty()) {
                // The backend writes the file in place: wait until it ends with the PDF trailer and
                // stops growing, which on a busy machine can take well over a few hundred ms.
                const QString path = out.filePath(files.first());
                qint64 lastSize = -1;
                for (int k = 0; k < 200; ++k) {
                    QFile f(path);
                    const qint64 size = f.size();
                    if (size > 0 && size == lastSize && f.open(QIODevice::ReadOnly)) {
                        f.seek(qMax<qint64>(0, size - 32));
                        if (f.readAll().contains("%%EOF"))
                            return path;
                    }
                    lastSize = size;
                    QTest::qWait(100);
                }
                return path;
            }
            QTest::qWait(100);
        }
        return QString();
    }

    // Takes the virtual printer away (the scheduler then knows no printer at all) and puts it
    // back; true when lpadmin did it.
    bool removePrinter() const { return lpadmin({QStringLiteral("-x"), printer()}); }
    bool addPrinter() const
    {
        return lpadmin({QStringLiteral("-p"), printer(), QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("cups-pdf:/"),
                        QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
    }

    // Sets the virtual printer's default paper (a PPD page size: "A4", "Letter"); true when
    // lpadmin did it.
    bool setDefaultPaper(const QString &pageSize) const
    {
        return lpadmin({QStringLiteral("-p"), printer(), QStringLiteral("-o"), QStringLiteral("PageSize=") + pageSize});
    }

    ~PrivateCups() { stop(); }

private:
    PrivateCups()
    {
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin")});
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        if (cupsd.isEmpty() || !QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")) || !QFile::exists(ppd)) {
            m_why = QStringLiteral("cups or printer-driver-cups-pdf is not installed");
            return;
        }
        const QString root = m_dir.path();
        // The scheduler's filters run as user lp: the folders they use must be reachable.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup);
        for (const char *sub : {"conf", "spool", "tmp", "cache", "state", "log"})
            QDir(root).mkdir(QString::fromLatin1(sub));
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("1777"), root + QStringLiteral("/tmp")});
        write(root + QStringLiteral("/conf/cupsd.conf"),
              QStringLiteral("Listen %1/cups.sock\nLogLevel warn\nWebInterface no\n<Location />\n  Order allow,deny\n"
                             "  Allow all\n</Location>\n").arg(root));
        write(root + QStringLiteral("/conf/cups-files.conf"),
              QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                             "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n").arg(root));
        m_cupsd.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/conf/cups-files.conf")});
        if (!m_cupsd.waitForStarted(5000)) {
            m_why = QStringLiteral("cupsd does not start: ") + m_cupsd.errorString();
            return;
        }
        const QString socket = root + QStringLiteral("/cups.sock");
        for (int i = 0; i < 50 && !QFile::exists(socket); ++i)
            QTest::qWait(100);
        if (!QFile::exists(socket)) {
            m_why = QStringLiteral("cupsd did not open its socket: ") + QString::fromLocal8Bit(m_cupsd.readAllStandardError());
            return;
        }
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        QProcess admin;
        admin.start(QStringLiteral("lpadmin"), {QStringLiteral("-p"), printer(), QStringLiteral("-E"), QStringLiteral("-v"),
                                                QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), ppd});
        admin.waitForFinished(15000);
        if (admin.exitCode() != 0) {
            m_why = QStringLiteral("lpadmin failed: ") + QString::fromLocal8Bit(admin.readAllStandardError());
            return;
        }
        m_ok = true;
    }
    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(5000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
    }
    static bool lpadmin(const QStringList &args)
    {
        QProcess admin;
        admin.start(QStringLiteral("lpadmin"), args);
        return admin.waitForFinished(15000) && admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0;
    }
    static void write(const QString &path, const QString &text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    static inline bool s_started = false;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/r13-cups-XXXXXX")};
    QProcess m_cupsd;
    bool m_ok = false;
    QString m_why;
};

} // namespace r13::test
