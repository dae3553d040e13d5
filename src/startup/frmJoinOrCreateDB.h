#pragma once
// The first-run dialog: create a new database in the program folder's DBLogs, or join the database in a
// folder the operator names. It returns control by hiding itself; the caller reads the choice and unloads it.
// It can be left only through Continue: it has no close box and Escape does nothing.
#include "windows/Forms.h"
#include <QDialog>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tv {

class frmJoinOrCreateDB : public QDialog, public Form {
    Q_OBJECT
public:
    frmJoinOrCreateDB();

    // Shows the dialog modally; returns when it has been hidden.
    void ShowModal();

    // "Create or Upgrade" is selected.
    bool CreateChosen() const;
    QString Location() const;

    // A typed location as a folder with one final separator: a trailing "/plog.mdb" is dropped.
    static QString NormalizeLocation(const QString& text);

    void optCreateJoin_Click();
    void cmdBrowse_Click();
    void cmdContinue_Click();

    QLabel* lblInstructions;
    QGroupBox* fraCreateOrJoin;
    std::array<QRadioButton*, 2> optCreateJoin{};
    std::array<QLabel*, 2> imgChoice{};
    QLineEdit* txtDBLocation;
    QPushButton* cmdBrowse;
    QPushButton* cmdContinue;

protected:
    void formLoad() override;
    bool formQueryUnload() override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace tv
