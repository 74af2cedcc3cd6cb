// Every door that writes a PDF signs it when the module configuration has a [signature] group:
// the command line's render (also into a FIFO), the module's headless export in r13-host, the
// preview's PDF button; --no-sign makes a draft. A certificate that cannot sign stops the run
// with its message, and no file is left where the PDF would have been.
#include "r13run.h"
#include "signingtest.h"

#include "data/moduleconfig.h"
#include "forms/u_preview7.h"
#include "reportengine/datapipeline.h"
#include "reportengine/report.h"

#include <QLabel>
#include <QSettings>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace r13;
using namespace r13::test;

namespace {

// A small demo plant whose configuration signs with the demo certificate, as the README's one
// command makes it.
class SigningPlant {
public:
    SigningPlant()
    {
        db = dir.filePath(QStringLiteral("plant.db"));
        config = dir.filePath(QStringLiteral("r13.conf"));
        const ChildRun r = runR13({QStringLiteral("demo-db"), QStringLiteral("--out"), db, QStringLiteral("--weighings"),
                                   QStringLiteral("500"), QStringLiteral("--write-config"), config,
                                   QStringLiteral("--demo-certificate")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QStringList render(const QString &pdf) const
    {
        return {QStringLiteral("render"), QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                QStringLiteral("--password"), QStringLiteral("demo"), QStringLiteral("--line"), QStringLiteral("1"),
                QStringLiteral("--slaughter-filter"), QStringLiteral("0"), QStringLiteral("--pdf"), pdf};
    }
    QStringList host(const QString &pdf) const
    {
        return {QStringLiteral("--server"), db, QStringLiteral("--user"), QStringLiteral("DEMO"), QStringLiteral("--password"),
                QStringLiteral("demo"), QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--quiet"),
                QStringLiteral("--export"), pdf};
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString db, config;
};

ChildRun runHost(const QStringList &args, const QString &config)
{
    QProcess p;
    prepare(p, config);
    p.start(QStringLiteral(R13_HOST_PROGRAM), args);
    ChildRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return QString::number(st.st_mode & 0777, 8);
}

TEST(SignedDoors, DemoCertificateSignsEveryDoorAndNoSignMakesADraft)
{
    if (!haveCheckers())
        GTEST_SKIP() << "pdfsig or openssl missing";
    SigningPlant plant;
    // The demo's certificate and its password file, private to their owner, named by the
    // configuration relative to its folder.
    EXPECT_EQ(modeOf(plant.path(QStringLiteral("demo-certificado.p12"))), QStringLiteral("600"));
    EXPECT_EQ(modeOf(plant.path(QStringLiteral("demo-certificado.senha"))), QStringLiteral("600"));
    EXPECT_EQ(modeOf(plant.config), QStringLiteral("600"));
    const QSettings settings(plant.config, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("signature/certificate")).toString(), QStringLiteral("demo-certificado.p12"));
    const QByteArray password = readFile(plant.path(QStringLiteral("demo-certificado.senha"))).trimmed();
    EXPECT_FALSE(readFile(plant.config).contains(password)) << "the configuration must not hold the password";

    struct Door {
        const char *name;
        bool host;
        QStringList extra;
        bool signedPdf;
    } doors[] = {
        {"r13 render --pdf", false, {}, true},
        {"r13 render --pdf --no-sign", false, {QStringLiteral("--no-sign")}, false},
        {"r13-host --export", true, {}, true},
        {"r13-host --export --no-sign", true, {QStringLiteral("--no-sign")}, false},
    };
    int n = 0;
    for (const Door &d : doors) {
        SCOPED_TRACE(d.name);
        const QString pdf = plant.path(QStringLiteral("r%1.pdf").arg(++n));
        const ChildRun r = d.host ? runHost(plant.host(pdf) + d.extra, plant.config)
                                  : runR13(plant.render(pdf) + d.extra, plant.config);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(password) || r.err.contains(password)) << "the password shows";
        const QString report = pdfsig(pdf);
        if (d.signedPdf) {
            EXPECT_TRUE(report.contains(QStringLiteral("Signature is Valid."))) << report.toStdString();
            EXPECT_TRUE(report.contains(QStringLiteral("Total document signed"))) << report.toStdString();
            // The location is the session's company, the reason the report's title.
            const QByteArray bytes = readFile(pdf);
            EXPECT_TRUE(bytes.contains("/Location <FEFF0046005200490047")) << "no company as the location";  // "FRIG"
            EXPECT_TRUE(bytes.contains("/Reason <FEFF004D00610070")) << "no reason";  // "Map"
        } else {
            EXPECT_TRUE(report.contains(QStringLiteral("does not contain any signatures"))) << report.toStdString();
        }
    }
}

// No door writes a report onto a file the run reads: not the certificate (a bought one may have no
// copy), not its password file, not the user's password file, not r13-host's parameter and filter
// files; whatever the format, signed or not, and whatever name reaches them. Refused before the run,
// with every file as it was and nothing left beside it.
TEST(SignedDoors, TheCertificateAndThePasswordFilesAreNeverTargets)
{
    SigningPlant plant;
    const QString certificate = plant.path(QStringLiteral("demo-certificado.p12"));
    const QString certificatePassword = plant.path(QStringLiteral("demo-certificado.senha"));
    const QString userPassword = plant.path(QStringLiteral("user.senha"));
    const QString params = plant.path(QStringLiteral("params.txt")), filters = plant.path(QStringLiteral("filters.txt"));
    writeFile(userPassword, "demo\n");
    writeFile(params, QStringLiteral("SERVER NAME=%1\nUSER NAME=DEMO\nPASSWORD=demo\nDEFAULT COMPANY=1\n").arg(plant.db).toUtf8());
    writeFile(filters, "LINHA=1\nFILTRAR_DATA_ABATE=0\n");
    for (const QString &f : {userPassword, params})
        ASSERT_TRUE(QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString certificateLink = plant.path(QStringLiteral("certificate-link.pdf"));
    ASSERT_EQ(::symlink(QFile::encodeName(certificate).constData(), QFile::encodeName(certificateLink).constData()), 0);

    const QStringList files{certificate, certificatePassword, userPassword, params, filters, plant.db, plant.config};
    QList<QByteArray> before;
    for (const QString &f : files)
        before << readFile(f);
    const QStringList folderBefore = QDir(plant.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const QStringList r13Run{QStringLiteral("render"), QStringLiteral("--db"), plant.db, QStringLiteral("--user"),
                             QStringLiteral("DEMO"), QStringLiteral("--password-file"), userPassword, QStringLiteral("--line"),
                             QStringLiteral("1"), QStringLiteral("--slaughter-filter"), QStringLiteral("0")};
    struct Door {
        const char *name;
        bool host;
        QStringList options;  // the target follows the last one
    } doors[] = {
        {"r13 render --pdf (signed)", false, {QStringLiteral("--pdf")}},
        {"r13 render --no-sign --pdf", false, {QStringLiteral("--no-sign"), QStringLiteral("--pdf")}},
        {"r13 render --xlsx", false, {QStringLiteral("--xlsx")}},
        {"r13-host --export (signed)", true, {QStringLiteral("--export")}},
        {"r13-host --no-sign --export", true, {QStringLiteral("--no-sign"), QStringLiteral("--export")}},
        {"r13-host --format xlsx --export", true, {QStringLiteral("--format"), QStringLiteral("xlsx"), QStringLiteral("--export")}},
    };
    struct Target {
        const char *name;
        QString path;
        bool readByR13, readByHost;
    } targets[] = {
        {"the certificate", certificate, true, true},
        {"a link to the certificate", certificateLink, true, true},
        {"the certificate's password file", certificatePassword, true, true},
        {"the user's --password-file", userPassword, true, false},
        {"r13-host's parameter file", params, false, true},
        {"r13-host's filter file", filters, false, true},
    };
    for (const Target &t : targets) {
        for (const Door &d : doors) {
            if (!(d.host ? t.readByHost : t.readByR13))
                continue;
            SCOPED_TRACE(std::string(t.name) + " by " + d.name);
            const ChildRun r = d.host ? runHost(QStringList{QStringLiteral("--params"), params, QStringLiteral("--filters"),
                                                            filters, QStringLiteral("--quiet")} + d.options << t.path,
                                                plant.config)
                                      : runR13(r13Run + d.options << t.path, plant.config);
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains("which this run reads")) << r.err.toStdString();
            for (int i = 0; i < files.size(); ++i)
                EXPECT_EQ(readFile(files[i]), before[i]) << files[i].toStdString() << " changed";
            EXPECT_EQ(QDir(plant.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folderBefore);
        }
    }
    // The same run onto a file of its own signs as before.
    const ChildRun ok = runR13(QStringList(r13Run) << QStringLiteral("--pdf") << plant.path(QStringLiteral("ok.pdf")), plant.config);
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains("signed by")) << ok.out.toStdString();
}

// Signing needs the whole file: for a FIFO the PDF is made and signed in a private temporary
// file, then copied into the FIFO whole; the reader gets a PDF whose signature verifies.
TEST(SignedDoors, SignedPdfIntoAFifoArrivesWholeAndVerifies)
{
    if (!haveCheckers())
        GTEST_SKIP() << "pdfsig or openssl missing";
    SigningPlant plant;
    const QString fifo = plant.path(QStringLiteral("relatorio-fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
        char buf[65536];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, buf, sizeof buf)) > 0)
            received.append(buf, got);
        if (fd >= 0)
            ::close(fd);
    });
    const ChildRun r = runR13(plant.render(fifo), plant.config);
    reader.join();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString copy = plant.path(QStringLiteral("recebido.pdf"));
    putFile(copy, received);
    const QString report = pdfsig(copy);
    EXPECT_TRUE(report.contains(QStringLiteral("Signature is Valid."))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Total document signed"))) << report.toStdString();
}

// Each bad setting: the run fails with the setting's message, on both doors, and neither the PDF
// nor any temporary file is left.
TEST(SignedDoors, CertificateThatCannotSignLeavesNoFile)
{
    SigningPlant plant;
    const QString passwordFile = plant.path(QStringLiteral("demo-certificado.senha"));
    const QByteArray password = readFile(passwordFile);
    struct Case {
        const char *name;
        std::function<void()> spoil;
        const char *message;
    } cases[] = {
        {"password file readable by the group",
         [&] { QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup); },
         "está aberto a outros usuários"},
        {"wrong password", [&] { putFile(passwordFile, "errada\n"); }, "está incorreta"},
        {"certificate missing",
         [&] { QFile::rename(plant.path(QStringLiteral("demo-certificado.p12")), plant.path(QStringLiteral("outro.p12"))); },
         "não existe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const QStringList before = QDir(plant.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QString pdf = plant.path(QStringLiteral("relatorio.pdf"));
        const ChildRun r = runR13(plant.render(pdf), plant.config);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        const ChildRun h = runHost(plant.host(pdf), plant.config);
        EXPECT_EQ(h.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(h.err).contains(QString::fromUtf8(c.message))) << h.err.toStdString();
        EXPECT_EQ(QDir(plant.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << "something was left behind";
        // Put it right again for the next case.
        QFile::rename(plant.path(QStringLiteral("outro.p12")), plant.path(QStringLiteral("demo-certificado.p12")));
        putFile(passwordFile, password);
        QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// The preview's PDF button asks its signer source once per PDF, and the PDF it writes verifies.
const char *const kTemplate = R"json({"name": "preview",
 "settings": {"pipeline": "data",
   "texts": {"laying": "Gerando página %1...", "finished": "%1 página(s)", "viewerPage": "Página %1 de %2"}},
 "bands": [
  {"name": "detail", "kind": "detail", "height": 20, "elements": [
    {"name": "line", "kind": "dataText", "field": "TEXTO", "box": [10, 5, 80, 6]}]}]})json";

class Lines : public reportengine::DataPipeline {
public:
    int rowCount() const override { return 30; }
    int fieldIndex(const QString &name) const override { return name.compare("TEXTO", Qt::CaseInsensitive) ? -1 : 0; }
    Variant value(int row, int) const override { return Variant::fromString(QStringLiteral("Linha %1").arg(row + 1)); }
};

// The preview window showing a report of those lines.
struct LinesPreview {
    reportengine::Report report;
    Lines lines;
    forms::TCF_Preview7 window;
    LinesPreview()
    {
        report.loadTemplate(kTemplate, "preview.json");
        report.setPipeline("data", &lines);
        window.attach(&report);
    }
};

TEST(SignedDoors, PreviewPdfButtonSignsWithItsSource)
{
    if (!haveCheckers())
        GTEST_SKIP() << "pdfsig or openssl missing";
    QTemporaryDir dir;
    const Certificate cert = makeCertificate(dir, QStringLiteral("empresa"));
    LinesPreview preview;
    forms::TCF_Preview7 &window = preview.window;
    int asked = 0;
    window.setPdfSignerSource([&] {
        ++asked;
        return openSigner(cert);
    });
    const QString pdf = dir.filePath(QStringLiteral("previa.pdf"));
    window.exportPdf(pdf);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(pdfsig(pdf).contains(QStringLiteral("Signature is Valid.")));
    EXPECT_TRUE(window.L_Status->text().startsWith(QStringLiteral("PDF assinado gravado em"))) << window.L_Status->text().toStdString();

    // A source that refuses: the message goes up, and no file is written.
    window.setPdfSignerSource([]() -> std::unique_ptr<reportengine::PdfSigner> {
        throw reportengine::SignatureError(QStringLiteral("A senha do certificado digital x está incorreta."));
    });
    const QString refused = dir.filePath(QStringLiteral("recusado.pdf"));
    EXPECT_THROW(window.exportPdf(refused), reportengine::SignatureError);
    EXPECT_FALSE(QFile::exists(refused));
    // The status line says how it ended, not that it is still writing.
    EXPECT_EQ(window.L_Status->text(), QStringLiteral("O PDF não foi gravado"));

    // The same when the file cannot be written.
    window.setPdfSignerSource(nullptr);
    EXPECT_THROW(window.exportPdf(dir.filePath(QStringLiteral("sem-pasta/relatorio.pdf"))), Error);
    EXPECT_EQ(window.L_Status->text(), QStringLiteral("O PDF não foi gravado"));
}

// The preview's PDF button refuses the certificate and its password file as every door does: they
// are known from the moment the configuration is read (at connection), signed run or not.
TEST(SignedDoors, ThePreviewsPdfButtonNeverWritesOntoTheCertificate)
{
    SigningPlant plant;
    qputenv("R13_CONFIG", QFile::encodeName(plant.config));
    struct Unset {
        ~Unset() { qunsetenv("R13_CONFIG"); }
    } unset;
    data::rolePassword();  // what connecting does
    LinesPreview preview;
    forms::TCF_Preview7 &window = preview.window;
    for (const char *name : {"demo-certificado.p12", "demo-certificado.senha"}) {
        SCOPED_TRACE(name);
        const QString target = plant.path(QString::fromLatin1(name));
        const QByteArray before = readFile(target);
        try {
            window.exportPdf(target);
            ADD_FAILURE() << "written";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("which this run reads"))) << e.message().toStdString();
        }
        EXPECT_EQ(readFile(target), before);
    }
}

} // namespace
