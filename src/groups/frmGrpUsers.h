#pragma once
// The group management screen: the groups on the left, the members of the highlighted group on the right, the
// kinds of group an update collects, and the switch that updates the groups at every start.
//
// The highlighted group is the selected row of lvGroups; the group whose members are listed is the bold one.
// CurrentGroupKey names the highlighted group by its stored name and changes only in SaveSelectedGroup.
#include "windows/Forms.h"
#include "groups/GroupModels.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QRadioButton;

namespace tv {

class Trace;

// The image list of the group list: pictures 1 to 5 (see groups::ListPicture).
class GroupImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QIcon ListImage(int number) const;
};

class frmGrpUsers : public QWidget, public Form {
    Q_OBJECT
public:
    frmGrpUsers();

    // The set-up at load: empty selection, both lists filled, the first group highlighted and listed, and the
    // group type chosen from the domain role ("FGU:5").
    void SetupInfo();
    // Refills this screen's group list and the pick-list pop-up's with the same items, keeping the highlighted
    // group where it is still listed ("FGU:3").
    void FillGroupLists();
    // CurrentGroupKey = the highlighted group's key, or the first group's; unchanged with no groups ("FGU:1").
    void SaveSelectedGroup();
    // Highlights and makes bold the group named by CurrentGroupKey, else the first; with no groups empties the
    // member list ("FGU:2").
    void RestoreSelectedGroup();
    // Lists the members of the highlighted group, marking those in SelectedUsers ("FGU:4").
    void PopulateUserList();

    // The group-type option's click: relabels the update controls, sets GroupTypeText and stores the type as
    // this server's GType ("FGU:19"). Selecting an option from code does not run it.
    void optGroupType_Click(int index);
    // The start-up switch changed: stores GroupSync, sets SyncGroupsAtStartUp and the main window's
    // "Update Groups" mark ("FGU:17").
    void cboxResyncGroupsOnStartUp_Click();
    // The main window's "Update Groups" while this screen is in front: sets the switch, whose handler then runs
    // when the value changes.
    void SetUpdateGroupsOnStartUp(bool on);

    // The highlighted group's row, -1 when none; highlighting a row (-1 takes the highlight away).
    int HighlightedGroupRow() const;
    void HighlightGroupRow(int row);
    groups::GroupListModel& GroupItems() const { return *groupModel_; }
    groups::UserListModel& UserItems() const { return *userModel_; }

    // The screen's state, fresh at every load.
    QString CurrentGroupKey;
    QStringList SelectedUsers; // the users picked for the next membership command
    QString GroupTypeText;     // "Global", "Local" or "Global and Local"
    bool MouseClickFlag = false;

    QLabel* lblSelectGroups;
    QLabel* Label1;
    QListView* lvGroups;
    QListView* lvUsers;
    QLabel* imgTrashCan;
    QFrame* fraCopyDeleteMode;
    std::array<QLabel*, 2> imgCopyDeleteMode{};
    std::array<QLabel*, 2> lblPopUpDescription{};
    std::array<QRadioButton*, 2> optCopyEditMode{};
    QPushButton* cbCreateGroup;
    QPushButton* cbRemoveGroup;
    QPushButton* cmdResyncGroups;
    QPushButton* cbReinitializeGroups;
    QLabel* lblGroupType;
    QFrame* fraGroupType;
    std::array<QRadioButton*, 3> optGroupType{};
    QPushButton* cmdCreateUser;
    QPushButton* cbAddtoGroup;
    QPushButton* cbRemoveFromGroup;
    QPushButton* cbSelectUsersInGroup;
    QPushButton* cbClearAllSelections;
    QCheckBox* cboxResyncGroupsOnStartUp;
    QLabel* lblGroupStartup;
    GroupImageList* ImageList_Groups;

protected:
    void formLoad() override;

private:
    // Selects the option of a group type; an index outside 0 to 2 is reported as the missing control it names.
    void selectGroupType(int index, Trace& t);

    groups::GroupListModel* groupModel_;
    groups::UserListModel* userModel_;
};

} // namespace tv
