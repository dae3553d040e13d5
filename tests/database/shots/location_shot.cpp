// Shows the database location screen in the main window, the migration dialog, and the warning about a network
// file system, the join question, the note on settings tables a move found missing and on a report it did not carry
// over, in English and in German, and saves a picture of each to the folder given. Run it under a display (xvfb-run)
// and look at the pictures.
#include "support/FakeMountTable.h"
#include "support/Fakes.h"
#include "support/ShotSupport.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "database/LocationPath.h"
#include "database/Migration.h"
#include "database/screen/RegisterDatabase.h"
#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmMigrateDatabase.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/Windows.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <cstdio>

using namespace tv;

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "location_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString root = shot.root();
    const QString folder = root + QStringLiteral("Datenbank/");
    QDir().mkpath(folder);
    ShotProgram::copyTemplate("tplog.mdb", folder + QStringLiteral("plog.mdb"));
    ShotProgram::copyTemplate("tstat.mdb", folder + QStringLiteral("stat.mdb"));
    // A share mounted over CIFS, and a database there that two servers already share.
    const QString share = root + QStringLiteral("mnt/printlogs/");
    QDir().mkpath(share);

    auto p = shot.basePlatform();
    p->spooler = std::make_unique<FakeSpooler>();
    auto mounts = std::make_unique<FakeMountTable>();
    mounts->mount(QStringLiteral("/dev/sdb1"), root + QStringLiteral("mnt"), QStringLiteral("ext4"));
    mounts->mount(QStringLiteral("//fileserver/printlogs"), share, QStringLiteral("cifs"));
    p->mounts = std::move(mounts);
    p->services = ShotProgram::runningService();
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterDatabase();
    settingsStore().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                             QStringLiteral("DBPath"), RegValue{RegType::String, folder, 0});
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    DBFolder = folder;
    OpenDatabase();
    CreateDatabaseTables(*MainConnection, false);

    shot.answerBoxesWithDefault();

    for (const QString& language : shot.languages()) {
        // Closing the main window closed the connections too.
        OpenDatabase();
        if (!ShotProgram::useLanguage(language))
            return ShotProgram::kFailedExit;

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.resize(1024, 720);
        main.show();
        main.mnuDSAccess->trigger();
        ShotProgram::settle(1500); // the folder list fills in the background
        shot.saveAndTell(main, language + QStringLiteral("-location"));

        frmMigrateDatabase& dialog = Forms::get<frmMigrateDatabase>();
        dialog.adjustSize();
        dialog.show();
        ShotProgram::settle(300);
        shot.saveAndTell(dialog, language + QStringLiteral("-migrate"));
        {
            const QImage img = dialog.grab().toImage();
            std::printf("dialog %s box %s palette %s/%s\n", qPrintable(img.pixelColor(3, 3).name()),
                        qPrintable(img.pixelColor(dialog.cboxSettings->geometry().center()).name()),
                        qPrintable(dialog.palette().color(QPalette::Window).name()),
                        qPrintable(dialog.cboxSettings->palette().color(QPalette::Window).name()));
        }
        dialog.hide();

        // The network warning and the join question, as the screen asks them.
        CheckLocationPath({share, DBFolder, [](const QString&) {}});
        const QString shared = root + QStringLiteral("shared/");
        QDir().mkpath(shared);
        ShotProgram::copyTemplate("tplog.mdb", shared + QStringLiteral("plog.mdb"));
        {
            db::Connection c;
            c.open(shared + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
            c.execute(QStringLiteral("Insert into RegInfo values ('ACCOUNTING-PS2'), ('BRANCH-OFFICE-NORTH-01')"));
        }
        AskJoinServers(shared + QStringLiteral("plog.mdb"));
        // What a move from a database without some settings tables says once it is made.
        prompts().message(MissingTablesText({QStringLiteral("CustomRelation"), QStringLiteral("BPPA")}), Buttons::Ok,
                          Icon::Information, QStringLiteral("Tallyvane"));
        // A report it did not carry over, for a table of another kind under the report's table name.
        prompts().message(ReportBesideOtherTableText(QStringLiteral("Monthly")), Buttons::Ok, Icon::Exclamation,
                          QStringLiteral("Tallyvane"));

        ShotProgram::closeForms();
        ShotProgram::settle(200);
    }
    return shot.finish();
}
