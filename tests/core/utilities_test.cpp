// The shared utilities: pauses on the virtual clock, date formats, the retried command, the wait for a settled
// table, list removal, folders and the program's end.
#include "support/TestEnv.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "windows/Forms.h"
#include "windows/ReusableCode.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

TEST_F(EnvTest, PauseIsMeasuredAsElapsedTimeAcrossMidnight) {
    auto* c = new VirtualClock(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59, 750)));
    platform().clock.reset(c);
    Pause(0.5f);
    EXPECT_EQ(c->elapsedMs(), 500);
    EXPECT_EQ(c->now(), QDateTime(QDate(2026, 3, 10), QTime(0, 0, 0, 250)));
}

TEST_F(EnvTest, PauseOfZeroReturnsAtOnceWithoutProcessingEvents) {
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    Pause(0);
    Pause(-1);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(env.clock().pauses, 0);
    EXPECT_EQ(env.clock().elapsedMs(), 0);

    Pause(0.2f);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(env.clock().elapsedMs(), 200);
}

// The suite's dates and texts assume the zone and locale the build hands every test; a test that runs without them
// passes or fails by the machine it runs on.
TEST(DateFormatTest, EveryTestRunsInUtcWithUtf8Text) {
    EXPECT_EQ(qEnvironmentVariable("TZ"), "UTC");
    EXPECT_EQ(qEnvironmentVariable("LANG"), "C.UTF-8");
}

TEST(DateFormatTest, ShortDateHasAFourDigitYear) {
    const QLocale saved;
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "9/12/2004"},
        {QLocale(QLocale::German, QLocale::Germany), "12.09.2004"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "12/09/2004"},
        {QLocale(QLocale::Dutch, QLocale::Netherlands), "12-09-2004"},
        {QLocale::c(), "9/12/2004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FormatShortDate(QDateTime(QDate(2004, 9, 12), QTime(15, 7))), QString::fromUtf8(c.expected));
    }
    QLocale::setDefault(saved);
}

class DbUtilitiesTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        conn.setDataSource(env.dbFolder() + QStringLiteral("plog.mdb"));
        conn.setMode(db::Mode::ShareDenyNone);
        conn.open();
    }
    db::Connection conn;
};

TEST_F(DbUtilitiesTest, WaitForStableCount) {
    conn.execute(QStringLiteral("Create Table TempWork (x INTEGER)"));
    // An empty table: one query, no wait.
    EXPECT_TRUE(WaitForStableCount(QStringLiteral("TempWork"), conn));
    EXPECT_EQ(env.clock().pauses, 0);

    // Rows arrive for a while: it returns once two counts half a second apart agree.
    conn.execute(QStringLiteral("Insert into TempWork values (1)"));
    for (double t : {0.2, 0.6, 1.1})
        env.clock().after(t, [&] { conn.execute(QStringLiteral("Insert into TempWork values (2)")); });
    EXPECT_TRUE(WaitForStableCount(QStringLiteral("TempWork"), conn));
    EXPECT_EQ(env.clock().elapsedMs(), 2000);
    EXPECT_TRUE(env.prompts().records().empty());

    // Rows that never stop: it gives up after a minute and says so.
    env.clock().onProcessEvents = [&] { conn.execute(QStringLiteral("Insert into TempWork values (3)")); };
    const qint64 start = env.clock().elapsedMs();
    env.prompts().expect(Answer::Ok);
    EXPECT_FALSE(WaitForStableCount(QStringLiteral("TempWork"), conn));
    env.clock().onProcessEvents = nullptr;
    EXPECT_GE(env.clock().elapsedMs() - start, 60000);
    EXPECT_LT(env.clock().elapsedMs() - start, 61000);
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:MRC:3:N")));
}

TEST_F(EnvTest, GetWindowsDirDropsTheTrailingSeparator) {
    for (auto [folder, expected] : {std::pair{"/opt/win/", "/opt/win"}, {"/opt/win", "/opt/win"}, {"", ""}}) {
        env.systemInfo().windowsFolder = QString::fromUtf8(folder);
        EXPECT_EQ(GetWindowsDir(), QString::fromUtf8(expected)) << folder;
    }
}

TEST_F(EnvTest, BrowseForFolderStartsInTheGivenFolder) {
    env.prompts().expectFolder(QStringLiteral("/srv/chosen"));
    EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Pick"), QStringLiteral("/srv/data/")),
              QStringLiteral("/srv/chosen"));
    EXPECT_EQ(env.prompts().last().start, QStringLiteral("/srv/data"));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Pick"));

    env.prompts().expectFolder(std::nullopt);
    EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Pick"), QStringLiteral("/srv/data")), QString());
}

class MainStandIn : public QWidget, public Form {
public:
    MainStandIn() : Form(this) { setObjectName(QStringLiteral("frmMainMenu")); }
    static inline int unloads = 0;

protected:
    void formUnload() override { ++unloads; }
};

TEST_F(DbUtilitiesTest, CloseAndEndClosesEverythingAndEnds) {
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->setDataSource(conn.dataSource());
    MainConnection->open();
    StatConnection = std::make_shared<db::Connection>(); // never opened
    auto held = MainConnection;
    MainStandIn::unloads = 0;
    Forms::get<MainStandIn>();
    UnloadMainWindowHook = [] { Forms::unload<MainStandIn>(); }; // as the main window sets it when it loads

    CloseAndEnd();
    UnloadMainWindowHook = nullptr;
    EXPECT_FALSE(held->isOpen());
    EXPECT_EQ(MainConnection, nullptr);
    EXPECT_EQ(StatConnection, nullptr);
    EXPECT_EQ(MainStandIn::unloads, 1);
    EXPECT_FALSE(Forms::isLoaded<MainStandIn>());
    EXPECT_EQ(env.programEnd().calls, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
