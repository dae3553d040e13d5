// A group of 10,000 members dropped on a custom group of the group screen: the question answered Yes, the members
// read, each looked up in both membership tables and written to both in one transaction, and the target listed.
// The limit is three times the same lookups and inserts prepared once on the sqlite3 C API in one transaction.
#include "BenchSupport.h"

#include "windows/Forms.h"
#include "core/PublicDec.h"
#include "windows/GroupModels.h"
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

// Used twice: as the number of users seeded in the source group, and as the count each benchmark
// demands after a copy.
constexpr int kMembers = 10000;
const QString kSource = QStringLiteral("<Local> everybody");
const QString kTarget = QStringLiteral("<Custom>Copied");

// One database file serves both benchmarks. The screen reaches it through tv::MainConnection, the
// direct side through a connection of its own on the same path. The source group stays as seeded;
// only the target is emptied between iterations.
struct World {
    QTemporaryDir dir;
    QString path;
    QStringList names;

    World() {
        auto p = std::make_unique<tv::Platform>();
        p->eventLog = std::make_unique<FatalLog>();
        p->prompts = std::make_unique<AnsweringPrompts>(tv::Answer::Yes); // the copy question
        tv::installPlatform(std::move(p));
        path = dir.path() + QStringLiteral("/plog.mdb");
        writeTemplate(path);
        tv::MachineName = QStringLiteral("BENCH");
        openMainConnection(path);
        tv::db::Connection& c = *tv::MainConnection;
        // One transaction around the seeding, so the 10,000 member rows cost a single commit.
        tv::db::Transaction tx(c);
        c.execute(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('BENCH', 1, '0', "
                                 "'5.72', 0)"));
        tv::db::Command(c, QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"))
            .bind(0, kSource)
            .execute();
        tv::db::Command(c, QStringLiteral("Insert into CustomGroups (GroupName) Values (?)"))
            .bind(0, kTarget)
            .execute();
        // 'Null' is a four-letter text here, not SQL NULL. The placeholder goes into Relation
        // only, so copied(), which counts CustomRelation, needs no condition to leave it out.
        tv::db::Command(c, QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, 'Null')"))
            .bind(0, kTarget)
            .execute();
        tv::db::Command member(c, QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, ?)"));
        for (int i = 0; i < kMembers; ++i) {
            // Padded to five digits: 42 becomes user00042. The list is kept because the direct
            // benchmark walks the same names.
            names << QStringLiteral("user%1").arg(i, 5, 10, QLatin1Char('0'));
            member.bind(0, kSource).bind(1, names.last()).execute();
        }
        tx.commit();
    }

    // The target as it was: its placeholder only.
    void reset() {
        tv::db::Connection& c = *tv::MainConnection;
        tv::db::Transaction tx(c);
        // A table name cannot be a bound parameter, so it is put into the text; the group name is
        // bound.
        for (const char* table : {"CustomRelation", "Relation"})
            tv::db::Command(
                c,
                QStringLiteral("Delete from %1 where GroupName = ? and UserName <> 'Null'").arg(QLatin1String(table)))
                .bind(0, kTarget)
                .execute();
        // Has to be committed before the direct side starts, as its BEGIN IMMEDIATE needs the
        // write lock.
        tx.commit();
    }
    // Reads through the main connection, so after the direct benchmark it counts rows another
    // connection committed. A count(*) gives a row even when nothing matches.
    int copied() {
        tv::db::Command cmd(*tv::MainConnection,
                            QStringLiteral("Select count(*) from CustomRelation where GroupName = ?"));
        cmd.bind(0, kTarget);
        return int(cmd.query().getInt64(0));
    }
};

World& world() {
    // Built on the first call, before that benchmark's timed loop, and shared by the next one.
    static World w;
    return w;
}

void ScreenDropGroup(benchmark::State& state) {
    World& w = world();
    tv::frmGrpUsers& s = tv::Forms::get<tv::frmGrpUsers>();
    s.resize(tv::twipsToPixels(8880), tv::twipsToPixels(6360));
    s.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, a second iteration would find the members already in the target and have
        // nothing to insert.
        w.reset();
        // The press on the dragged group lists it.
        s.HighlightGroupRow(s.GroupItems().rowOfKey(kSource));
        s.PopulateUserList();
        // Lays out the source's list while the clock is stopped, so that work does not fall into
        // the drop's time.
        QApplication::processEvents();
        state.ResumeTiming();

        s.DropOnGroup({tv::groups::DragPayload::Kind::Group, kSource, {}}, kTarget);
        QApplication::processEvents(); // the target's 10,000 members laid out

        state.PauseTiming();
        // Checks the stored rows and the list shown. The list must hold exactly 10,000, so the
        // target's placeholder may not appear in it.
        if (w.copied() != kMembers || s.UserItems().rowCount() != kMembers)
            state.SkipWithError("not every member was copied");
        state.ResumeTiming();
    }
}

void DirectLookupsAndInserts(benchmark::State& state) {
    World& w = world();
    sqlite3* db = openRaw(w.path, SQLITE_OPEN_READWRITE, kLayerCache | kBusyWait);
    // The order matters: the loops below use 0 and 1 as lookups and 2 and 3 as inserts.
    const char* const sql[4] = {"select * from CustomRelation where GroupName=? and UserName=?",
                                "select * from Relation where GroupName=? and UserName=?",
                                "Insert into CustomRelation (GroupName,UserName) values (?,?)",
                                "Insert into Relation (GroupName,UserName) values (?,?)"};
    // SQLITE_STATIC makes SQLite read these bytes in place, so they must outlive the steps that
    // use them.
    const QByteArray group = kTarget.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();

        // Takes the write lock before the first lookup, instead of moving from reading to writing
        // at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st[4] = {};
        for (int i = 0; i < 4; ++i)
            sqlite3_prepare_v2(db, sql[i], -1, &st[i], nullptr);
        for (const QString& name : w.names) {
            const QByteArray user = name.toUtf8();
            bool member = false;
            // Stops at the first table that has the member. After a reset neither has, so each
            // name costs two lookups and two inserts: 40,000 steps for 10,000 members.
            for (int i = 0; i < 2 && !member; ++i) {
                sqlite3_bind_text(st[i], 1, group.constData(), int(group.size()), SQLITE_STATIC);
                sqlite3_bind_text(st[i], 2, user.constData(), int(user.size()), SQLITE_STATIC);
                member = sqlite3_step(st[i]) == SQLITE_ROW;
                // A statement that has been stepped must be reset before it can be bound again.
                sqlite3_reset(st[i]);
            }
            if (member)
                continue;
            for (int i = 2; i < 4; ++i) {
                sqlite3_bind_text(st[i], 1, group.constData(), int(group.size()), SQLITE_STATIC);
                sqlite3_bind_text(st[i], 2, user.constData(), int(user.size()), SQLITE_STATIC);
                if (sqlite3_step(st[i]) != SQLITE_DONE)
                    state.SkipWithError(sqlite3_errmsg(db));
                sqlite3_reset(st[i]);
            }
        }
        // sqlite3_close refuses a connection that still has statements, so each iteration
        // finalizes its four.
        for (sqlite3_stmt* s : st)
            sqlite3_finalize(s);
        // Inside the timed part, so the cost of the commit counts.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        if (w.copied() != kMembers)
            state.SkipWithError("not every member was copied");
        state.ResumeTiming();
    }
    sqlite3_close(db);
}

BENCHMARK(DirectLookupsAndInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenDropGroup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which loads its platform plugin when constructed.
    useOffscreenPlatform();
    QApplication app(argc, argv);
    // The times are found by the benchmark functions' names, so renaming one means changing it
    // here too. With 3 as the multiple, 100 ms for the direct side allows the screen 300 ms.
    FigureReporter reporter([](const FigureReporter& t) {
        printMultipleLine("group of 10,000 dropped on a custom group", "screen", t.time("ScreenDropGroup"),
                          t.time("DirectLookupsAndInserts"), 3);
    });
    runBenchmarks(argc, argv, &reporter);
    // The form is a widget and has to go while the QApplication still exists.
    tv::Forms::unload<tv::frmGrpUsers>();
    return 0;
}
