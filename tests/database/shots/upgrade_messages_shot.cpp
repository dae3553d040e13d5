// Shows the schema upgrade's messages as the console shows them (message 300 with three servers, and a step
// that fails with message 980) in English and in German, and saves a picture of every box to the folder given.
// Run it under a display (xvfb-run) and look at the pictures.
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "support/OldVersionFixtures.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "database/modUpgrades.h"
#include "platform/Platform.h"
#include "windows/QtPlatform.h"

#include <QApplication>
#include <QDir>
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
int g_shot = 0;

// Saves the box in front and closes it, as an operator reading it would.
void watchForBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString file = g_out + QStringLiteral("/%1-%2.png").arg(g_name).arg(++g_shot);
        box->grab().save(file);
        std::printf("%s: %dx%d \"%s\"\n", qPrintable(file), box->width(), box->height(),
                    qPrintable(box->windowTitle()));
        box->accept();
    });
    timer->start(300);
}

void prepare(const QString& folder) {
    MainConnection.reset();
    StatConnection.reset();
    QFile::remove(folder + QStringLiteral("stat.mdb"));
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tstat.mdb"), folder + QStringLiteral("stat.mdb"));
    QFile::setPermissions(folder + QStringLiteral("stat.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    DBFolder = folder;
    OpenDatabase();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: upgrade_messages_shot OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(folder + QStringLiteral("machine/"), folder + QStringLiteral("user/"));
    p->clock = std::make_unique<VirtualClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    p->services = std::move(services);
    installPlatform(std::move(p));
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;
    watchForBoxes();

    const QString tplog = QStringLiteral(TV_BIN_DIR "/tplog.mdb");
    const QString plog = folder + QStringLiteral("plog.mdb");
    for (const char* language : {"English", "German"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;

        g_name = QStringLiteral("%1-300").arg(QLatin1String(language));
        g_shot = 0;
        fixtures::WriteServerVersions(tplog, plog,
                                      {{QStringLiteral("PRINTSRV"), QStringLiteral("5.72")},
                                       {QStringLiteral("ACCOUNTING-PS2"), QStringLiteral("5.7")},
                                       {QStringLiteral("BRANCH-OFFICE-NORTHWEST-01"), QStringLiteral("5.72")}});
        prepare(folder);
        RunDatabaseUpgrades();

        g_name = QStringLiteral("%1-980").arg(QLatin1String(language));
        g_shot = 0;
        fixtures::WriteOldVersion(tplog, plog, fixtures::OldVersion::V53);
        prepare(folder);
        UpgradeStatementHook = [](const QString& version) {
            if (version == QLatin1String("5.4"))
                throw db::Error(db::E_FAIL, QStringLiteral("disk I/O error"));
        };
        RunDatabaseUpgrades();
        UpgradeStatementHook = nullptr;
    }
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}
