// Exclusive access for the steps that need it, and what a run does when it cannot have it or a step fails.
#include "upgrade_fixture.h"

#include <QRegularExpression>

namespace tv::upgradetest {
namespace {

const QString k301 = QStringLiteral("Tallyvane was unable to upgrade this installation to Version 5.7.  Please close "
                                    "Tallyvane, and stop all activity to the database by stopping all Tallyvane Server "
                                    "Services, and closing all currently running Tallyvane Server Applications.  Then "
                                    "attempt to run Tallyvane again to attempt the 5.7 Upgrade Routine.");
const QString k302 = QStringLiteral("Error communicating with the Tallyvane Service.  Please go to the Control Panel - "
                                    "Services Applet and attempt stopping/starting service from there.");

class AccessTest : public UpgradeTest {
protected:
    void SetUp() override {
        UpgradeTest::SetUp();
        install(OldVersion::V53);
        before = signature(plog());
        open();
    }
    QStringList texts() { return env.prompts().messageTexts(); }
    void expectUnchanged() {
        EXPECT_EQ(bag(signature(plog())), bag(before));
        EXPECT_EQ(rowsText(plog(), QStringLiteral("Select distinct Ver from StartUp")), "5.3");
    }
    void expectSharedAgain() {
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        EXPECT_EQ(MainConnection->mode(), db::Mode::ShareDenyNone);
    }
    QStringList before;
};

TEST_F(AccessTest, AnUnknownServiceEndsTheRunBeforeAnyStatement) {
    services->services.clear();
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    EXPECT_EQ(texts(), (QStringList{k302, k301}));
    EXPECT_EQ(env.prompts().records()[1].title, QStringLiteral("Tallyvane Upgrade Process"));
    EXPECT_FALSE(ExclusiveAccessGranted);
    expectSharedAgain();
    expectUnchanged();
}

// Another console or service holding the database: 315 and 301, nothing changed, and the service that was
// stopped for the upgrade runs again.
TEST_F(AccessTest, ASecondHolderOfTheDatabaseEndsTheRunAndTheServiceRunsAgain) {
    db::Connection other;
    other.setDataSource(plog());
    other.setMode(db::Mode::ShareDenyNone);
    other.open();
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts()[0].startsWith(QStringLiteral("There was an error attempting to connect exclusively to the "
                                                     "Database:\r\r")));
    EXPECT_EQ(texts()[1], k301);
    EXPECT_EQ(services->calls.filter(QRegularExpression(QStringLiteral("^(stop|start)"))),
              (QStringList{QStringLiteral("stop Tallyvane"), QStringLiteral("start Tallyvane")}));
    EXPECT_EQ(services->service(QStringLiteral("Tallyvane")).state, ServiceState::Running);
    expectSharedAgain();
    other.close();
    expectUnchanged();
}

// A service that does not stop is asked 41 times, half a second apart; the exclusive open is still tried. At the
// end the service, still ending, cannot be started again, and the operator is told so.
TEST_F(AccessTest, AServiceThatNeverStopsIsReportedAndTheUpgradeStillTriesItsOpen) {
    services->service(QStringLiteral("Tallyvane")).neverStops = true;
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    const double start = env.clock().pausedSeconds;
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    ASSERT_EQ(texts().size(), 2);
    EXPECT_TRUE(texts()[0].startsWith(QStringLiteral("Error Stopping Tallyvane Service. You might try stopping and "
                                                     "restarting the service")));
    EXPECT_TRUE(texts()[1].startsWith(QStringLiteral("The Tallyvane service did not end in time")));
    EXPECT_EQ(services->calls.mid(0, 43).count(QStringLiteral("query Tallyvane")), 42); // the first, then 41 polls
    EXPECT_GE(env.clock().pausedSeconds - start, 20.5);
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select distinct Ver from StartUp")), "5.72");
}

// A failing statement rolls its step back: reported once, the operator told which version was not reached,
// no later step, the service running again. The next start finishes the upgrade.
TEST_F(AccessTest, AFailingStepIsUndoneReportedOnceAndTriedAgainAtTheNextStart) {
    int statement = 0;
    UpgradeStatementHook = [&](const QString& version) {
        if (version == QLatin1String("5.5") && ++statement == 3)
            throw db::Error(db::E_FAIL, QStringLiteral("Disk I/O error"));
    };
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));

    ASSERT_EQ(env.eventLog().entries.size(), 1u);
    EXPECT_TRUE(env.eventLog().entries[0].text.startsWith(QStringLiteral("Disk I/O error")));
    EXPECT_TRUE(env.eventLog().entries[0].text.contains(QStringLiteral("ErrorCode:MU:5:N")));
    ASSERT_EQ(texts().size(), 2);
    EXPECT_EQ(texts()[1], QStringLiteral("Tallyvane was unable to upgrade the database to version 5.5.  This upgrade "
                                         "step was undone, so it changed nothing in the database.  Tallyvane will try "
                                         "the upgrade again the next time it starts."));
    EXPECT_EQ(env.prompts().records()[1].title, QStringLiteral("Tallyvane Upgrade Process"));
    expectSharedAgain();
    EXPECT_EQ(services->service(QStringLiteral("Tallyvane")).state, ServiceState::Running);
    // The step to 5.4 stays done; nothing of 5.5 is there.
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select Ver from StartUp")), "5.4\n5.4\n5.4");
    EXPECT_EQ(
        rowsText(plog(), QStringLiteral("Select count(*) from pragma_table_info('StartUp') where name = 'MName'")),
        "0");
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select count(*) from sqlite_master where name = 'TempTable1'")), "1");

    UpgradeStatementHook = nullptr;
    env.eventLog().entries.clear();
    env.prompts().clearRecords();
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.4"));
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_TRUE(env.eventLog().entries.empty());
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select Ver, MName from StartUp")), "5.72|PRINTSRV");
}

// A table a step names that this database never had is reported once and passed over; the step still reaches
// its version.
TEST_F(AccessTest, ATableTheDatabaseNeverHadIsReportedOnceAndPassedOver) {
    MainConnection->execute(QStringLiteral("Drop Table SchedulerService"));
    MainConnection->execute(QStringLiteral("Drop Table LastTimeWritten"));
    env.prompts().expect(Answer::Ok).expect(Answer::Ok);
    EXPECT_EQ(RunDatabaseUpgrades(), QStringLiteral("5.3"));
    QStringList logged;
    for (const auto& e : env.eventLog().entries)
        logged << e.text;
    EXPECT_EQ(logged.join(QLatin1Char('\n')).toStdString(),
              "no such table: SchedulerService       ErrorCode:MU:1.55:N-2147217865\n"
              "no such table: LastTimeWritten       ErrorCode:MU:1.55:N-2147217865");
    EXPECT_EQ(rowsText(plog(), QStringLiteral("Select distinct Ver from StartUp")), "5.72");
}

} // namespace
} // namespace tv::upgradetest
