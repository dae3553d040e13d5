#pragma once
// A service manager in memory. Services change state on the platform clock: a start or stop that takes
// N seconds reads "pending" until the clock has moved N seconds on, so the console's polls see it happen.
#include "platform/ServiceManager.h"

#include <QMap>
#include <QStringList>

namespace tv {

class FakeServiceManager : public ServiceManager {
public:
    struct Service {
        QString program;
        ServiceState state = ServiceState::Stopped;
        double startTakes = 0; // seconds from start() to running
        double stopTakes = 0;  // seconds from stop() to stopped
        bool neverStops = false;
        bool neverRuns = false;
        long startResult = SVC_OK; // what start() answers when it would start
        long stopResult = SVC_OK;
        qint64 changeAt = -1; // clock ms of the pending change
    };

    long registerService(const QString& name, const QString& program) override;
    bool isRegistered(const QString& name) override;
    long query(const QString& name, ServiceState& state) override;
    long start(const QString& name, const QStringList& arguments = {}) override;
    long stop(const QString& name) override;
    long queryConfig(const QString& name, ServiceConfig& out) override;

    // A registered service in the given state.
    Service& add(const QString& name, ServiceState state);
    Service& service(const QString& name) { return services[name.toLower()]; }

    QMap<QString, Service> services; // by lower-case name
    QStringList calls;               // "query Tallyvane", "start Tallyvane", ...
    QStringList startArguments;      // what the last start was given
    int queries = 0;
    bool failQueries = false; // every query fails (the manager cannot be reached)

private:
    Service* find(const QString& name);
    void settle(Service& s);
};

} // namespace tv
