// Shows the message of a start that finds the service's previous process still ending after the wait (997), as
// the console shows it, in English and in German; saves a picture of the box to the folder given. Run it under a
// display (xvfb-run) and look at the pictures.
#include "support/FakeServiceManager.h"
#include "support/ShotSupport.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "platform/Platform.h"

#include <QMessageBox>
#include <cstdio>

using namespace tv;

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "service_start_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;

    auto p = shot.basePlatform();
    auto services = std::make_unique<FakeServiceManager>();
    FakeServiceManager* fake = services.get();
    p->services = std::move(services);
    installPlatform(std::move(p));
    MachineName = QStringLiteral("PRINTSRV");
    DBFolder = shot.root();
    ShotProgram::copyTemplate("tplog.mdb", DBFolder + QStringLiteral("plog.mdb"));
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->open(DBFolder + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);

    QString name;
    shot.watchMessageBoxes([&](QMessageBox& box) {
        shot.saveAndTell(box, name);
        std::printf("  %s\n", qPrintable(box.text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        box.accept();
    });

    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;
        name = language + QStringLiteral("-997-still-ending");
        fake->services.clear();
        fake->add(kMonitorServiceName, ServiceState::Running).neverStops = true;
        fake->stop(kMonitorServiceName);
        StartBackendService(kMonitorServiceName);
    }
    return shot.finish();
}
