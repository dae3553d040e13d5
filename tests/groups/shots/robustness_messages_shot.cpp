// Shows the messages of a service that ends right after its start, of a group name that holds a NUL character and
// of a directory file over its limit, as the console shows them, in English and in German; saves a picture of
// every box to the folder given. Run it under a display (xvfb-run) and look at the pictures.
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "core/Translator.h"
#include "groups/GroupSync.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/Paths.h"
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

// Saves the box in front and closes it, as an operator reading it would.
void watchForBoxes() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QString file = g_out + QStringLiteral("/%1.png").arg(g_name);
        box->grab().save(file);
        std::printf("%s: %dx%d \"%s\" %s\n", qPrintable(file), box->width(), box->height(),
                    qPrintable(box->windowTitle()),
                    qPrintable(box->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        box->accept();
    });
    timer->start(300);
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: robustness_messages_shot OUTPUT-FOLDER\n");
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
    FakeServiceManager* fake = services.get();
    p->services = std::move(services);
    auto accounts = std::make_unique<LinuxAccountDirectory>(folder + QStringLiteral("login.defs"));
    const QString machine = accounts->computerName();
    p->accounts = std::move(accounts);
    installPlatform(std::move(p));
    MachineName = machine;
    PDCName = QStringLiteral("\\\\DC1");
    watchForBoxes();

    QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), folder + QStringLiteral("plog.mdb"));
    QFile::setPermissions(folder + QStringLiteral("plog.mdb"), QFile::ReadOwner | QFile::WriteOwner);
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

    for (const char* language : {"English", "German"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;
        TranslationActive = LanguageName != QLatin1String("English");

        g_name = QStringLiteral("%1-894-service-ended").arg(QLatin1String(language));
        fake->services.clear();
        FakeServiceManager::Service& s = fake->add(kMonitorServiceName, ServiceState::Stopped);
        s.neverRuns = true;
        static_cast<VirtualClock&>(tv::clock()).after(1.0, [fake] {
            fake->service(kMonitorServiceName).state = ServiceState::Stopped;
        });
        StartBackendService(kMonitorServiceName);

        g_name = QStringLiteral("%1-895-nul-group").arg(QLatin1String(language));
        useDirectory(nul);
        groups::SyncGroups(*MainConnection);

        g_name = QStringLiteral("%1-896-directory-too-large").arg(QLatin1String(language));
        useDirectory(big);
        groups::SyncGroups(*MainConnection);
    }
    MainConnection.reset();
    return 0;
}
