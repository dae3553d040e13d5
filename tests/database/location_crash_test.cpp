// A move of the database ended by a kill at any of its steps: the next start finds either the old database with
// everything or the new one with everything, never a new database without the jobs and settings.
#include "location_fixture.h"

#include <QProcess>

namespace tv::locationtest {
namespace {

// With another server's service listed beside the old database, the move reads its jobs in short runs; without,
// in one statement.
class MoveCrashTest : public LocationTest, public ::testing::WithParamInterface<bool> {
protected:
    // What this server's database holds after the fixture's fill, in any database that has it all.
    static std::string Everything(const QString& plog) {
        QStringList parts;
        for (const char* sql :
             {"Select group_concat(UID || ':' || PrinterUsed, ',') from (Select * from PrintJobs order by UID)",
              "Select group_concat(PrinterName || ':' || PricePerPage, ',') from (Select * from PrintCost order by "
              "pkid)",
              "Select (Select count(*) from CustomGroups) || (Select count(*) from CustomRelation) || (Select count(*) "
              "from GlobalGroups) || (Select count(*) from Relation) || (Select count(*) from BPPA)",
              "Select group_concat(MemorizedReportName) from MemorizedReports", "Select count(*) from mmrMonthly",
              "Select (Select count(*) from RegInfo where MName = 'PRINTSRV') || '/' || ifnull((Select BKColor from "
              "StartUp where MName = 'PRINTSRV'), 'none')"})
            parts << QString::fromStdString(text(plog, QString::fromLatin1(sql)));
        return parts.join(QStringLiteral(" | ")).toStdString();
    }
};

TEST_P(MoveCrashTest, AMoveKilledAtAnyStepLeavesOneDatabaseWithEverything) {
    if (GetParam())
        exec(env.dbFolder() + QStringLiteral("stat.mdb"),
             QStringLiteral("Insert into Services (MName) values ('OTHERSRV')"));
    const std::string expected = "1:Front Desk,2:Plotter,3:O'Brien's | Front Desk:0.1,Front Desk:0.2,Plotter:0.5,"
                                 "O'Brien's:0.3 | 11111 | Monthly | 1 | 1/255";
    ASSERT_EQ(Everything(oldPlog()), expected);
    // The folder as the fixture made it, for each run.
    MainConnection.reset();
    StatConnection.reset();
    const QString pristine = folder(QStringLiteral("pristine"));
    QDir().mkpath(pristine);
    for (const char* f : {"plog.mdb", "stat.mdb"})
        ASSERT_TRUE(QFile::copy(env.dbFolder() + QLatin1String(f), pristine + QLatin1String(f)));
    const QString target = folder(QStringLiteral("new place"));

    int k = 1, onOld = 0, onNew = 0;
    for (;; ++k) {
        SCOPED_TRACE(k);
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        for (const char* f : {"plog.mdb", "stat.mdb", "plog.mdb-journal", "plog.ldb", "stat.ldb"})
            QFile::remove(env.dbFolder() + QLatin1String(f));
        for (const char* f : {"plog.mdb", "stat.mdb"}) {
            ASSERT_TRUE(QFile::copy(pristine + QLatin1String(f), env.dbFolder() + QLatin1String(f)));
            QFile::setPermissions(env.dbFolder() + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner);
        }
        setDBPath(env.dbFolder());

        QProcess crash;
        crash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        crash.start(QStringLiteral(MOVE_CRASH_PROGRAM), {env.root(), target, QString::number(k)});
        ASSERT_TRUE(crash.waitForFinished(60000));
        ASSERT_EQ(crash.exitStatus(), QProcess::NormalExit);
        const bool finished = crash.exitCode() == 0;
        ASSERT_TRUE(finished || crash.exitCode() == 3) << crash.exitCode();

        // The next start opens the database the settings name; a transaction cut off is rolled back on opening.
        const QString folderNow = dbPath();
        ASSERT_TRUE(folderNow == env.dbFolder() || folderNow == target) << folderNow.toStdString();
        DBFolder = folderNow;
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        MainConnection.reset();
        StatConnection.reset();
        EXPECT_EQ(Everything(folderNow + QStringLiteral("plog.mdb")), expected);
        (folderNow == target ? onNew : onOld) += 1;
        if (finished)
            break;
    }
    EXPECT_GE(k, 7); // every step of the move was cut
    EXPECT_GE(onOld, 3);
    EXPECT_GE(onNew, 3);
}

INSTANTIATE_TEST_SUITE_P(JobsRead, MoveCrashTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "InShortRuns" : "InOneStatement");
});

} // namespace
} // namespace tv::locationtest
