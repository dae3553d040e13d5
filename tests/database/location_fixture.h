#pragma once
// The database location tests: this server PRINTSRV on a database folder made from the templates and filled with
// a little of everything a move carries (jobs, price conditions, groups, page counts, a memorized report, its
// settings row), its service running under a service manager in memory, the main window loaded, and the move (or
// the screen that runs it) and the migration dialog driven by the test.
#include "support/FakeServiceManager.h"
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "startup/StartupHooks.h"
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "database/LocationChange.h"
#include "database/screen/ConsoleLocationPort.h"
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmMigrateDatabase.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace tv::locationtest {

inline const QString kSettings = QStringLiteral("Software\\Tallyvane\\Settings");

class LocationTest : public EnvTest {
protected:
    FakeServiceManager* services = nullptr;

    void SetUp() override {
        auto s = std::make_unique<FakeServiceManager>();
        services = s.get();
        services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
        platform().services = std::move(s);
        MachineName = QStringLiteral("PRINTSRV");
        EscapedMachineName = MachineName;
        env.spooler().printers = {QStringLiteral("Front Desk")};
        RegisterDatabase();
        ASSERT_TRUE(env.installDatabases());
        fill(oldPlog());
        setDBPath(env.dbFolder());
        DBFolder = env.dbFolder();
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        CreateDatabaseTables(*MainConnection, false);
        exec(oldPlog(), QStringLiteral("Update StartUp set BKColor = '255', GroupSync = '1', StopPending = '0' "
                                       "where MName = 'PRINTSRV'"));
        Forms::get<frmMainMenu>();
    }

    void TearDown() override {
        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
        RunDatabaseUpgradesHook = nullptr;
    }

    QString oldPlog() const { return env.dbFolder() + QStringLiteral("plog.mdb"); }
    QString folder(const QString& name) const { return env.root() + name + QLatin1Char('/'); }

    // What a database of this server holds: three jobs (one on a printer with a quote in its name), price
    // conditions of three printers, groups with members, a page count and the report "Monthly" with its table.
    static void fill(const QString& file) {
        exec(file, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PagesPrinted) "
                                  "values ('1', '2026-01-10 09:00:00', 'alice', 'Front Desk', 3), "
                                  "('2', '2026-01-11 09:00:00', 'bob', 'Plotter', 5), "
                                  "('3', '2026-01-12 09:00:00', 'carol', 'O''Brien''s', 1)"));
        exec(file,
             QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, "
                            "PResolution, ClrsAvail, POrder) values ('Front Desk', 0.1, -1, -9, -9, -9, 0, 0, 1), "
                            "('Front Desk', 0.2, -1, 2, -9, -9, 0, 0, 2), ('Plotter', 0.5, -1, -9, -9, -9, 0, 0, "
                            "1), ('O''Brien''s', 0.3, -1, -9, -9, -9, 0, 0, 1)"));
        exec(file, QStringLiteral("Insert into CustomGroups values ('<Custom>Team')"));
        exec(file, QStringLiteral("Insert into CustomRelation values ('<Custom>Team', 'alice')"));
        exec(file, QStringLiteral("Insert into GlobalGroups values ('<Global>Staff')"));
        exec(file, QStringLiteral("Insert into Relation values ('<Global>Staff', 'bob')"));
        exec(file, QStringLiteral("Insert into BPPA values ('Front Desk', 65000)"));
        exec(file, QStringLiteral("Insert into MemorizedReports values ('Monthly', 1, 30, 0)"));
        exec(file, schema::MemorizedReportTableDDL(QStringLiteral("Monthly")));
        exec(file, QStringLiteral("Insert into mmrMonthly values (1, 'Front Desk', '<Custom>Team', 0)"));
    }

    // A database that another server already uses, in a folder of its own.
    QString existing(const QString& name, const QStringList& roster) {
        const QString dir = folder(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        for (auto [from, to] : {std::pair{"tplog.mdb", "plog.mdb"}, std::pair{"tstat.mdb", "stat.mdb"}}) {
            EXPECT_TRUE(QFile::copy(env.programFolder() + QLatin1String(from), dir + QLatin1String(to)));
            QFile::setPermissions(dir + QLatin1String(to), QFile::ReadOwner | QFile::WriteOwner);
        }
        for (const QString& server : roster) {
            exec(dir + QStringLiteral("plog.mdb"), QStringLiteral("Insert into RegInfo values ('%1')").arg(server));
            exec(dir + QStringLiteral("plog.mdb"),
                 QStringLiteral("Insert into StartUp (MName, Ver, GType) values ('%1', '5.72', 2)").arg(server));
        }
        return dir;
    }

    // The dialog's answers: Migrate with the two boxes, or its close box.
    void migrate(bool settings, bool data) {
        env.modals().answer<frmMigrateDatabase>([settings, data](frmMigrateDatabase& d) {
            EXPECT_FALSE(d.MigrateRequested);
            EXPECT_FALSE(d.cboxDeleteDatabase->isVisibleTo(&d));
            d.cboxSettings->setChecked(settings);
            d.cboxData->setChecked(data);
            d.cmdMigrate_Click();
        });
    }
    void closeDialog() {
        env.modals().answer<frmMigrateDatabase>([](frmMigrateDatabase& d) {
            d.show();
            d.close();
            EXPECT_TRUE(d.isHidden());
        });
    }

    frmAccessSettings& screen() { return Forms::get<frmAccessSettings>(); }
    // The move to the typed path as the console runs it, without the screen.
    void apply(const QString& path) {
        ConsoleLocationPort port;
        LocationChange(port).run(path);
    }
    // The same through the screen's field and button.
    void applyOnScreen(const QString& path) {
        frmAccessSettings& s = screen();
        s.fldAccessPath->setText(path);
        s.cmdApply_Click();
    }

    void setDBPath(const QString& value) {
        ASSERT_EQ(env.settings().setValue(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath"),
                                          RegValue{RegType::String, value, 0}),
                  REG_OK);
    }
    QString dbPath() {
        RegValue v;
        env.settings().queryValue(RegRoot::LocalMachine, kSettings, QStringLiteral("DBPath"), v);
        return v.text;
    }
    QStringList serviceCalls() const {
        QStringList out;
        for (const QString& c : services->calls)
            if (!c.startsWith(QStringLiteral("query")))
                out << c;
        return out;
    }

    static std::unique_ptr<db::Connection> connect(const QString& file) {
        auto c = std::make_unique<db::Connection>();
        c->setDataSource(file);
        c->open();
        return c;
    }
    static void exec(const QString& file, const QString& sql) { connect(file)->execute(sql); }
    // Rows of a query, each "a|b|c", in the query's order.
    static QStringList rows(const QString& file, const QString& sql) {
        auto c = connect(file);
        QStringList out;
        for (db::Recordset rs = c->query(sql); !rs.eof(); rs.moveNext()) {
            QStringList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << (rs.isNull(i) ? QStringLiteral("<null>") : rs.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    static std::string text(const QString& file, const QString& sql) {
        return rows(file, sql).join(QLatin1Char(';')).toStdString();
    }
    // Every table with every row, sorted: what "unchanged" is measured against.
    static QStringList dump(const QString& file) {
        QStringList out;
        for (const QString& t :
             rows(file, QStringLiteral("Select name from sqlite_master where type = 'table' and name not like "
                                       "'sqlite_%' order by name"))) {
            QStringList r = rows(file, QStringLiteral("Select * from [%1]").arg(t));
            std::sort(r.begin(), r.end());
            out << t + QStringLiteral(": ") + r.join(QLatin1Char(';'));
        }
        return out;
    }
};

} // namespace tv::locationtest
