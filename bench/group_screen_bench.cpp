// The group screen with a large directory: filling the group lists with 20,000 local groups, and listing a group
// of 10,000 members, each with the screen shown and laid out. The limit is three times the time of reading the
// same rows into strings directly on the sqlite3 C API.
#include "BenchSupport.h"

#include "windows/Forms.h"
#include "core/PublicDec.h"
#include "groups/screen/frmGrpUsers.h"
#include "platform/Db.h"
#include "platform/Platform.h"
#include "platform/System.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

// All of these go into GlobalGroups; CustomGroups gets nothing from the seeding. The count is
// checked against the screen's list and the direct read alike.
constexpr int kGroups = 20000;
constexpr int kMembers = 10000;
// Must equal the name the seeding loop makes for i = 0, since this is the one group given members.
const QString kBigGroup = QStringLiteral("<Local> group00000");

// Both results go into one list. The seeded names come from the second query; the first still
// costs its preparation and its run.
const char* const kGroupQueries[] = {
    "Select GroupName from CustomGroups where GroupName not like '%<Special>%' and GroupName not like '%<Users>%' "
    "order by GroupName",
    "Select Distinct GroupName from GlobalGroups where GroupName not like '<Users>%' order by GroupName"};
// SQLite ignores case in table names, so relation is the Relation table filled below.
const char* const kMemberQuery = "Select UserName from relation where GroupName = ? order by UserName";

// Filled once and then only listed: unlike a benchmark that copies members, these need no reset,
// and each iteration must give the same counts again.
struct World {
    QTemporaryDir dir;
    QString path;

    World() {
        auto p = std::make_unique<tv::Platform>();
        p->eventLog = std::make_unique<FatalLog>();
        tv::installPlatform(std::move(p));
        path = dir.path() + QStringLiteral("/plog.mdb");
        writeTemplate(path);
        tv::MachineName = QStringLiteral("BENCH");
        openMainConnection(path);
        tv::db::Connection& c = *tv::MainConnection;
        // Holds all 30,000 group and member inserts, so they share one commit.
        tv::db::Transaction tx(c);
        c.execute(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('BENCH', 1, '0', "
                                 "'5.72', 0)"));
        tv::db::Command group(c, QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"));
        for (int i = 0; i < kGroups; ++i)
            group.bind(0, QStringLiteral("<Local> group%1").arg(i, 5, 10, QLatin1Char('0'))).execute();
        tv::db::Command member(c, QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, ?)"));
        for (int i = 0; i < kMembers; ++i)
            member.bind(0, kBigGroup).bind(1, QStringLiteral("user%1").arg(i, 5, 10, QLatin1Char('0'))).execute();
        // The direct benchmarks read through another connection, which sees committed rows only.
        tx.commit();
    }
};

World& world() {
    static World w;
    return w;
}

// The screen shown, as the operator has it.
tv::frmGrpUsers& shownScreen() {
    // Called for its effect: the database is filled and the main connection open before the form
    // is fetched.
    world();
    tv::frmGrpUsers& s = tv::Forms::get<tv::frmGrpUsers>();
    // The second screen benchmark finds the window already visible and skips this. The cost of the
    // first showing stays outside both timed loops.
    if (!s.isVisible()) {
        s.resize(tv::twipsToPixels(8880), tv::twipsToPixels(6360));
        s.show();
        QApplication::processEvents();
    }
    return s;
}

// The same file opened once, with the page cache the db layer gives every connection.
sqlite3* openDirect() {
    // Calling world() here also creates the file when a direct benchmark is the first to run. The
    // caller closes the connection.
    return openRaw(world().path, SQLITE_OPEN_READONLY, kLayerCache);
}

void ScreenFillGroupLists(benchmark::State& state) {
    tv::frmGrpUsers& s = shownScreen();
    for (auto _ : state) {
        s.FillGroupLists();
        // Kept in the timed part, so the pending layout and painting are charged to the iteration
        // that caused them.
        QApplication::processEvents(); // the views lay the items out and paint
        if (s.GroupItems().rowCount() != kGroups)
            state.SkipWithError("group count");
    }
}

void DirectReadGroupNames(benchmark::State& state) {
    sqlite3* db = openDirect();
    for (auto _ : state) {
        QStringList names;
        for (const char* sql : kGroupQueries) {
            // Prepared anew in every iteration, so the time covers preparing as well as reading.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            // The column's text is valid only until the next step, so it is copied into a QString
            // at once.
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        if (names.size() != kGroups)
            state.SkipWithError("group count");
    }
    sqlite3_close(db);
}

void ScreenListMembers(benchmark::State& state) {
    tv::frmGrpUsers& s = shownScreen();
    // PopulateUserList is given no group and works from the highlight, so this must come first.
    // Once is enough, as the loop does not move it.
    s.HighlightGroupRow(s.GroupItems().rowOfKey(kBigGroup));
    for (auto _ : state) {
        s.PopulateUserList();
        QApplication::processEvents();
        if (s.UserItems().rowCount() != kMembers)
            state.SkipWithError("member count");
    }
}

void DirectReadMembers(benchmark::State& state) {
    sqlite3* db = openDirect();
    // Declared outside the loop because SQLITE_STATIC binds the bytes without copying them.
    const QByteArray key = kBigGroup.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kMemberQuery, -1, &st, nullptr);
        // Parameters count from 1 here, but from 0 in the db layer's bind. Length -1 reads up to
        // the terminating zero, which QByteArray supplies.
        sqlite3_bind_text(st, 1, key.constData(), -1, SQLITE_STATIC);
        QStringList names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (names.size() != kMembers)
            state.SkipWithError("member count");
    }
    sqlite3_close(db);
}

// The direct read is registered before its screen counterpart, so the first of these builds the
// world, ahead of its timed loop.
BENCHMARK(DirectReadGroupNames)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenFillGroupLists)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectReadMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenListMembers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The platform has to be chosen before the QApplication is constructed.
    useOffscreenPlatform();
    QApplication app(argc, argv);
    // Two pairs, each looked up by function name and held to a multiple of 3: a direct read of 20
    // ms allows the screen 60 ms.
    FigureReporter reporter([](const FigureReporter& t) {
        printMultipleLine("group lists, 20,000 local groups", "screen", t.time("ScreenFillGroupLists"),
                          t.time("DirectReadGroupNames"), 3);
        printMultipleLine("member list, 10,000 members", "screen", t.time("ScreenListMembers"),
                          t.time("DirectReadMembers"), 3);
    });
    runBenchmarks(argc, argv, &reporter);
    // Destroys the shared form before the QApplication goes at the end of main.
    tv::Forms::unload<tv::frmGrpUsers>();
    return 0;
}
