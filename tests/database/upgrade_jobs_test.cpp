// The upgrade never touches the print jobs: a million of them come through every step unchanged.
#include "upgrade_fixture.h"

namespace tv::upgradetest {
namespace {

// The row count and, per column, a sum of hashes of (rowid, type, value): any changed, lost or moved value shows.
QString jobsChecksum(const QString& file) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select rowid, * from PrintJobs", -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    std::vector<quint64> sums(columns, 0);
    qint64 count = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++count;
        for (int i = 0; i < columns; ++i) {
            quint64 x =
                1469598103934665603ULL ^ quint64(sqlite3_column_int64(st, 0)) ^ quint64(sqlite3_column_type(st, i));
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            for (int n = sqlite3_column_bytes(st, i); n > 0; --n, ++p)
                x = (x ^ *p) * 1099511628211ULL;
            sums[i] += x;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    QStringList out{QString::number(count)};
    for (quint64 s : sums)
        out << QString::number(s, 16);
    return out.join(QLatin1Char(' '));
}

using JobsTest = UpgradeTest;

TEST_F(JobsTest, AMillionJobsComeThroughEveryStepUnchanged) {
    fixtures::FixtureOptions o;
    o.jobs = 1000000;
    install(OldVersion::V53, o);
    const QString before = jobsChecksum(plog());
    ASSERT_TRUE(before.startsWith(QStringLiteral("1000000 ")));
    open();
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    EXPECT_TRUE(env.prompts().records().empty());
    MainConnection.reset();
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select distinct Ver from StartUp")), "5.72");
    EXPECT_EQ(jobsChecksum(plog()), before);
}

} // namespace
} // namespace tv::upgradetest
