// Pictures of what a new operator meets, for looking at them under a display (xvfb-run): the join question turning
// down a locked, a damaged and a foreign database folder, and the service and language screens in the main window
// with a background colour, and what Help and the About box's link say where no browser starts, each in English,
// German and Portuguese. Saves the pictures to the folder given.
#include "support/FakeAccountDirectory.h"
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "startup/frmAbout.h"
#include "startup/frmJoinOrCreateDB.h"
#include "startup/frmLanguages.h"
#include "startup/frmMainMenu.h"
#include "startup/frmServiceControl.h"
#include "windows/QtPlatform.h"
#include "windows/TranslateForm.h"
#include "windows/Windows.h"
#include "groups/screen/Groups.h"
#include "reports/screen/RegisterReports.h"
#include "database/screen/RegisterDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace tv;

namespace {

QString g_out;

void save(const QPixmap& p, const QString& name) {
    const QString file = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    p.save(file);
    std::printf("%s: %dx%d\n", qPrintable(file), p.width(), p.height());
}

// The whole screen while the box is in front, then the box is answered as an operator would.
void shootNextBox(const QString& name) {
    QTimer::singleShot(400, [name] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QApplication::processEvents();
        save(QGuiApplication::primaryScreen()->grabWindow(0), name);
        std::printf("  \"%s\": %s\n", qPrintable(box->windowTitle()), qPrintable(box->text().replace('\n', ' ')));
        box->accept();
    });
}

// The same for a box that may come only after the command returned (the desktop's opener is slow to give up):
// runs the command, then waits for the box, twenty seconds at most, shoots it and answers it.
void shootLateBox(const QString& name, const std::function<void()>& command) {
    bool shot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || shot)
            return;
        shot = true;
        QApplication::processEvents();
        save(QGuiApplication::primaryScreen()->grabWindow(0), name);
        std::printf("  \"%s\": %s\n", qPrintable(box->windowTitle()), qPrintable(box->text().replace('\n', ' ')));
        box->accept();
    });
    poll.start(200);
    QElapsedTimer waited;
    waited.start();
    command();
    while (!shot && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    if (!shot)
        std::printf("  %s: no message came\n", qPrintable(name));
}

void copyTemplates(const QString& folder) {
    QDir().mkpath(folder);
    for (auto [from, to] : {std::pair{"tplog.mdb", "plog.mdb"}, std::pair{"tstat.mdb", "stat.mdb"}}) {
        QFile::remove(folder + QLatin1String(to));
        QFile::copy(QStringLiteral(TV_BIN_DIR "/") + QLatin1String(from), folder + QLatin1String(to));
        QFile::setPermissions(folder + QLatin1String(to), QFile::ReadOwner | QFile::WriteOwner);
    }
}

void joinShots(const QString& root, const QString& language) {
    // A locked folder: another console holds plog.mdb exclusively.
    const QString locked = root + QStringLiteral("locked/");
    copyTemplates(locked);
    db::Connection holder;
    holder.open(locked + QStringLiteral("plog.mdb"), db::Mode::ShareExclusive);
    // A damaged folder: plog.mdb cut to a third of a database with rows.
    const QString damaged = root + QStringLiteral("damaged/");
    copyTemplates(damaged);
    {
        sqlite3* h = nullptr;
        sqlite3_open((damaged + QStringLiteral("plog.mdb")).toUtf8().constData(), &h);
        sqlite3_exec(h,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO "
                     "PrintJobs (UID, PrintUser, DocName) SELECT 'J' || i, 'user' || i, 'document ' || i FROM n",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QFile f(damaged + QStringLiteral("plog.mdb"));
        f.resize(f.size() / 3);
    }
    // A foreign folder: plog.mdb is another program's database.
    const QString foreign = root + QStringLiteral("foreign/");
    QDir().mkpath(foreign);
    {
        sqlite3* h = nullptr;
        sqlite3_open((foreign + QStringLiteral("plog.mdb")).toUtf8().constData(), &h);
        sqlite3_exec(h, "create table Invoices (Number integer, Customer text)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }

    frmJoinOrCreateDB& d = Forms::get<frmJoinOrCreateDB>();
    d.show();
    d.move(60, 60);
    d.optCreateJoin[1]->click();
    for (const auto& [folder, name] :
         {std::pair{locked, "locked"}, std::pair{damaged, "damaged"}, std::pair{foreign, "foreign"}}) {
        d.txtDBLocation->setText(folder);
        shootNextBox(language + QStringLiteral("-join-") + QLatin1String(name));
        d.cmdContinue_Click();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        std::printf("  dialog still open: %s; files in the folder now: %s\n", d.isVisible() ? "yes" : "no",
                    qPrintable(files.join(QStringLiteral(", "))));
    }
    d.hide();
    Forms::unload(d);
}

void screenShots(const QString& language, VirtualClock& clock) {
    OpenDatabase(); // closing the main window took the connections
    StatConnection->execute(QStringLiteral("Update Services set Shutdown=-1"));
    frmMainMenu& m = Forms::get<frmMainMenu>();
    m.show();
    m.resize(900, 640);
    m.move(20, 20);
    m.mnuServiceManagement->trigger();
    frmServiceControl& s = Forms::get<frmServiceControl>();
    clock.advance(12); // past the ten seconds of "Checking"
    s.Timer4Service_Timer();
    QApplication::processEvents();
    save(m.grab(), language + QStringLiteral("-service"));
    m.mnuLanguage->trigger();
    QApplication::processEvents();
    save(m.grab(), language + QStringLiteral("-languages"));
    // Help and the About box's link with the desktop's own opener: where it finds no browser, the console says so.
    shootLateBox(language + QStringLiteral("-help-nobrowser"), [&] { m.mnuContents->trigger(); });
    m.mnuAbout->trigger();
    QApplication::processEvents();
    save(m.grab(), language + QStringLiteral("-about"));
    shootLateBox(language + QStringLiteral("-about-nobrowser"),
                 [&] { QTest::mouseClick(Forms::get<frmAbout>().lblDownload, Qt::LeftButton); });
    Forms::unload(m);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: console_shots OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(root + QStringLiteral("machine/"), root + QStringLiteral("user/"));
    auto clock = std::make_unique<VirtualClock>();
    VirtualClock& virtualClock = *clock;
    p->clock = std::move(clock);
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    p->accounts = std::make_unique<FakeAccountDirectory>();
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
    p->shell = std::make_unique<DesktopShell>();
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterGroups();
    RegisterReports();
    RegisterDatabase();

    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    const QString db = root + QStringLiteral("db/");
    copyTemplates(db);
    DBFolder = db;
    BackgroundColor = 0x00C0E0C8; // a pale green, so the colour's reach shows

    for (const char* language : {"English", "German", "Portuguese"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;
        TranslationActive = LanguageName != QLatin1String("English");
        joinShots(root + QLatin1String(language) + QLatin1Char('/'), LanguageName);
        screenShots(LanguageName, virtualClock);
    }
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}
