/*
 * Carries out the display side of a database move on the console's forms, as the move calls for
 * it. Calls that touch the screen which started the move do nothing once that screen is gone, and
 * the menu and toolbar calls do nothing while the main window is not loaded.
 */
#include "database/screen/ConsoleLocationPort.h"

#include "database/screen/frmAccessSettings.h"
#include "database/screen/frmMigrateDatabase.h"
#include "startup/frmMainMenu.h"
#include "windows/Forms.h"
#include "windows/frmWaiting.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace tv {

ConsoleLocationPort::ConsoleLocationPort(frmAccessSettings* screen) : screen_(screen) {}

void ConsoleLocationPort::showPath(const QString& path) {
    if (screen_)
        screen_->fldAccessPath->setText(path);
}

// The caller ends the hold by dropping the handle: a shared_ptr to void still runs the destructor
// of the MainWindowDisabled it was made from.
std::shared_ptr<void> ConsoleLocationPort::holdMainWindow() {
    return std::make_shared<MainWindowDisabled>();
}

void ConsoleLocationPort::showWaiting(const QString& caption) {
    frmWaiting& w = Forms::get<frmWaiting>();
    w.lblInfo->setText(caption);
    w.show();
}

void ConsoleLocationPort::hideWaiting() {
    Forms::unload<frmWaiting>();
}

void ConsoleLocationPort::enableScreen(bool on) {
    if (screen_ && !screen_->isUnloaded())
        screen_->setEnabled(on);
}

MigrationChoice ConsoleLocationPort::askMigration() {
    frmMigrateDatabase& d = Forms::get<frmMigrateDatabase>();
    d.ShowModal();
    // The dialog stays loaded; a later showing keeps the boxes as they are now.
    return {d.MigrateRequested, d.cboxData->isChecked(), d.cboxSettings->isChecked()};
}

void ConsoleLocationPort::changeMenus() {
    if (Forms::isLoaded<frmMainMenu>())
        Forms::get<frmMainMenu>().ChangeMenuItemsState();
}

void ConsoleLocationPort::resetMainWindow(bool newDatabase) {
    if (!Forms::isLoaded<frmMainMenu>())
        return;
    frmMainMenu& main = Forms::get<frmMainMenu>();
    if (newDatabase)
        main.mnuResyncGroups->setChecked(false);
    main.mnuToolbar->setChecked(true);
    main.Toolbar1->setVisible(true);
    // The window returns to its normal state first, so that the new height applies to it; the
    // width stays.
    main.setWindowState(main.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    main.resize(main.width(), twipsToPixels(7875));
}

} // namespace tv
