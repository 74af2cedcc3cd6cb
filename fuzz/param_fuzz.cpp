// Fuzz target for the connection-parameter text and the connect path behind DBSyncXE: any bytes
// must give a connection or a clear error, never a crash, a hang or an escaped exception.
//
// Built two ways: with clang and libFuzzer (-DR13_LIBFUZZER=ON, see run-libfuzzer.sh), or, by
// default, as a standalone randomized driver (g++) that mutates a few seed texts:
//   param_fuzz [--seconds S] [--iterations N] [--seed X]
#include "data/global_library.h"
#include "core/error.h"
#include "library/module.h"
#include "library/paramtext.h"
#include "plantdb/builder/plantfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

struct Plant {
    QTemporaryDir dir;
    QByteArray db;
    Plant()
    {
        db = dir.filePath(QStringLiteral("plant.db")).toUtf8();
        r13::plantdb::CreateOptions opt;
        opt.rolePassword = QStringLiteral("FUZZROLE1");
        opt.users = {{QStringLiteral("ANA"), QStringLiteral("ana-pw"), {1, 2}}};
        opt.hashIterations = 10;
        r13::plantdb::createDatabase(QString::fromUtf8(db), opt);
        const QString config = dir.filePath(QStringLiteral("r13.conf"));
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("[database]\nrole_password=FUZZROLE1\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.close();
        qputenv("R13_CONFIG", config.toUtf8());
        r13::library::loadModule();
    }
};

Plant &plant()
{
    static Plant *p = new Plant;  // lives for the whole run
    return *p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Plant &p = plant();
    if (size == 0)
        return 0;
    // The first byte chooses how much of a good text comes first, so that the fuzzed lines reach
    // the logon and the session set-up too (the first occurrence of a name wins).
    std::string text;
    switch (data[0] % 3) {
    case 0:
        break;
    case 1:
        text = "SERVER NAME=" + p.db.toStdString() + "\r\n";
        break;
    default:
        text = "SERVER NAME=" + p.db.toStdString() + "\r\nUSER NAME=ana\r\nPASSWORD=ana-pw\r\n";
        break;
    }
    text.append(reinterpret_cast<const char *>(data + 1), size - 1);

    try {
        const r13::library::ParamText parsed(QString::fromUtf8(text.data(), qsizetype(text.size())));
        for (const QString &line : parsed.lines())
            if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
                std::abort();  // a line end survived the split
    } catch (...) {
        std::abort();  // reading the text never fails
    }
    try {
        r13::library::DBSyncXE(text.c_str());  // stops at the first NUL, as a host's text does
        r13::library::SetEmpresa(double(data[0]));
        (void)r13::library::sessionInfo();
    } catch (const r13::Error &) {
    }
    // Any other exception type escapes and fails the run.
    return 0;
}

#ifndef R13_LIBFUZZER
#include "randomdriver.h"

int main(int argc, char **argv)
{
    const r13::fuzz::DriverOptions options = r13::fuzz::parseDriverOptions(argc, argv);
    std::printf("param_fuzz: seed %u\n", options.seed);
    std::fflush(stdout);
    const std::string seeds[] = {
        std::string("\x02", 1) + "DEFAULT COMPANY=1",
        std::string("\x02", 1) + "default company=abc\r\n",
        std::string("\x00", 1) + "SERVER NAME=x\rUSER NAME=y\nPASSWORD=z",
        std::string("\x01", 1) + "user name=ANA\npassword=ana-pw\ndefault company=2,5",
        std::string("\x02", 1) + "=\r\n==\r\n\r\r\n\n",
    };
    const std::string pieces[] = {"\r\n", "\r", "\n", "=", "SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY",
                                  "ana", "ANA", "ana-pw", "1", "-1e308", "\xc3\xa7", "\xff", std::string(1, '\0'), "'", "\"", ";"};
    return r13::fuzz::runRandomized("param_fuzz", options, [&](std::mt19937 &rng) {
        std::string s = seeds[rng() % std::size(seeds)];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
            case 0: s.insert(at, pieces[rng() % std::size(pieces)]); break;
            case 1: if (!s.empty() && at < s.size()) s[at] = char(rng()); break;
            case 2: if (at < s.size()) s.erase(at, 1 + rng() % 4); break;
            case 3: s.insert(at, std::string(1 + rng() % 5000, char('A' + rng() % 26))); break;  // long lines
            default: s.insert(at, 1, char(rng())); break;
            }
        }
        return s;
    });
}
#endif
