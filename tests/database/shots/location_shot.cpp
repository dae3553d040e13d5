// Shows the database location screen in the main window, the migration dialog, and the warning about a network
// file system and the join question, in English and in German, and saves a picture of each to the folder given.
// Run it under a display (xvfb-run) and look at the pictures.
#include "support/FakeMountTable.h"
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "database/LocationPath.h"
#include "database/Migration.h"
#include "database/RegisterDatabase.h"
#include "database/frmAccessSettings.h"
#include "database/frmMigrateDatabase.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace tv;

namespace {

QString g_out;
QString g_name;

void save(QWidget* w, const QString& name) {
    const QString file = g_out + QStringLiteral("/%1-%2.png").arg(g_name, name);
    w->grab().save(file);
    std::printf("%s: %dx%d \"%s\"\n", qPrintable(file), w->width(), w->height(), qPrintable(w->windowTitle()));
}

// Saves the box in front and answers it with its default button, as an operator reading it would.
void watchForBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        static int n = 0;
        save(box, QStringLiteral("box%1").arg(++n));
        box->done(box->standardButton(box->defaultButton()));
    });
    timer->start(300);
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: location_shot OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    const QString folder = root + QStringLiteral("Datenbank/");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), folder + QStringLiteral("plog.mdb"));
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tstat.mdb"), folder + QStringLiteral("stat.mdb"));
    for (const char* f : {"plog.mdb", "stat.mdb"})
        QFile::setPermissions(folder + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner);
    // A share mounted over CIFS, and a database there that two servers already share.
    const QString share = root + QStringLiteral("mnt/printlogs/");
    QDir().mkpath(share);

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(root + QStringLiteral("machine/"), root + QStringLiteral("user/"));
    p->clock = std::make_unique<VirtualClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    p->spooler = std::make_unique<FakeSpooler>();
    auto mounts = std::make_unique<FakeMountTable>();
    mounts->mount(QStringLiteral("/dev/sdb1"), root + QStringLiteral("mnt"), QStringLiteral("ext4"));
    mounts->mount(QStringLiteral("//fileserver/printlogs"), share, QStringLiteral("cifs"));
    p->mounts = std::move(mounts);
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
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
    watchForBoxes();

    for (const char* language : {"English", "German"}) {
        // Closing the main window closed the connections too.
        OpenDatabase();
        g_name = QLatin1String(language);
        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (!LoadTranslation(LanguageName))
            return 1;

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.resize(1024, 720);
        main.show();
        main.mnuDSAccess->trigger();
        settle(1500); // the folder list fills in the background
        save(&main, QStringLiteral("location"));

        frmMigrateDatabase& dialog = Forms::get<frmMigrateDatabase>();
        dialog.adjustSize();
        dialog.show();
        settle(300);
        save(&dialog, QStringLiteral("migrate"));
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
        QFile::remove(shared + QStringLiteral("plog.mdb"));
        QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), shared + QStringLiteral("plog.mdb"));
        QFile::setPermissions(shared + QStringLiteral("plog.mdb"), QFile::ReadOwner | QFile::WriteOwner);
        {
            db::Connection c;
            c.open(shared + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
            c.execute(QStringLiteral("Insert into RegInfo values ('ACCOUNTING-PS2'), ('BRANCH-OFFICE-NORTH-01')"));
        }
        AskJoinServers(shared + QStringLiteral("plog.mdb"));

        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
        settle(200);
    }
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}
