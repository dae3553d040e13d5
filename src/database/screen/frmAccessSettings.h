#pragma once
// "Database Location": the operator chooses another database folder for the console and this server's
// monitoring service, and the screen runs the move (database/LocationChange.h) to it.
#include "windows/Forms.h"

#include <QPointer>
#include <QString>
#include <QWidget>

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
