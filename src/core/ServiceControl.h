#pragma once
// Stopping and starting the monitoring service, and the Services handshake in stat.mdb through which the
// console asks a running service to release its databases and to take them up again.
#include <QString>
#include <QStringList>
#include <QVariant>
#include "platform/Db.h"
#include <functional>
#include <optional>

namespace tv {

class ServiceManager;

// The service's name as registered.
inline const QString kMonitorServiceName = QStringLiteral("Tallyvane");

// The arguments the service is started with: the database folder in use.
QStringList MonitorServiceArguments();

// The text shown after the service name when it ended again right after a successful start.
QString ServiceEndedAtStart();
// 302: the service manager could not be asked about the service.
void ShowServiceCommunicationError();

// Stops the service through the service manager and waits (about 20 s at most) until it has stopped; marks
// this server's StartUp row as stop pending meanwhile.
void StopBackendService(const QString& serviceName);
// After the stop was sent: queries the state and pauses half a second, 41 times at most, until the service has
// stopped; onTenthPoll runs after each tenth poll. True when it stopped.
bool WaitForServiceStop(ServiceManager& sm, const QString& serviceName,
                        const std::function<void()>& onTenthPoll = nullptr);
// 283 with 282: the service did not stop.
void ShowServiceNotStopped();
// Clears the StartUp stop marker and starts the service, waiting up to 10 s for it to run; a process that ends
// meanwhile ends the wait at once. A service still stopping is first waited for (20 s at most), so that it starts
// again on the database folder in use; when it does not end in time, 997 says that it could not be started.
void StartBackendService(const QString& serviceName);

// Asks the service of machineName (every server for "") to release its databases and waits up to 40 half-second
// polls for the acknowledgement. True when it came in time, or when stat.mdb is not open at all. When this
// server's service is gone the wait ends at once: it holds nothing (a stop of this server counts as answered)
// and takes nothing up (a start does not).
bool RequestServicesStop(const QString& machineName);
// The same for taking the databases up again.
bool RequestServicesStart(const QString& machineName);

// The Shutdown progress of this server's Services row (Null stays an invalid variant); nullopt when the row is
// missing. Throws db::Error when it cannot be read. A busyTimeoutMs of 0 or more waits at most that long for a lock
// held by another connection instead of the connection's own timeout.
std::optional<QVariant> ReadServiceShutdown(int busyTimeoutMs = -1);
// Whether a database error is another connection's lock (busy or locked).
bool IsLockedError(const db::Error& e);

} // namespace tv
