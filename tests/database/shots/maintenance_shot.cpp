// Shows the maintenance screen in the main window, its questions and messages, and the wait window during a
// deletion, in English and in German, and saves a picture of each to the folder given. Run it under a display
// (xvfb-run) and look at the pictures.
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "database/RegisterDatabase.h"
#include "database/frmCompactAndDelete.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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

// Saves the box in front and answers it with its default button.
void watchForBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        static int n = 0;
        save(box, QStringLiteral("box%1").arg(++n));
        QAbstractButton* def = box->defaultButton();
        box->done(def ? box->standardButton(def) : QMessageBox::Yes);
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
        std::fprintf(stderr, "usage: maintenance_shot OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    const QString folder = root + QStringLiteral("db/");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), folder + QStringLiteral("plog.mdb"));
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tstat.mdb"), folder + QStringLiteral("stat.mdb"));
    for (const char* f : {"plog.mdb", "stat.mdb"})
        QFile::setPermissions(folder + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner);

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(root + QStringLiteral("machine/"), root + QStringLiteral("user/"));
    auto clock = std::make_unique<VirtualClock>(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    VirtualClock* vclock = clock.get();
    p->clock = std::move(clock);
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    p->spooler = std::make_unique<FakeSpooler>();
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterDatabase();
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    DBFolder = folder;
    watchForBoxes();

    for (const char* language : {"English", "German"}) {
        OpenDatabase();
        CreateDatabaseTables(*MainConnection, false);
        MainConnection->execute(QStringLiteral("Delete from PrintJobs"));
        for (int i = 0; i < 30; ++i)
            MainConnection->execute(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, "
                                                   "PrinterUsed, PagesPrinted) values ('%1', '2026-01-15 0%2:00:00', "
                                                   "'ann', 'Laser', 1)")
                                        .arg(i)
                                        .arg(i % 10));
        StatConnection->execute(QStringLiteral("Update Services set Compress = '2026-01-16 03:00:00', CTime = "
                                               "'1899-12-30 03:00:00', CFreq = 1, CBu = 1"));
        g_name = QLatin1String(language);
        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (!LoadTranslation(LanguageName))
            return 1;

        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.resize(1024, 720);
        main.show();
        main.mnuCompactionOptions->trigger();
        settle(400);
        save(&main, QStringLiteral("maintenance"));

        frmCompactAndDelete& f = Forms::get<frmCompactAndDelete>();
        // The wait window while the deletion runs, caught between two batches.
        f.deleteBatch = 10;
        bool caught = false;
        vclock->onProcessEvents = [&] {
            if (!caught && Forms::isLoaded<frmWaiting>() &&
                Forms::get<frmWaiting>().lblInfo->text().startsWith(QLatin1String("20"))) {
                caught = true;
                settle(200);
                save(&Forms::get<frmWaiting>(), QStringLiteral("deleting"));
            }
        };
        f.cmdDeleteDatabases_Click();
        vclock->onProcessEvents = nullptr;

        f.txtCompressTime->setText(QStringLiteral("25:00"));
        f.txtCompressTime_Validate();
        f.txtCompressFrequency->setText(QStringLiteral("7"));
        f.cmdCompress_Click();
        settle(300);
        save(&main, QStringLiteral("maintenance-after"));

        for (Form* form : Forms::loadedForms()) {
            form->widget()->hide();
            Forms::unload(*form);
        }
        settle(200);
    }
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}
