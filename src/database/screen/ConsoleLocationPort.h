#pragma once
// A database move as the console shows it: the waiting window, the migration dialog, the main window's menus and
// toolbar, and the "Database Location" screen that started it (when one did).
#include "database/LocationChange.h"

#include <QPointer>

namespace tv {

class frmAccessSettings;

class ConsoleLocationPort : public LocationPort {
public:
    explicit ConsoleLocationPort(frmAccessSettings* screen = nullptr);

    void showPath(const QString& path) override;
    std::shared_ptr<void> holdMainWindow() override;
    void showWaiting(const QString& caption) override;
    void hideWaiting() override;
    void enableScreen(bool on) override;
    MigrationChoice askMigration() override;
    void changeMenus() override;
    void resetMainWindow(bool newDatabase) override;

private:
    // The screen may be unloaded while the move waits (the program closing); the move still ends properly, and
    // only touches the screen while it is there.
    QPointer<frmAccessSettings> screen_;
};

} // namespace tv
