#pragma once
// Which screen each of the main window's menu items opens. A screen registers itself for its item before the
// main window loads (the start-up code calls each screen library's registration); an item whose screen is not
// registered stays disabled, so a menu never leads to a window that is not there.
#include "windows/Forms.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace tv {

struct MenuScreen {
    // Touches the screen's shared instance (loading it when it is not loaded) and returns it.
    std::function<Form&()> open;
    // Whether a loaded form is an instance of this screen.
    std::function<bool(const Form&)> is;
    // The main window's commands that the screen follows while it is in front, by their menu item: each is called
    // with the screen and the item's new check mark (the group screen shows "Update Groups" in its own box).
    std::map<QString, std::function<void(Form&, bool checked)>> commands = {};
};

// A screen's handlers of main-window commands, typed for its class.
template <class F> using MenuCommands = std::map<QString, std::function<void(F&, bool checked)>>;

void RegisterMenuScreen(const QString& menuItem, MenuScreen screen);
template <class F> void RegisterMenuScreen(const QString& menuItem, const MenuCommands<F>& commands) {
    MenuScreen s{[]() -> Form& { return Forms::get<F>(); },
                 [](const Form& f) { return dynamic_cast<const F*>(&f) != nullptr; }};
    for (const auto& [command, handler] : commands)
        s.commands[command] = [handler](Form& f, bool checked) { handler(dynamic_cast<F&>(f), checked); };
    RegisterMenuScreen(menuItem, std::move(s));
}
template <class F> void RegisterMenuScreen(const QString& menuItem) {
    RegisterMenuScreen<F>(menuItem, MenuCommands<F>());
}
void UnregisterMenuScreen(const QString& menuItem);

// nullptr when the item has no screen.
const MenuScreen* FindMenuScreen(const QString& menuItem);
// The menu item whose screen the form is, "" when none.
QString MenuItemOf(const Form& form);
// Passes a main-window command to the screen when it is a registered screen that follows it; otherwise nothing.
void PassMenuCommand(Form& screen, const QString& command, bool checked);

} // namespace tv
