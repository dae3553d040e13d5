#include "core/ServiceControl.h"
#include "core/Database.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"

namespace tv {

namespace {

const QString kTitle = QStringLiteral("Tallyvane");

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

// Sets the pending column and clears the acknowledgement of one row (or all), then polls the
// acknowledgement every half second, 41 times at most.
bool Handshake(Trace& t, const QString& machineName, const QString& pending, const QString& ack) {
    if (!IsOpen(StatConnection))
        return true;
    const QString base = t.tag();
    QString update =
        QStringLiteral("Update Services Set ") + pending + QStringLiteral("=1, ") + ack + QStringLiteral("=0");
    QString poll;
    if (machineName.isEmpty()) {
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
    do {
        Pause(0.5f);
        ++polls;
        // An answer that cannot be read (no row for the machine, stat.mdb gone) is reported once and ends the
        // wait unanswered: nobody acknowledged the request.
        const bool read = t.run([&] {
            db::Recordset rs = db::require(StatConnection).query(poll);
            const QVariant v = rs.value(0); // a Null answer (no rows for min) keeps waiting
            acknowledged = v.isValid() && !v.isNull() && v.toDouble() == 1.0;
        });
        if (!read)
            return false;
    } while (!acknowledged && polls <= 40);
    return acknowledged && polls <= 40;
}

} // namespace

QStringList MonitorServiceArguments() {
    return {QStringLiteral("--db-folder"), DBFolder};
}

void StopBackendService(const QString& serviceName) {
    Trace t(QStringLiteral("MRC:6"));
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    if (!sm || sm->query(serviceName, state) != SVC_OK) {
        prompts().message(Translate(302, QStringLiteral("Error communicating with the Tallyvane Service.  Please go "
                                                        "to the Control Panel - Services Applet and attempt "
                                                        "stopping/starting service from there.")),
                          Buttons::Ok, Icon::None, kTitle);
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
    int polls = 0;
    do {
        state = QueryState(*sm, serviceName);
        Pause(0.5f);
        ++polls;
        if (polls % 10 == 0 && !DBConnectFailed)
            t.run([&] { db::require(MainConnection).execute(mark); });
    } while (state != ServiceState::Stopped && polls <= 40);

    if (openedHere && IsOpen(MainConnection))
        t.step(QStringLiteral("MRC:6.8"), [&] { MainConnection->close(); });

    if (state != ServiceState::Stopped)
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

    if (QueryState(*sm, serviceName) == ServiceState::Running)
        return;
    t.set(QStringLiteral("MRC:7.5"));
    if (sm->start(serviceName, MonitorServiceArguments()) != SVC_OK)
        return;

    const qint64 started = clock().elapsedMs();
    ServiceState state;
    for (;;) {
        state = QueryState(*sm, serviceName);
        if (state == ServiceState::Running || clock().elapsedMs() - started >= 10000)
            break;
        clock().sleep(0.1);
    }
    if (state != ServiceState::Running)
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
    return Handshake(t, machineName, QStringLiteral("StopPending"), QStringLiteral("StopAck"));
}

std::optional<QVariant> ReadServiceShutdown() {
    db::Recordset rs =
        db::require(StatConnection)
            .query(QStringLiteral("Select Shutdown from Services where MName='") + MachineKey() + QStringLiteral("'"));
    if (rs.eof())
        return std::nullopt;
    return rs.value(0);
}

bool RequestServicesStart(const QString& machineName) {
    Trace t(QStringLiteral("MRC:10"));
    return Handshake(t, machineName, QStringLiteral("StartPending"), QStringLiteral("StartAck"));
}

} // namespace tv
