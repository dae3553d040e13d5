// The shared utilities: pauses on the virtual clock, date formats, the retried command, the wait for a settled
// table, list removal, folders and the program's end.
#include "support/TestEnv.h"
#include "core/HandleError.h"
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

TEST(RemoveFromArrayTest, DropsTheTextAndShrinksTheList) {
    struct Case {
        QStringList list;
        const char* text;
        QStringList expected;
    } cases[] = {
        {{"", "a", "b", "c"}, "b", {"", "a", "c"}},
        {{"", "b", "a", "b"}, "b", {"", "a", ""}}, // every occurrence goes; the list still loses one element
        {{"", "a"}, "a", {""}},
        {{""}, "a", {""}}, // only element 0
        {{}, "a", {}},
        {{"", "a", "b"}, "B", {"", "a", "b"}}, // case counts: not in the list, left as it is
        {{"b", "a"}, "b", {"b", "a"}},         // element 0 is not part of the list
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.list.join(QLatin1Char(',')).toStdString() + " - " + c.text);
        RemoveFromArray(QString::fromUtf8(c.text), c.list);
        EXPECT_EQ(c.list, c.expected);
    }
}

TEST(DateFormatTest, SqlDateKeepsSlashesWhateverTheLocale) {
    const QLocale saved;
    const struct {
        QDateTime value;
        const char* expected;
    } dates[] = {
        {QDateTime(QDate(2004, 12, 31), QTime(15, 30)), "12/31/2004"}, // the time is dropped
        {QDateTime(QDate(2004, 3, 5), QTime(0, 0)), "03/05/2004"},     // two-digit month and day
        {QDateTime(QDate(987, 1, 2), QTime(23, 59)), "01/02/0987"},    // four-digit year
    };
    for (const QLocale& l : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Dutch, QLocale::Netherlands),
                             QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(l);
        for (const auto& d : dates) {
            EXPECT_EQ(FormatSQLDate(d.value), QLatin1String(d.expected)) << l.name().toStdString();
            EXPECT_EQ(FormatSQLDate(d.value.date()), QLatin1String(d.expected)) << l.name().toStdString();
        }
    }
    QLocale::setDefault(saved);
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

// A missing input table is tried again, silently, until it appears or 20 seconds have passed; any other failure
// is reported once and ends the tries.
TEST_F(DbUtilitiesTest, ExecuteWithRetry) {
    const struct {
        const char* sql;
        const char* createdLater; // a table made after appearsAfter seconds (nullptr: none)
        double appearsAfter;
        qint64 minMs, maxMs;
        bool reported;
    } cases[] = {
        {"Select count(*) from [PrintJobs]", nullptr, 0, 0, 0, false},
        {"Select count(*) from [mmrLater]", "mmrLater", 3, 3000, 3100, false},
        {"Select count(*) from [mmrNever]", nullptr, 0, 20000, 20100, false},
        {"Selec count(*) from [PrintJobs]", nullptr, 0, 0, 0, true},
        {"Insert into [mmrMissing] values (1)", nullptr, 0, 20000, 20100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        env.prompts().clearRecords();
        if (c.reported)
            env.prompts().expect(Answer::Ok);
        if (c.createdLater)
            env.clock().after(c.appearsAfter, [&] {
                conn.execute(QStringLiteral("Create Table %1 (x INTEGER)").arg(QLatin1String(c.createdLater)));
            });
        const int errorsBefore = UnhandledErrorCount;
        const qint64 start = env.clock().elapsedMs();
        db::Command cmd(conn, QString::fromLatin1(c.sql));
        ExecuteWithRetry(cmd);
        const qint64 took = env.clock().elapsedMs() - start;
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
        // No other handler runs while it waits.
        EXPECT_EQ(env.clock().pauses, 0);
        ASSERT_EQ(env.prompts().records().size(), c.reported ? 1u : 0u);
        EXPECT_EQ(UnhandledErrorCount - errorsBefore, c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("ErrorCode:MRC:2:N")));
        }
    }
}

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
