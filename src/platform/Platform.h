#pragma once
// The platform services in use. main() installs the real ones; tests install fakes.
#include "platform/AccountDirectory.h"
#include "platform/Clock.h"
#include "platform/ModalDriver.h"
#include "platform/MountTable.h"
#include "platform/Prompts.h"
#include "platform/ServiceManager.h"
#include "platform/SettingsStore.h"
#include "platform/System.h"
#include <memory>

namespace tv {

struct Platform {
    QString programFolder; // ends in '/'; holds the templates, spoolward and Languages/
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Prompts> prompts;
    std::unique_ptr<ModalDriver> modal; // none: forms are shown by the Qt driver
    std::unique_ptr<ProgramEnd> programEnd;
    std::unique_ptr<EventLog> eventLog;
    std::unique_ptr<PrinterSpooler> spooler;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<SystemInfo> systemInfo;
    std::unique_ptr<AccountDirectory> accounts;
    std::unique_ptr<ServiceManager> services;
    std::unique_ptr<MountTable> mounts;
};

Platform& platform();
// Replaces the platform in use and returns the old one.
std::unique_ptr<Platform> installPlatform(std::unique_ptr<Platform> p);

// Short forms.
inline Clock& clock() {
    return *platform().clock;
}
inline Prompts& prompts() {
    return *platform().prompts;
}
inline SettingsStore& settingsStore() {
    return *platform().settings;
}

} // namespace tv
