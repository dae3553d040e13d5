#pragma once
// The console's main window: the menus, the toolbar and the area in which every screen opens as a maximised
// child window. Closing it closes every other window and both database connections.
#include "windows/Forms.h"
#include "windows/CommonDialog.h"

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;

namespace tv {

class frmMainMenu : public QMainWindow, public Form {
    Q_OBJECT
public:
    frmMainMenu();
    ~frmMainMenu() override;

    // Brings the menus and the toolbar in line with the state of the main connection.
    void ChangeMenuItemsState();
    // Puts a loaded screen into the window as a maximised child in front of the others.
    void ShowChild(Form& screen);
    // The form of the child window in front, nullptr when there is none.
    Form* ActiveChild() const;
    // Enables the items whose screens are registered, within what the connection state allows.
    void ApplyScreenAvailability();
    // Toolbar1's buttons by position, 1 to 6 (2 and 3 are separators).
    QAction* ToolbarButton(int index) const;

    QMdiArea* mdiArea;

    QMenu* mnuFile;
    QAction* mnuReports;
    QAction* mnuExit;
    QMenu* mnuManagement;
    QAction* mnuModifyGroups;
    QAction* mnuPrinterManagement;
    QAction* mnuCompactionOptions;
    QAction* mnuApproximations;
    QAction* mnuServiceManagement;
    QMenu* mnuPreferences;
    QAction* mnuDSAccess;
    QAction* mnuStartEndDate;
    QMenu* mnuStartup;
    QAction* mnuResyncGroups;
    QAction* mnuLanguage;
    QAction* mnuColoring;
    QAction* mnuToolbar;
    QMenu* mnuHelp;
    QAction* mnuContents;
    QAction* mnuAbout;

    QToolBar* Toolbar1;

    CommonDialog cdlViewer;    // the colour picker of mnuColoring
    CommonDialog dlgSavePrint; // the save dialog of the data export

protected:
    void formLoad() override;
    void formUnload() override;

private:
    QAction* item(const char* name, const char* caption, const char* shortcut = nullptr);
    void openScreen(const char* tag, QAction* menuItem);
    void setItemEnabled(QAction* menuItem, bool enabled);
    // The menu items that open a screen, each with its handler's tag and its toolbar button (0: none); an item is
    // enabled only once its screen is registered.
    struct ScreenItem {
        QAction* item;
        const char* tag;
        int button;
    };
    std::vector<ScreenItem> screenItems_;
    std::vector<QAction*> screenItems() const;
    bool hasScreen(QAction* menuItem) const;
    void syncToolbarButtons();

    void mnuToolbar_Click();
    void mnuResyncGroups_Click();
    void mnuColoring_Click();
    void mnuContents_Click();
    void Toolbar1_ButtonClick(int index);

    // What the connection state asks for each item; an item is enabled when this holds and its screen exists.
    std::map<QAction*, bool> wanted_;
    std::vector<QAction*> buttons_;
    bool ownsHook_ = false;
};

// Disables the main window while a screen waits (the menus then cannot close the waiting screen under its
// handler), and enables it again, with the focus, when it goes out of scope.
class MainWindowDisabled {
public:
    MainWindowDisabled();
    ~MainWindowDisabled();
    MainWindowDisabled(const MainWindowDisabled&) = delete;
    MainWindowDisabled& operator=(const MainWindowDisabled&) = delete;

private:
    QPointer<QWidget> main_;
    bool wasEnabled_ = false;
};

} // namespace tv
