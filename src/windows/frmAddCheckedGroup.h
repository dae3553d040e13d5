#pragma once
// The pick-one pop-up: the caller fills the list (groups, or printers with pictures 6 and 7), shows it modally,
// then reads Submitted and the highlighted entry. Submit and Exit only hide it, so its entries, its highlight and
// Submitted stay for the next showing while it is loaded. Escape and the close box answer like Exit.
#include "windows/Forms.h"
#include "windows/GroupModels.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListView;
class QPushButton;

namespace tv {

class frmAddCheckedGroup : public QDialog, public Form {
    Q_OBJECT
public:
    frmAddCheckedGroup();

    void ShowModal();

    // The entries offered; their key, text and picture.
    groups::GroupListModel& Entries() const { return *model_; }
    // The highlighted entry: its position counted from 1 (0 when none), its key and its text.
    int SelectedPosition() const;
    QString SelectedKey() const;
    QString SelectedText() const;
    // Highlights the entry at a position counted from 1; 0 takes the highlight away.
    void SelectPosition(int position);

    void cbSubmit_Click();
    void cmdExitPopUp_Click();

    // True once Submit was pressed, False after Exit; a new pop-up starts False.
    bool Submitted = false;

    QLabel* lblInstructions;
    QListView* lvGroups;
    QPushButton* cbSubmit;
    QPushButton* cmdExitPopUp;

protected:
    void formLoad() override;
    bool formQueryUnload() override;
    void reject() override;
    void showEvent(QShowEvent* e) override;

private:
    void updateSubmit();
    groups::GroupListModel* model_;
};

} // namespace tv
