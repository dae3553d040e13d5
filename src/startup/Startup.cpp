/*
 * Takes the console from launch to its open main window. Main runs the steps in a fixed order: the
 * single-instance mark, version checks, the location file, required files, settings, the database,
 * the service, and finally the windows and set-up hooks. Most steps run through a Trace, and after
 * those that may end the program Main asks its WatchForEnd whether to stop. The first run and
 * later starts part ways once the database is open, and a start without a database still reaches
 * the main window. The instance mark lives in two file-level variables that only the lock
 * functions change.
 */
#include "startup/Startup.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "windows/Forms.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/ServiceControl.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "core/clsReg.h"
#include "windows/frmErrorReporting.h"
#include "platform/Platform.h"
#include "platform/WatchForEnd.h"
#include "startup/FirstRun.h"
#include "startup/RequiredFiles.h"
#include "startup/StartupHooks.h"
#include "startup/frmFirstRun.h"
#include "startup/frmMainMenu.h"
#include "startup/frmSplash.h"
#include "startup/frmWaitingPreMainForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tv {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Where the database library is obtained, for the version warning.
const QString kDataAccessDownload = QStringLiteral("https://www.sqlite.org/download.html");

bool MainOpen() {
    return MainConnection && MainConnection->isOpen();
}

// The loaded test has to come first: Forms::get loads a form that is not loaded, so asking it
// directly would create the very window being asked about.
template <class F> bool Visible() {
    return Forms::isLoaded<F>() && Forms::get<F>().isVisible();
}

QString VersionText(float v) {
    return QString::number(double(v), 'g', 7);
}

// The process's mark that a console runs.
int g_instanceFd = -1;
// The path is kept beside the descriptor so that a changed user folder is noticed; both are set
// together and cleared together.
QString g_instancePath;

} // namespace

QString InstanceLockFile() {
    return FileSettingsStore::defaultUserDir() + QStringLiteral("tallyvane.lock");
}

bool PreviousInstanceRunning() {
    const QString path = InstanceLockFile();
    // A repeated call must stop here. Opening the file again would give a separate lock owner, and
    // flock would then report this process's own mark as another console.
    if (g_instanceFd >= 0 && g_instancePath == path)
        return false;
    // Reached with a mark only when the path has changed: the old one is given up before the new
    // file is tried.
    ReleaseInstanceLock();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = QFile::encodeName(path);
    // Close-on-exec: the service the console starts must not inherit the mark.
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // no place for the mark: nothing shows another console either
    // The lock counts, not the file: a file left behind by an ended console is unlocked, so it
    // does not block the next start. LOCK_NB makes a held lock fail at once instead of waiting for
    // the other console.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may overwrite it. Only EWOULDBLOCK means that someone
        // else holds the lock; any other failure counts as no other console, just like a file that
        // cannot be opened.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    // The descriptor stays open on purpose, since closing it would drop the lock.
    g_instanceFd = fd;
    g_instancePath = path;
    return false;
}

// Closing the descriptor releases the lock; the file itself remains. A call without a mark does
// nothing harmful, so PreviousInstanceRunning can make it unconditionally.
void ReleaseInstanceLock() {
    if (g_instanceFd >= 0)
        ::close(g_instanceFd);
    g_instanceFd = -1;
    g_instancePath.clear();
}

void GetOSVersion(int& code) {
    // The neutral layout is set first, so every way out of this function leaves a complete set of
    // factors, including an early return or an exception.
    XPButtonHeightFactor = 1;
    XPButtonTopFactor = 0;
    XPButtonWidthFactor = 1;
    XPButtonLeftFactor = 0;
    try {
        const int found = platform().systemInfo ? platform().systemInfo->osVersionCode() : 0;
        if (found == 0)
            return; // no version the console knows: the code stays as it was
        code = found;
        // Each size factor and its offset add up to 1 (0.93 + 0.07 and 0.81 + 0.19), so the
        // shrunken button still ends at the same lower and right edges. Change them in pairs.
        if (found == 5) {
            XPButtonHeightFactor = 0.93;
            XPButtonTopFactor = 0.07;
            XPButtonWidthFactor = 0.81;
            XPButtonLeftFactor = 0.19;
        }
    } catch (const std::exception&) {
        code = 0;
    }
}

float GetMDACVersion() {
    try {
        if (!platform().systemInfo)
            return 0;
        // Takes the leading number with at most one decimal part, so "2.81.3" yields 2.81 and "3"
        // yields 3. Text that does not start with a digit, blanks aside, gives 0.
        static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)"));
        const QRegularExpressionMatch m = leading.match(platform().systemInfo->dataAccessVersion());
        if (!m.hasMatch())
            return 0;
        bool ok = false;
        const float v = m.captured(1).toFloat(&ok);
        return ok ? v : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void RecreateDbLocFile() {
    Trace t(QStringLiteral("PDS:16"));
    clsReg reg;
    RegKey key = 0;
    // Pending is the starting value so that a marker that could not be read is treated as a first
    // run: no warning appears and no file is written.
    FirstRunMarkerState firstRun = FirstRunMarkerState::Pending;
    t.run([&] {
        reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
        firstRun = ReadFirstRunMarker(reg, key);
    });
    // An absent value, "" and "1" mean the first run is still to come: nothing is lost yet.
    if (firstRun == FirstRunMarkerState::Pending) {
        // The key is closed on this path and again at the end of the function; a new early return
        // needs its own close.
        reg.CloseRegKey(key);
        return;
    }
    t.run([&] {
        prompts().message(
            Translate(324, QStringLiteral("Tallyvane has detected a loss of one of its critical files.  Tallyvane will "
                                          "Attempt to Recreate the file. It may be necessary to go to Preferences - "
                                          "Database Location and attempt to reconnect to your original database "
                                          "location.")) +
                kCrLf + kCrLf +
                Translate(325, QStringLiteral("If you experience issues afterwards, you may need to uninstall, reboot, "
                                              "& then reinstall the Tallyvane software with local administrative "
                                              "access to the machine during both installation and the First Run "
                                              "Sequence..")),
            Buttons::Ok, Icon::Critical, QStringLiteral("Tallyvane"));
    });
    // The file gets two lines, each ended by CR LF: the program folder and a single blank.
    // Truncate removes any older content, and a failed open or a short write raises the same error
    // 75 inside the traced step.
    t.run([&] {
        QFile f(platform().programFolder + kDbLocFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw db::Error(75, QStringLiteral("Path/File access error: ") + f.fileName());
        const QByteArray content = (platform().programFolder + kCrLf + QStringLiteral(" ") + kCrLf).toUtf8();
        if (f.write(content) != content.size())
            throw db::Error(75, QStringLiteral("Path/File access error: ") + f.fileName());
    });
    reg.CloseRegKey(key);
}

void CheckWelcome() {
    Trace t(QStringLiteral("PDS:13"));
    if (!MainOpen())
        return;
    // Stays invalid when the query fails or finds no row for this machine, and then only the
    // first-run marker can start the welcome set-up.
    QVariant welcome;
    t.run([&] {
        db::Recordset rs = MainConnection->query(QStringLiteral("Select Welcome from StartUp where MName='") +
                                                 MachineKey() + QStringLiteral("'"));
        if (!rs.eof())
            welcome = rs.value(0);
    });
    bool ok = false;
    const bool asked = !welcome.isNull() && welcome.isValid() && welcome.toString().toDouble(&ok) == 1 && ok;
    if (FirstRunMarker == QLatin1String("1") || asked)
        t.run([&] {
            if (InitialWelcomeSetupHook)
                InitialWelcomeSetupHook();
        });
}

void StartServiceAtStartUp() {
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    // Without a service manager, a registration or a readable state there is nothing to act on,
    // and the start-up goes on without a log entry.
    if (!sm || !sm->isRegistered(kMonitorServiceName) || sm->query(kMonitorServiceName, state) != SVC_OK)
        return;
    if (state == ServiceState::Running) {
        // A console that ended between a stop request and the stop itself left the service running without its
        // databases, and the row cannot tell. The start request brings it back; a service that holds them
        // answers at once.
        if (!RequestServicesStart(MachineName))
            if (EventLog* log = platform().eventLog.get())
                log->write(EventType::Warning, QStringLiteral("The service %1 did not answer the start request on "
                                                              "the database folder %2.")
                                                   .arg(kMonitorServiceName, DBFolder));
        return;
    }
    // A service in any state other than running or stopped is left alone, so no second start is
    // sent while it is changing.
    if (state != ServiceState::Stopped)
        return;
    StartBackendService(kMonitorServiceName);
    // Running is not yet working: the start request is answered once the service holds its databases again.
    bool answered = false;
    // The state is queried afresh, because the earlier value still says stopped. If the service is
    // not running by now, no request is sent and the log entry becomes a warning.
    if (sm->query(kMonitorServiceName, state) == SVC_OK && state == ServiceState::Running)
        answered = RequestServicesStart(MachineName);
    if (EventLog* log = platform().eventLog.get())
        log->write(answered ? EventType::Information : EventType::Warning,
                   answered ? QStringLiteral("The service %1 was not running; Tallyvane started it on the database "
                                             "folder %2.")
                                  .arg(kMonitorServiceName, DBFolder)
                            : QStringLiteral("The service %1 was not running, and Tallyvane could not start it on the "
                                             "database folder %2.")
                                  .arg(kMonitorServiceName, DBFolder));
}

void Main() {
    Trace t(QStringLiteral("PDS:2"));
    // Created before the first step that can end the program, so that its ended() can be asked
    // after each of them.
    WatchForEnd watch;
    ResetStartState();
    bool firstRun = false;
    LanguageName = QStringLiteral("English");

    // Comes before settings, files and database are touched, so a second console leaves them
    // alone.
    if (PreviousInstanceRunning()) {
        prompts().message(QStringLiteral("Tallyvane is already running."), Buttons::Ok, Icon::None,
                          QStringLiteral("Tallyvane"));
        platform().programEnd->end(0);
        return;
    }

    t.run([&] { GetOSVersion(OSVersionCode); });
    float dataAccess = 0;
    t.run([&] { dataAccess = GetMDACVersion(); });
    // 0 means the version could not be read and raises no warning here. The limit is a float
    // literal because 2.6f is slightly below the double 2.6, so a plain 2.6 would reject version
    // 2.6 itself.
    if (dataAccess > 0 && dataAccess < 2.6f) {
        const QString v = VersionText(dataAccess);
        try {
            Forms::get<frmErrorReporting>().ErrorWindowHidden(QStringLiteral("AutoSendError=") + t.tag() +
                                                                  QStringLiteral(":CUS:") + v,
                                                              QStringLiteral("MDAC at ") + v + kCrLf);
        } catch (const std::exception&) {
            // The report is a courtesy; the operator is asked below either way.
        }
        const QString text =
            QStringLiteral("Tallyvane has detected that you MDAC version is at ") + v +
            QStringLiteral("  ** Tallyvane may not function properly or at all at this level. **") + kCrLf +
            QStringLiteral("You may want to uninstall & reinstall Tallyvane ensuring that everything is closed down "
                           "and that you have the appropriate permissions.") +
            kCrLf + QStringLiteral("Or, you may obtain the latest version of MDAC directly from Microsoft(R) at: ") +
            kCrLf + kCrLf + kDataAccessDownload + kCrLf + kCrLf +
            QStringLiteral("Would you like to continue running Tallyvane anyway?");
        if (prompts().message(text, Buttons::YesNo, Icon::None,
                              QStringLiteral("MDAC Version 2.6 or higher required for Tallyvane")) != Answer::Yes) {
            platform().programEnd->end(0);
            return;
        }
    }

    // The location file decides between the splash window and the repair. It has to be dealt with
    // before the settings and the database steps below.
    t.run([&] {
        if (QFileInfo::exists(platform().programFolder + kDbLocFile)) {
            Forms::get<frmSplash>().show();
            Pause(0.1f);
        } else {
            RecreateDbLocFile();
        }
    });

    if (!CheckRequiredFiles() || watch.ended())
        return;

    // The only step that can change firstRun from false; the choice between the first-run and
    // later-start branches depends on it.
    t.run([&] { InitializeSettings(firstRun); });
    if (watch.ended())
        return;

    t.run([&] { OpenDatabase(); });
    if (watch.ended())
        return;

    // Tested rather than assumed: when the database did not open, the whole block is skipped and
    // the main window still comes up.
    if (MainOpen()) {
        QString version;
        // The upgrade runs before the tables are created and before the service is started, so
        // neither of them works alongside it. The returned text is used only on a local first run.
        t.run([&] { version = RunDatabaseUpgradesOnce(); });
        if (watch.ended())
            return;

        // On later starts the tables are handled before the service is asked to take up its
        // databases.
        if (!firstRun) {
            t.run([&] { CreateDatabaseTables(*MainConnection, false); });
            t.run([&] { StartServiceAtStartUp(); });
        } else if (DBFolder.startsWith(QLatin1String("\\\\")) || DBFolder.startsWith(QLatin1String("//"))) {
            t.run([&] {
                prompts().message(
                    QStringLiteral("Since you are joining a Tallyvane database that is over the network, you will need "
                                   "to set up the Tallyvane service with appropriate permissions to access the "
                                   "database location.") +
                        kCrLf + kCrLf +
                        QStringLiteral("After the Tallyvane interface comes up, please go to 'Management - Service "
                                       "Management', and click on the Modify service option to set up your "
                                       "Tallyvane service with a user with adequate access to the Tallyvane Database "
                                       "before starting the Tallyvane service."),
                    Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
            });
            if (Visible<frmFirstRun>())
                Forms::unload<frmFirstRun>();
        } else {
            const QString v = version.trimmed();
            // An empty text means no older server row was found. "5.6 " is trimmed to "5.6" and
            // shows the upgrade notice, while "" and "5.7" do not.
            if (!v.isEmpty() && v != QLatin1String("5.7"))
                t.run([&] {
                    frmFirstRun& notice = Forms::get<frmFirstRun>();
                    notice.show();
                    notice.lblFirstWait->setText(QStringLiteral("Upgrading old database format"));
                    notice.lblPrinterActivity->setText(QStringLiteral("This could take quite a while..."));
                    notice.lblPrinterActivity->show();
                    notice.imgCoffeeBreak->show();
                    Pause(0.1f);
                });
            t.run([&] { StartBackendService(kMonitorServiceName); });
            // Only the wait's own answer counts as completion: a wait that failed on the way did not see it.
            int32_t code = progress::Unreachable;
            t.run([&] { code = Forms::get<frmWaitingPreMainForm>().FirstRunServiceChecking(); });
            if (code != progress::Completed) {
                t.run([&] {
                    prompts().message(
                        QStringLiteral("Tallyvane did not get the 'Completed' signal from the Backend Service.") +
                            kCrLf + kCrLf +
                            QStringLiteral("It may be that the service is still running and just taking a longer "
                                           "time than expected to complete the initial setup.") +
                            kCrLf + kCrLf +
                            QStringLiteral("It could also be caused by lack of sufficient file access to the database "
                                           "location, or if you have modified the Tallyvane Service Account, it may "
                                           "not have sufficient privileges.") +
                            kCrLf + kCrLf +
                            QStringLiteral(
                                "Please try starting the Tallyvane Service from the [Management]->[Services] "
                                "menu option."),
                        Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
                });
                // Reached only when the service did not report completion; the console then
                // creates the tables itself. The connection is tested again because the wait lies
                // between this point and the first test.
                if (MainOpen())
                    t.run([&] { CreateDatabaseTables(*MainConnection, true); });
            }
            t.run([&] {
                Pause(0.5f);
                if (Visible<frmFirstRun>())
                    Forms::unload<frmFirstRun>();
            });
        }
        // Covers all three branches above, so none of them needs its own check before the settings
        // are loaded.
        if (watch.ended())
            return;

        t.run([&] { LoadStartUpSettings(); });
        t.run([&] {
            if (Visible<frmWaitingPreMainForm>())
                Forms::unload<frmWaitingPreMainForm>();
        });
        // Read after LoadStartUpSettings, so that a value loaded there takes effect on this same
        // start.
        if (SyncGroupsAtStartUp && MainOpen())
            t.run([&] {
                frmWaitingPreMainForm& notice = Forms::get<frmWaitingPreMainForm>();
                notice.lblInfo->setText(Translate(326, QStringLiteral("Syncing Groups")));
                // The waiting window may have been unloaded just above, in which case get loads it
                // anew and it has to be shown again.
                if (!notice.isVisible())
                    notice.show();
                Pause(0.5f);
                SyncGroups(*MainConnection);
                Forms::unload<frmWaitingPreMainForm>();
            });
    } else {
        // The set-up is over whether or not its database could be opened; its notice goes.
        t.run([&] { Forms::unload<frmFirstRun>(); });
    }
    if (watch.ended())
        return;

    // Done on every path, including the one where the location file was missing and no splash
    // window was shown.
    t.run([&] { Forms::unload<frmSplash>(); });
    t.run([&] { Forms::get<frmMainMenu>().show(); });

    t.run([&] {
        // With no hook registered, no printer counts as lacking a colour mode, and
        // ColorModesComplete is set to true.
        const bool unknown = GetUnknownPrintersHook && GetUnknownPrintersHook();
        if (!unknown)
            ColorModesComplete = true;
        else if (ShowColorSetupsHook)
            ShowColorSetupsHook();
    });
    if (watch.ended())
        return;
    // Must follow the colour set-up, which may set ColorModesComplete. Only when that is still
    // false, for example after the window was closed unfinished, does the report screen's choice
    // change.
    t.run([&] {
        if (!ColorModesComplete && SelectNoPricingHook)
            SelectNoPricingHook();
    });
    // Comes last, so the main window is already open when the welcome set-up starts. It does
    // nothing without an open database.
    CheckWelcome();
    t.set(QStringLiteral("PDS:2E"));
}

} // namespace tv
