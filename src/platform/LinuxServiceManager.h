#pragma once
// Services on Linux without a service manager of the system: the console registers, starts, stops and asks
// about its background programs itself, as an ordinary user.
//
// - Registration is the `Application` value (the program's absolute path) under the machine-root key
//   "SYSTEM\CurrentControlSet\Services\<name>\Parameters" of the settings store. An optional `Arguments`
//   value there adds words to the command line (split like a command line, never given to a shell).
// - Start runs the program detached in a session of its own, in its own folder, with stdin/stdout/stderr on
//   /dev/null and the command line
//       <Application> [the caller's arguments...] --ready-file <run dir>/<name>.ready [Arguments...]
//   The caller names what the service works on (the console gives the database folder of the moment, so a
//   service started after a change of location works on the new folder).
// - The run dir holds <name>.pid: pid, start time of the process, program, whether a stop was sent (file names
//   in lower case, as service names ignore case). A pid counts only while /proc shows the same start time and
//   its executable resolves to the registered program, so neither a reused pid nor a planted file is taken for
//   the service.
// - The program writes its pid into the ready file once it is up: until then it is "start pending"; after a
//   stop was sent and while it still lives it is "stop pending".
// - Stop sends SIGTERM and waits a short bounded time for the process to end; callers poll for longer.
#include "platform/ServiceManager.h"
#include "platform/SettingsStore.h"

#include <QString>
#include <sys/types.h>

namespace tv {

class LinuxServiceManager : public ServiceManager {
public:
    // runDir is created (mode 0700) when missing. stopWaitMs bounds the wait inside stop().
    LinuxServiceManager(SettingsStore& settings, QString runDir, int stopWaitMs = 1000);

    // Beside the machine settings, where it outlives a log-out as the service does: $TALLYVANE_RUN_DIR; else
    // "run" inside $TALLYVANE_MACHINE_DIR; else /run/tallyvane for root; else "run" in the default machine folder.
    static QString defaultRunDir();
    static QString runDirFor(const QString& runEnv, const QString& machineEnv, bool root,
                             const QString& machineDefault);
    static QString parametersKey(const QString& name);

    long registerService(const QString& name, const QString& program) override;
    bool isRegistered(const QString& name) override;
    long query(const QString& name, ServiceState& state) override;
    long start(const QString& name, const QStringList& arguments = {}) override;
    long stop(const QString& name) override;
    long queryConfig(const QString& name, ServiceConfig& out) override;

    // The pid of the running service, 0 when there is none (tests).
    pid_t pidOf(const QString& name);
    QString runDir() const { return runDir_; }

private:
    struct Tracked {
        pid_t pid = 0;
        qulonglong startTime = 0;
        QString program;
        bool stopping = false;
    };

    QString program(const QString& name);
    QString pidFile(const QString& name) const;
    QString readyFile(const QString& name) const;
    QString lockFile(const QString& name) const;
    bool ensureRunDir();
    bool readTracked(const QString& name, Tracked& t);
    bool writeTracked(const QString& name, const Tracked& t);
    // The tracked process when it still lives and is still the registered program; otherwise the stale
    // files are removed and false returned.
    // Callers hold the name's lock.
    bool live(const QString& name, Tracked& t);
    bool liveLocked(const QString& name, Tracked& t);
    ServiceState stateOf(const QString& name, const Tracked& t);

    SettingsStore& settings_;
    QString runDir_;
    int stopWaitMs_;
};

} // namespace tv
