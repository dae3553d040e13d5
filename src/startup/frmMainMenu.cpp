/*
 * Runs the main window, whose menus and toolbar open screens as maximised children of mdiArea.
 * screenItems_ links a menu action to its trace tag and toolbar button; openScreen finds the
 * registered screen by the action's object name, unloads the active child and shows the new one.
 * An item is enabled when the connection state allows it, remembered in wanted_, and a screen is
 * registered for it; toolbar buttons copy their item. formLoad registers screens and applies
 * settings, and formUnload closes the windows before the connections.
 */
#include "startup/frmMainMenu.h"

#include "core/Database.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "core/clsReg.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "startup/MenuScreens.h"
#include "windows/ToolbarIcons.h"
#include "startup/WebPages.h"
#include "startup/frmAbout.h"
#include "startup/frmLanguages.h"
#include "startup/frmServiceControl.h"

#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

namespace tv {

TV_REGISTER_FORM(frmMainMenu);

namespace {

// A connection that was never made counts as closed.
db::State mainState() {
    return MainConnection ? MainConnection->state() : db::State::Closed;
}

} // namespace

// Builds and connects the bars only. Stored settings, enabling and the first screen wait for
// formLoad.
frmMainMenu::frmMainMenu() : QMainWindow(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmMainMenu"));
    setWindowTitle(QStringLiteral("Tallyvane"));
    setWindowIcon(icons::reports());
    resize(twipsToPixels(8880), twipsToPixels(7464));

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdiArea);

    QMenuBar* bar = menuBar();
    // A null parent puts the menu on the menu bar; otherwise it becomes a submenu, as mnuStartup
    // does below mnuPreferences.
    auto menu = [&](QMenu* parent, const char* name, const char* caption) {
        auto* m = control(new QMenu(QString::fromUtf8(caption), this), name);
        if (parent)
            parent->addMenu(m);
        else
            bar->addMenu(m);
        return m;
    };

    mnuFile = menu(nullptr, "mnuFile", "&Main");
    mnuReports = item("mnuReports", "&Generate Reports", "Ctrl+R");
    mnuExit = item("mnuExit", "E&xit", "Ctrl+Q");
    mnuFile->addActions({mnuReports, mnuExit});

    mnuManagement = menu(nullptr, "mnuManagement", "Mana&gement");
    mnuModifyGroups = item("mnuModifyGroups", "&Group Management", "Ctrl+G");
    mnuPrinterManagement = item("mnuPrinterManagement", "&Printer Management", "Ctrl+P");
    mnuCompactionOptions = item("mnuCompactionOptions", "&Database Maintenance", "Ctrl+D");
    mnuApproximations = item("mnuApproximations", "&Win9x Clients Setup");
    mnuServiceManagement = item("mnuServiceManagement", "&Service Management");
    mnuManagement->addActions(
        {mnuModifyGroups, mnuPrinterManagement, mnuCompactionOptions, mnuApproximations, mnuServiceManagement});

    mnuPreferences = menu(nullptr, "mnuPreferences", "&Preferences");
    mnuDSAccess = item("mnuDSAccess", "&Database Location");
    mnuStartEndDate = item("mnuStartEndDate", "&Start/End Date");
    mnuPreferences->addActions({mnuDSAccess, mnuStartEndDate});
    mnuStartup = menu(mnuPreferences, "mnuStartup", "StartUp &Options");
    mnuResyncGroups = item("mnuResyncGroups", "Update Groups");
    mnuResyncGroups->setCheckable(true);
    mnuStartup->addAction(mnuResyncGroups);
    mnuLanguage = item("mnuLanguage", "&Language Setting");
    mnuColoring = item("mnuColoring", "&Background Coloring");
    mnuToolbar = item("mnuToolbar", "Show &Toolbar");
    mnuToolbar->setCheckable(true);
    mnuToolbar->setChecked(true);
    mnuPreferences->addActions({mnuLanguage, mnuColoring, mnuToolbar});

    mnuHelp = menu(nullptr, "mnuHelp", "&Help");
    mnuContents = item("mnuContents", "&Contents", "Ctrl+H");
    mnuAbout = item("mnuAbout", "&About Tallyvane");
    mnuHelp->addActions({mnuContents, mnuAbout});

    Toolbar1 = control(new QToolBar(this), "Toolbar1");
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    // Qt would offer its own ways to hide the toolbar. With this action and the context menu gone,
    // the operator hides it through mnuToolbar, which keeps the mark and the stored setting in
    // step.
    Toolbar1->toggleViewAction()->setVisible(false);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, Toolbar1);
    auto button = [&](const QIcon& icon, const char* tip) {
        auto* a = Toolbar1->addAction(icon, QString());
        a->setToolTip(QString::fromUtf8(tip));
        return a;
    };
    // Positions count from 1 and include the separators: reports is 1, the separators 2 and 3,
    // printers 4, groups 5 and the database 6. screenItems_ uses these numbers, so inserting a
    // button or separator shifts them.
    buttons_ = {button(icons::reports(), "Generate Reports"),
                Toolbar1->addSeparator(),
                Toolbar1->addSeparator(),
                button(icons::printers(), "Printer Management"),
                button(icons::groups(), "Group Management"),
                button(icons::database(), "Compress or Delete Database")};
    for (int i = 1; i <= int(buttons_.size()); ++i)
        if (!buttons_[size_t(i - 1)]->isSeparator())
            connect(buttons_[size_t(i - 1)], &QAction::triggered, this, [this, i] { Toolbar1_ButtonClick(i); });

    // Each row holds the menu action, the trace tag and the toolbar position, with 0 for no
    // button. A position must exist in buttons_, because syncToolbarButtons uses what
    // ToolbarButton returns without testing for null.
    screenItems_ = {{mnuReports, "FMM:12", 1},           {mnuModifyGroups, "FMM:10", 5},
                    {mnuPrinterManagement, "FMM:11", 4}, {mnuCompactionOptions, "FMM:6", 6},
                    {mnuApproximations, "FMM:22", 0},    {mnuServiceManagement, "FMM:16", 0},
                    {mnuDSAccess, "FMM:8", 0},           {mnuStartEndDate, "FMM:23", 0},
                    {mnuLanguage, "FMM:26", 0},          {mnuAbout, "FMM:14", 0}};
    // The row is captured by copy, so the handler does not depend on the loop's reference.
    for (const ScreenItem& s : screenItems_)
        connect(s.item, &QAction::triggered, this, [this, s] { openScreen(s.tag, s.item); });
    connect(mnuExit, &QAction::triggered, this, [this] { close(); });
    connect(mnuColoring, &QAction::triggered, this, [this] { mnuColoring_Click(); });
    connect(mnuContents, &QAction::triggered, this, [this] { mnuContents_Click(); });
    // A checkable action has flipped its mark before the signal; the handlers invert it themselves, as the
    // other code that calls them expects, so the automatic flip is taken back first.
    connect(mnuToolbar, &QAction::triggered, this, [this](bool checked) {
        mnuToolbar->setChecked(!checked);
        mnuToolbar_Click();
    });
    connect(mnuResyncGroups, &QAction::triggered, this, [this](bool checked) {
        mnuResyncGroups->setChecked(!checked);
        mnuResyncGroups_Click();
    });
}

// The window owns the action, but the caller still has to add it to a menu. Without a shortcut
// argument the action gets none.
QAction* frmMainMenu::item(const char* name, const char* caption, const char* shortcut) {
    auto* a = control(new QAction(QString::fromUtf8(caption), this), name);
    if (shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    return a;
}

// Takes the position counted from 1 and returns null outside the range, 0 included. A separator's
// position returns the separator.
QAction* frmMainMenu::ToolbarButton(int index) const {
    return index >= 1 && index <= int(buttons_.size()) ? buttons_[size_t(index - 1)] : nullptr;
}

frmMainMenu::~frmMainMenu() {
    // Another main window may have loaded before this one is destroyed; its hook stays.
    if (ownsHook_ && !Forms::isLoaded<frmMainMenu>())
        UnloadMainWindowHook = nullptr;
}

void frmMainMenu::formLoad() {
    Trace t(QStringLiteral("FMM:2"));
    // The error handler closes the console through this when it gives up.
    UnloadMainWindowHook = [] { Forms::unload<frmMainMenu>(); };
    // Set only on load, so a window that was built but never loaded leaves the hook alone when it
    // is destroyed.
    ownsHook_ = true;
    Forms::setMainForm(this);
    // The screens of this library; the others register theirs before the main window loads.
    const std::pair<const char*, void (*)(const QString&)> own[] = {
        {"mnuServiceManagement", &RegisterMenuScreen<frmServiceControl>},
        {"mnuLanguage", &RegisterMenuScreen<frmLanguages>},
        {"mnuAbout", &RegisterMenuScreen<frmAbout>}};
    // An item that already has a screen keeps it; this also makes a second load of the main window
    // harmless to the register.
    for (const auto& [item, add] : own)
        if (!FindMenuScreen(QString::fromLatin1(item)))
            add(QString::fromLatin1(item));
    // The colour goes to the screens' area, which shows around and behind them; the bars keep their look.
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        // The mark starts off, so only a stored "on" needs work. setChecked does not emit
        // triggered, so nothing is saved back.
        if (SyncGroupsAtStartUp)
            mnuResyncGroups->setChecked(true);
    });
    t.run([&] {
        // The reports screen opens by itself only with an open connection and a registered screen;
        // otherwise the area starts empty.
        if (mainState() == db::State::Open)
            if (const MenuScreen* s = FindMenuScreen(QStringLiteral("mnuReports")))
                ShowChild(s->open());
    });
    t.run([&] { ChangeMenuItemsState(); });
    t.run([&] {
        // Comes after ChangeMenuItemsState, which shows the toolbar while its mark is on, as the
        // constructor left it. In the other order the toolbar's state would rest on the mark
        // alone.
        if (!ShowToolbar) {
            mnuToolbar->setChecked(false);
            Toolbar1->hide();
            resize(width(), twipsToPixels(7455));
        }
    });
    // ChangeMenuItemsState does not touch every screen item, mnuLanguage and mnuAbout for example.
    // This pass covers them all and disables those without a registered screen.
    ApplyScreenAvailability();
}

void frmMainMenu::ChangeMenuItemsState() {
    Trace t(QStringLiteral("FMM:1"));
    t.run([&] {
        // Any state but Closed counts as connected here, while opening the first screen and saving
        // the colour ask for Open.
        const bool connected = mainState() != db::State::Closed;
        // Disabling the menu action of mnuStartup closes off the whole submenu, so its items need
        // no entry of their own.
        for (QAction* a :
             {mnuModifyGroups, mnuReports, mnuPrinterManagement, mnuCompactionOptions, mnuStartup->menuAction(),
              mnuApproximations, mnuToolbar, mnuStartEndDate, mnuServiceManagement})
            setItemEnabled(a, connected);
        // The database location stays usable without a connection, so one can always be chosen.
        if (connected) {
            setItemEnabled(mnuDSAccess, true);
            if (mnuToolbar->isChecked())
                Toolbar1->show();
        } else {
            // The toolbar is hidden but the mark on mnuToolbar stays, so the operator's choice
            // returns with the connection.
            Toolbar1->hide();
        }
    });
    syncToolbarButtons();
}

std::vector<QAction*> frmMainMenu::screenItems() const {
    std::vector<QAction*> out;
    for (const ScreenItem& s : screenItems_)
        out.push_back(s.item);
    return out;
}

// An action outside screenItems_, such as mnuToolbar, opens no screen and counts as having one, so
// it is not disabled for lack of a registration.
bool frmMainMenu::hasScreen(QAction* menuItem) const {
    const auto items = screenItems();
    return std::find(items.begin(), items.end(), menuItem) == items.end() ||
           FindMenuScreen(menuItem->objectName()) != nullptr;
}

void frmMainMenu::setItemEnabled(QAction* menuItem, bool enabled) {
    // The wish is kept apart from the result. If mnuReports is wanted but has no screen yet, it
    // stays disabled, and ApplyScreenAvailability can enable it once the screen is registered.
    wanted_[menuItem] = enabled;
    menuItem->setEnabled(enabled && hasScreen(menuItem));
}

void frmMainMenu::ApplyScreenAvailability() {
    for (QAction* a : screenItems()) {
        const auto w = wanted_.find(a);
        // An item with no recorded wish counts as wanted; mnuAbout, which setItemEnabled never
        // sees, then depends on its screen alone.
        a->setEnabled((w == wanted_.end() || w->second) && hasScreen(a));
    }
    syncToolbarButtons();
}

// Must run after a change to the items, because a button takes the state its item has at that
// moment.
void frmMainMenu::syncToolbarButtons() {
    for (const ScreenItem& s : screenItems_)
        if (s.button != 0)
            ToolbarButton(s.button)->setEnabled(s.item->isEnabled());
}

// Finds the form whose widget sits in the current sub-window. currentSubWindow still answers while
// another program is in front. The result is null when no child is open or its form is already
// unloaded, and callers test for that.
Form* frmMainMenu::ActiveChild() const {
    QMdiSubWindow* sub = mdiArea->currentSubWindow();
    if (!sub || !sub->widget())
        return nullptr;
    for (Form* f : Forms::loadedForms())
        if (f->widget() == sub->widget() && !f->isUnloaded())
            return f;
    return nullptr;
}

void frmMainMenu::ShowChild(Form& screen) {
    QWidget* w = screen.widget();
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    // A screen already wrapped in this area keeps its sub-window; only a new one is added, so
    // showing a screen twice does not wrap it twice.
    if (!sub || sub->mdiArea() != mdiArea) {
        sub = mdiArea->addSubWindow(w);
        sub->setWindowIcon(windowIcon());
    }
    // The screen's own widget is shown as well, because showing the sub-window does not reveal a
    // child that was hidden explicitly.
    w->show();
    sub->showMaximized();
    mdiArea->setActiveSubWindow(sub);
}

void frmMainMenu::openScreen(const char* tag, QAction* menuItem) {
    // While a screen waits with the main window disabled (a stop, a report), closing the screen in front
    // would destroy it under its own running handler.
    if (!isEnabled())
        return;
    // Looked up before anything is closed, so an item without a screen leaves the present one in
    // place.
    const MenuScreen* screen = FindMenuScreen(menuItem->objectName());
    if (!screen)
        return;
    Trace t(QString::fromLatin1(tag));
    // The old screen goes first. Choosing the item of the screen already in front therefore
    // unloads it and opens it afresh.
    t.run([&] {
        if (Form* active = ActiveChild())
            Forms::unload(*active);
    });
    t.run([&] { ShowChild(screen->open()); });
}

// Leads to the same path as the menu: button 4 finds the row of mnuPrinterManagement and opens it
// with that row's tag. A position without a row does nothing.
void frmMainMenu::Toolbar1_ButtonClick(int index) {
    Trace t(QStringLiteral("FMM:18"));
    t.run([&] {
        for (const ScreenItem& s : screenItems_)
            if (s.button == index)
                openScreen(s.tag, s.item);
    });
}

void frmMainMenu::mnuToolbar_Click() {
    Trace t(QStringLiteral("FMM:17"));
    clsReg reg;
    // Declared outside the steps because three of them share it: one opens the key, one writes the
    // new value and the last closes it.
    RegKey key = 0;
    t.run([&] { reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, kSettingsKey, key); });
    mnuToolbar->setChecked(!mnuToolbar->isChecked());
    // The height changes next, which a minimised or maximised window would not take.
    t.run([&] { setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)); });
    t.run([&] {
        // The client area keeps its size: the window grows or shrinks by the toolbar's height.
        const int h = Toolbar1->sizeHint().height();
        // The mark has already been flipped, so it tells the new state. The height comes from the
        // size hint, which is the same while the toolbar is hidden: with a hint of 40, a window
        // 500 high grows to 540 and later returns to 500.
        if (mnuToolbar->isChecked()) {
            Toolbar1->show();
            resize(width(), height() + h);
            reg.UpdateRegStringValue(key, QStringLiteral("ToolBar"), QStringLiteral("1"));
        } else {
            Toolbar1->hide();
            resize(width(), height() - h);
            reg.UpdateRegStringValue(key, QStringLiteral("ToolBar"), QStringLiteral("0"));
        }
    });
    t.run([&] { reg.CloseRegKey(key); });
}

void frmMainMenu::mnuResyncGroups_Click() {
    Trace t(QStringLiteral("FMM:20"));
    mnuResyncGroups->setChecked(!mnuResyncGroups->isChecked());
    // Read after the flip, so the saved setting, SyncGroupsAtStartUp and the screen in front all
    // receive the same new value.
    const bool on = mnuResyncGroups->isChecked();
    t.run([&] { SaveGroupSyncSetting(db::require(MainConnection), MachineKey(), on); });
    SyncGroupsAtStartUp = on;
    t.run([&] {
        if (Form* active = ActiveChild())
            PassMenuCommand(*active, QStringLiteral("mnuResyncGroups"), on);
    });
}

void frmMainMenu::mnuColoring_Click() {
    Trace t(QStringLiteral("FMM:24"));
    Form* active = ActiveChild();
    // Found before the colour dialog opens. It stays null when no child is active or the active
    // one belongs to no menu item, and then nothing is reloaded.
    const MenuScreen* screen = active ? FindMenuScreen(MenuItemOf(*active)) : nullptr;
    cdlViewer.Flags = cdlCCRGBInit;
    // Makes a cancelled dialog arrive as an error numbered cdlCancel, which is passed over
    // silently below. Any other error is reported; in both cases the colour stays as it was.
    cdlViewer.CancelError = true;
    try {
        cdlViewer.ShowColor();
    } catch (const db::Error& e) {
        if (e.number != cdlCancel)
            HandleError(t.tag(), e);
        return;
    }
    BackgroundColor = colorToRgb(cdlViewer.Color);
    // The screen in front is loaded again, so its load takes the new colour. The main window keeps its own
    // until the next start.
    if (screen) {
        t.run([&] {
            Forms::unload(*active);
            ShowChild(screen->open());
        });
    }
    // Without an open connection the new colour is held in BackgroundColor but not saved.
    t.run([&] {
        if (mainState() == db::State::Open)
            SaveBackgroundColor(db::require(MainConnection), MachineKey(), BackgroundColor);
    });
}

void frmMainMenu::mnuContents_Click() {
    const QString tag = QStringLiteral("FMM:6b");
    // No separator is added here, so programFolder has to end with one.
    const QString topic = platform().programFolder + QStringLiteral("Help/htmlfiles/Welcome.htm");
    // A missing page, or a folder of that name, is reported here and the opener is not called.
    if (!QFileInfo(topic).isFile()) {
        HandleError(tag, ErrInfo{53, QStringLiteral("File not found: ") + topic, 0});
        return;
    }
    Trace t(tag);
    // No browser to show it: the operator is told where the page is.
    t.run([&] { LaunchHelpPage(topic); });
}

// The order matters: report windows, then the other windows, then the connections, so that a
// window which still uses the database while unloading finds it open.
void frmMainMenu::formUnload() {
    Trace t(QStringLiteral("FMM:3"));
    try {
        if (UnloadReportWindows)
            UnloadReportWindows();
    } catch (const std::exception&) {
        // Report windows that are already gone are passed over silently.
    }
    // Every other window, the most recent first. A window that an earlier one took with it is passed over.
    const std::vector<Form*> open = Forms::loadedForms();
    // Walks a copy of the list, since each unload changes the real one.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        Form* f = *it;
        if (f == this)
            continue;
        // Fetched again in each round. The pointer from the copy is only compared until it is
        // found here, because its form may have gone with an earlier one.
        const auto now = Forms::loadedForms();
        if (std::find(now.begin(), now.end(), f) == now.end())
            continue;
        t.run([&] {
            const QString name = f->formName();
            Forms::unload(*f);
            // An unload can be refused, as formQueryUnload of frmJoinOrCreateDB does while that
            // dialog is shown. A form that stays is reported by name and the loop goes on to the
            // next.
            if (!f->isUnloaded())
                throw db::Error(365, QStringLiteral("Unable to unload ") + name);
        });
    }
    if (MainConnection) {
        t.run([&] {
            if (MainConnection->state() != db::State::Closed)
                MainConnection->close();
        });
        // Dropped after the attempt to close; from then on mainState() answers Closed.
        MainConnection.reset();
    }
    t.run([&] {
        if (StatConnection && StatConnection->isOpen())
            StatConnection->close();
    });
    StatConnection.reset();
}

// Disables the main window for the lifetime of this object, which is what makes openScreen refuse
// to switch screens meanwhile. The earlier state is remembered for nesting: an inner object finds
// the window disabled and leaves it so, and the outer one enables it again.
MainWindowDisabled::MainWindowDisabled() {
    if (Form* m = Forms::mainForm()) {
        main_ = m->widget();
        wasEnabled_ = main_->isEnabled();
        main_->setEnabled(false);
    }
}

MainWindowDisabled::~MainWindowDisabled() {
    if (main_ && wasEnabled_) {
        main_->setEnabled(true);
        // Brings the main window back to the front, since a disabled window may have lost the
        // focus to another one.
        main_->activateWindow();
    }
}

} // namespace tv
