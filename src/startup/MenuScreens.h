#pragma once
// Which screen each of the main window's menu items opens. A screen registers itself for its item before the
// main window loads (the start-up code calls each screen library's registration); an item whose screen is not
// registered stays disabled, so a menu never leads to a window that is not there.
#include "windows/Forms.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tv {

struct MenuScreen {
    // Touches the screen's shared instance (loading it when it is not loaded) and returns it.
    std::function<Form&()> open;
    // Whether a loaded form is an instance of this screen.
    std::function<bool(const Form&)> is;
};

void RegisterMenuScreen(const QString& menuItem, MenuScreen screen);
template <class F> void RegisterMenuScreen(const QString& menuItem) {
    RegisterMenuScreen(menuItem, MenuScreen{[]() -> Form& { return Forms::get<F>(); },
                                            [](const Form& f) { return dynamic_cast<const F*>(&f) != nullptr; }});
}
void UnregisterMenuScreen(const QString& menuItem);

// nullptr when the item has no screen.
const MenuScreen* FindMenuScreen(const QString& menuItem);
// The menu item whose screen the form is, "" when none.
QString MenuItemOf(const Form& form);

} // namespace tv
