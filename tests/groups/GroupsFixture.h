/*
 * Gives each group test a ready environment, then lets it change the directory, settings and
 * tables and read results back as plain strings. SetUp puts a fake account directory into
 * platform() and opens the main database connection, which the SQL helpers use through db(), so
 * they work only after it. A test may switch to the Linux directory, which replaces the fake.
 * Tables and message boxes come back as lists and values that compare with == and print readably
 * on failure.
 */
#pragma once
// The group tests' world: the test environment with an in-memory account directory and an open plog.mdb.
#include "support/FakeAccountDirectory.h"
#include "support/TestEnv.h"
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "groups/screen/Groups.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/Platform.h"

#include <QFile>
#include <gtest/gtest.h>
#include <algorithm>

namespace tv::grouptest {

struct Shown {
    QString text, title;
    Icon icon = Icon::None;
    bool operator==(const Shown&) const = default;
};
inline void PrintTo(const Shown& s, std::ostream* os) {
    *os << "[" << s.title.toStdString() << ", icon " << int(s.icon) << "] " << s.text.toStdString();
}

// Rows one per line, for readable failures.
inline std::string lines(const QStringList& l) {
    return l.join(QLatin1Char('\n')).toStdString();
}
// Takes the list by value, so the caller's own list keeps its order.
inline QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}
// A list's entries quoted, empty ones included.
inline std::string quoted(const QStringList& l) {
    std::string s;
    // The quotes make s non-empty after the first entry even if that entry is empty, so {"",
    // "ann"} gives `"", "ann"`, while an empty list gives no text at all.
    for (const QString& e : l)
        s += (s.empty() ? "\"" : ", \"") + e.toStdString() + "\"";
    return s;
}

class GroupsTest : public EnvTest {
protected:
    FakeAccountDirectory* fake = nullptr;

    void SetUp() override {
        auto d = std::make_unique<FakeAccountDirectory>();
        // Taken before the move empties d; platform() owns the object from then on and this
        // pointer only observes it.
        fake = d.get();
        platform().accounts = std::move(d);
        RegisterGroups();
        MachineName = fake->computer;

        // On failure this returns before the connection is opened, and GoogleTest skips the test
        // body but still runs TearDown.
        ASSERT_TRUE(env.installDatabases());
        env.openMainConnection();
    }

    // The hook is global and outlives the fixture, so it is cleared between tests.
    void TearDown() override { SyncGroupsHook = nullptr; }

    // Message boxes shown so far; each answered OK once queued with expectMessages.
    void expectMessages(int n) {
        for (int i = 0; i < n; ++i)
            env.prompts().expect(Answer::Ok);
    }
    std::vector<Shown> shown() {
        std::vector<Shown> out;
        // text and title are both strings, so swapping them here would still compile; keep the
        // order of Shown's fields.
        for (const PromptRecord& r : env.prompts().records())
            out.push_back({r.text, r.title, r.icon});
        return out;
    }

    // The real directory of this machine in place of the fake; MachineName follows its computer name.
    LinuxAccountDirectory* useLinuxDirectory(const QString& loginDefs = QStringLiteral("/etc/login.defs"),
                                             const QString& machineInfo = QStringLiteral("/etc/machine-info")) {
        auto d = std::make_unique<LinuxAccountDirectory>(loginDefs, machineInfo);
        auto* raw = d.get();
        platform().accounts = std::move(d);
        // platform() has just let go of the fake, so the pointer is cleared instead of left
        // dangling.
        fake = nullptr;
        MachineName = raw->computerName();
        return raw;
    }

    void setDirectoryFile(const QString& path) {
        env.settings().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                                QStringLiteral("DirectoryFile"), RegValue{RegType::String, path, 0});
    }

    void setGroupType(int gtype) {
        // Emptying the table first leaves one StartUp row however often a test calls this.
        db().execute(QStringLiteral("Delete from StartUp"));
        db().execute(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('") +
                     MachineKey() + QStringLiteral("', ") + QString::number(gtype) +
                     QStringLiteral(", '0', '5.72', 1)"));
    }

    db::Connection& db() { return *MainConnection; }

    // A query's rows, each row's columns joined by "|", sorted.
    QStringList rows(const QString& sql) {
        QStringList out;
        db::Recordset rs = db().query(sql);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cols;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cols << rs.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        // The queries name no order, so sorting makes comparisons repeatable; duplicate rows are
        // kept.
        std::sort(out.begin(), out.end());
        return out;
    }
    QStringList groupRows() { return rows(QStringLiteral("select GroupName from GlobalGroups")); }
    QStringList relationRows() { return rows(QStringLiteral("select GroupName, UserName from Relation")); }

    // The four group tables, for comparing before and after.
    QStringList groupTables() {
        QStringList all;
        // The table name prefix, as in "GlobalGroups:<Users> ann", keeps equal rows of different
        // tables apart.
        for (const char* t : {"GlobalGroups", "CustomGroups"})
            for (const QString& r : rows(QStringLiteral("select GroupName from ") + QLatin1String(t)))
                all << QLatin1String(t) + QLatin1Char(':') + r;
        for (const char* t : {"Relation", "CustomRelation"})
            for (const QString& r : rows(QStringLiteral("select GroupName, UserName from ") + QLatin1String(t)))
                all << QLatin1String(t) + QLatin1Char(':') + r;
        return sorted(all);
    }

    void exec(const QString& sql) { db().execute(sql); }
};

} // namespace tv::grouptest
