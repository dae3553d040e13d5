// Every older database format reaches the tables of a new database, with its rows intact.
#include "upgrade_fixture.h"

namespace tv::upgradetest {
namespace {

// A fresh database's signature against an upgraded one: tables the console no longer has (SchedulerService,
// LastTimeWritten) and the roster's older columns are the old database's own and stay.
QStringList comparable(QStringList sig) {
    // signature() writes table and column names in lower case, so the prefixes are lower case too.
    // A bare table name drops both its column lines and its "unique(...)" lines; "reginfo.regname"
    // and "reginfo.regkey" drop just those columns, and the rest of RegInfo is still compared.
    sig.erase(std::remove_if(sig.begin(), sig.end(),
                             [](const QString& l) {
                                 return l.startsWith(QLatin1String("schedulerservice")) ||
                                        l.startsWith(QLatin1String("lasttimewritten")) ||
                                        l.startsWith(QLatin1String("reginfo.regname")) ||
                                        l.startsWith(QLatin1String("reginfo.regkey"));
                             }),
              sig.end());
    return sig;
}

using GoldenTest = UpgradeTest;

// Installs each old format over the previous one in the same folder, runs the upgrade, then
// compares the file's signature with that of tplog.mdb and its rows with what the fixture put in.
// State shared by the cases has to be cleared by hand between them.
TEST_F(GoldenTest, EveryOlderFormatReachesTheCurrentTablesWithItsRowsIntact) {
    const QString longName = QStringLiteral("<Custom>") + fixtures::LongGroupTail();
    const QStringList freshSignature = comparable(signature(tplog()));
    // Pins the reference before it is used. signature() gives an empty list for a file it cannot
    // read, and two empty lists would compare equal. The names of a unique index's columns are
    // sorted, hence groupname before username.
    ASSERT_TRUE(freshSignature.contains(QStringLiteral("startup.mname char(100) NOCASE")));
    ASSERT_TRUE(freshSignature.contains(QStringLiteral("relation unique(groupname,username)")));
    // result is the version the run found at its start, not the one it reached: all six formats
    // end at 5.72. It is empty for the two formats below 5.3. From 5.7 the remaining step works
    // without stopping the service.
    const struct {
        OldVersion version;
        const char* result;
        bool stopsService;
    } cases[] = {{OldVersion::Below53Of5, "", true}, {OldVersion::Below53Of7, "", true},
                 {OldVersion::V53, "5.3", true},     {OldVersion::V54, "5.4", true},
                 {OldVersion::V55, "5.5", true},     {OldVersion::V57, "5.7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fixtures::VersionName(c.version).toStdString());
        install(c.version);
        // The old file must differ from the reference first; otherwise the equality after the run
        // would prove nothing about the upgrade.
        ASSERT_NE(bag(comparable(signature(plog()))), bag(freshSignature));
        // The service manager and the event log live as long as the test. Without this, the "stop
        // Tallyvane" of the 5.5 case would still be listed when the 5.7 case expects none.
        services->calls.clear();
        env.eventLog().entries.clear();
        open();

        EXPECT_EQ(RunDatabaseUpgrades(), QLatin1String(c.result));
        EXPECT_TRUE(env.prompts().records().empty())
            << env.prompts().messageTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(env.eventLog().entries.empty());
        EXPECT_EQ(services->calls.contains(QStringLiteral("stop Tallyvane")), c.stopsService);
        // Most cases go through an exclusive open, so the run has to hand back a connection that
        // is open and shared again. ASSERT, because the next line dereferences it.
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        EXPECT_EQ(MainConnection->mode(), db::Mode::ShareDenyNone);
        MainConnection->close();

        EXPECT_EQ(bag(comparable(signature(plog()))), bag(freshSignature));
        // rowsText returns every row, so a single expected line also proves that one StartUp row
        // is left.
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select MName, Ver, GroupSync from StartUp")),
                  bag(QStringList{QStringLiteral("PRINTSRV|5.72|1")}));
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select complete from Upd")), bag(QStringList{QStringLiteral("14")}));
        // The apostrophes would break a statement that pasted the names in unescaped, and longName
        // would show up a column that cuts its text. Order does not matter, since both sides are
        // sorted.
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select GroupName from CustomGroups")),
                  bag((QStringList{QStringLiteral("<Custom>O'Brien's Team"), longName, QStringLiteral("<Custom>Sales"),
                                   QStringLiteral("<Special> Everyone")})));
        EXPECT_EQ(
            rowsText(plog(), QStringLiteral("Select GroupName from GlobalGroups")),
            bag((QStringList{QStringLiteral("<Global>Domain Users"), QStringLiteral("<Global>Print Operators")})));
        EXPECT_EQ(
            rowsText(plog(), QStringLiteral("Select GroupName, UserName from CustomRelation")),
            bag((QStringList{QStringLiteral("<Custom>O'Brien's Team|d'Arcy"), longName + QStringLiteral("|bob"),
                             QStringLiteral("<Custom>Sales|alice"), QStringLiteral("<Global>Domain Users|carol")})));
        // Before 5.4 every membership row goes; the next group synchronisation writes them again.
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select GroupName, UserName from Relation")),
                  bag(c.version <= OldVersion::V53 ? QStringList()
                                                   : (QStringList{QStringLiteral("<Custom>Sales|alice"),
                                                                  QStringLiteral("<Global>Domain Users|bob"),
                                                                  QStringLiteral("<Global>Domain Users|carol")})));
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select MemorizedReportName from MemorizedReports")),
                  bag((QStringList{QStringLiteral("Daily"), QStringLiteral("O'Hara's report")})));
        // RegName and RegKey are left out by comparable(), so this query is what shows that the
        // columns and their values are still there. The next two queries do the same for
        // SchedulerService and LastTimeWritten.
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select RegName, RegKey, MName from RegInfo")),
                  bag(QStringList{QStringLiteral("Tallyvane|0001|PRINTSRV")}));
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select MName, NewSchedule from SchedulerService")),
                  bag(QStringList{QStringLiteral("PRINTSRV|0")}));
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select MName from LastTimeWritten")),
                  bag(QStringList{QStringLiteral("PRINTSRV")}));
        EXPECT_EQ(scalar(plog(), QStringLiteral("Select count(*) from PrintJobs")), QStringLiteral("25"));
        EXPECT_EQ(scalar(plog(), QStringLiteral("Select count(*) from PrintCost")), QStringLiteral("2"));
        // Drops whatever a failing case showed, so that its prompts do not fail the next case as
        // well.
        env.prompts().clearRecords();
    }
}

// The page-count columns come with the step to 5.3 only where StartUp had five columns; six or seven columns
// keep the values they hold.
TEST_F(GoldenTest, PageCountColumnsComeOnlyToAStartUpOfFiveColumns) {
    // The first two values tell the cases apart: 65748 and 1 come with the columns the step adds,
    // 50000 and 0 are what the seven-column StartUp already held. The three date columns read 0 in
    // both.
    for (auto [version, expected] :
         {std::pair{OldVersion::Below53Of5, "65748|1|0|0|0"}, std::pair{OldVersion::Below53Of7, "50000|0|0|0|0"}}) {
        install(version);
        open();
        RunDatabaseUpgrades();
        MainConnection->close();
        EXPECT_EQ(scalar(plog(), QStringLiteral("Select BPPADefault, BPPASwitch, SDateType, SDateNum, EDateNum from "
                                                "StartUp")),
                  QLatin1String(expected));
    }
}

} // namespace
} // namespace tv::upgradetest
