/*
 * Maps menu items to screens and routes menu commands through that map. A form is matched to its
 * item by the entries' own tests, then the command's handler runs. Registering or unregistering
 * refreshes a loaded main window.
 */
#include "startup/MenuScreens.h"

#include "startup/frmMainMenu.h"

#include <map>

namespace tv {

namespace {
std::map<QString, MenuScreen>& screens() {
    // Built on first call, so a registration made during static initialisation finds it ready.
    static std::map<QString, MenuScreen> m;
    return m;
}

// A main window that is already up follows the change at once.
void notifyMainWindow() {
    if (Forms::isLoaded<frmMainMenu>())
        Forms::get<frmMainMenu>().ApplyScreenAvailability();
}
} // namespace

void RegisterMenuScreen(const QString& menuItem, MenuScreen screen) {
    screens()[menuItem] = std::move(screen);
    notifyMainWindow();
}

void UnregisterMenuScreen(const QString& menuItem) {
    screens().erase(menuItem);
    notifyMainWindow();
}

// The pointer stays valid until that item is unregistered; other registrations do not move map
// entries.
const MenuScreen* FindMenuScreen(const QString& menuItem) {
    auto it = screens().find(menuItem);
    return it == screens().end() ? nullptr : &it->second;
}

QString MenuItemOf(const Form& form) {
    // Tried in key order: if two entries accept the form, the lower key wins.
    for (const auto& [item, screen] : screens())
        if (screen.is && screen.is(form))
            return item;
    return QString();
}

void PassMenuCommand(Form& screen, const QString& command, bool checked) {
    const MenuScreen* s = FindMenuScreen(MenuItemOf(screen));
    if (!s)
        return;
    const auto handler = s->commands.find(command);
    if (handler != s->commands.end() && handler->second)
        handler->second(screen, checked);
}

} // namespace tv
