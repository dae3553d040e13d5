// Shows the messages of a service that ends right after its start, of a group name that holds a NUL character and
// of a directory file over its limit, as the console shows them, in English and in German; saves a picture of
// every box to the folder given. Run it under a display (xvfb-run) and look at the pictures.
#include "support/FakeServiceManager.h"
#include "support/ShotSupport.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "groups/GroupSync.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QFile>
#include <QMessageBox>
#include <cstdio>

using namespace tv;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "robustness_messages_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();

    auto p = shot.basePlatform();
    auto services = std::make_unique<FakeServiceManager>();
    FakeServiceManager* fake = services.get();
    p->services = std::move(services);
    auto accounts = std::make_unique<LinuxAccountDirectory>(folder + QStringLiteral("login.defs"));
    const QString machine = accounts->computerName();
    p->accounts = std::move(accounts);
    installPlatform(std::move(p));
    MachineName = machine;
    PDCName = QStringLiteral("\\\\DC1");

    // Every box is saved and closed, as an operator reading it would.
    QString name;
    shot.watchMessageBoxes([&](QMessageBox& box) {
        shot.saveAndTell(box, name);
        std::printf("  %s\n", qPrintable(box.text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        box.accept();
    });

    ShotProgram::copyTemplate("tplog.mdb", folder + QStringLiteral("plog.mdb"));
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->open(folder + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
    MainConnection->execute(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver) Values ('") +
                            MachineKey() + QStringLiteral("', 0, '0', '5.72')"));

    const QString nul = folder + QStringLiteral("nul.json");
    writeFile(nul, R"({"domain": "CORP", "controller": "DC1", "groups": [
        {"name": "Sales\u0000Secret", "members": ["eve"]}, {"name": "Accounts", "members": ["ann"]}]})");
    const QString big = folder + QStringLiteral("big.json");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.resize(kMaxDirectoryFileBytes + 1);
    }
    auto useDirectory = [](const QString& path) {
        settingsStore().setValue(RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DirectoryFile"),
                                 RegValue{RegType::String, path, 0});
    };

    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;

        name = language + QStringLiteral("-894-service-ended");
        fake->services.clear();
        FakeServiceManager::Service& s = fake->add(kMonitorServiceName, ServiceState::Stopped);
        s.neverRuns = true;
        static_cast<VirtualClock&>(tv::clock()).after(1.0, [fake] {
            fake->service(kMonitorServiceName).state = ServiceState::Stopped;
        });
        StartBackendService(kMonitorServiceName);

        name = language + QStringLiteral("-895-nul-group");
        useDirectory(nul);
        groups::SyncGroups(*MainConnection, ConsoleSession(), PDCName);

        name = language + QStringLiteral("-896-directory-too-large");
        useDirectory(big);
        groups::SyncGroups(*MainConnection, ConsoleSession(), PDCName);
    }
    return shot.finish();
}
