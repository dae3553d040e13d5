#pragma once
// "Migrate Database": what a move carries over from the old database, settings and print jobs. It is shown
// modally and stays loaded, so a later showing keeps the boxes as the operator left them.
#include "windows/Forms.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;

namespace tv {

class frmMigrateDatabase : public QDialog, public Form {
    Q_OBJECT
public:
    frmMigrateDatabase();

    // Shows the dialog modally; MigrateRequested is False at every showing until Migrate is pressed.
    void ShowModal();

    void cmdMigrate_Click();

    QCheckBox* cboxSettings;
    QCheckBox* cboxData;
    QPushButton* cmdMigrate;
    // Never shown and never read: the old database keeps its jobs. It is kept for its line in the language files.
    QCheckBox* cboxDeleteDatabase;

    bool MigrateRequested = false;

protected:
    void formLoad() override;
    // Closing the dialog only hides it: it stays loaded.
    bool formQueryUnload() override;
};

} // namespace tv
