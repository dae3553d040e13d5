/*
 * Builds the group management window in its constructor and fills it from the database at load.
 * formLoad ends in SetupInfo, which fills the group list, highlights the first row, lists that
 * group's members and settles the group type. CurrentGroupKey links the two lists:
 * SaveSelectedGroup copies the highlighted row's key into it, RestoreSelectedGroup turns it back
 * into a row after a refill, and PopulateUserList reads the members by it. The group type and the
 * start-up switch each go through a click handler that updates the screen, then writes the
 * machine's StartUp row. Most steps are separate Trace::run calls, so a return inside one leaves
 * that step only.
 */
#include "groups/frmGrpUsers.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "groups/GroupPictures.h"
#include "groups/GroupScreenData.h"
#include "groups/GroupWindows.h"
#include "groups/classNetAPI.h"
#include "groups/frmAddCheckedGroup.h"
#include "startup/frmMainMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

namespace tv {

TV_REGISTER_FORM(frmGrpUsers);

using groups::PlaceTwips;

namespace {

const QString kDragDropTip = QStringLiteral(
    "Drag & Drop Mode - Drag users from the right to the Groups on the left or the trashcan (Select multiple users "
    "using the Shift+Click, Ctrl+Click, or Left+Click Dragging)");
const QString kCheckBoxTip = QStringLiteral("Checkbox Mode - Check users from multiple groups and then (1) select "
                                            "target group (2) Click [Add Checked Users to Group] ");
const QString kNoControllerTip =
    QStringLiteral("Only Local Groups are enabled as Tallyvane is unable to locate the PDC.");

QPushButton* button(QWidget* parent, const char* text, const char* tip) {
    auto* b = new QPushButton(parent);
    setCaption(b, QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(tip));
    return b;
}

QListView* listView(QWidget* parent) {
    auto* v = new QListView(parent);
    v->setUniformItemSizes(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setIconSize(QSize(16, 16));
    return v;
}

} // namespace

// Numbers count from 1, as in the picture list; 0, 6 or any other number outside 1 to 5 gives an
// empty icon.
QIcon GroupImageList::ListImage(int number) const {
    return number >= 1 && number <= 5 ? groups::ListPicture(number) : QIcon();
}

// Signals are connected last, after every control exists and has its first state, so nothing done
// while building runs a handler or writes to the database. Each control is a child of the window
// or of one of its frames, and Qt deletes it with its parent.
frmGrpUsers::frmGrpUsers() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmGrpUsers"));
    setWindowTitle(QStringLiteral("Group Management"));
    resize(twipsToPixels(8880), twipsToPixels(6360));
    groups::UseDesignFont(*this);
    setBackColor(this, colorFromRgb(0xFF8080)); // the design's light blue, until the set-up colours it

    lblSelectGroups = PlaceTwips(control(new QLabel(this), "lblSelectGroups"), 360, 120, 3735, 255);
    setCaption(lblSelectGroups, QStringLiteral("Select A Group:"));
    Label1 = PlaceTwips(control(new QLabel(this), "Label1"), 4440, 120, 3735, 255);
    setCaption(Label1, QStringLiteral("Select Users:"));

    groupModel_ = new groups::GroupListModel(this);
    lvGroups = PlaceTwips(control(listView(this), "lvGroups", ControlKind::ListView), 650, 360, 3375, 3015);
    lvGroups->setModel(groupModel_);
    lvGroups->setSelectionMode(QAbstractItemView::SingleSelection);

    userModel_ = new groups::UserListModel(this);
    lvUsers = PlaceTwips(control(listView(this), "lvUsers", ControlKind::ListView), 4730, 360, 3375, 3015);
    lvUsers->setModel(userModel_);
    lvUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);

    imgTrashCan = PlaceTwips(control(new QLabel(this), "imgTrashCan", ControlKind::Picture), 4128, 360, 384, 384);
    imgTrashCan->setPixmap(groups::TrashCanPicture(twipsToPixels(384)));

    fraCopyDeleteMode = PlaceTwips(control(new QFrame(this), "fraCopyDeleteMode"), 3960, 960, 855, 2175);
    fraCopyDeleteMode->setToolTip(QStringLiteral("Select a copy mode"));
    // The tip member is a reference, which holds because both texts are constants of this source
    // file and outlive the table.
    const struct {
        int pictureTop, labelTop, labelHeight, optionTop, optionWidth;
        const QString& tip;
    } modes[2] = {{120, 120, 855, 550, 450, kDragDropTip}, {1200, 1200, 975, 1680, 495, kCheckBoxTip}};
    for (int i = 0; i < 2; ++i) {
        const auto& m = modes[i];
        const QByteArray n = QByteArray::number(i);
        // The name, such as "imgCopyDeleteMode(1)", is a temporary byte array that lives until the
        // end of the statement; constData() is therefore valid during the call to control() but
        // must not be kept beyond it.
        imgCopyDeleteMode[size_t(i)] = PlaceTwips(
            control(new QLabel(fraCopyDeleteMode), ("imgCopyDeleteMode(" + n + ")").constData(), ControlKind::Picture),
            156, m.pictureTop, 384, 384);
        imgCopyDeleteMode[size_t(i)]->setPixmap(groups::CopyModePicture(i, twipsToPixels(384)));
        lblPopUpDescription[size_t(i)] =
            PlaceTwips(control(new QLabel(fraCopyDeleteMode), ("lblPopUpDescription(" + n + ")").constData()), 120,
                       m.labelTop, 615, m.labelHeight);
        lblPopUpDescription[size_t(i)]->setToolTip(m.tip);
        // Made after the description label because a later sibling lies in front: label 0 covers
        // 120 to 975 twips from the top of the frame, and its option sits inside that range at
        // 550.
        optCopyEditMode[size_t(i)] =
            PlaceTwips(control(new QRadioButton(fraCopyDeleteMode), ("optCopyEditMode(" + n + ")").constData()), 280,
                       m.optionTop, m.optionWidth, 195);
        optCopyEditMode[size_t(i)]->setToolTip(m.tip);
    }
    optCopyEditMode[0]->setChecked(true);
    // The frame reaches under the edges of both lists, which stay whole in front of it.
    lvGroups->raise();
    lvUsers->raise();

    cbCreateGroup =
        PlaceTwips(control(button(this, "Create Custom Group", "Create groups for custom management"), "cbCreateGroup"),
                   600, 3720, 3495, 465);
    cbRemoveGroup = PlaceTwips(
        control(button(this, "Remove Group From List", "Remove currently highlighted group"), "cbRemoveGroup"), 600,
        4200, 3495, 465);
    cmdResyncGroups =
        PlaceTwips(control(button(this, "Update Global Groups", "Update Global Groups from Domain"), "cmdResyncGroups"),
                   600, 4680, 3495, 465);
    cbReinitializeGroups = PlaceTwips(
        control(button(this, "Rebuild Global Groups", "Rebuild all Global Groups from Domain"), "cbReinitializeGroups"),
        600, 5160, 3495, 465);
    lblGroupType = PlaceTwips(control(new QLabel(this), "lblGroupType"), 600, 5760, 3495, 255);
    setCaption(lblGroupType, QStringLiteral("Collect Users from these groups"));

    // The three options need a parent of their own. Radio buttons exclude each other among the
    // children of one parent, so this frame keeps the group type apart from the copy modes in
    // fraCopyDeleteMode.
    fraGroupType = PlaceTwips(control(new QFrame(this), "fraGroupType"), 600, 6000, 3495, 255);
    const struct {
        const char *text, *tip;
        int left;
    } types[3] = {{"Global", "Current Domain's Global Groups", 0},
                  {"Local", "This Machine's Local Groups", 1200},
                  {"Both", "", 2280}};
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = "optGroupType(" + QByteArray::number(i) + ")";
        optGroupType[size_t(i)] =
            PlaceTwips(control(new QRadioButton(fraGroupType), n.constData()), types[i].left, 0, 975, 255);
        setCaption(optGroupType[size_t(i)], QString::fromUtf8(types[i].text));
        optGroupType[size_t(i)]->setToolTip(QString::fromUtf8(types[i].tip));
    }

    cmdCreateUser = PlaceTwips(
        control(button(this, "Create Custom User in Group", "Use to Create users not currently listed in domain"),
                "cmdCreateUser"),
        4680, 3480, 3495, 465);
    cbAddtoGroup =
        PlaceTwips(control(button(this, "Add Checked Users to Group", "Add all checked users to highlighted group"),
                           "cbAddtoGroup"),
                   4680, 3960, 3495, 465);
    cbRemoveFromGroup = PlaceTwips(
        control(button(this, "Remove Users From Group", "Removes currently selected users from highlighted group"),
                "cbRemoveFromGroup"),
        4680, 4440, 3495, 465);
    cbSelectUsersInGroup =
        PlaceTwips(control(button(this, "Select All Users In Group", "Select all users in highlighted group"),
                           "cbSelectUsersInGroup"),
                   4680, 4920, 3495, 465);
    cbClearAllSelections = PlaceTwips(
        control(button(this, "Clear All Selections", "Clear all selections in all groups"), "cbClearAllSelections"),
        4680, 5400, 3495, 465);
    // The box has no text of its own. Its caption is the separate wrapping label beside it, which
    // optGroupType_Click rewrites for the chosen group type.
    cboxResyncGroupsOnStartUp =
        PlaceTwips(control(new QCheckBox(this), "cboxResyncGroupsOnStartUp"), 4680, 5925, 255, 255);
    lblGroupStartup = PlaceTwips(control(new QLabel(this), "lblGroupStartup"), 4935, 5955, 3600, 375);
    setCaption(lblGroupStartup, QStringLiteral("Update Global Groups on Startup"));
    lblGroupStartup->setWordWrap(true);
    lblGroupStartup->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    groups::PaintButtonsOnWindowColour(*this);
    ImageList_Groups = control(new GroupImageList(this), "ImageList_Groups", ControlKind::Picture);

    QWidget* tabs[] = {cbCreateGroup,
                       cbRemoveGroup,
                       cmdResyncGroups,
                       cbReinitializeGroups,
                       cmdCreateUser,
                       cbAddtoGroup,
                       cbRemoveFromGroup,
                       cbSelectUsersInGroup,
                       cbClearAllSelections,
                       cboxResyncGroupsOnStartUp,
                       optGroupType[0],
                       optGroupType[1],
                       optGroupType[2],
                       lvGroups,
                       lvUsers,
                       optCopyEditMode[0],
                       optCopyEditMode[1]};
    // Each call links one control to the one before it, so the pairs must be made from front to
    // back for the whole chain to follow the table.
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    // The commands, the copy modes and the trash can wait for their handlers.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbCreateGroup, cbRemoveGroup, cmdResyncGroups, cbReinitializeGroups,
                                         cmdCreateUser, cbAddtoGroup, cbRemoveFromGroup, cbSelectUsersInGroup,
                                         cbClearAllSelections, optCopyEditMode[0], optCopyEditMode[1], imgTrashCan})
        w->setEnabled(false);

    // clicked is not emitted by setChecked, so code that selects an option must call
    // optGroupType_Click itself. The switch below uses toggled, which setChecked does emit when
    // the value changes. The index is captured by value because the loop variable is gone when the
    // click comes.
    for (int i = 0; i < 3; ++i)
        connect(optGroupType[size_t(i)], &QRadioButton::clicked, this, [this, i] { optGroupType_Click(i); });
    connect(cboxResyncGroupsOnStartUp, &QCheckBox::toggled, this, [this] { cboxResyncGroupsOnStartUp_Click(); });
}

void frmGrpUsers::formLoad() {
    Trace t(QStringLiteral("FGU:13"));
    t.run([&] { SetupForm(*this, 0); });
    // Ticking the box runs its handler, which stores the same setting again.
    t.run([&] {
        // A new box starts unticked, so only the true case needs action; with false the handler
        // does not run and nothing is stored.
        if (SyncGroupsAtStartUp)
            cboxResyncGroupsOnStartUp->setChecked(true);
    });
    t.run([&] { SetupInfo(); });
}

// The order matters: the selection is emptied before any member can be marked, and the group list
// is filled and its first row highlighted before PopulateUserList takes the key from the
// highlight. The group type comes last and follows one of three ways: no domain controller known
// gives Local, a machine that is itself a controller gives Global, and otherwise the stored type
// is used.
void frmGrpUsers::SetupInfo() {
    Trace t(QStringLiteral("FGU:5"));
    t.run([&] { SelectedUsers.clear(); });
    t.run([&] { FillGroupLists(); });
    t.run([&] {
        if (groupModel_->rowCount() > 0)
            HighlightGroupRow(0);
    });
    t.run([&] { PopulateUserList(); });

    // Fixes the screen on one group type. The handler is called directly because setChecked does
    // not run it, and it also stores the type: without a controller, GType becomes 1 whatever it
    // was before. The other two options are disabled, so the user cannot leave the forced type.
    auto limitTo = [&](int index, const QString& tip) {
        t.run([&] { optGroupType_Click(index); });
        t.run([&] { optGroupType[size_t(index)]->setChecked(true); });
        t.run([&] { optGroupType[size_t(index)]->setToolTip(tip); });
        t.run([&] {
            for (int i = 0; i < 3; ++i)
                if (i != index)
                    optGroupType[size_t(i)]->setEnabled(false);
        });
    };
    if (PDCName.isEmpty()) {
        limitTo(1, kNoControllerTip);
        return;
    }
    QString type;
    t.run([&] {
        // GetServerType takes the name by non-const reference, so it gets a copy and MachineName
        // cannot be changed. When the call fails, type stays empty, matches neither role below,
        // and the stored type decides.
        classNetAPI api;
        QString server = MachineName;
        api.GetServerType(server, type);
    });
    // Errors reported through t.tag() from here on carry this more exact tag, among them both
    // reports of an unreadable group type.
    t.set(QStringLiteral("FGU:5.33"));
    if (type == QLatin1String("PDC") || type == QLatin1String("BDC")) {
        limitTo(0,
                Translate(403, QStringLiteral("Only Global Groups are enabled as Local Machine is registered as a ")) +
                    type);
        return;
    }
    // Stays 0 when the read throws, so the handler below still runs and labels the controls for
    // Global, while the kept error stops any option from being selected.
    int index = 0;
    std::optional<ErrInfo> unreadable;
    try {
        index = groups::ReadGroupType(db::require(MainConnection), MachineName);
    } catch (const db::Error& e) {
        unreadable = errInfo(e);
        HandleError(t.tag(), *unreadable);
    }
    t.run([&] { optGroupType_Click(index); });
    // Selecting reads the stored type again: without one it fails as the reading did, and no option is selected.
    if (unreadable)
        HandleError(t.tag(), *unreadable);
    else
        selectGroupType(index, t);
}

// The stored type can be any 16-bit number, so the index is checked before it reaches the array of
// three. A stored 3, for example, is reported as error 340, "Control array element '3' doesn't
// exist", and the options stay as they were.
void frmGrpUsers::selectGroupType(int index, Trace& t) {
    if (index < 0 || index > 2) {
        HandleError(t.tag(), ErrInfo{340, QStringLiteral("Control array element '%1' doesn't exist").arg(index), 0});
        return;
    }
    t.run([&] { optGroupType[size_t(index)]->setChecked(true); });
}

// The key is saved while the old rows are still there, because rows can move in the refill: a
// group at row 2 may come back at row 4 and is found again by its key. The second save is for a
// group that has gone: RestoreSelectedGroup then highlights the first row, and CurrentGroupKey
// must follow it.
void frmGrpUsers::FillGroupLists() {
    Trace t(QStringLiteral("FGU:3"));
    t.run([&] { SaveSelectedGroup(); });
    groups::GroupListRead read;
    t.run([&] { read = groups::ReadGroupList(db::require(MainConnection)); });
    // An error does not stop the refill; the items read before it are still shown.
    if (read.firstError)
        HandleError(t.tag(), *read.firstError);
    // Both lists take the same items; each keeps its own highlight and marks.
    t.run([&] { groupModel_->setItems(read.items); });
    t.run([&] { Forms::get<frmAddCheckedGroup>().Entries().setItems(read.items); });
    t.run([&] { RestoreSelectedGroup(); });
    t.run([&] { SaveSelectedGroup(); });
}

void frmGrpUsers::SaveSelectedGroup() {
    Trace t(QStringLiteral("FGU:1"));
    t.run([&] {
        if (groupModel_->rowCount() == 0)
            return;
        // With groups listed but none highlighted, the first group's key is taken.
        // PopulateUserList relies on this to have a listed group to read.
        const int row = HighlightedGroupRow();
        CurrentGroupKey = groupModel_->item(row < 0 ? 0 : row).key;
    });
}

void frmGrpUsers::RestoreSelectedGroup() {
    Trace t(QStringLiteral("FGU:2"));
    t.run([&] {
        if (groupModel_->rowCount() == 0) {
            userModel_->setNames({});
            return;
        }
        // The key may name no listed group, as on the first fill, when it is still empty, or after
        // the group was removed; the first row then stands in for it.
        int row = groupModel_->rowOfKey(CurrentGroupKey);
        if (row < 0)
            row = 0;
        HighlightGroupRow(row);
        groupModel_->setBold(row, true);
    });
}

// Saving first makes the members follow the present highlight, not the key of an earlier one. The
// bold mark is left alone here.
void frmGrpUsers::PopulateUserList() {
    Trace t(QStringLiteral("FGU:4"));
    t.run([&] { SaveSelectedGroup(); });
    groups::MemberRead read;
    t.run([&] { read = groups::ReadGroupMembers(db::require(MainConnection), CurrentGroupKey); });
    if (read.firstError)
        HandleError(t.tag(), *read.firstError);
    t.run([&] {
        // The marks are worked out in a statement of their own because the next one moves the
        // names away; read.names must not be used after that.
        const std::vector<bool> marked = groups::MarkSelected(read.names, SelectedUsers);
        userModel_->setNames(std::move(read.names), marked);
    });
}

// Takes the lowest selected row, as Qt promises no order for the selected indexes. With single
// selection there is at most one.
int frmGrpUsers::HighlightedGroupRow() const {
    int first = -1;
    for (const QModelIndex& i : lvGroups->selectionModel()->selectedIndexes())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

void frmGrpUsers::HighlightGroupRow(int row) {
    QItemSelectionModel* sel = lvGroups->selectionModel();
    if (row < 0 || row >= groupModel_->rowCount()) {
        sel->clearSelection();
        return;
    }
    const QModelIndex i = groupModel_->index(row);
    // Sets the current item together with the selection, so keyboard movement goes on from the
    // highlighted row.
    sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    lvGroups->scrollTo(i);
}

// Called by a user's click and directly by SetupInfo. For an index outside 0 to 2 there are no
// texts, so captions and GroupTypeText stay, but the return leaves only the first step and the
// index is still stored.
void frmGrpUsers::optGroupType_Click(int index) {
    Trace t(QStringLiteral("FGU:19"));
    t.run([&] {
        const std::optional<groups::GroupTypeTexts> texts =
            groups::TextsForGroupType(index, LanguageName, TranslatedMessages);
        if (!texts)
            return;
        setCaption(cmdResyncGroups, texts->resyncCaption);
        cmdResyncGroups->setToolTip(texts->resyncTip);
        setCaption(cbReinitializeGroups, texts->rebuildCaption);
        cbReinitializeGroups->setToolTip(texts->rebuildTip);
        setCaption(lblGroupStartup, texts->startUpCaption);
        GroupTypeText = texts->typeText;
    });
    t.run([&] { groups::StoreGroupType(db::require(MainConnection), MachineName, index); });
}

void frmGrpUsers::cboxResyncGroupsOnStartUp_Click() {
    Trace t(QStringLiteral("FGU:17"));
    const bool on = cboxResyncGroupsOnStartUp->checkState() == Qt::Checked;
    // Set before the menu and the database are touched, so the running program follows the switch
    // even if storing it fails.
    SyncGroupsAtStartUp = on;
    // setChecked emits no triggered: the menu item's handler does not run again.
    t.run([&] {
        if (Forms::isLoaded<frmMainMenu>())
            Forms::get<frmMainMenu>().mnuResyncGroups->setChecked(on);
    });
    t.run([&] { groups::StoreGroupSync(db::require(MainConnection), MachineName, on); });
}

// Setting the value the box already has emits no toggled, so the handler does not run and nothing
// is written.
void frmGrpUsers::SetUpdateGroupsOnStartUp(bool on) {
    cboxResyncGroupsOnStartUp->setChecked(on);
}

} // namespace tv
