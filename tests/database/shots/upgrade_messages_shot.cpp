// Shows the schema upgrade's messages as the console shows them (message 300 with three servers, and a step
// that fails with message 980) in English and in German, and saves a picture of every box to the folder given.
// Run it under a display (xvfb-run) and look at the pictures.
#include "support/OldVersionFixtures.h"
#include "support/ShotSupport.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "database/modUpgrades.h"
#include "platform/Platform.h"

#include <QMessageBox>

using namespace tv;

namespace {

void prepare(const QString& folder) {
    MainConnection.reset();
    StatConnection.reset();
    ShotProgram::copyTemplate("tstat.mdb", folder + QStringLiteral("stat.mdb"));
    DBFolder = folder;
    OpenDatabase();
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "upgrade_messages_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();

    auto p = shot.basePlatform();
    p->services = ShotProgram::runningService();
    installPlatform(std::move(p));
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;

    // Every box is saved and closed, as an operator reading it would.
    QString name;
    int boxes = 0;
    shot.watchMessageBoxes([&](QMessageBox& box) {
        shot.saveAndTell(box, QStringLiteral("%1-%2").arg(name).arg(++boxes));
        box.accept();
    });

    const QString tplog = QStringLiteral(TV_BIN_DIR "/tplog.mdb");
    const QString plog = folder + QStringLiteral("plog.mdb");
    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;

        name = language + QStringLiteral("-300");
        boxes = 0;
        fixtures::WriteServerVersions(tplog, plog,
                                      {{QStringLiteral("PRINTSRV"), QStringLiteral("5.72")},
                                       {QStringLiteral("ACCOUNTING-PS2"), QStringLiteral("5.7")},
                                       {QStringLiteral("BRANCH-OFFICE-NORTHWEST-01"), QStringLiteral("5.72")}});
        prepare(folder);
        RunDatabaseUpgrades();

        name = language + QStringLiteral("-980");
        boxes = 0;
        fixtures::WriteOldVersion(tplog, plog, fixtures::OldVersion::V53);
        prepare(folder);
        UpgradeStatementHook = [](const QString& version) {
            if (version == QLatin1String("5.4"))
                throw db::Error(db::E_FAIL, QStringLiteral("disk I/O error"));
        };
        RunDatabaseUpgrades();
        UpgradeStatementHook = nullptr;
    }
    return shot.finish();
}
