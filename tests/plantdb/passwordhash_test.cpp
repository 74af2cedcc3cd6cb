// PBKDF2-HMAC-SHA256 against published vectors, and the stored hash text.
#include "plantdb/builder/hashpassword.h"
#include "plantdb/passwordhash.h"

#include <gtest/gtest.h>

using namespace r13::plantdb;

// Compares the derived key as lower-case hex, which is what toHex() gives. The counts 1 and 2 tell
// a wrong first round from a wrong chaining of rounds, and 4096 exercises a long run.
TEST(PasswordHash, Pbkdf2MatchesPublishedVectors)
{
    struct Case {
        const char *password, *salt;
        int iterations;
        const char *hex;
    } cases[] = {
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pbkdf2Sha256(c.password, c.salt, c.iterations).toHex(), QByteArray(c.hex)) << c.password << " " << c.iterations;
}

TEST(PasswordHash, StoredHashIsSaltedAndVerifies)
{
    const QString a = hashPassword(QStringLiteral("s3cret"), 1000);
    const QString b = hashPassword(QStringLiteral("s3cret"), 1000);
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_FALSE(a.contains(QStringLiteral("s3cret")));
    // The scheme and the iteration count are part of the stored text, which is why verifyPassword
    // needs no count of its own.
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("s3cret"), a));
    EXPECT_FALSE(verifyPassword(QStringLiteral("S3cret"), a));
    EXPECT_FALSE(verifyPassword(QString(), a));
    // Text that is empty, has no fields, has a count that is not a number or is zero, or names
    // another scheme must give false, not an exception.
    for (const char *bad : {"", "plain", "pbkdf2-sha256$x$AAAA$AAAA", "md5$1$AA$AA", "pbkdf2-sha256$0$AAAA$AAAA"})
        EXPECT_FALSE(verifyPassword(QStringLiteral("s3cret"), QString::fromLatin1(bad))) << bad;
}
