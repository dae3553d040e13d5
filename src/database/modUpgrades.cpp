/*
 * Brings the database behind the main connection up to version 5.72 and then compares the versions
 * of the servers listed in StartUp. A run first reads the StartUp rows and ends early when each is
 * current; otherwise it works through the steps in ascending order, chosen by column count and by
 * the highest version found. Steps that need exclusive access first stop the monitoring service
 * and replace the main connection. ExclusiveAccessGranted and the stopped-service flag carry that
 * state between the functions and decide what is put back afterwards.
 */
#include "database/modUpgrades.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/ServiceControl.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "database/UpgradeSteps.h"
#include "platform/Platform.h"
#include "platform/WatchForEnd.h"

#include <QLocale>
#include <cmath>
#include <optional>
#include <vector>

namespace tv {

bool ExclusiveAccessGranted = false;
std::function<void(const QString& version)> UpgradeStatementHook;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTitle = QStringLiteral("Tallyvane");
const QString kCurrent = QStringLiteral("5.72");

// Whether this run sent the service its stop control; the service is started again at every end of the run.
bool g_stoppedService = false;

bool MainOpen() {
    return MainConnection && MainConnection->isOpen();
}

QString TextOf(const QVariant& v) {
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString RightTrimmed(QString s) {
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// A stored version as a number, read the same way whatever the user's locale ("5.72" is never 572). Empty,
// Null and text that is not a decimal number have no place among the versions.
std::optional<double> NumericVersion(const QVariant& v) {
    bool ok = false;
    const double d = QLocale::c().toDouble(TextOf(v).trimmed(), &ok);
    // The conversion can also yield infinity or NaN from words such as "inf" and "nan". A NaN as
    // the highest version would make each "less than" test of it in run() false and skip the steps
    // that depend on it.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

void ShowCriticalTables() {
    prompts().message(
        QStringLiteral("Tallyvane has detected a loss of one of its critical database tables.  If you were using a "
                       "version of Tallyvane that is older than 5.5, then the upgrade process will not work for your "
                       "installation as it is missing a critical table.  If you are using a version 5.5 or higher, "
                       "please continue as the table will automatically repair itself, and you shouldn't continue "
                       "seeing this message.") +
            kCrLf + kCrLf +
            QStringLiteral("If you continue to see this message each time you run Tallyvane, please reinstall your "
                           "software or contact") +
            QStringLiteral(" ") + SupportAddress(),
        Buttons::Ok, Icon::None, QStringLiteral("Tallyvane Version Checking Routine"));
}

// The service is started again after a run that stopped it, whichever way the run ends: a stopped service
// cannot answer the start request of the Services table, and records nothing meanwhile.
void RestartStoppedService() {
    if (!g_stoppedService)
        return;
    g_stoppedService = false;
    StartBackendService(kMonitorServiceName);
}

class UpgradeRun {
public:
    QString run();

private:
    bool takeAccess();
    bool step(const QString& version, bool needsAccess, int startUpColumns = 0);
    void failurePath();

    Trace t{QStringLiteral("MU:1A")};
    WatchForEnd watch;
    // Set only by the quick check, to the untrimmed text of the last row that differs: rows "5.5",
    // "5.72", "5.7" give "5.7". Later stages return it unchanged, even after they upgrade the
    // database.
    QString result;
};

QString UpgradeRun::run() {
    if (!MainOpen())
        return QString();
    // Both flags outlive a run, so values left by an earlier one would otherwise pass for access
    // already held or a service still to be started.
    ExclusiveAccessGranted = false;
    g_stoppedService = false;

    try {
        // Removed before the rows are read, so that this entry's version takes no part in the
        // quick check or in either scan.
        MainConnection->execute(QStringLiteral("Delete from StartUp where MName = 'TV5VHLMA'"));
    } catch (const db::Error&) {
        MainConnection->errors().clear(); // ignored: an older StartUp has no MName
    }
    Pause(0.1f);
    if (!MainOpen())
        return QString();

    // What the rows say before anything is changed.
    int columns = 0;
    int verIndex = -1;
    std::vector<QVariant> versions;
    try {
        db::Recordset rs = MainConnection->query(QStringLiteral("Select * from StartUp"));
        columns = rs.fieldCount();
        verIndex = rs.fieldIndex(QStringLiteral("Ver"));
        // Without a Ver column each row still adds an empty value, so versions.empty() means that
        // StartUp has no rows.
        for (; !rs.eof(); rs.moveNext())
            versions.push_back(verIndex >= 0 ? rs.value(verIndex) : QVariant());
    } catch (const db::Error& e) {
        MainConnection->errors().clear();
        if (e.number == db::E_NOTABLE)
            ShowCriticalTables();
        else
            HandleError(t.tag(), e);
        return QString();
    }

    // The quick check: every row current means nothing to do.
    if (columns > 8 && !versions.empty()) {
        // A table this wide without Ver is reported but does not end the run: the scan further
        // down then takes the version from the schema.
        if (verIndex < 0) {
            HandleError(t.tag(), db::Error(db::E_NOITEM, QStringLiteral("Item cannot be found in the collection "
                                                                        "corresponding to the requested name or "
                                                                        "ordinal.")));
        } else {
            bool allCurrent = true;
            for (const QVariant& v : versions)
                if (TextOf(v).trimmed() != kCurrent) {
                    allCurrent = false;
                    result = TextOf(v);
                }
            if (allCurrent)
                return QString();
        }
    }
    if (columns == 0 || watch.ended())
        return result;

    // The column count decides this step, since no version has been evaluated yet: a StartUp with
    // 6 columns gets it, while one with exactly 8 skips both the quick check and this step and
    // leaves the choice to the scan.
    if (columns < 8 && !step(upgrade::kVer53, true, columns))
        return result;

    // The version scan: the highest version any row names; without one, the version the tables show.
    t.set(QStringLiteral("MU:1.54"));
    // StartUp is read again because the 5.3 step may have run in between. The highest number
    // counts, as the servers share one schema: rows "5.5", "" and "5.7" give 5.7, and a server
    // whose row lags behind does not cause finished steps to run again.
    std::optional<double> highest;
    const bool scanned = t.run([&] {
        db::Recordset rs = db::require(MainConnection).query(QStringLiteral("Select * from StartUp"));
        const int ver = rs.fieldIndex(QStringLiteral("Ver"));
        for (; !rs.eof(); rs.moveNext())
            if (const auto v = ver >= 0 ? NumericVersion(rs.value(ver)) : std::nullopt)
                highest = highest ? std::max(*highest, *v) : *v;
        if (!highest)
            highest = upgrade::VersionFromSchema(*MainConnection);
    });
    if (!scanned || !highest || watch.ended())
        return result;

    // The value is not read again between steps, so a run passes through the remaining ones in
    // order: 5.5 fails the first two tests and runs 5.7 and then 5.72, while 5.3 runs all four.
    if (*highest < 5.4 && !step(upgrade::kVer54, true))
        return result;
    if (*highest < 5.5) {
        t.set(QStringLiteral("MU:1.55"));
        if (!step(upgrade::kVer55, true))
            return result;
    }
    if (*highest < 5.7 && !step(upgrade::kVer57, true))
        return result;
    // This step does not ask for exclusive access; it runs on whichever connection the earlier
    // steps left, shared or exclusive.
    if (*highest < 5.72 && !step(upgrade::kVer572, false))
        return result;

    // The final scan: all servers sharing the database must run one version.
    t.set(QStringLiteral("MU:1.5F"));
    QString servers;
    std::optional<double> lowest, top;
    const bool listed = t.run([&] {
        db::Recordset rs = db::require(MainConnection).query(QStringLiteral("Select * from StartUp"));
        for (; !rs.eof(); rs.moveNext()) {
            t.set(QStringLiteral("MU:1.5H"));
            const QVariant ver = rs.value(QStringLiteral("Ver"));
            servers += kCrLf + QStringLiteral("Server:") + RightTrimmed(TextOf(rs.value(QStringLiteral("MName")))) +
                       QStringLiteral(" -> Ver:") + RightTrimmed(TextOf(ver));
            // A row whose Ver is not a number still appears in the list of servers, but takes no
            // part in the comparison.
            if (const auto v = NumericVersion(ver)) {
                lowest = lowest ? std::min(*lowest, *v) : *v;
                top = top ? std::max(*top, *v) : *v;
            }
        }
    });
    // top is filled together with lowest, so this one test covers both. Rows 5.5 and 5.72 end the
    // program because 5.5 is below 5.7; rows 5.7 and 5.72 only bring the request to upgrade the
    // other servers.
    if (listed && lowest) {
        if (*lowest < 5.7) {
            prompts().message(
                Translate(299, QStringLiteral("You must upgrade all versions of Tallyvane below 5.7 separately before "
                                              "pointing them to a 5.7 Multi-Server Database.  Tallyvane is closing "
                                              "down until all versions pointing to this Database are 5.7 and above. "
                                              "Below are the different servers  utilizing this database:")) +
                    kCrLf + servers,
                Buttons::Ok, Icon::None, kTitle);
            RestartStoppedService();
            platform().programEnd->end(0);
            return result;
        }
        if (*lowest != *top)
            prompts().message(Translate(300, QStringLiteral("Please upgrade each of your Tallyvane servers to the same "
                                                            "version when pointing to the same database location.")) +
                                  kCrLf + servers,
                              Buttons::Ok, Icon::None, kTitle);
    }
    if (watch.ended())
        return result;

    t.set(QStringLiteral("MU:1.5M"));
    // The exclusive hold is given up before the service starts; while it lasts, another process
    // could not open the database.
    if (ExclusiveAccessGranted)
        ReopenDatabaseConnection();
    RestartStoppedService();
    if (ExclusiveAccessGranted)
        t.run([] { RequestServicesStart(QString()); });
    return result;
}

// Exclusive access for a step that changes the schema; without it the run ends on the failure path.
bool UpgradeRun::takeAccess() {
    // Access taken for one step is kept for the following ones, so a run stops the service and
    // reopens the database exclusively at most once.
    if (!ExclusiveAccessGranted)
        StopServiceForUpgrade(kMonitorServiceName);
    if (ExclusiveAccessGranted)
        return true;
    if (watch.ended())
        return false;
    prompts().message(
        Translate(301, QStringLiteral("Tallyvane was unable to upgrade this installation to Version 5.7.  Please close "
                                      "Tallyvane, and stop all activity to the database by stopping all Tallyvane "
                                      "Server Services, and closing all currently running Tallyvane Server "
                                      "Applications.  Then attempt to run Tallyvane again to attempt the 5.7 Upgrade "
                                      "Routine.")),
        Buttons::Ok, Icon::None, kTitle + QStringLiteral(" Upgrade Process"));
    failurePath();
    return false;
}

void UpgradeRun::failurePath() {
    // The attempt may have closed the main connection before the exclusive open failed, so a
    // shared one is opened again first.
    ReopenDatabaseConnection();
    RestartStoppedService();
}

bool UpgradeRun::step(const QString& version, bool needsAccess, int startUpColumns) {
    if (needsAccess && !takeAccess())
        return false;
    if (!MainOpen())
        return false;
    upgrade::StepContext ctx(*MainConnection, MachineName);
    ctx.tag = t.tag();
    ctx.startUpColumns = startUpColumns;
    ctx.afterStatement = UpgradeStatementHook;
    std::optional<ErrInfo> failure;
    try {
        upgrade::RunStep(ctx, version);
    } catch (const db::Error& e) {
        failure = errInfo(e);
    } catch (const std::exception& e) {
        failure = errInfo(e);
    }
    MainConnection->errors().clear();

    if (failure) {
        // The step was rolled back: reported once, and the operator told that nothing of it was changed.
        HandleError(ctx.tag, *failure);
        if (watch.ended())
            return false;
        prompts().message(Translate(980, QStringLiteral("Tallyvane was unable to upgrade the database to version %1.  "
                                                        "This upgrade step was undone, so it changed nothing in the "
                                                        "database.  Tallyvane will try the upgrade again the next "
                                                        "time it starts."))
                              .replace(QStringLiteral("%1"), version),
                          Buttons::Ok, Icon::None, kTitle + QStringLiteral(" Upgrade Process"));
        // The 5.72 step can fail on the shared connection, which then simply stays open; only an
        // exclusive one has to be exchanged.
        if (ExclusiveAccessGranted)
            ReopenDatabaseConnection();
        RestartStoppedService();
        return false;
    }
    // A table the step names that this database never had is no failure: its statements were passed over.
    for (const QString& table : ctx.missingTables) {
        HandleError(t.tag(), db::Error(db::E_NOTABLE, QStringLiteral("no such table: ") + table));
        if (watch.ended())
            return false;
    }
    return true;
}

} // namespace

QString RunDatabaseUpgrades() {
    UpgradeRun run;
    return run.run();
}

void StopServiceForUpgrade(const QString& serviceName) {
    Trace t(QStringLiteral("MU:6"));
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    // Without an answer from the service manager the main connection stays open and no access is
    // taken; takeAccess sees the unset flag and ends the run.
    if (!sm || sm->query(serviceName, state) != SVC_OK) {
        ShowServiceCommunicationError();
        return;
    }
    if (state == ServiceState::Running) {
        sm->stop(serviceName); // a refused stop shows in the polls below
        // Set as soon as the stop is sent, even if it is refused or the wait fails, so the restart
        // is requested in those cases too. A service found already stopped leaves the flag unset.
        g_stoppedService = true;
        if (!WaitForServiceStop(*sm, serviceName))
            ShowServiceNotStopped();
    }
    // The program's own shared connection would stand in the way of the exclusive open, so it is
    // closed first, whether or not the service stopped in time.
    if (MainOpen())
        t.run([] { MainConnection->close(); });
    if (OpenDatabaseExclusive())
        ExclusiveAccessGranted = true;
}

void ReopenDatabaseConnection() {
    Trace t(QStringLiteral("MU:3"));
    t.run([] { OpenDatabase(); });
}

} // namespace tv
