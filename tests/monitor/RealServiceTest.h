#pragma once
// The real spoolward under the real service manager on the test's database folder, reading the print server the
// test names (CUPS_SERVER, set back afterwards), with short waits. Real waits, a few seconds at most.
#include "core/Database.h"
#include "core/PublicDec.h"
#include "support/RealService.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <optional>

namespace tv {

class RealServiceTest : public EnvTest {
protected:
    // Call from SetUp once the print server answers; the service is registered, not yet started.
    void useService(const QString& printServer, const QString& machine) {
        hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
        savedServer_ = qgetenv("CUPS_SERVER");
        serverSet_ = true;
        qputenv("CUPS_SERVER", printServer.toUtf8());
        ASSERT_TRUE(env.installDatabases());
        platform().clock = std::make_unique<RealClock>();
        DBFolder = env.dbFolder();
        MachineName = machine;
        machine_ = machine;
        RealService::setMachineString(env, QStringLiteral("Software\\Tallyvane\\Settings"), QStringLiteral("DBPath"),
                                      env.dbFolder());
        service.emplace(env, QStringLiteral("Tallyvane"),
                        QStringLiteral("--machine %1 --poll 0.1 --start-delay 0.1 --jobs-every 0.3").arg(machine));
        service->failIfStuck = true;
        OpenDatabase();
        ASSERT_TRUE(MainConnection->isOpen());
    }
    void TearDown() override {
        service.reset(); // before the print server goes, so the service never reads from a vanished one
        if (!serverSet_)
            return;
        if (hadServer_)
            qputenv("CUPS_SERVER", savedServer_);
        else
            qunsetenv("CUPS_SERVER");
    }
    QVariant servicesValue(const QString& column) {
        db::Recordset rs =
            StatConnection->query(QStringLiteral("Select %1 from Services where MName='%2'").arg(column, machine_));
        return rs.eof() ? QVariant() : rs.value(0);
    }

    std::optional<RealService> service;

private:
    QString machine_;
    bool serverSet_ = false, hadServer_ = false;
    QByteArray savedServer_;
};

} // namespace tv
