#pragma once
// Starting, stopping and querying a named background service.
#include <QString>
#include <QStringList>

namespace tv {

enum class ServiceState : int { Unknown = 0, Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };

// The status numbers the callers compare with.
constexpr long SVC_OK = 0;
constexpr long SVC_ACCESS_DENIED = 5;
constexpr long SVC_ALREADY_RUNNING = 1056;
constexpr long SVC_NOT_ACTIVE = 1062;
constexpr long SVC_DOES_NOT_EXIST = 1060;
constexpr long SVC_FAILED = 1053;
constexpr long SVC_INVALID_NAME = 123;

// What the service screen shows of a service: the program it runs and the account it runs under.
struct ServiceConfig {
    QString program;
    QString account;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Records the service with its program; it is what start runs.
    virtual long registerService(const QString& name, const QString& program) = 0;
    virtual bool isRegistered(const QString& name) = 0;
    virtual long query(const QString& name, ServiceState& state) = 0;
    // Starts the registered program with the caller's arguments.
    virtual long start(const QString& name, const QStringList& arguments = {}) = 0;
    virtual long stop(const QString& name) = 0;
    virtual long queryConfig(const QString& name, ServiceConfig& out) {
        (void)out;
        return isRegistered(name) ? SVC_FAILED : SVC_DOES_NOT_EXIST;
    }
};

} // namespace tv
