// r13 demo-db: makes the deterministic demo plant database; r13 summary: shows what a plant
// database file holds. The role password is never printed: it is given, or generated and
// written to the module configuration with --write-config.
#include "command.h"
#include "options.h"

#include "core/error.h"
#include "data/moduleconfig.h"
#include "plantdb/builder/democertificate.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/builder/summary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>
#include <sys/stat.h>

namespace {

using r13::Error;

// Stores the role password in the module configuration ([database] role_password), readable by
// its owner only.
void writeConfig(const QString &file, const QString &password)
{
    const QFileInfo fi(file);
    if (!fi.absoluteDir().exists() && !QDir().mkpath(fi.absolutePath()))
        throw Error(QStringLiteral("Cannot create the folder of '%1'").arg(file));
    if (!fi.exists()) {
        // The file is created empty with owner-only permissions before QSettings sees it, so the
        // password is never written into a file made with the wider default ones. The next
        // setPermissions call does the same for a file that was already there.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw Error(QStringLiteral("Cannot write '%1': %2").arg(file, f.errorString()));
        f.close();
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("database"));
    settings.setValue(QStringLiteral("role_password"), password);
    settings.endGroup();
    // Writes now rather than in the destructor, so that a failure shows in status() and can be
    // thrown.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot write '%1'").arg(file));
    // QSettings can save by putting a new file in place of the old one, so the permissions are set
    // once more after the write.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// True when a and b name the same file: the same device and inode, or, for names that do not
// exist yet, the same name in the same folder.
bool sameTarget(const QString &a, const QString &b)
{
    // stat follows symbolic links, so a link to the database and the database itself compare
    // equal.
    struct stat sa {}, sb {};
    const bool ea = ::stat(QFile::encodeName(a).constData(), &sa) == 0, eb = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
    // When just one of the two exists they cannot be the same file; when both do, device and inode
    // decide, however the paths are spelled.
    if (ea || eb)
        return ea && eb && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // With neither file there yet, the names must match and the folders are compared by inode:
    // "demo.db" and "./demo.db" are the same target before either is made.
    const QFileInfo fa(a), fb(b);
    struct stat da {}, db {};
    return fa.fileName() == fb.fileName() && ::stat(QFile::encodeName(fa.absolutePath()).constData(), &da) == 0 &&
           ::stat(QFile::encodeName(fb.absolutePath()).constData(), &db) == 0 && da.st_dev == db.st_dev && da.st_ino == db.st_ino;
}

// Writes a self-signed demo certificate and its password file beside the configuration, and a
// [signature] group that names them (relative to the configuration's folder), so that every PDF
// of the demo is signed. Both files are readable by their owner only.
void writeDemoSignature(const QString &config, const QString &certificate, const QString &passwordFile)
{
    QByteArray password = r13::plantdb::randomCertificatePassword();
    // The destructor runs on a normal return and on each throw below. It holds a reference, so it
    // has to be declared after password, which then outlives it.
    struct Wipe {
        QByteArray &p;
        ~Wipe() { p.fill('\0'); }
    } wipe{password};
    // The certificate and the password file must come from the same run, as both depend on the
    // random password drawn above. If this call throws, the password file has not been touched.
    r13::plantdb::writeDemoCertificate(certificate, password);
    QFile f(passwordFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(QStringLiteral("Cannot write '%1': %2").arg(passwordFile, f.errorString()));
    // The permissions given to open apply only when it creates the file; this narrows one that
    // already existed, before the password goes in.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The expected count is the password plus its newline, so a short write is an error. The flush
    // brings out a full disk here, since the result of close is not looked at.
    if (f.write(password + "\n") != password.size() + 1 || !f.flush())
        throw Error(QStringLiteral("Cannot write '%1': %2").arg(passwordFile, f.errorString()));
    f.close();
    const QDir folder = QFileInfo(config).absoluteDir();
    QSettings settings(config, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("signature"));
    // demoDb puts both files in the configuration's own folder, so the stored values are bare
    // names such as "demo-certificado.p12" and stay right when the folder is moved as a whole.
    settings.setValue(QStringLiteral("certificate"), folder.relativeFilePath(QFileInfo(certificate).absoluteFilePath()));
    settings.setValue(QStringLiteral("password_file"), folder.relativeFilePath(QFileInfo(passwordFile).absoluteFilePath()));
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("Cannot write '%1'").arg(config));
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Refuses to replace what is at path unless force; never replaces what is not a regular file.
void checkTarget(const QString &path, const QString &option, bool force, const char *what)
{
    // exists() follows links and is false for a dangling one, hence the separate isSymLink test.
    // Such a link then fails isFile and is refused, as a directory is, even with --force; a link
    // to a regular file passes as that file.
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return;
    if (!fi.isFile())
        throw Error(QStringLiteral("%1 %2: it exists and is not a regular file").arg(option, path));
    // what completes the sentence after "pass --force to", so callers give a verb phrase such as
    // "replace it".
    if (!force)
        throw Error(QStringLiteral("%1 %2: the file already exists; pass --force to %3").arg(option, path, QLatin1String(what)));
}

// Both the argument parser and the help text take this list, so an option added here reaches the
// two together.
const r13::cli::OptionNames kDemoOptions = {QStringLiteral("out"), QStringLiteral("weighings"), QStringLiteral("seed"),
                                             QStringLiteral("role-password"), QStringLiteral("write-config"), QStringLiteral("demo-certificate"),
                                             QStringLiteral("force")};

QString demoUsage()
{
    return QStringLiteral("usage: r13 demo-db --out FILE [options]\n\n") + r13::cli::optionsHelp(kDemoOptions);
}

// The option checks come before generateDemo, so a refused command has written nothing. After them
// the order is database, configuration, then signature, each step building on the one before.
int demoDb(const QStringList &argv)
{
    const r13::cli::Args args(QStringLiteral("demo-db"), argv, kDemoOptions);
    args.require({QStringLiteral("out")});
    const QString out = args.value(QStringLiteral("out")), config = args.value(QStringLiteral("write-config"));
    const bool force = args.has(QStringLiteral("force"));
    r13::plantdb::DemoOptions opt;
    if (args.has(QStringLiteral("weighings"))) {
        const quint64 weighings = args.value(QStringLiteral("weighings")).toULongLong();
        // Compared while still unsigned: a value too large for qint64 is refused here and never
        // reaches the cast below, where it could turn negative.
        if (weighings > quint64(r13::plantdb::DemoOptions::kMaxWeighings))
            throw r13::cli::UsageError(QStringLiteral("--weighings: '%1' is more than a demo takes (at most %2)")
                                           .arg(args.value(QStringLiteral("weighings")))
                                           .arg(r13::plantdb::DemoOptions::kMaxWeighings));
        opt.weighings = qint64(weighings);
    }
    // The configuration written over the new database would destroy it.
    if (!config.isEmpty() && sameTarget(out, config))
        throw r13::cli::UsageError(QStringLiteral("--out and --write-config name the same file '%1': the database and "
                                                  "its configuration need a file each").arg(config));
    // Without --seed the default in DemoOptions stays.
    if (args.has(QStringLiteral("seed")))
        opt.seed = args.value(QStringLiteral("seed")).toULongLong();
    opt.rolePassword = args.value(QStringLiteral("role-password"));
    // One --force covers every target: the database, the configuration and the two certificate
    // files.
    checkTarget(out, QStringLiteral("--out"), force, "replace it");
    if (!config.isEmpty())
        checkTarget(config, QStringLiteral("--write-config"), force, "store the new role password in it");
    const bool demoCertificate = args.has(QStringLiteral("demo-certificate"));
    QString certificate, passwordFile;
    if (demoCertificate) {
        if (config.isEmpty())
            throw r13::cli::UsageError(QStringLiteral("--demo-certificate needs --write-config FILE: the configuration names the certificate"));
        const QDir folder = QFileInfo(config).absoluteDir();
        certificate = folder.filePath(QStringLiteral("demo-certificado.p12"));
        passwordFile = folder.filePath(QStringLiteral("demo-certificado.senha"));
        checkTarget(certificate, QStringLiteral("--demo-certificate"), force, "replace it");
        checkTarget(passwordFile, QStringLiteral("--demo-certificate"), force, "replace it");
    }
    // An empty password skips the check because it asks for a generated one, whether the option
    // was left out or given empty.
    if (!opt.rolePassword.isEmpty() && !r13::data::isPlainRolePassword(opt.rolePassword))
        throw Error(QStringLiteral("--role-password: the module accepts only letters, digits, '_', '$' and '#' "
                                   "(ASCII) in the role password"));
    // Recorded before the field is filled, as afterwards a generated password looks the same as a
    // given one.
    const bool generated = opt.rolePassword.isEmpty();
    if (generated)
        opt.rolePassword = r13::plantdb::randomRolePassword();

    QElapsedTimer timer;
    timer.start();
    {
        // The block ends the progress display before anything goes to standard output. The time
        // reported later covers this generation only, not the configuration or the certificate.
        r13::cli::Progress progress(QStringLiteral("demo-db"));
        progress.show(QStringLiteral("making %1 weighings in %2").arg(opt.weighings).arg(out));
        r13::plantdb::generateDemo(out, opt);
    }
    const qint64 ms = timer.elapsed();
    // Only after the database is made: if generation throws, an existing configuration keeps its
    // old role password. This also has to precede writeDemoSignature, because it creates the
    // folder that the certificate files go into.
    if (!config.isEmpty())
        writeConfig(config, opt.rolePassword);
    if (demoCertificate)
        writeDemoSignature(config, certificate, passwordFile);

    QTextStream ts(stdout);
    // Read from the finished file by path, through the same call that the summary command makes.
    ts << r13::plantdb::summaryText(out);
    ts << "Made in " << QString::number(ms / 1000.0, 'f', 1) << " s. Demo user DEMO, password demo.\n";
    if (!config.isEmpty())
        ts << "Role password written to " << config << " ([database] role_password).\n";
    if (demoCertificate)
        ts << "Demo certificate " << certificate << " (self-signed), its password in " << passwordFile
           << ": PDFs are signed ([signature] in " << config << ").\n";
    else if (generated)
        QTextStream(stderr) << "warning: the role password was generated and kept nowhere; pass --write-config FILE "
                               "or --role-password P so that the module can connect\n";
    return 0;
}

// Asks for no user, password or configuration: the path alone is passed on.
int summary(const QStringList &argv)
{
    const r13::cli::Args args(QStringLiteral("summary"), argv, {QStringLiteral("db")});
    args.require({QStringLiteral("db")});
    QTextStream(stdout) << r13::plantdb::summaryText(args.value(QStringLiteral("db")));
    return 0;
}

r13::cli::CommandRegistrar demoReg({QStringLiteral("demo-db"),
                                    QStringLiteral("make the demo plant database (--out FILE [--weighings N] [--seed S] "
                                                   "[--role-password P] [--write-config FILE [--demo-certificate]] [--force]; --force replaces existing files)"),
                                    demoDb, demoUsage});
// Registered without a usage function, unlike demo-db, so its one option is described in the help
// line itself.
r13::cli::CommandRegistrar summaryReg({QStringLiteral("summary"), QStringLiteral("show what a plant database holds (--db FILE)"),
                                       summary});

} // namespace
