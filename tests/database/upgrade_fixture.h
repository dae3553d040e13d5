#pragma once
// The schema upgrade's tests: a database folder holding an older plog.mdb written by the fixture generator and
// the template's stat.mdb, this server named PRINTSRV, and a service manager in memory with the service running.
#include "support/FakeServiceManager.h"
#include "support/OldVersionFixtures.h"
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "database/modUpgrades.h"
#include "platform/Platform.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace tv::upgradetest {

using fixtures::OldVersion;

class UpgradeTest : public EnvTest {
protected:
    FakeServiceManager* services = nullptr;

    void SetUp() override {
        auto s = std::make_unique<FakeServiceManager>();
        services = s.get();
        services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
        platform().services = std::move(s);
        MachineName = QStringLiteral("PRINTSRV");
        EscapedMachineName = MachineName;
        DBFolder = env.dbFolder();
    }
    void TearDown() override { UpgradeStatementHook = nullptr; }

    QString plog() const { return env.dbFolder() + QStringLiteral("plog.mdb"); }
    QString tplog() const { return env.programFolder() + QStringLiteral("tplog.mdb"); }

    void installStat() {
        // The files are replaced: no connection may stay on the old ones.
        MainConnection.reset();
        StatConnection.reset();
        QFile::remove(env.dbFolder() + QStringLiteral("stat.mdb"));
        ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tstat.mdb"),
                                env.dbFolder() + QStringLiteral("stat.mdb")));
        QFile::setPermissions(env.dbFolder() + QStringLiteral("stat.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    }
    void install(OldVersion v, const fixtures::FixtureOptions& o = {}) {
        ASSERT_EQ(fixtures::WriteOldVersion(tplog(), plog(), v, o), QString());
        installStat();
    }
    void installServers(const QList<std::pair<QString, QString>>& rows) {
        ASSERT_EQ(fixtures::WriteServerVersions(tplog(), plog(), rows), QString());
        installStat();
    }
    // The start-up's state before the upgrade: both databases open for shared use.
    void open() {
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
    }

    // Rows of a query on a connection of the test's own, each "a|b|c", sorted.
    static QStringList rows(const QString& file, const QString& sql) {
        db::Connection c;
        c.setDataSource(file);
        c.open();
        QStringList out;
        for (db::Recordset rs = c.query(sql); !rs.eof(); rs.moveNext()) {
            QStringList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << (rs.isNull(i) ? QStringLiteral("<null>") : rs.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // A sorted list as one text, so a failing comparison prints it legibly.
    static std::string bag(QStringList l) {
        std::sort(l.begin(), l.end());
        return l.join(QLatin1Char('\n')).toStdString();
    }
    static std::string rowsText(const QString& file, const QString& sql) { return bag(rows(file, sql)); }
    static QString scalar(const QString& file, const QString& sql) {
        const QStringList r = rows(file, sql);
        return r.isEmpty() ? QStringLiteral("<no row>") : r.first();
    }
    QString stat(const QString& sql) { return scalar(env.dbFolder() + QStringLiteral("stat.mdb"), sql); }

    // Every table's columns (name, declared type, collation) and the column sets of its unique indexes, one line
    // each, read straight from the file.
    static QStringList signature(const QString& file) {
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        auto each = [h](const QString& sql, const std::function<void(sqlite3_stmt*)>& f) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
            while (st && sqlite3_step(st) == SQLITE_ROW)
                f(st);
            sqlite3_finalize(st);
        };
        auto text = [](sqlite3_stmt* st, int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        };
        QStringList tables, out;
        each(QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%'"),
             [&](sqlite3_stmt* st) { tables << text(st, 0); });
        for (const QString& t : tables) {
            each(QStringLiteral("PRAGMA table_info([%1])").arg(t), [&](sqlite3_stmt* st) {
                const char* coll = nullptr;
                sqlite3_table_column_metadata(h, "main", t.toUtf8().constData(), text(st, 1).toUtf8().constData(),
                                              nullptr, &coll, nullptr, nullptr, nullptr);
                out << QStringLiteral("%1.%2 %3 %4")
                           .arg(t.toLower(), text(st, 1).toLower(), text(st, 2).toLower().remove(QLatin1Char(' ')),
                                QString::fromUtf8(coll ? coll : "BINARY").toUpper());
            });
            QStringList uniques;
            each(QStringLiteral("PRAGMA index_list([%1])").arg(t), [&](sqlite3_stmt* st) {
                if (sqlite3_column_int(st, 2) != 1)
                    return;
                QStringList cols;
                each(QStringLiteral("PRAGMA index_info([%1])").arg(text(st, 1)),
                     [&](sqlite3_stmt* c) { cols << text(c, 2).toLower(); });
                std::sort(cols.begin(), cols.end());
                uniques << QStringLiteral("%1 unique(%2)").arg(t.toLower(), cols.join(QLatin1Char(',')));
            });
            uniques.removeDuplicates();
            out << uniques;
        }
        sqlite3_close(h);
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace tv::upgradetest
