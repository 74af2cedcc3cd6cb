// The plant database as the translator sees it: tables where the session attached their schema,
// and what the routines return; and the translator on a real session with that catalog.
#include "fixture.h"

#include "db/oracle/translator.h"
#include "plantdb/catalog.h"

#include <gtest/gtest.h>

using plantdbtest::Handle;
using plantdbtest::SmallPlant;
using r13::plantdb::PlantCatalog;

TEST(PlantCatalog, FindsTablesWhereTheirSchemaIsAttached)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    const PlantCatalog catalog(h.db());

    const auto familia = catalog.columnsOf(QStringLiteral("talva_pcp"), QStringLiteral("familia"));
    ASSERT_TRUE(familia.has_value());
    ASSERT_FALSE(familia->isEmpty());
    EXPECT_EQ(familia->first().name, QStringLiteral("ID_FAMILIA"));
    // A table without a schema is looked up as SQLite does.
    const auto unqualified = catalog.columnsOf(QString(), QStringLiteral("FAMILIA"));
    ASSERT_TRUE(unqualified.has_value());
    EXPECT_EQ(unqualified->size(), familia->size());
    // The private scratch schema lives in its own in-memory database.
    const auto in = catalog.columnsOf(QStringLiteral("TALVA"), QStringLiteral("CLAUSULA_IN"));
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->size(), 4);
    EXPECT_EQ(in->at(1).declType, QStringLiteral("NUMBER"));
    // A schema the session never attached holds nothing, and neither does the scratch schema
    // hold the plant's tables.
    EXPECT_FALSE(catalog.columnsOf(QStringLiteral("NOWHERE"), QStringLiteral("FAMILIA")).has_value());
    EXPECT_FALSE(catalog.columnsOf(QStringLiteral("TALVA"), QStringLiteral("FAMILIA")).has_value());
    EXPECT_FALSE(catalog.columnsOf(QStringLiteral("TALVA_PCP"), QStringLiteral("x\" ; DROP TABLE FAMILIA --")).has_value());

    EXPECT_EQ(catalog.routineType({QStringLiteral("TALVA"), QStringLiteral("PKG_TALVA"), QStringLiteral("GET_EMPRESA")}),
              QStringLiteral("NUMBER(10)"));
    EXPECT_EQ(catalog.routineType({QStringLiteral("TALVA_PEC"), QStringLiteral("PKG_DESTINO_ABATE"), QStringLiteral("CONCATENA_DESTINO")}),
              QStringLiteral("VARCHAR2(4000)"));
    EXPECT_EQ(catalog.routineType({QStringLiteral("TALVA"), QStringLiteral("SET_NLS_PARAMETERS")}), QString());
}

// The routine's declared result decides how the translation writes it: a whole number joins
// text as it is, an unknown result goes through the number-to-text helper.
TEST(PlantCatalog, RoutineResultsShapeTheTranslation)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    const PlantCatalog catalog(h.db());
    const auto r = r13::oracle::translate(
        QStringLiteral("SELECT TALVA.PKG_TALVA.GET_EMPRESA || '-' || TALVA.SET_NLS_PARAMETERS X FROM DUAL"), catalog);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.translation.sql.contains(QStringLiteral("ifnull(TALVA__PKG_TALVA__GET_EMPRESA(), '')"))) << r.translation.sql.toStdString();
    EXPECT_TRUE(r.translation.sql.contains(QStringLiteral("r13_text(TALVA__SET_NLS_PARAMETERS())"))) << r.translation.sql.toStdString();
}
