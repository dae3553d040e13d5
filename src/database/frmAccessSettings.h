#pragma once
// "Database Location": points the console and this server's monitoring service at another database folder,
// creating a database there or joining the one it holds, and carrying jobs and settings across on request.
// A move completes, or leaves the old location working and untouched.
#include "windows/Forms.h"
#include "platform/Db.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tv {

class frmAccessSettings : public QWidget, public Form {
    Q_OBJECT
public:
    frmAccessSettings();

    QLabel* lblTopInstructions;
    QLabel* lblAccessPath;
    QLineEdit* fldAccessPath;
    QPushButton* cmdBrowse;
    QComboBox* dlbDrive;   // the mounted volumes
    QTreeView* dlbFolders; // the folders of the chosen volume
    QPushButton* cmdApply;
    QLabel* lblInstructions;
    QLabel* Image1;

    // Form-level state.
    QString OldDBFolder;
    bool SourceIsShared = false;
    QString LastGoodDrive;

    // The handlers.
    void cmdApply_Click();
    void cmdBrowse_Click();
    void dlbDrive_Change();
    void dlbFolders_Change();

    // The folder list's folder, and setting it as its change does.
    QString FolderListPath() const { return folderListPath_; }
    void SetFolderListPath(const QString& path);

    // The console set up again on the database now in use (its tables, this server's settings, the main
    // window's toolbar and check marks).
    static void ReinitializeAfterLocationChange(bool newDatabase);
    // Clears the handshake flags of the stat.mdb in use (when clearOld), then connects StatConnection to the
    // stat.mdb of DBFolder with this server's Services row.
    static void ResetServicesTable(bool clearOld);
    static bool StatTableExists(const QString& tableName, db::Connection* connection);

    // Called as the move passes each of its steps ("templates", "copied", "committed", "stored", "released",
    // "reopened", "done"); tests end the process there, as a crash would.
    static std::function<void(const char* step)> MoveStepHook;

protected:
    void formLoad() override;

private:
    void apply();
    void fillDrives();
    QString volumeOf(const QString& path) const;
    void selectDrive(const QString& mountPoint);
    void showFolderListPath();

    QFileSystemModel* folders_;
    QString folderListPath_;
    bool applying_ = false;
};

} // namespace tv
