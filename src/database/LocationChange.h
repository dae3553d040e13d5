#pragma once
// The move of the console and this server's monitoring service to another database folder: the location checked,
// the service stopped, a database made there or the one it holds joined, jobs and settings carried across on
// request, the new location stored, everything reopened on it and the service started again. A move completes, or
// leaves the old location working and untouched. It works on the console's own connections and folder (it is what
// changes them); what it shows goes through tv::prompts() and its port, so it runs without the screen.
#include <QString>
#include <functional>
#include <memory>

namespace tv {

// What the operator answered in the migration dialog.
struct MigrationChoice {
    bool requested = false; // Migrate was pressed
    bool data = false;      // the print jobs
    bool settings = false;  // the settings
};

// What a move needs from whoever runs it: the windows around it. The messages go through tv::prompts(), the
// service through the service manager of platform().
class LocationPort {
public:
    virtual ~LocationPort() = default;

    // Writes the location's field: a "/" appended, the current folder back after a refusal, a share as its
    // mount point.
    virtual void showPath(const QString& path) = 0;
    // Keeps the main window from taking commands for as long as the value lives.
    virtual std::shared_ptr<void> holdMainWindow() = 0;
    // The waiting window with its caption, and taking it away again.
    virtual void showWaiting(const QString& caption) = 0;
    virtual void hideWaiting() = 0;
    // Whether the screen that started the move takes commands.
    virtual void enableScreen(bool on) = 0;
    // Asks whether to carry jobs and settings into the new database.
    virtual MigrationChoice askMigration() = 0;
    // The main window's menus follow the database now open (or none).
    virtual void changeMenus() = 0;
    // The main window as a start on the database shows it: the toolbar on, a normal window of the start's height,
    // and for a database the move made, group updating off.
    virtual void resetMainWindow(bool newDatabase) = 0;
};

class LocationChange {
public:
    explicit LocationChange(LocationPort& port) : port_(port) {}

    // Moves to the typed location (every outcome has been told to the operator when it returns).
    void run(const QString& typed);

    // The folder in use when the move started, and whether other servers shared its database.
    QString oldFolder() const { return oldFolder_; }
    bool sourceIsShared() const { return sourceIsShared_; }

    // Called as the move passes each of its steps ("templates", "copied", "committed", "stored", "released",
    // "reopened", "done"); tests end the process there, as a crash would.
    static std::function<void(const char* step)> MoveStepHook;

private:
    LocationPort& port_;
    QString oldFolder_;
    bool sourceIsShared_ = false;
};

// The console set up again on the database now in use (its tables, this server's settings, the main window's
// toolbar and check marks).
void ReinitializeAfterLocationChange(LocationPort& port, bool newDatabase);

// The database folder's path as the machine settings store it (DBPath), empty when none is stored.
QString ReadDBPath();

} // namespace tv
