#include "startup/FirstRun.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/ServiceControl.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "core/clsReg.h"
#include "platform/Platform.h"
#include "startup/frmFirstRun.h"
#include "startup/frmJoinOrCreateDB.h"
#include "startup/StartupHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <optional>

namespace tv {

namespace {

const QString kEventLogKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\System");
const QString kPrintProvidersKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Print\\Providers");
constexpr qint64 kEventLogMaxSize = 2097152;
constexpr qint64 kLogSpoolerInformation = 4;

std::optional<QString> g_upgradeVersion;

QString ProgramFolder() {
    return platform().programFolder;
}

// A value as a number: a DWORD as it is, a text by its digits, anything else 0.
qint64 NumberOf(const QVariant& v) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QString MachineSettingsFile() {
    if (auto* f = dynamic_cast<FileSettingsStore*>(platform().settings.get()))
        return f->fileOf(RegRoot::LocalMachine);
    return QStringLiteral("the machine settings");
}

void ShowSettingsNotStored() {
    prompts().message(
        QStringLiteral("Tallyvane cannot store its settings in ") + MachineSettingsFile() + QStringLiteral(".") +
            QStringLiteral("\r\n\r\n") +
            QStringLiteral("The First Run Sequence records the database location and the Tallyvane service there, so "
                           "it has not been run and no database has been opened.") +
            QStringLiteral("\r\n\r\n") +
            QStringLiteral("Please give this account write access to that folder, or start Tallyvane with an account "
                           "that has it, and start Tallyvane again."),
        Buttons::Ok, Icon::Critical, QStringLiteral("Tallyvane"));
}

void ShowFolderCreationError(const QString& path) {
    prompts().message(QStringLiteral("The DB file couldn't be created at ") + path +
                          QStringLiteral(" possibly because ") +
                          QStringLiteral("it already exists or you do not have permissions over the root folder."),
                      Buttons::Ok, Icon::None, QStringLiteral("Folder Creation Error"));
}

// Copies a template to the database folder under the database's name unless a file of that name is there.
void CopyTemplateIfMissing(const QString& templateName, const QString& databaseName) {
    if (FolderHoldsFile(DBFolder, databaseName))
        return;
    const QString target = DBFolder + databaseName;
    if (!CopyDatabaseTemplate(ProgramFolder() + templateName, target))
        ShowFolderCreationError(target);
}

// Writes a text value and reads it back: the store may refuse the write.
bool StoreString(clsReg& reg, RegKey key, const QString& name, const QString& value) {
    reg.UpdateRegStringValue(key, name, value);
    return key != 0 && reg.QueryRegStringValue(key, name) == value;
}

// Steps 7.1 to 7.14: the first-run set-up proper.
void FirstRunSetUp(Trace& t, clsReg& reg, RegKey machineKey) {
    bool create = true;
    t.run([&] {
        frmJoinOrCreateDB& dialog = Forms::get<frmJoinOrCreateDB>();
        dialog.ShowModal();
        create = dialog.CreateChosen();
        if (!create)
            DBFolder = dialog.Location();
        Forms::unload(dialog);
    });

    t.run([&] {
        frmFirstRun& notice = Forms::get<frmFirstRun>();
        if (!create)
            notice.lblFirstWait->setText(QStringLiteral("Connecting to Existing Tallyvane Database"));
        notice.show();
        Pause(0.5f);
    });

    // The service is spoolward in the program folder; the service manager starts what is recorded.
    const QString serviceProgram = ProgramFolder() + QStringLiteral("spoolward");
    t.run([&] {
        if (ServiceManager* sm = platform().services.get())
            sm->registerService(kMonitorServiceName, serviceProgram);
    });
    t.run([&] {
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, ServiceParametersKey(kMonitorServiceName), key);
        reg.UpdateRegStringValue(key, QStringLiteral("Application"), serviceProgram);
        reg.CloseRegKey(key);
    });

    // DBLogs is made whichever way the operator chose; that it exists already is no fault.
    QDir().mkpath(ProgramFolder() + QStringLiteral("DBLogs"));

    t.run([&] {
        if (create)
            DBFolder = ProgramFolder() + QStringLiteral("DBLogs/");
        if (!StoreString(reg, machineKey, QStringLiteral("DBPath"), DBFolder))
            ShowSettingsNotStored();
    });

    t.run([&] { CopyTemplateIfMissing(QStringLiteral("tplog.mdb"), QStringLiteral("plog.mdb")); });
    t.run([&] { CopyTemplateIfMissing(QStringLiteral("tstat.mdb"), QStringLiteral("stat.mdb")); });

    DefaultBytesPerPage = 65748;
    BytesPerPageSwitch = 1;

    // The system log has no such size; the setting is written all the same, as the console keeps it.
    t.run([&] {
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kEventLogKey, key);
        QVariant size = 0;
        reg.QueryValueEx(key, QStringLiteral("MaxSize"), size);
        if (NumberOf(size) < kEventLogMaxSize)
            reg.SetValueEx(key, QStringLiteral("MaxSize"), REG_DWORD, QVariant(kEventLogMaxSize));
        reg.CloseRegKey(key);
    });
}

// Step 13: the new database opened and given its tables, groups and default reports.
void FirstRunDatabase(Trace& t) {
    // Without a folder there is nothing to open: the operator has been told why.
    if (DBFolder.isEmpty())
        return;
    t.run([&] {
        if (!FolderHoldsFile(DBFolder, QStringLiteral("plog.mdb")))
            Pause(2.0f);
    });
    t.run([&] { OpenDatabase(); });
    if (!MainConnection || !MainConnection->isOpen())
        return; // OpenDatabase has told the operator
    // A joined database of an older format is brought up to date before its tables are checked.
    t.run([&] { RunDatabaseUpgradesOnce(); });
    if (!MainConnection || !MainConnection->isOpen())
        return;
    t.run([&] { CreateDatabaseTables(*MainConnection, false); });
    t.run([&] { SyncGroups(*MainConnection); });
    t.run([&] { CreateDefaultMemorizedReports(); });
}

} // namespace

FirstRunMarkerState ReadFirstRunMarker(clsReg& reg, RegKey key, QString* described) {
    const QString name = QStringLiteral("FirstRun");
    QVariant value;
    const long status = reg.QueryValueEx(key, name, value);
    if (status == REG_OK && value.typeId() == QMetaType::QString) {
        const QString text = reg.QueryRegStringValue(key, name);
        if (text.isEmpty() || text == QLatin1String("1"))
            return FirstRunMarkerState::Pending;
        if (text == QLatin1String("0"))
            return FirstRunMarkerState::Done;
        if (described)
            *described = QStringLiteral("sz:") + value.toString();
        return FirstRunMarkerState::Unexpected;
    }
    if (status == REG_OK) {
        if (described)
            *described = QStringLiteral("dword:%1").arg(uint32_t(value.toInt()));
        return FirstRunMarkerState::Unexpected;
    }
    if (status == -1) { // a value of a type that the store keeps but does not read
        if (described)
            *described = QStringLiteral("?");
        return FirstRunMarkerState::Unexpected;
    }
    // Absent, or the settings cannot be read: the set-up runs, and storing its choices tells what is wrong.
    return FirstRunMarkerState::Pending;
}

QString RunDatabaseUpgradesOnce() {
    if (g_upgradeVersion)
        return *g_upgradeVersion;
    if (!RunDatabaseUpgradesHook)
        return QString();
    g_upgradeVersion = QString();
    g_upgradeVersion = RunDatabaseUpgradesHook();
    return *g_upgradeVersion;
}

void ResetStartState() {
    g_upgradeVersion.reset();
}

void InitializeSettings(bool& firstRun) {
    Trace t(QStringLiteral("MPD:1"));
    clsReg reg;

    ReportWindows = 0;

    t.run([&] {
        if (AccountDirectory* a = platform().accounts.get()) {
            QString computer, domain;
            if (a->workstationInfo(computer, domain) == netstatus::Success)
                MachineName = computer;
        }
        EscapedMachineName = MachineKey();
    });

    RegKey machineKey = 0, userKey = 0;
    t.run([&] {
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, machineKey);
        reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, kSettingsKey, userKey);
    });

    t.run([&] {
        const QString toolbar = reg.QueryRegStringValue(userKey, QStringLiteral("ToolBar"));
        ShowToolbar = toolbar != QLatin1String("0");
        if (toolbar.isEmpty())
            reg.UpdateRegStringValue(userKey, QStringLiteral("ToolBar"), QStringLiteral("1"));
    });

    bool setUp = false;
    t.run([&] {
        QString described;
        const FirstRunMarkerState marker = ReadFirstRunMarker(reg, machineKey, &described);
        if (marker == FirstRunMarkerState::Pending) {
            FirstRunMarker = QStringLiteral("1");
            // Recorded before anything else, so an interrupted set-up is not repeated.
            const bool stored = StoreString(reg, machineKey, QStringLiteral("FirstRun"), QStringLiteral("0"));
            reg.UpdateRegStringValue(userKey, QStringLiteral("FirstRun"), QStringLiteral("0"));
            if (stored) {
                firstRun = true;
                setUp = true;
            } else {
                // Nothing the set-up chose could be kept; every start would begin it again.
                ShowSettingsNotStored();
            }
        } else {
            FirstRunMarker = QStringLiteral("0");
            // A value written by hand or by another tool: the set-up is not run again (its Create would replace
            // the stored database folder), and the operator learns why.
            if (marker == FirstRunMarkerState::Unexpected)
                prompts().message(Translate(893, QStringLiteral("The setting FirstRun in %1 holds %2, which Tallyvane "
                                                                "does not write. Tallyvane takes its First Run "
                                                                "Sequence as done and keeps the database location. "
                                                                "To run the First Run Sequence again, set FirstRun to "
                                                                "the text 1."))
                                      .arg(MachineSettingsFile(), described),
                                  Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
        }
    });

    if (setUp)
        FirstRunSetUp(t, reg, machineKey);

    t.run([&] {
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
        DBFolder = DatabaseFolder(reg.QueryRegStringValue(key, QStringLiteral("DBPath")));
        reg.CloseRegKey(key);
    });

    t.run([&] {
        AccountDirectory* a = platform().accounts.get();
        if (!a)
            return;
        QString computer, domain;
        if (a->workstationInfo(computer, domain) == netstatus::Success)
            DomainName = domain;
        QString controller;
        if (a->domainControllerName(QString(), DomainName, controller) == netstatus::Success)
            PDCName = controller;
    });

    BackgroundColor = 12632256;

    // CUPS has no such logging switch; the setting is written all the same, as the console keeps it.
    t.run([&] {
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kPrintProvidersKey, key);
        QVariant value;
        reg.QueryValueEx(key, QStringLiteral("EventLog"), value);
        qint64 flags = NumberOf(value);
        if (!(flags & kLogSpoolerInformation)) {
            reg.SetValueEx(key, QStringLiteral("EventLog"), REG_DWORD, QVariant(flags | kLogSpoolerInformation));
            value = QVariant();
            reg.QueryValueEx(key, QStringLiteral("EventLog"), value);
            flags = NumberOf(value);
            if (!(flags & kLogSpoolerInformation))
                prompts().message(
                    QStringLiteral("Tallyvane uses the Server logs as a backup plan to get Print Job information.") +
                        QStringLiteral("\r\n\r\n") +
                        QStringLiteral("Although it is rarely used except for Win9x clients, you will need to log on "
                                       "with appropriate access and go to Printers in the Control Panel and then ") +
                        QStringLiteral("open the [File]-[Server Properties] Menu, click on the [Advanced] Tab, and "
                                       "check the 'Log spooler information events' if you would like this backup "
                                       "method to be available."),
                    Buttons::Ok, Icon::None, QStringLiteral("Unable to set Server's Log Spooler Events setting"));
        }
        reg.CloseRegKey(key);
    });

    if (setUp)
        FirstRunDatabase(t);

    t.run([&] {
        const QString language = reg.QueryRegStringValue(userKey, QStringLiteral("Language"));
        if (!language.isEmpty())
            LanguageName = language;
        if (LanguageName == QLatin1String("English") || LanguageName.isEmpty()) {
            TranslationActive = false;
        } else if (LoadTranslation(LanguageName)) {
            TranslationActive = true;
        } else {
            LanguageName = QStringLiteral("English");
            TranslationActive = false;
        }
    });

    reg.CloseRegKey(machineKey);
    reg.CloseRegKey(userKey);
}

} // namespace tv
