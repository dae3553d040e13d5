#pragma once
// The group management screen: the groups on the left, the members of the highlighted group on the right, the
// kinds of group an update collects, and the switch that updates the groups at every start.
//
// The highlighted group is the selected row of lvGroups; the group whose members are listed is the bold one.
// CurrentGroupKey names the highlighted group by its stored name and changes only in SaveSelectedGroup.
//
// Users go into groups in one of two copy modes: dragged (onto a group, or onto the trash can to remove them),
// or ticked across groups and added with "Add Checked Users to Group". Every command that writes does so in one
// transaction; a failure leaves the group tables as they were and is reported once.
#include "windows/Forms.h"
#include "groups/screen/UserListModel.h"
#include "windows/GroupModels.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QListView;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;

namespace tv {

class Trace;

// The image list control of the group list; the list's model draws its pictures 1 to 5 (groups::ListPicture).
class GroupImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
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

    // The commands.
    void cbCreateGroup_Click();        // "FGU:8"
    void cmdCreateUser_Click();        // "FGU:16"
    void cbAddtoGroup_Click();         // "FGU:6"
    void cbRemoveFromGroup_Click();    // "FGU:10"
    void cbRemoveGroup_Click();        // "FGU:11"
    void cbSelectUsersInGroup_Click(); // "FGU:11b"
    void cbClearAllSelections_Click(); // "FGU:7"
    void cmdResyncGroups_Click();      // "FGU:12": the synchronised groups updated
    void cbReinitializeGroups_Click(); // "FGU:9": rebuilt, after a question
    // Brings SelectedUsers up to date with the marks of the member list: in check-box mode the ticks of the
    // group shown join (or leave) those gathered in other groups; in drag mode it is the highlighted rows ("FGU:14").
    void CollectSelectedUsers();
    // Writes every selected user who is not yet a member into the highlighted group ("FGU:21").
    void AddSelectedUsersToGroup();
    // Another group highlighted: the marks of the group left are gathered (check-box mode), the new group's
    // members listed and its item made bold ("FGU:15"). Runs when the group list's current item changes.
    void lvGroups_Click();

    // The copy mode: 0 drag and drop, 1 check boxes. Choosing one clears every mark of the member list;
    // drag mode also forgets the gathered users ("FGU:24").
    void optCopyEditMode_Click(int index);
    bool CheckBoxMode() const;
    // A click on a member: in check-box mode, after a mouse press, toggles its box once; bold follows the box.
    void lvUsers_ItemClick(int row);
    // The operator changes a member's check box (a click, or Space on the current member): bold follows it.
    void lvUsers_ItemCheck(int row, bool checked);

    // Drops, called with what was dragged: users are copied into the target group; a group's members are
    // copied after a question ("FGU:23"). The trash can takes the dragged group (after a question) or the
    // dragged users of the listed group ("FGU:22").
    void DropOnGroup(const groups::DragPayload& payload, const QString& targetKey);
    void DropOnTrashCan(const groups::DragPayload& payload);

    // The screen has come to the front of the main window after another screen or none: the instruction pop-up
    // while this server's GMPopUp is 1, the selected copy mode's settings, the pick list hidden ("FGU:25").
    void Form_Activate();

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
    void formUnload() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Selects the option of a group type; an index outside 0 to 2 is reported as the missing control it names.
    void selectGroupType(int index, Trace& t);
    // The settings of a copy mode (multiple selection, drags, drops, check boxes, the trash can, the add button).
    void applyCopyMode(bool checkBoxes);
    // Update or rebuild: the wait window, the synchronisation and the refills.
    void resync(bool rebuild);
    void removeSelectedUsers(Trace& t);
    void showInstructions();
    void mdiSubWindowActivated(QMdiSubWindow* sub);
    // A drop is handled once the drag has ended, so its questions never open inside the drag.
    void later(std::function<void()> f);

    groups::GroupListModel* groupModel_;
    groups::UserListModel* userModel_;
    // The highlight moved by code, not by the operator: the group list's click handler does not run.
    int quietHighlight_ = 0;
    QPointer<QMdiSubWindow> lastActive_;
};

} // namespace tv
