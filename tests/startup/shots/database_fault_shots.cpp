// Pictures of the messages of database and settings faults, for looking at them under a display (xvfb-run): an
// empty, a foreign, a damaged and a locked plog.mdb, a StartUp table of an older layout and a FirstRun value of
// another type, each in English and in German. Saves the pictures to the folder given.
#include "support/FakeAccountDirectory.h"
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "core/StartUpSettings.h"
#include "core/Translator.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "startup/FirstRun.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

using namespace tv;

namespace {

// Output folder for the pictures. main sets it once before any shot; shootNextBox reads it when
// its timer fires, so it must be set by then.
QString g_out;

// The whole screen while the box is in front, then the box is answered.
void shootNextBox(const QString& name) {
    // The timer has to be armed before the call that raises the box, because that call blocks
    // until the box is answered. The shot then fires in the box's own event loop, 400 ms after
    // arming at the earliest. If no box comes, the shot stays pending for whichever event loop
    // runs next.
    QTimer::singleShot(400, [name] {
        // The cast gives null both when no modal window is open and when the open one is not a
        // message box. In either case nothing is saved and nothing is closed.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            std::printf("  %s: no message box\n", qPrintable(name));
            return;
        }
        // Lets outstanding paint events run first, so that the picture does not catch a half-drawn
        // box.
        QApplication::processEvents();
        const QString file = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        std::printf("%s\n  \"%s\": %s\n", qPrintable(file), qPrintable(box->windowTitle()),
                    qPrintable(box->text().replace('\n', ' ')));
        // Ends the box's event loop, so that the blocked call under test returns and the program
        // goes on without an operator.
        box->accept();
    });
}

void copyTemplates(const QString& folder) {
    QDir().mkpath(folder);
    for (auto [from, to] : {std::pair{"tplog.mdb", "plog.mdb"}, std::pair{"tstat.mdb", "stat.mdb"}}) {
        // QFile::copy refuses to overwrite, so an existing target goes first. The names are
        // appended directly, so the folder must end in a slash.
        QFile::remove(folder + QLatin1String(to));
        QFile::copy(QStringLiteral(TV_BIN_DIR "/") + QLatin1String(from), folder + QLatin1String(to));
        // The copy takes over the permissions of its source. A read-only template would otherwise
        // give a read-only database and a different fault from the one to be pictured.
        QFile::setPermissions(folder + QLatin1String(to), QFile::ReadOwner | QFile::WriteOwner);
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

void sqlite(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    // sqlite3_open creates the file when it is absent. The foreign case relies on this: it removes
    // the copied plog.mdb and gets a valid SQLite file holding nothing but the Invoices table.
    sqlite3_open(QFile::encodeName(path).constData(), &h);
    sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

void openIn(const QString& folder, const QString& shot) {
    DBFolder = folder;
    // Both connections are dropped before the open, so that nothing of the previous case's folder
    // stays in use. An empty shot name means that no box is expected and no timer is armed.
    MainConnection.reset();
    StatConnection.reset();
    if (!shot.isEmpty())
        shootNextBox(shot);
    OpenDatabase();
}

void shots(const QString& root, const QString& language) {
    const QString empty = root + QStringLiteral("empty/");
    copyTemplates(empty);
    writeFile(empty + QStringLiteral("plog.mdb"), QByteArray());
    openIn(empty, language + QStringLiteral("-889-empty"));

    const QString foreign = root + QStringLiteral("foreign/");
    copyTemplates(foreign);
    QFile::remove(foreign + QStringLiteral("plog.mdb"));
    sqlite(foreign + QStringLiteral("plog.mdb"), "create table Invoices (Number integer, Customer text)");
    openIn(foreign, language + QStringLiteral("-888-foreign"));

    const QString damaged = root + QStringLiteral("damaged/");
    copyTemplates(damaged);
    // 8192 bytes of one repeated value lack the header text every SQLite file begins with, so this
    // is not readable as a database, unlike the zero-length file of the empty case.
    writeFile(damaged + QStringLiteral("plog.mdb"), QByteArray(8192, '\x5a'));
    openIn(damaged, language + QStringLiteral("-890-damaged"));

    const QString locked = root + QStringLiteral("locked/");
    copyTemplates(locked);
    // An flock belongs to the open file description, not to the process. A second open of plog.ldb
    // within this same program therefore conflicts with it just as another program's would.
    // Closing fd after the shot releases the lock.
    const int fd = ::open(QFile::encodeName(locked + QStringLiteral("plog.ldb")).constData(), O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_EX);
    openIn(locked, language + QStringLiteral("-891-locked"));
    ::close(fd);

    // A StartUp table of an older layout: its row is there, some columns are not.
    const QString older = root + QStringLiteral("older/");
    copyTemplates(older);
    openIn(older, QString());
    CreateDatabaseTables(*MainConnection, false);
    // "Create table as select" keeps the rows but only the five columns named. Dropping StartUp
    // and renaming the copy then leaves a table of the right name in which the other columns are
    // missing.
    for (const char* sql : {"create table Older as select MName, GroupSync, BPPADefault, BPPASwitch, BKColor from "
                            "StartUp",
                            "drop table StartUp", "alter table Older rename to StartUp"})
        MainConnection->execute(QString::fromLatin1(sql));
    // Here the box comes from loading the settings, not from opening the database, so the shot is
    // armed only now.
    shootNextBox(language + QStringLiteral("-892-older-startup"));
    LoadStartUpSettings();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: database_fault_shots OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    auto settings =
        std::make_unique<FileSettingsStore>(root + QStringLiteral("machine/"), root + QStringLiteral("user/"));
    // The store is moved into the platform next, and the platform is handed on in turn. This
    // reference is how the loop below still reaches it.
    FileSettingsStore& store = *settings;
    p->settings = std::move(settings);
    p->clock = std::make_unique<VirtualClock>();
    // Real message boxes are wanted here, since a recording fake would leave nothing on the screen
    // to picture.
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    p->accounts = std::make_unique<FakeAccountDirectory>();
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
    installPlatform(std::move(p));
    RegisterWindows();
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;

    for (const char* language : {"English", "German"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;
        TranslationActive = LanguageName != QLatin1String("English");
        shots(root + QLatin1String(language) + QLatin1Char('/'), LanguageName);

        // FirstRun stored as a number by another tool.
        store.setValue(RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DBPath"),
                       RegValue{RegType::String, root + QStringLiteral("db/"), 0});
        store.setValue(RegRoot::LocalMachine, kSettingsKey, QStringLiteral("FirstRun"),
                       RegValue{RegType::DWord, QString(), 0});
        store.setValue(RegRoot::CurrentUser, kSettingsKey, QStringLiteral("Language"),
                       RegValue{RegType::String, LanguageName, 0});
        // This box is raised by InitializeSettings, which meets FirstRun as a DWord instead of a
        // string.
        shootNextBox(LanguageName + QStringLiteral("-893-firstrun-dword"));
        bool firstRun = false;
        InitializeSettings(firstRun);
        std::printf("  first run: %s\n", firstRun ? "yes" : "no");
        // Closes the databases before the next language starts and before the temporary folder is
        // removed at the end of main.
        MainConnection.reset();
        StatConnection.reset();
    }
    return 0;
}
