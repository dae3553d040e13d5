/*
 * Gives database tests a fixture that points the program's globals at a temporary folder and opens
 * databases there. SetUp only sets the globals and the hook, so a test calls openPlog or openBoth
 * itself before it touches a connection. The static readers then turn query results into plain
 * values for comparison.
 */
#pragma once
// The test world with this server's name, its database folder, a counting group synchronisation and small
// readers of the tables.
#include "support/TestEnv.h"
#include "support/TestRows.h"

#include "core/Database.h"
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"

#include <QFile>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in the global
// namespace, where QString and QStringList live.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace tv::testenv {

class SchemaEnv : public EnvTest {
protected:
    int syncCalls_ = 0;
    db::Connection* syncedOn_ = nullptr;

    void SetUp() override {
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("O'Brien-PC");
        // The hook captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        SyncGroupsHook = [this](db::Connection& c) {
            ++syncCalls_;
            syncedOn_ = &c;
        };
    }
    void TearDown() override { SyncGroupsHook = nullptr; }

    QString plogPath() const { return DBFolder + QStringLiteral("plog.mdb"); }

    // plog.mdb from the template, or an empty database file; then the main connection.
    void openPlog(bool fromTemplate) {
        if (fromTemplate)
            ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tplog.mdb"), plogPath()));
        else {
            // The braces matter: f closes at their end, before the connection opens the same file.
            QFile f(plogPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // QFile::copy can carry over the permissions of a read-only template, and the tests need
        // to write to the copy.
        QFile::setPermissions(plogPath(), QFile::ReadOwner | QFile::WriteOwner);
        env.openMainConnection();
    }

    // Both databases from the templates, opened the way the console opens them.
    void openBoth() {
        ASSERT_TRUE(env.installDatabases());
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
    }

    // The errors reported, as "<tag>:N<number>".
    QStringList errorCodes() { return ErrorCodes(env.eventLog()); }
    int countTitled(const QString& title) {
        int n = 0;
        for (const auto& r : env.prompts().records())
            n += r.title == title;
        return n;
    }

    // A query without rows gives an invalid QVariant, which count() turns into 0, the same as a
    // stored 0 or Null.
    static QVariant scalar(db::Connection& c, const QString& sql) {
        db::Recordset rs = c.query(sql);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    static int count(db::Connection& c, const QString& sql) { return scalar(c, sql).toInt(); }
    static QStringList column(db::Connection& c, const QString& sql) {
        QStringList out;
        // Null gets its own text, so that an expected list can tell it from an empty string.
        for (db::Recordset rs = c.query(sql); !rs.eof(); rs.moveNext())
            out << (rs.isNull(0) ? QStringLiteral("<null>") : rs.value(0).toString());
        return out;
    }
    static QStringList tables(db::Connection& c) {
        return column(c, QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                        "'sqlite%' order by name"));
    }
};

} // namespace tv::testenv
