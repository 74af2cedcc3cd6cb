// The plant database as the translator sees it: tables where the session attached their schema,
// and what the routines return; and the translator on a real session with that catalog.
#include "fixture.h"

#include "core/error.h"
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

// The plant's schemas are all the plant file, so the translation reads them through main (one
// snapshot of the file per statement); the scratch schema is its own database. SQL through the
// plant extension reaches the same rule.
TEST(PlantCatalog, SchemasAreReadWhereTheSessionHoldsThem)
{
    SmallPlant plant;
    Handle h(plant.path(), QStringLiteral("ANA"), QStringLiteral("ana-pw"));
    const PlantCatalog catalog(h.db());
    const struct {
        const char *schema;
        const char *database;
    } cases[] = {{"TALVA_PCP", "main"}, {"talva_pec", "main"}, {"TALVA_FIS", "main"}, {"TALVA_MAT", "main"},
                 {"TALVA_VEN", "main"}, {"TALVA", "TALVA"}, {"NOWHERE", "NOWHERE"}};
    for (const auto &c : cases) {
        EXPECT_EQ(catalog.databaseOf(QLatin1String(c.schema)), QLatin1String(c.database)) << c.schema;
        EXPECT_EQ(h.scalar(QStringLiteral("SELECT r13_schema_database('%1')").arg(QLatin1String(c.schema))).toString(),
                  QLatin1String(c.database))
            << c.schema;
    }

    // Read through main, a guarded table is still named by its schema when the role is missing.
    const auto r = r13::oracle::translate(QStringLiteral("SELECT DESCRICAO FROM TALVA_PCP.FAMILIA"), catalog);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.translation.sql.contains(QStringLiteral("FROM \"main\".\"FAMILIA\""))) << r.translation.sql.toStdString();
    EXPECT_THROW(h.exec(r.translation.sql), r13::DatabaseError);
    EXPECT_TRUE(h.session().lastRefusal().startsWith(
        QStringLiteral("Access to TALVA_PCP.FAMILIA refused: the role TALVA_USER is not enabled on this session")))
        << h.session().lastRefusal().toStdString();
}
