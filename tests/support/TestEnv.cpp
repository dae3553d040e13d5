/*
 * Builds a throwaway world for one test and takes it apart again. The constructor lays out
 * folders, copies what the build provides, points two environment variables at the temporary
 * settings roots, then installs a Platform made of fakes while keeping the one it replaces. Tests
 * steer the fakes through raw pointers, which are good only while that Platform lives. The
 * destructor therefore checks the leftover prompts and modal forms first, then resets the shared
 * state, and only then puts the old platform and environment back.
 */
#include "TestEnv.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace tv {

namespace {

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    // The iterator yields a folder before what is in it, so each target folder exists by the time
    // QFile::copy, which creates no folders, needs it. With from ending in "Help",
    // "Help/en/a.html" becomes "en/a.html" below to.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        if (it.fileInfo().isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}

// Adds the write bits to those already set. QFile::copy carries permissions over, so a copy of a
// read-only template would otherwise be read-only too.
void makeWritable(const QString& path) {
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

} // namespace

// root_ is built from dir_, which works because the class declares dir_ first. The trailing slash
// matters: the folder getters append their names directly to root_.
TestEnv::TestEnv() : root_(QDir(dir_.path()).absolutePath() + QLatin1Char('/')) {
    EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder";
    QDir().mkpath(programFolder());
    QDir().mkpath(dbFolder());
    QDir().mkpath(machineDir());
    QDir().mkpath(userDir());

    const QString bin = QStringLiteral(TV_BIN_DIR "/");
    for (const char* name : {"tplog.mdb", "tstat.mdb"}) {
        const QString dst = programFolder() + QLatin1String(name);
        // A template that cannot be copied passes silently here; it shows when installDatabases
        // returns false.
        if (QFile::copy(bin + QLatin1String(name), dst))
            makeWritable(dst);
    }
    for (const QString& folder : {QStringLiteral("Languages"), QStringLiteral("Help")})
        if (QFileInfo::exists(bin + folder))
            copyTree(bin + folder, programFolder() + folder);
    if (QFileInfo::exists(bin + QStringLiteral("spoolward")))
        QFile::link(bin + QStringLiteral("spoolward"), programFolder() + QStringLiteral("spoolward"));

    // Code that finds the settings roots on its own (the monitoring program) finds these.
    hadMachineEnv_ = qEnvironmentVariableIsSet("TALLYVANE_MACHINE_DIR");
    // The flags tell a variable that was unset from one that was set but empty, so the destructor
    // knows whether to remove it or put the old value back.
    hadUserEnv_ = qEnvironmentVariableIsSet("TALLYVANE_USER_DIR");
    savedMachineEnv_ = qgetenv("TALLYVANE_MACHINE_DIR");
    savedUserEnv_ = qgetenv("TALLYVANE_USER_DIR");
    qputenv("TALLYVANE_MACHINE_DIR", QFile::encodeName(machineDir()));
    qputenv("TALLYVANE_USER_DIR", QFile::encodeName(userDir()));

    auto p = std::make_unique<Platform>();
    p->programFolder = programFolder();
    auto settings = std::make_unique<FileSettingsStore>(machineDir(), userDir());
    auto clock = std::make_unique<VirtualClock>();
    auto prompts = std::make_unique<ScriptedPrompts>();
    auto modals = std::make_unique<ScriptedModals>();
    auto eventLog = std::make_unique<RecordingEventLog>();
    auto programEnd = std::make_unique<FakeProgramEnd>();
    auto spooler = std::make_unique<FakeSpooler>();
    auto shell = std::make_unique<FakeShell>();
    auto systemInfo = std::make_unique<FakeSystemInfo>();
    auto http = std::make_unique<FakeHttpClient>();
    auto mounts = std::make_unique<FakeMountTable>();
    // The typed pointers have to be taken before the moves below empty the unique_ptrs. Moving
    // ownership leaves the objects where they are, so the pointers stay valid.
    settings_ = settings.get();
    clock_ = clock.get();
    prompts_ = prompts.get();
    modals_ = modals.get();
    eventLog_ = eventLog.get();
    programEnd_ = programEnd.get();
    spooler_ = spooler.get();
    shell_ = shell.get();
    systemInfo_ = systemInfo.get();
    http_ = http.get();
    mounts_ = mounts.get();
    p->settings = std::move(settings);
    p->clock = std::move(clock);
    p->prompts = std::move(prompts);
    p->modal = std::move(modals);
    p->eventLog = std::move(eventLog);
    p->programEnd = std::move(programEnd);
    p->spooler = std::move(spooler);
    p->shell = std::move(shell);
    p->systemInfo = std::move(systemInfo);
    p->http = std::move(http);
    p->mounts = std::move(mounts);
    saved_ = installPlatform(std::move(p));

    ResetPublicDec();
    UnhandledErrorCount = 0;
}

TestEnv::~TestEnv() {
    // A test that stops early on purpose can turn this check off; the one for modal forms below
    // has no such switch.
    if (checkPromptsUsed && prompts_->remaining() > 0)
        ADD_FAILURE() << prompts_->remaining() << " queued prompt answer(s) were never asked for";
    if (modals_->remaining() > 0)
        ADD_FAILURE() << modals_->remaining() << " expected modal form(s) were never shown";
    ResetPublicDec(); // closes the connections before their files go
    UnhandledErrorCount = 0;
    installPlatform(std::move(saved_));
    if (hadMachineEnv_)
        qputenv("TALLYVANE_MACHINE_DIR", savedMachineEnv_);
    else
        qunsetenv("TALLYVANE_MACHINE_DIR");
    if (hadUserEnv_)
        qputenv("TALLYVANE_USER_DIR", savedUserEnv_);
    else
        qunsetenv("TALLYVANE_USER_DIR");
    // A test may have made folders read-only; the temporary directory must still go.
    QDirIterator it(root_, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    // On Unix, deleting a file takes write permission on its folder, not on the file, so changing
    // the folders is enough. dir_ removes the tree after this body ends.
    makeWritable(root_);
    while (it.hasNext())
        makeWritable(it.next());
}

// Opens the copy that installDatabases makes, so that call comes first.
void TestEnv::openMainConnection() {
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->open(dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
}

bool TestEnv::installDatabases() {
    bool ok = true;
    for (auto [from, to] : {std::pair{"tplog.mdb", "plog.mdb"}, std::pair{"tstat.mdb", "stat.mdb"}}) {
        const QString dst = dbFolder() + QLatin1String(to);
        // QFile::copy refuses to overwrite, so a database from an earlier call has to go first.
        QFile::remove(dst);
        // The copy stands left of && so that the second database is still copied when the first
        // one failed.
        ok = QFile::copy(programFolder() + QLatin1String(from), dst) && ok;
        makeWritable(dst);
    }
    return ok;
}

} // namespace tv
