// The fixture generator: the same seed gives the same database, and a report over it gathers every job once per
// group its user is in.
#include "ReportsFixture.h"
#include "support/JobGenerator.h"

#include <QCryptographicHash>

namespace tv::reporttest {
namespace {

// Feeds the rows of six sorted queries, field by field, into one hash, so two databases compare as
// a single value. A null goes in as a marker of its own, which keeps it apart from an empty text.
QByteArray digestOf(db::Connection& c) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The hash depends on the order in which rows arrive, and SQL promises none without an order
    // by, so each query sorts.
    for (const char* sql : {"select * from PrintJobs order by rowid", "select * from PrintCost order by pkid",
                            "select * from Relation order by 1, 2", "select * from CustomRelation order by 1, 2",
                            "select * from GlobalGroups order by 1", "select * from CustomGroups order by 1"}) {
        db::Recordset rs = c.query(QString::fromLatin1(sql));
        for (; !rs.eof(); rs.moveNext())
            for (int i = 0; i < rs.fieldCount(); ++i)
                h.addData(
                    (rs.isNull(i) ? QStringLiteral("<null>") : rs.value(i).toString() + QLatin1Char('|')).toUtf8());
    }
    return h.result();
}

TEST_F(ReportsTest, GeneratorIsRepeatableAndReportsGatherItsJobs) {
    JobGeneratorOptions o;
    o.seed = 7;
    o.jobs = 3000;
    o.printers = 6;
    o.users = 40;
    o.groups = 7;
    o.quotedNames = true;
    o.colorNotSetUpShare = 0;
    const GeneratedJobs data = JobGenerator(o).fill(*c);

    // The second database is filled by a new generator, so the two fills share nothing but the
    // options.
    const QString other = env.root() + QStringLiteral("other.mdb");
    JobGenerator::createDatabase(other);
    const auto c2 = JobGenerator::open(other);
    const GeneratedJobs again = JobGenerator(o).fill(*c2);
    EXPECT_EQ(digestOf(*c), digestOf(*c2));
    EXPECT_EQ(again.pages, data.pages);

    EXPECT_EQ(data.jobs, 3000);
    EXPECT_EQ(count(QStringLiteral("PrintJobs")), 3000);
    EXPECT_EQ(count(QStringLiteral("(select distinct PrinterName from PrintCost)")), 6);
    EXPECT_EQ(count(QStringLiteral("PrintCost")), 6 * 3);
    // The seven groups asked for, plus Everyone, which comes last.
    EXPECT_EQ(data.groups.size(), 8);
    EXPECT_EQ(data.groups.last(), QStringLiteral("<Special> Everyone"));
    EXPECT_TRUE(data.groups.contains(QStringLiteral("<Local> Group 5'")));
    EXPECT_TRUE(data.printers.contains(QStringLiteral("O'Printer 05")));
    EXPECT_GT(count(QStringLiteral("PrintJobs where Color is null or PType is null or PSource is null or Res is null")),
              0);
    // These ends fit 3000 jobs spaced 864 seconds apart over 30 days: the last starts 2999 × 864 s
    // after the first, which is 29 days and 23:45:36.
    EXPECT_EQ(rows(QStringLiteral("select min(PDateTimeStamp), max(PDateTimeStamp) from PrintJobs")),
              QStringList{QStringLiteral("2026-01-01 00:00:00|2026-01-30 23:45:36")});

    // Asserted, because the counts below read the table this run fills.
    ASSERT_TRUE(RunCustomReport(*c, CustomReportView, EverythingTicked(data), ui));
    // Everyone holds every user, so each job comes once for it and once per other group of its user.
    const int64_t expected =
        3000 + count(QStringLiteral("PrintJobs j join Relation r on r.UserName = j.PrintUser and r.GroupName <> "
                                    "'<Special> Everyone'"));
    // A user in two groups besides Everyone gives three rows per job: one from the 3000 and two
    // from the join.
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), expected);
    EXPECT_EQ(count(QStringLiteral("TempCRTable1 where PricePerPage <> 0.05 or OtherInfo <> 'Unknown'")) > 0, true);
    EXPECT_EQ(errorCodes(), QStringList());
}

} // namespace
} // namespace tv::reporttest
