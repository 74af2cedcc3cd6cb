// Named binds to ODBC's positional markers: one table of texts, each case named.
#include "db/odbc/markers.h"

#include <gtest/gtest.h>

using r13::db::odbc::toMarkers;

// Runs toMarkers on each text and compares the rewritten text, the list of names and, for each
// marker, the index of its name in that list. A name enters the list once, spelled as first met,
// so a repeat adds a marker but no name: in the first case the fourth bind differs from the first
// only in case and the markers are 0, 1, 2, 0.
TEST(OdbcMarkers, NamedBindsBecomePositionalMarkers)
{
    struct Case {
        const char *name, *sql, *sent;
        QStringList names;
        QList<int> markers;
    } cases[] = {
        {"each occurrence is a marker of one name, without regard to case",
         "WHERE (:filtrar_data_abate = 1 AND D BETWEEN :DATA_ABATE AND :DATA_ABATE_FINAL + 0.99999) OR (:FILTRAR_DATA_ABATE = 0)",
         "WHERE (? = 1 AND D BETWEEN ? AND ? + 0.99999) OR (? = 0)",
         {"filtrar_data_abate", "DATA_ABATE", "DATA_ABATE_FINAL"}, {0, 1, 2, 0}},
        {"numbered name", "SELECT DESCRICAO FROM T WHERE C = :1", "SELECT DESCRICAO FROM T WHERE C = ?", {"1"}, {0}},
        {"PL/SQL block", "BEGIN TALVA.PKG_TALVA.SET_EMPRESA(:empresa); END;", "BEGIN TALVA.PKG_TALVA.SET_EMPRESA(?); END;",
         {"empresa"}, {0}},
        {"assignment and double colon stay", "BEGIN x := :a; y := x::int; END;", "BEGIN x := ?; y := x::int; END;", {"a"}, {0}},
        {"colons in quoted texts and names stay",
         "SELECT 'a :b ''c :d''', \"e:f\" FROM DUAL WHERE x = :g", "SELECT 'a :b ''c :d''', \"e:f\" FROM DUAL WHERE x = ?",
         {"g"}, {0}},
        {"colons in comments stay", "SELECT 1 -- :x\nFROM DUAL /* :y */ WHERE z = :Z", "SELECT 1 -- :x\nFROM DUAL /* :y */ WHERE z = ?",
         {"Z"}, {0}},
        {"a lone colon and an unclosed quote", "SELECT a : b, ':c", "SELECT a : b, ':c", {}, {}},
    };
    // EXPECT, not ASSERT, lets the other cases run after one fails, and the case's name tells
    // which it was.
    for (const Case &c : cases) {
        const auto m = toMarkers(QString::fromUtf8(c.sql));
        EXPECT_EQ(m.sql, QString::fromUtf8(c.sent)) << c.name;
        EXPECT_EQ(m.names, c.names) << c.name;
        EXPECT_EQ(m.markers, c.markers) << c.name;
    }
}
