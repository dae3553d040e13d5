#include "core/ServiceControl.h"
#include "core/Database.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"

#include <sqlite3.h>

namespace tv {

namespace {

const QString kTitle = QStringLiteral("Tallyvane");
// How long a start waits for a process of the service that is still ending.
constexpr qint64 kEndingWaitMs = 20000;

QString Msg282() {
    return Translate(282, QStringLiteral("You might try stopping and restarting the service from the Control Panel "
                                         "Services for changes to take effect.  If you are unable to Stop and Start "
                                         "the Service from there you probably do not have permission to start and "
                                         "stop services.  You will need the appropriate permissions in order for the "
                                         "scheduled changes to take effect."));
}

bool IsOpen(const std::shared_ptr<db::Connection>& c) {
    return c && c->isOpen();
}

ServiceState QueryState(ServiceManager& sm, const QString& name) {
    ServiceState s = ServiceState::Unknown;
    // A failed query leaves the state at neither running nor stopped.
    if (sm.query(name, s) != SVC_OK)
        s = ServiceState::Unknown;
    return s;
}

// The row key of a machine: its first 99 characters with quotes doubled.
QString RowKey(const QString& machineName) {
    return EscapeQuotes(machineName.left(99));
}

// Whether this server's service is registered and its process is gone (ended, killed): it holds no database,
// and it will take none up, so nobody is left to answer a request of this server.
bool LocalServiceGone() {
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    return sm && sm->isRegistered(kMonitorServiceName) && sm->query(kMonitorServiceName, state) == SVC_OK &&
           state == ServiceState::Stopped;
}

bool IsOne(const QVariant& v) {
    return v.isValid() && !v.isNull() && v.toDouble() == 1.0;
}

// Sets the pending column and clears the acknowledgement of one row (or all), then polls the
// acknowledgement every half second, 41 times at most. Each poll also asks the service manager about this
// server's service: once it is gone a stop counts as answered for this server's row and a start as not.
bool Handshake(Trace& t, const QString& machineName, const QString& pending, const QString& ack, bool stopping) {
    if (!IsOpen(StatConnection))
        return true;
    const QString base = t.tag();
    const bool everyRow = machineName.isEmpty();
    const bool concernsThisServer = everyRow || RowKey(machineName) == MachineKey();
    QString update =
        QStringLiteral("Update Services Set ") + pending + QStringLiteral("=1, ") + ack + QStringLiteral("=0");
    QString poll;
    // Every other server must have answered; Null when there is none.
    const QString pollOthers = QStringLiteral("Select min(") + ack + QStringLiteral(") from Services where MName<>'") +
                               MachineKey() + QStringLiteral("'");
    if (everyRow) {
        // Every server must have answered.
        poll = QStringLiteral("Select min(") + ack + QStringLiteral(") from Services");
    } else {
        update += QStringLiteral(" where MName='") + RowKey(machineName) + QStringLiteral("'");
        poll = QStringLiteral("Select ") + ack + QStringLiteral(" from Services where MName='") + RowKey(machineName) +
               QStringLiteral("'");
    }
    t.step(base + QStringLiteral(".3"), [&] { db::require(StatConnection).execute(update); });

    t.set(base + QStringLiteral(".5"));
    int polls = 0;
    bool acknowledged = false;
    // An answer that cannot be read (no row for the machine, stat.mdb gone) is reported once and ends the wait
    // unanswered: nobody acknowledged the request. A Null answer (no rows for min) keeps waiting.
    auto answered = [&](const QString& sql, bool nullCounts) {
        return t.run([&] {
            db::Recordset rs = db::require(StatConnection).query(sql);
            const QVariant v = rs.value(0);
            acknowledged = IsOne(v) || (nullCounts && (!v.isValid() || v.isNull()));
        });
    };
    do {
        Pause(0.5f);
        ++polls;
        if (!answered(poll, false))
            return false;
        if (acknowledged || !concernsThisServer || !LocalServiceGone())
            continue;
        if (!stopping)
            return false;
        if (!everyRow)
            return true;
        if (!answered(pollOthers, true))
            return false;
    } while (!acknowledged && polls <= 40);
    return acknowledged && polls <= 40;
}

} // namespace

void ShowServiceCommunicationError() {
    prompts().message(Translate(302, QStringLiteral("Error communicating with the Tallyvane Service.  Please go to the "
                                                    "Control Panel - Services Applet and attempt stopping/starting "
                                                    "service from there.")),
                      Buttons::Ok, Icon::None, kTitle);
}

QString ServiceEndedAtStart() {
    return Translate(894, QStringLiteral("Service ended right after it was started."));
}

QStringList MonitorServiceArguments() {
    return {QStringLiteral("--db-folder"), DBFolder};
}

void StopBackendService(const QString& serviceName) {
    Trace t(QStringLiteral("MRC:6"));
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    if (!sm || sm->query(serviceName, state) != SVC_OK) {
        ShowServiceCommunicationError();
        return;
    }
    if (state != ServiceState::Running)
        return;

    t.set(QStringLiteral("MRC:6.4"));
    sm->stop(serviceName); // a refused stop shows in the polls below

    const QString mark =
        QStringLiteral("Update StartUp Set StopPending='1' where MName='") + MachineKey() + QStringLiteral("'");
    bool openedHere = false;
    if (!DBConnectFailed) {
        if (!IsOpen(MainConnection)) {
            t.step(QStringLiteral("MRC:6.5"), [&] {
                db::require(MainConnection).open();
                openedHere = true;
            });
            if (!IsOpen(MainConnection))
                return;
        }
        t.step(QStringLiteral("MRC:6.6"), [&] { db::require(MainConnection).execute(mark); });
    }

    t.set(QStringLiteral("MRC:6.7"));
    const bool stopped = WaitForServiceStop(*sm, serviceName, [&] {
        if (!DBConnectFailed)
            t.run([&] { db::require(MainConnection).execute(mark); });
    });

    if (openedHere && IsOpen(MainConnection))
        t.step(QStringLiteral("MRC:6.8"), [&] { MainConnection->close(); });

    if (!stopped)
        ShowServiceNotStopped();
}

bool WaitForServiceStop(ServiceManager& sm, const QString& serviceName, const std::function<void()>& onTenthPoll) {
    ServiceState state = ServiceState::Unknown;
    int polls = 0;
    do {
        state = QueryState(sm, serviceName);
        Pause(0.5f);
        ++polls;
        if (polls % 10 == 0 && onTenthPoll)
            onTenthPoll();
    } while (state != ServiceState::Stopped && polls <= 40);
    return state == ServiceState::Stopped;
}

void ShowServiceNotStopped() {
    prompts().message(Translate(283, QStringLiteral("Error Stopping Tallyvane Service.")) + QStringLiteral(" ") +
                          Msg282(),
                      Buttons::Ok, Icon::None, kTitle);
}

void StartBackendService(const QString& serviceName) {
    Trace t(QStringLiteral("MRC:7"));
    bool openedHere = false;
    if (!IsOpen(MainConnection)) {
        t.step(QStringLiteral("MRC:7.1"), [&] {
            db::require(MainConnection).open();
            openedHere = true;
        });
    }
    // A connection that could not be opened has been reported once; the update would only fail again.
    if (IsOpen(MainConnection))
        t.step(QStringLiteral("MRC:7.2"), [&] {
            try {
                MainConnection->execute(QStringLiteral("Update StartUp set StopPending = '0' where MName ='") +
                                        MachineKey() + QStringLiteral("'"));
            } catch (const db::Error& e) {
                // A database older than 5.5 (one whose upgrade could not run) has no row of this server to clear.
                if (e.number != db::E_NOCOLUMN)
                    throw;
                MainConnection->errors().clear();
            }
        });
    if (openedHere && IsOpen(MainConnection))
        t.step(QStringLiteral("MRC:7.3"), [&] { MainConnection->close(); });

    ServiceManager* sm = platform().services.get();
    if (!sm)
        return;
    // The waits here keep the windows frozen, as the start must not let handlers run; they sleep briefly
    // between attempts instead of spinning.
    t.set(QStringLiteral("MRC:7.4"));
    const qint64 opening = clock().elapsedMs();
    while (!sm->isRegistered(serviceName)) {
        if (clock().elapsedMs() - opening >= 5000)
            return;
        clock().sleep(0.1);
    }

    ServiceState state = QueryState(*sm, serviceName);
    if (state == ServiceState::Running)
        return;
    t.set(QStringLiteral("MRC:7.5"));
    // A process still ending its work holds the previous database, and no second one starts beside it: the start
    // waits for its end, so that the service runs again, on the database folder in use.
    if (state == ServiceState::StopPending) {
        const qint64 waiting = clock().elapsedMs();
        while ((state == ServiceState::StopPending || state == ServiceState::Unknown) &&
               clock().elapsedMs() - waiting < kEndingWaitMs) {
            clock().sleep(0.1);
            state = QueryState(*sm, serviceName);
        }
        if (state == ServiceState::Running)
            return;
        if (state != ServiceState::Stopped) {
            prompts().message(Translate(997, QStringLiteral("The Tallyvane service did not end in time, so it could "
                                                            "not be started again on the database in use, and no "
                                                            "print jobs are recorded until it runs. Tallyvane starts "
                                                            "it at its next start; once it has ended, you can also "
                                                            "start it from Service Management.")),
                              Buttons::Ok, Icon::None, kTitle);
            return;
        }
    }
    if (sm->start(serviceName, MonitorServiceArguments()) != SVC_OK)
        return;

    const qint64 started = clock().elapsedMs();
    for (;;) {
        state = QueryState(*sm, serviceName);
        // Stopped again after a successful start: the process has ended, and waiting longer changes nothing.
        if (state == ServiceState::Running || state == ServiceState::Stopped || clock().elapsedMs() - started >= 10000)
            break;
        clock().sleep(0.1);
    }
    if (state == ServiceState::Stopped)
        prompts().message(serviceName + QStringLiteral(" ") + ServiceEndedAtStart() + QStringLiteral(" ") + Msg282(),
                          Buttons::Ok, Icon::None, kTitle);
    else if (state != ServiceState::Running)
        prompts().message(serviceName + QStringLiteral(" ") +
                              Translate(328, QStringLiteral("Service taking a while to restart.")) +
                              QStringLiteral(" ") + Msg282(),
                          Buttons::Ok, Icon::None, kTitle);
}

bool RequestServicesStop(const QString& machineName) {
    Trace t(QStringLiteral("MRC:9"));
    if (UnloadReportWindows) {
        try {
            UnloadReportWindows();
        } catch (const std::exception&) {
            // Report windows that are already gone are passed over.
        }
    }
    return Handshake(t, machineName, QStringLiteral("StopPending"), QStringLiteral("StopAck"), true);
}

std::optional<QVariant> ReadServiceShutdown(int busyTimeoutMs) {
    db::Connection& stat = db::require(StatConnection);
    // The connection's own busy timeout, set back after a read with a shorter one.
    constexpr int kConnectionBusyTimeoutMs = 5000;
    struct BusyTimeout {
        sqlite3* handle;
        explicit BusyTimeout(sqlite3* h, int ms) : handle(ms >= 0 ? h : nullptr) {
            if (handle)
                sqlite3_busy_timeout(handle, ms);
        }
        ~BusyTimeout() {
            if (handle)
                sqlite3_busy_timeout(handle, kConnectionBusyTimeoutMs);
        }
    } timeout(stat.handle(), busyTimeoutMs);
    db::Recordset rs =
        stat.query(QStringLiteral("Select Shutdown from Services where MName='") + MachineKey() + QStringLiteral("'"));
    if (rs.eof())
        return std::nullopt;
    return rs.value(0);
}

bool IsLockedError(const db::Error& e) {
    const int primary = e.nativeError & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool RequestServicesStart(const QString& machineName) {
    Trace t(QStringLiteral("MRC:10"));
    return Handshake(t, machineName, QStringLiteral("StartPending"), QStringLiteral("StartAck"), false);
}

} // namespace tv
