#include "platform/LinuxServiceManager.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tv {

namespace {

// A name becomes a key of the settings store and part of file names: keep it to plain characters.
bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > 80 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            return false;
    return true;
}

QByteArray procPath(pid_t pid, const char* what) {
    return "/proc/" + QByteArray::number(pid) + "/" + what;
}

// State letter and start time (clock ticks since boot) from /proc/<pid>/stat.
bool procStat(pid_t pid, char& state, qulonglong& startTime) {
    QFile f(QString::fromLatin1(procPath(pid, "stat")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = f.readAll();
    // The command name stands in parentheses and may hold blanks or parentheses itself.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields[0].isEmpty())
        return false;
    state = fields[0][0];
    bool ok = false;
    startTime = fields[19].toULongLong(&ok);
    return ok;
}

// Whether the process runs the given program (an executable replaced on disk still counts). A process whose
// program cannot be told (a kernel thread, another user's process, one that is exiting) is not ours: the pid
// file alone never makes a process ours.
bool runsProgram(pid_t pid, const QString& program) {
    if (program.isEmpty())
        return false;
    char buf[4096];
    const ssize_t n = ::readlink(procPath(pid, "exe").constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    QString exe = QFile::decodeName(QByteArray(buf, int(n)));
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    return exe == program;
}

QString accountOf(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// Runs the program detached (double fork, new session) without a shell. Returns the pid of the program, or
// 0 with errnoOut set when it could not be executed.
pid_t spawnDetached(const QString& program, const QStringList& args, const QString& workDir, int& errnoOut) {
    // Everything the children use is prepared here: between fork and exec only async-signal-safe calls.
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : store)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workDir);
    const long openMax = std::min(::sysconf(_SC_OPEN_MAX) > 0 ? ::sysconf(_SC_OPEN_MAX) : 1024L, 65536L);

    // The pipe carries the program's pid (positive) from the middle process and, when the exec fails, the
    // failure (negative errno) from the program's process; a successful exec closes it.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        errnoOut = errno;
        return 0;
    }
    const pid_t mid = ::fork();
    if (mid < 0) {
        errnoOut = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    if (mid == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t child = ::fork();
        if (child != 0) {
            // This process ends at once, so the program is left to init and never becomes our zombie.
            const int msg = child > 0 ? int(child) : -errno;
            (void)!::write(fds[1], &msg, sizeof msg);
            ::_exit(0);
        }
        // The program: a clean signal state, /dev/null for the standard streams, no inherited descriptors.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
            ::signal(s, SIG_DFL);
        int err = 0;
        if (::chdir(dir.constData()) != 0)
            err = errno;
        int report = fds[1] >= 3 ? fds[1] : ::fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        auto closeRange = [&](int lo, int hi) {
            if (lo > hi)
                return;
            if (::close_range(unsigned(lo), unsigned(hi), 0) != 0)
                for (int fd = lo; fd <= hi; ++fd)
                    ::close(fd);
        };
        closeRange(3, report - 1);
        closeRange(report + 1, int(openMax));
        if (err == 0) {
            ::execv(argv[0], argv.data());
            err = errno;
        }
        const int msg = -err;
        (void)!::write(report, &msg, sizeof msg);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t pid = 0;
    int failure = 0;
    for (int i = 0; i < 2; ++i) {
        int v = 0;
        ssize_t n;
        while ((n = ::read(fds[0], &v, sizeof v)) < 0 && errno == EINTR) {
        }
        if (n != ssize_t(sizeof v))
            break;
        if (v > 0)
            pid = pid_t(v);
        else
            failure = -v;
    }
    ::close(fds[0]);
    if (failure != 0 || pid <= 0) {
        errnoOut = failure != 0 ? failure : ECHILD;
        return 0;
    }
    return pid;
}

// An advisory lock on <run dir>/<name>.lock, so two consoles do not start or stop the same service at once.
class NameLock {
public:
    explicit NameLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~NameLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

LinuxServiceManager::LinuxServiceManager(SettingsStore& settings, QString runDir, int stopWaitMs)
    : settings_(settings), runDir_(std::move(runDir)), stopWaitMs_(stopWaitMs) {
    if (!runDir_.endsWith(QLatin1Char('/')))
        runDir_ += QLatin1Char('/');
}

QString LinuxServiceManager::runDirFor(const QString& runEnv, const QString& machineEnv, bool root,
                                       const QString& machineDefault) {
    if (!runEnv.isEmpty())
        return runEnv;
    if (!machineEnv.isEmpty())
        return DatabaseFolder(machineEnv) + QStringLiteral("run");
    // Never a folder that goes away at log-out while the service runs on (the user's runtime folder): the
    // console would lose sight of its service and start a second one.
    if (root)
        return QStringLiteral("/run/tallyvane");
    return DatabaseFolder(machineDefault) + QStringLiteral("run");
}

QString LinuxServiceManager::defaultRunDir() {
    return runDirFor(qEnvironmentVariable("TALLYVANE_RUN_DIR"), qEnvironmentVariable("TALLYVANE_MACHINE_DIR"),
                     ::geteuid() == 0, FileSettingsStore::defaultMachineDir());
}

QString LinuxServiceManager::parametersKey(const QString& name) {
    return ServiceParametersKey(name);
}

QString LinuxServiceManager::pidFile(const QString& name) const {
    return runDir_ + name.toLower() + QStringLiteral(".pid");
}
QString LinuxServiceManager::lockFile(const QString& name) const {
    return runDir_ + name.toLower() + QStringLiteral(".lock");
}
QString LinuxServiceManager::readyFile(const QString& name) const {
    return runDir_ + name.toLower() + QStringLiteral(".ready");
}

QString LinuxServiceManager::program(const QString& name) {
    if (!validName(name))
        return QString();
    RegValue v;
    if (settings_.queryValue(RegRoot::LocalMachine, parametersKey(name), QStringLiteral("Application"), v) != REG_OK ||
        v.type != RegType::String)
        return QString();
    return v.text.trimmed();
}

long LinuxServiceManager::registerService(const QString& name, const QString& program) {
    if (!validName(name))
        return SVC_INVALID_NAME;
    RegValue v;
    v.type = RegType::String;
    v.text = program;
    const long rc = settings_.setValue(RegRoot::LocalMachine, parametersKey(name), QStringLiteral("Application"), v);
    if (rc == REG_OK)
        return SVC_OK;
    return rc == REG_ACCESS_DENIED ? SVC_ACCESS_DENIED : SVC_FAILED;
}

bool LinuxServiceManager::isRegistered(const QString& name) {
    return !program(name).isEmpty();
}

bool LinuxServiceManager::ensureRunDir() {
    const QByteArray p = QFile::encodeName(runDir_);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        QDir().mkpath(runDir_); // a missing parent (a fresh test folder)
    struct stat st {};
    // The dir decides which process gets signals: it must be ours and not a link planted by someone else.
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool LinuxServiceManager::readTracked(const QString& name, Tracked& t) {
    QFile f(pidFile(name));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    t = Tracked();
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const int sp = raw.indexOf(' ');
        if (sp <= 0)
            continue;
        const QByteArray key = raw.left(sp), value = raw.mid(sp + 1);
        if (key == "pid")
            t.pid = pid_t(value.toInt());
        else if (key == "start")
            t.startTime = value.toULongLong();
        else if (key == "program")
            t.program = QFile::decodeName(value);
        else if (key == "stopping")
            t.stopping = value == "1";
    }
    return t.pid > 0 && !t.program.isEmpty();
}

bool LinuxServiceManager::writeTracked(const QString& name, const Tracked& t) {
    QSaveFile f(pidFile(name));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("pid " + QByteArray::number(t.pid) + "\nstart " + QByteArray::number(t.startTime) + "\nprogram " +
            QFile::encodeName(t.program) + "\nstopping " + (t.stopping ? "1" : "0") + "\n");
    return f.commit();
}

bool LinuxServiceManager::live(const QString& name, Tracked& t) {
    if (!readTracked(name, t))
        return false;
    char state = 0;
    qulonglong startTime = 0;
    // The program is the registered one, not the pid file's word for it: a planted file must not make another
    // process ours.
    const QString registered = QFileInfo(program(name)).canonicalFilePath();
    if (procStat(t.pid, state, startTime) && state != 'Z' && state != 'X' && startTime == t.startTime &&
        runsProgram(t.pid, registered))
        return true;
    QFile::remove(pidFile(name));
    QFile::remove(readyFile(name));
    return false;
}

bool LinuxServiceManager::liveLocked(const QString& name, Tracked& t) {
    if (!QFileInfo::exists(pidFile(name)) || !ensureRunDir())
        return false;
    NameLock lock(lockFile(name));
    return live(name, t);
}

ServiceState LinuxServiceManager::stateOf(const QString& name, const Tracked& t) {
    if (t.stopping)
        return ServiceState::StopPending;
    QFile f(readyFile(name));
    if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toLongLong() == t.pid)
        return ServiceState::Running;
    return ServiceState::StartPending;
}

long LinuxServiceManager::query(const QString& name, ServiceState& state) {
    state = ServiceState::Unknown;
    if (!isRegistered(name))
        return SVC_DOES_NOT_EXIST;
    Tracked t;
    state = liveLocked(name, t) ? stateOf(name, t) : ServiceState::Stopped;
    return SVC_OK;
}

pid_t LinuxServiceManager::pidOf(const QString& name) {
    Tracked t;
    return validName(name) && liveLocked(name, t) ? t.pid : 0;
}

long LinuxServiceManager::start(const QString& name, const QStringList& arguments) {
    const QString prog = program(name);
    if (prog.isEmpty())
        return SVC_DOES_NOT_EXIST;
    if (!ensureRunDir())
        return SVC_ACCESS_DENIED;
    NameLock lock(lockFile(name));
    Tracked t;
    if (live(name, t))
        return SVC_ALREADY_RUNNING;

    const QFileInfo fi(prog);
    const QString exe = fi.canonicalFilePath();
    if (!fi.isAbsolute() || exe.isEmpty() || !fi.isFile() || !fi.isExecutable())
        return SVC_FAILED;

    QStringList args = arguments;
    args << QStringLiteral("--ready-file") << readyFile(name);
    RegValue extra;
    if (settings_.queryValue(RegRoot::LocalMachine, parametersKey(name), QStringLiteral("Arguments"), extra) ==
            REG_OK &&
        extra.type == RegType::String)
        args += QProcess::splitCommand(extra.text);

    QFile::remove(readyFile(name));
    int err = 0;
    const pid_t pid = spawnDetached(exe, args, fi.absolutePath(), err);
    if (pid <= 0)
        return err == EACCES || err == EPERM ? SVC_ACCESS_DENIED : SVC_FAILED;

    t = Tracked();
    t.pid = pid;
    t.program = exe;
    char state = 0;
    // A program that has already ended cannot be tracked; it did not start.
    if (!procStat(pid, state, t.startTime) || state == 'Z' || state == 'X')
        return SVC_FAILED;
    if (!writeTracked(name, t)) {
        ::kill(pid, SIGTERM); // untracked, it could never be stopped from here
        return SVC_ACCESS_DENIED;
    }
    return SVC_OK;
}

long LinuxServiceManager::stop(const QString& name) {
    if (!isRegistered(name))
        return SVC_DOES_NOT_EXIST;
    if (!ensureRunDir())
        return SVC_ACCESS_DENIED;
    pid_t pid = 0;
    {
        NameLock lock(lockFile(name));
        Tracked t;
        if (!live(name, t))
            return SVC_NOT_ACTIVE;
        if (::kill(t.pid, SIGTERM) != 0)
            return errno == EPERM ? SVC_ACCESS_DENIED : SVC_FAILED;
        t.stopping = true;
        writeTracked(name, t);
        pid = t.pid;
    }
    // A short bounded wait so a quick service reads "stopped" at the caller's next query.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs_);
    Tracked t;
    while (liveLocked(name, t) && t.pid == pid && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return SVC_OK;
}

long LinuxServiceManager::queryConfig(const QString& name, ServiceConfig& out) {
    out = ServiceConfig();
    const QString prog = program(name);
    if (prog.isEmpty())
        return SVC_DOES_NOT_EXIST;
    out.program = prog;
    uid_t uid = ::geteuid(); // a service started from here runs as this user
    Tracked t;
    struct stat st {};
    if (liveLocked(name, t) && ::stat(procPath(t.pid, "").constData(), &st) == 0)
        uid = st.st_uid;
    out.account = accountOf(uid);
    return SVC_OK;
}

} // namespace tv
