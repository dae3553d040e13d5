// A directory file of 20,000 global groups of 25 members each, synchronised into the group tables: the file read,
// every group and its members looked up, and the tables rewritten in one transaction. The limit is three times the
// same rows inserted with one prepared statement per table on the sqlite3 C API in one transaction.
#include "BenchSupport.h"

#include "core/PublicDec.h"
#include "groups/GroupSync.h"
#include "platform/Db.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <vector>

namespace {

using namespace tv::bench;

// The title printed in main spells out the 20,000 and the 25 by hand, so a change here must be
// made there too.
constexpr int kGroups = 20000;
constexpr int kMembersPerGroup = 25;
constexpr int kUsers = 5000;

QString groupName(int g) {
    // Padded with zeros to five digits: 7 gives "Department 00007", and the names up to 19999 all
    // have the same length.
    return QStringLiteral("Department %1").arg(g, 5, 10, QLatin1Char('0'));
}
QString userName(int u) {
    return QStringLiteral("user%1").arg(u, 4, 10, QLatin1Char('0'));
}
// The members of a group: 25 distinct users.
int memberOf(int g, int j) {
    // Before the modulo the 25 values are 199 apart and span 24 * 199 = 4776, less than 5000, so
    // none repeats: group 1 has users 7, 206, 405 and so on up to 4783. As 7 shares no factor with
    // 5000, the first members alone run through every user within 5000 groups. complete() relies
    // on that, since the file names users only as members, yet it expects a group of their own for
    // all 5000.
    return (g * 7 + j * 199) % kUsers;
}

// Both benchmarks work on the one database held here, so each has to empty the group tables before
// it measures. The temporary folder is removed when this object is destroyed.
struct World {
    QTemporaryDir dir;
    QString plog, directoryFile;

    // The order matters: the platform is installed before settingsStore() is used, and the
    // template database is written before the main connection opens it.
    World() {
        const QString root = dir.path() + QLatin1Char('/');
        QDir().mkpath(root + QStringLiteral("machine"));
        QDir().mkpath(root + QStringLiteral("user"));
        auto p = std::make_unique<tv::Platform>();
        // Nothing may fail here: an error or a message ends the run.
        p->eventLog = std::make_unique<FatalLog>();
        p->prompts = std::make_unique<FatalPrompts>();
        p->settings =
            std::make_unique<tv::FileSettingsStore>(root + QStringLiteral("machine"), root + QStringLiteral("user"));
        p->accounts = std::make_unique<tv::LinuxAccountDirectory>(root + QStringLiteral("login.defs"));
        tv::installPlatform(std::move(p));

        // The directory file.
        QJsonArray groups;
        for (int g = 0; g < kGroups; ++g) {
            QJsonArray members;
            for (int j = 0; j < kMembersPerGroup; ++j)
                members.append(userName(memberOf(g, j)));
            groups.append(QJsonObject{{QStringLiteral("name"), groupName(g)}, {QStringLiteral("members"), members}});
        }
        directoryFile = root + QStringLiteral("directory.json");
        QFile f(directoryFile);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the directory file");
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("domain"), QStringLiteral("CORP")},
                                          {QStringLiteral("controller"), QStringLiteral("DC1")},
                                          {QStringLiteral("groups"), groups}})
                    .toJson(QJsonDocument::Compact));
        f.close();
        tv::RegValue v;
        v.type = tv::RegType::String;
        v.text = directoryFile;
        tv::settingsStore().setValue(tv::RegRoot::LocalMachine, tv::kSettingsKey, QStringLiteral("DirectoryFile"), v);

        plog = root + QStringLiteral("plog.mdb");
        writeTemplate(plog);
        tv::MachineName = QStringLiteral("BENCH");
        // With the escapes read this is \\DC1, the controller named in the directory file behind
        // two backslashes. SyncGroups receives it as its last argument.
        tv::PDCName = QStringLiteral("\\\\DC1");
        openMainConnection(plog);
        tv::MainConnection->execute(
            QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver) Values ('BENCH', 0, '0', '5.72')"));
    }

    // The group tables as a synchronisation leaves them empty of synchronised groups.
    void clear() {
        // There is no WHERE clause because complete() counts whole tables: rows left from the
        // iteration before would spoil its totals.
        tv::MainConnection->execute(QStringLiteral("Delete from Relation"));
        tv::MainConnection->execute(QStringLiteral("Delete from GlobalGroups"));
    }
    int64_t rows(const char* table) {
        return tv::MainConnection->query(QStringLiteral("Select count(*) from %1").arg(QLatin1String(table)))
            .getInt64(0);
    }
    bool complete() {
        // Every group and every user's own group, with every membership.
        return rows("GlobalGroups") == kGroups + kUsers &&
               rows("Relation") == int64_t(kGroups) * kMembersPerGroup + kUsers;
    }
};

World& world() {
    // Built on the first call, which comes from a benchmark and so after main has created the
    // QCoreApplication. Later calls, also when the library runs a benchmark again with more
    // iterations, reuse it.
    static World w;
    return w;
}

void SyncFromDirectoryFile(benchmark::State& state) {
    World& w = world();
    const tv::Session session = tv::ConsoleSession();
    for (auto _ : state) {
        // Emptying the tables and checking the result stay outside the measured time.
        state.PauseTiming();
        w.clear();
        state.ResumeTiming();

        tv::groups::SyncGroups(*tv::MainConnection, session, tv::PDCName);

        state.PauseTiming();
        if (!w.complete())
            state.SkipWithError("the groups were not all written");
        state.ResumeTiming();
    }
}

void DirectInserts(benchmark::State& state) {
    World& w = world();
    // A second connection to the file that MainConnection already has open; clear() and complete()
    // go through the other one.
    sqlite3* db = openRaw(w.plog, SQLITE_OPEN_READWRITE, kLayerCache | kBusyWait);
    // The same names the sync writes, made beforehand.
    std::vector<QByteArray> groups, users;
    for (int g = 0; g < kGroups; ++g)
        groups.push_back((QStringLiteral("<Global>") + groupName(g)).toUtf8());
    for (int u = 0; u < kUsers; ++u)
        users.push_back(userName(u).toUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        w.clear();
        state.ResumeTiming();

        // Takes the write lock at once and keeps all 530,000 inserts in one transaction; without
        // it each insert would commit by itself.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *group = nullptr, *member = nullptr;
        sqlite3_prepare_v2(db, "Insert into GlobalGroups (GroupName) Values (?)", -1, &group, nullptr);
        sqlite3_prepare_v2(db, "Insert into Relation (GroupName,UserName) Values (?,?)", -1, &member, nullptr);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the byte arrays must
        // live until the step is done. The reset leaves the bindings in place, and the next call
        // overwrites them before it steps. b is null for the group statement, which has a single
        // parameter.
        auto add = [&](sqlite3_stmt* st, const QByteArray& a, const QByteArray* b) {
            sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_STATIC);
            if (b)
                sqlite3_bind_text(st, 2, b->constData(), int(b->size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(st);
        };
        for (int g = 0; g < kGroups; ++g) {
            add(group, groups[size_t(g)], nullptr);
            for (int j = 0; j < kMembersPerGroup; ++j)
                add(member, groups[size_t(g)], &users[size_t(memberOf(g, j))]);
        }
        for (const QByteArray& u : users) {
            // Lives through both add calls below, as the bound pointers require.
            const QByteArray own = "<Users> " + u;
            add(group, own, nullptr);
            add(member, own, &u);
        }
        sqlite3_finalize(group);
        sqlite3_finalize(member);
        // Must come before complete(), which reads through the other connection and sees only
        // committed rows.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        if (!w.complete())
            state.SkipWithError("the rows were not all written");
        state.ResumeTiming();
    }
    sqlite3_close(db);
}

BENCHMARK(DirectInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncFromDirectoryFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FigureReporter reporter([](const FigureReporter& t) {
        // The times are looked up by benchmark name, so renaming either function means changing
        // its string here. With a direct time of 400 ms, the factor 3 puts the limit at 1200 ms.
        printMultipleLine("directory of 20,000 groups x 25 members synchronised", "sync",
                          t.time("SyncFromDirectoryFile"), t.time("DirectInserts"), 3);
    });
    runBenchmarks(argc, argv, &reporter);
    return 0;
}
