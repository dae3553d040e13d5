#pragma once
// The maintenance screen's tests: this server PRINTSRV on a database folder made from the templates, the main
// window loaded, and the screen opened from its menu item.
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "database/Maintenance.h"
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmCompactAndDelete.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/DateBox.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tv::maintenancetest {

class MaintenanceTest : public EnvTest {
protected:
    void SetUp() override {
        MachineName = QStringLiteral("PRINTSRV");
        EscapedMachineName = MachineName;
        RegisterDatabase();
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen() && StatConnection && StatConnection->isOpen());
        CreateDatabaseTables(*MainConnection, false);
        Forms::get<frmMainMenu>();
    }
    void TearDown() override {
        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
    }

    // The clock set to a moment (local time of the test's zone).
    void setNow(const QDateTime& now) { platform().clock = std::make_unique<VirtualClock>(now); }

    frmCompactAndDelete& open() {
        frmMainMenu& m = Forms::get<frmMainMenu>();
        m.mnuCompactionOptions->trigger();
        EXPECT_TRUE(Forms::isLoaded<frmCompactAndDelete>());
        return Forms::get<frmCompactAndDelete>();
    }

    static QVariant stat(const QString& column) {
        db::Recordset rs =
            StatConnection->query(QStringLiteral("Select %1 from Services where MName = 'PRINTSRV'").arg(column));
        return rs.eof() ? QVariant() : rs.value(0);
    }
    static int64_t count(const QString& sql) {
        db::Recordset rs = MainConnection->query(sql);
        return rs.getInt64(0);
    }
};

} // namespace tv::maintenancetest
