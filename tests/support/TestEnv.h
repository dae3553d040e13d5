#pragma once
// A test's own world: a program folder and a database folder in a temporary directory, settings roots beside
// them, the virtual clock, scripted prompts and modal forms, and recording fakes, all installed as the platform in use.
// The previous platform and the shared state come back when it is destroyed.
#include "FakeMountTable.h"
#include "Fakes.h"
#include "ScriptedModals.h"
#include "ScriptedPrompts.h"
#include "platform/Platform.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tv {

class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    // Folders, each ending in '/'.
    QString root() const { return root_; }
    QString programFolder() const { return root_ + QStringLiteral("program/"); }
    QString dbFolder() const { return root_ + QStringLiteral("db/"); }
    QString machineDir() const { return root_ + QStringLiteral("settings/machine/"); }
    QString userDir() const { return root_ + QStringLiteral("settings/user/"); }

    // Copies the templates into the database folder as plog.mdb and stat.mdb; false when one is missing.
    bool installDatabases();
    // plog.mdb of the database folder as the console's main connection, shared as the console opens it.
    void openMainConnection();

    FileSettingsStore& settings() { return *settings_; }
    VirtualClock& clock() { return *clock_; }
    ScriptedPrompts& prompts() { return *prompts_; }
    ScriptedModals& modals() { return *modals_; }
    RecordingEventLog& eventLog() { return *eventLog_; }
    FakeProgramEnd& programEnd() { return *programEnd_; }
    FakeSpooler& spooler() { return *spooler_; }
    FakeShell& shell() { return *shell_; }
    FakeSystemInfo& systemInfo() { return *systemInfo_; }
    FakeHttpClient& http() { return *http_; }
    FakeMountTable& mounts() { return *mounts_; }

    // Whether a prompt answer that was queued but never asked for fails the test at the end (default true).
    bool checkPromptsUsed = true;

private:
    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<Platform> saved_;
    QByteArray savedMachineEnv_, savedUserEnv_;
    bool hadMachineEnv_ = false, hadUserEnv_ = false;
    FileSettingsStore* settings_ = nullptr;
    VirtualClock* clock_ = nullptr;
    ScriptedPrompts* prompts_ = nullptr;
    ScriptedModals* modals_ = nullptr;
    RecordingEventLog* eventLog_ = nullptr;
    FakeProgramEnd* programEnd_ = nullptr;
    FakeSpooler* spooler_ = nullptr;
    FakeShell* shell_ = nullptr;
    FakeSystemInfo* systemInfo_ = nullptr;
    FakeHttpClient* http_ = nullptr;
    FakeMountTable* mounts_ = nullptr;
};

// A fixture with its own TestEnv.
class EnvTest : public ::testing::Test {
protected:
    TestEnv env;
};

} // namespace tv
