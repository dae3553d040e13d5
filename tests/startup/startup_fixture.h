#pragma once
// The start-up tests' world: the test environment with an in-memory account directory and service manager,
// the group synchronisation and the schema upgrade registered, and the start-up's windows and hooks cleared after each
// test.
#include "support/FakeAccountDirectory.h"
#include "support/FakeServiceManager.h"
#include "support/TestEnv.h"
#include "support/TestForms.h"
#include "windows/Forms.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "database/screen/RegisterDatabase.h"
#include "reports/screen/RegisterReports.h"
#include "reports/screen/RegisterReportScreen.h"
#include "groups/screen/Groups.h"
#include "platform/Platform.h"
#include "printers/screen/RegisterPrinters.h"
#include "printers/screen/frmColorSetups.h"
#include "startup/FirstRun.h"
#include "startup/StartupHooks.h"
#include "startup/frmJoinOrCreateDB.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace tv::startuptest {

inline const QString kSettings = QStringLiteral("Software\\Tallyvane\\Settings");

class StartupTest : public EnvTest {
protected:
    FakeAccountDirectory* accounts = nullptr;
    FakeServiceManager* services = nullptr;

    void SetUp() override {
        auto a = std::make_unique<FakeAccountDirectory>();
        accounts = a.get();
        accounts->addLocal(QStringLiteral("Users"), {QStringLiteral("alice"), QStringLiteral("bob")});
        platform().accounts = std::move(a);
        auto s = std::make_unique<FakeServiceManager>();
        services = s.get();
        platform().services = std::move(s);
        env.spooler().printers = {QStringLiteral("Front Desk"), QStringLiteral("Plotter")};
        RegisterGroups();
        RegisterReports();
        RegisterReportScreen();
        RegisterDatabase();
        RegisterPrinters();
        ResetStartState();
        // Databases with printers that have no colour mode bring the colour set-up: here it closes at once, the
        // modes left unset, as the operator's "Exit Anyway".
        env.modals().answer<frmColorSetups>([](frmColorSetups& d) {
            d.SettingsUpdated = true;
            Forms::unload(d);
        });
    }

    void TearDown() override {
        UnloadEveryForm();
        SyncGroupsHook = nullptr;
        RunDatabaseUpgradesHook = nullptr;
        GetUnknownPrintersHook = nullptr;
        ShowColorSetupsHook = nullptr;
        SelectNoPricingHook = nullptr;
        InitialWelcomeSetupHook = nullptr;
        ResetStartState();
    }

    // The dialog answers: create, or join the typed location.
    void answerCreate() {
        env.modals().answer<frmJoinOrCreateDB>([](frmJoinOrCreateDB& d) {
            d.optCreateJoin[0]->click();
            d.cmdContinue_Click();
            EXPECT_TRUE(d.isHidden());
        });
    }
    void answerJoin(const QString& typed) {
        env.modals().answer<frmJoinOrCreateDB>([typed](frmJoinOrCreateDB& d) {
            d.optCreateJoin[1]->click();
            d.txtDBLocation->setText(typed);
            d.cmdContinue_Click();
            EXPECT_TRUE(d.isHidden());
        });
    }

    QString value(RegRoot root, const QString& key, const QString& name) {
        RegValue v;
        if (env.settings().queryValue(root, key, name, v) != REG_OK)
            return QStringLiteral("<absent>");
        return v.type == RegType::DWord ? QStringLiteral("dword:%1").arg(v.dword) : v.text;
    }
    void setString(RegRoot root, const QString& key, const QString& name, const QString& text) {
        ASSERT_EQ(env.settings().setValue(root, key, name, RegValue{RegType::String, text, 0}), REG_OK);
    }
    void setDword(RegRoot root, const QString& key, const QString& name, uint32_t n) {
        ASSERT_EQ(env.settings().setValue(root, key, name, RegValue{RegType::DWord, QString(), n}), REG_OK);
    }

    // A start after an earlier one: the shared state is gone, the files and settings stay.
    void newProcess() {
        UnloadEveryForm();
        ResetPublicDec();
        ResetStartState();
    }

    // One value of the database, read on a connection of the test's own.
    static QString scalar(const QString& file, const QString& sql) {
        db::Connection c;
        c.setDataSource(file);
        c.open();
        db::Recordset rs = c.query(sql);
        return rs.eof() ? QStringLiteral("<no row>") : rs.value(0).toString();
    }
    static void exec(const QString& file, const QString& sql) {
        db::Connection c;
        c.setDataSource(file);
        c.open();
        c.execute(sql);
    }
};

} // namespace tv::startuptest
