// Fuzz target for the Oracle-to-SQLite translator: any text must give a translation or a clear
// error, never a crash, a hang or an escaped exception; a translation must be one statement
// SQLite takes (or refuses with an error), and running it on a real plant database session must
// end with rows or an error. The parameter names of the text are read too, as Query does.
//
// Built two ways: with clang and libFuzzer (-DR13_LIBFUZZER=ON, see run-libfuzzer.sh), or, by
// default, as a standalone randomized driver (g++) that mutates the module's own statements:
//   translator_fuzz [--seconds S] [--iterations N] [--seed X] [SEED_DIR ...]
// With no folder given it reads the folders it was built with (the report's SQL texts and
// fuzz/seeds/translator).
#include "core/error.h"
#include "db/oracle/lexer.h"
#include "db/oracle/translator.h"
#include "plantdb/catalog.h"
#include "plantdb/builder/demodata.h"
#include "plantdb/session.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

// A small demo plant database with an open session, the role enabled.
struct Plant {
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    std::unique_ptr<r13::plantdb::Session> session;
    std::unique_ptr<r13::plantdb::PlantCatalog> catalog;

    Plant()
    {
        const QString path = dir.filePath(QStringLiteral("plant.db"));
        r13::plantdb::DemoOptions opt;
        opt.weighings = 300;
        opt.rolePassword = QStringLiteral("FUZZROLE1");
        opt.hashIterations = 10;
        r13::plantdb::generateDemo(path, opt);
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        session = r13::plantdb::openSession(db, QStringLiteral("DEMO"), QStringLiteral("demo"));
        r13::oracle::registerFunctions(db);
        if (sqlite3_exec(db, "SELECT r13_set_role('TALVA_USER', 'FUZZROLE1')", nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        catalog = std::make_unique<r13::plantdb::PlantCatalog>(db);
        // A statement that runs too long (a cross join of the big tables) is cut short.
        sqlite3_progress_handler(db, 100000, [](void *) { return 1; }, nullptr);
    }
};

Plant &plant()
{
    static Plant *p = new Plant;  // lives for the whole run
    return *p;
}

void runTranslation(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK)
        return;
    if (!stmt || (tail && *tail))
        std::abort();  // a translation is exactly one statement
    // Writes are undone, so that every input starts from the same database.
    sqlite3_exec(db, "SAVEPOINT fuzz", nullptr, nullptr, nullptr);
    for (int row = 0; row < 50 && sqlite3_step(stmt) == SQLITE_ROW; ++row) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            sqlite3_column_text(stmt, i);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "ROLLBACK TO fuzz", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE fuzz", nullptr, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Plant &p = plant();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)r13::oracle::bindNames(text);  // never fails
    const r13::oracle::TranslateResult r = r13::oracle::translate(text, *p.catalog);
    if (!r.ok) {
        if (r.error.isEmpty() || r.position < -1 || r.position > text.size())
            std::abort();  // an error names its construct and a place inside the text
        return 0;
    }
    if (r.translation.sql.isEmpty())
        std::abort();
    runTranslation(p.db, r.translation.sql.toUtf8());
    return 0;
}

#ifndef R13_LIBFUZZER
#include "randomdriver.h"

#include <QDir>
#include <vector>

int main(int argc, char **argv)
{
    const r13::fuzz::DriverOptions options = r13::fuzz::parseDriverOptions(argc, argv);
    QStringList dirs = options.rest;  // folders of seed statements
#ifdef R13_FUZZ_SEED_DIRS
    if (dirs.isEmpty())
        dirs = QString::fromUtf8(R13_FUZZ_SEED_DIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
#endif
    std::vector<std::string> seeds;
    for (const QString &d : dirs) {
        const QDir dir(d);
        for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                seeds.push_back(f.readAll().toStdString());
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "translator_fuzz: no seed statements found\n");
        return 2;
    }
    std::printf("translator_fuzz: seed %u, %zu seed statements\n", options.seed, seeds.size());
    std::fflush(stdout);
    // Pieces of the language, so that mutations stay near statements the translator reads.
    const std::string pieces[] = {
        " SELECT ", " FROM ", " WHERE ", " AND ", " OR ", " NOT ", " UNION ALL ", " MINUS ", " INTERSECT ",
        " ORDER BY 1 ", " GROUP BY ", " HAVING ", " DISTINCT ", " IN (", " EXISTS (", " BETWEEN 1 AND ",
        " LIKE '%a%' ", " IS NULL ", " CASE WHEN 1 = 1 THEN ", " ELSE ", " END ", " (+) ", "(", ")", ",", ".",
        "||", "+", "-", "*", "/", "=", "<>", "'", "\"", ":", ":X", ":=", "--", "/*", "*/", ";", "''", "NULL",
        "DECODE(", "NVL(", "NVL2(", "SUBSTR(", "TO_CHAR(", "TO_DATE(", "TO_NUMBER(", "TRUNC(", "ROUND(",
        "COUNT(*)", "SUM(", "MAX(", "ROW_NUMBER() OVER (ORDER BY 1)", "SYSDATE", "USER", "DUAL",
        "TALVA.PKG_TALVA.GET_EMPRESA", "TALVA_PCP.FAMILIA", "'DD/MM/YYYY HH24:MI:SS'", "0.99999", "1e308",
        "-1", "9999999999999999999", "\xc3\xa7", "\xff", std::string(1, '\0'), "\t", "\n",
    };
    return r13::fuzz::runRandomized("translator_fuzz", options, [&](std::mt19937 &rng) {
        std::string s = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 7) {
            case 0:
            case 1: s.insert(at, pieces[rng() % std::size(pieces)]); break;
            case 2: if (at < s.size()) s.erase(at, 1 + rng() % 40); break;
            case 3: if (!s.empty() && at < s.size()) s[at] = char(rng()); break;
            case 4: {  // a slice of another statement
                const std::string &o = seeds[rng() % seeds.size()];
                const std::size_t from = o.empty() ? 0 : rng() % o.size();
                s.insert(at, o.substr(from, 1 + rng() % 200));
                break;
            }
            case 5: {  // deep nesting or a long chain
                const char *const open[] = {"(", "NOT ", "- ", "NVL(", "(SELECT 1 FROM DUAL WHERE "};
                const char *const chain[] = {" AND 1 = 1", "+1", "||'a'", ", 1"};
                const int count = 1 + int(rng() % 3000);
                std::string piece;
                if (rng() % 2) {
                    for (int k = 0; k < count; ++k)
                        piece += open[rng() % std::size(open)];
                } else {
                    const char *c = chain[rng() % std::size(chain)];
                    for (int k = 0; k < count; ++k)
                        piece += c;
                }
                s.insert(at, piece);
                break;
            }
            default: {  // a repeated span
                if (s.empty())
                    break;
                const std::size_t len = 1 + rng() % std::min<std::size_t>(s.size(), 64);
                const std::size_t from = rng() % (s.size() - len + 1);
                s.insert(at, s.substr(from, len));
                break;
            }
            }
        }
        return s;
    });
}
#endif
