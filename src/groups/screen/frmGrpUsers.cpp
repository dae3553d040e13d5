/*
 * Runs the group management window: it lists the groups and the members of the highlighted one,
 * and turns buttons, ticks and drops into changes of the group tables. Most commands write first
 * and then read the lists again, so the screen shows what is stored. Three members tie the
 * handlers together: CurrentGroupKey names the group whose members are listed, SelectedUsers
 * carries the users for the next add or remove, and quietHighlight_ keeps highlight moves made by
 * code from running the click handler. Drops are queued through later and handled once the drag
 * event is over.
 */
#include "groups/screen/frmGrpUsers.h"
#include "core/PublicDec.h"
#include "core/Session.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/GroupPictures.h"
#include "groups/screen/GroupScreenData.h"
#include "windows/GroupWindows.h"
#include "groups/classNetAPI.h"
#include "core/ReusableCode.h"
#include "groups/GroupCommands.h"
#include "groups/GroupSync.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpInstr.h"
#include "windows/frmWaiting.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>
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

// Caption and tool tip are UTF-8 text; the caller gives the button its name and its place.
QPushButton* button(QWidget* parent, const char* text, const char* tip) {
    auto* b = new QPushButton(parent);
    setCaption(b, QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(tip));
    return b;
}

QListView* listView(QWidget* parent) {
    auto* v = new QListView(parent);
    // The view measures one item and uses that size for the rest, which needs rows of equal height
    // and keeps long lists quick to lay out.
    v->setUniformItemSizes(true);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setIconSize(QSize(16, 16));
    return v;
}

} // namespace

// Builds the controls at design positions given in twips, then wires them. The widgets have Qt
// parents, which delete them, so the raw pointers held as members own nothing. The groups are read
// later, in formLoad.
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
    // One row per copy mode: index 0 is drag and drop, index 1 is check boxes. The tips are held
    // by reference, which works because both strings live as long as the program.
    const struct {
        int pictureTop, labelTop, labelHeight, optionTop, optionWidth;
        const QString& tip;
    } modes[2] = {{120, 120, 855, 550, 450, kDragDropTip}, {1200, 1200, 975, 1680, 495, kCheckBoxTip}};
    for (int i = 0; i < 2; ++i) {
        const auto& m = modes[i];
        const QByteArray n = QByteArray::number(i);
        imgCopyDeleteMode[size_t(i)] = PlaceTwips(
            control(new QLabel(fraCopyDeleteMode), ("imgCopyDeleteMode(" + n + ")").constData(), ControlKind::Picture),
            156, m.pictureTop, 384, 384);
        imgCopyDeleteMode[size_t(i)]->setPixmap(groups::CopyModePicture(i, twipsToPixels(384)));
        lblPopUpDescription[size_t(i)] =
            PlaceTwips(control(new QLabel(fraCopyDeleteMode), ("lblPopUpDescription(" + n + ")").constData()), 120,
                       m.labelTop, 615, m.labelHeight);
        lblPopUpDescription[size_t(i)]->setToolTip(m.tip);
        optCopyEditMode[size_t(i)] =
            PlaceTwips(control(new QRadioButton(fraCopyDeleteMode), ("optCopyEditMode(" + n + ")").constData()), 280,
                       m.optionTop, m.optionWidth, 195);
        optCopyEditMode[size_t(i)]->setToolTip(m.tip);
    }
    // Set before the toggled signal is connected, so the mode handler does not run here; the
    // direct call of applyCopyMode further down puts the widgets into the matching state.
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

    fraGroupType = PlaceTwips(control(new QFrame(this), "fraGroupType"), 600, 6000, 3495, 255);
    // The position in this table is the group type itself: optGroupType_Click receives 0, 1 or 2
    // and stores that number, so the order must stay as it is.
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
    // The box has no caption. lblGroupStartup beside it carries the text, which optGroupType_Click
    // rewrites to follow the group type.
    cboxResyncGroupsOnStartUp =
        PlaceTwips(control(new QCheckBox(this), "cboxResyncGroupsOnStartUp"), 4680, 5925, 255, 255);
    lblGroupStartup = PlaceTwips(control(new QLabel(this), "lblGroupStartup"), 4935, 5955, 3600, 375);
    setCaption(lblGroupStartup, QStringLiteral("Update Global Groups on Startup"));
    lblGroupStartup->setWordWrap(true);
    lblGroupStartup->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    groups::PaintButtonsOnWindowColour(*this);
    ImageList_Groups = control(new GroupImageList(this), "ImageList_Groups", ControlKind::Picture);

    // The tab order follows this array. setTabOrder takes pairs, so the chain is made of
    // neighbours: first and second, second and third, and so on. A new control belongs at the
    // place where the Tab key should reach it.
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
    for (size_t i = 1; i < std::size(tabs); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    // The design state is drag-and-drop mode.
    lvGroups->setDragDropOverwriteMode(true); // a drop lands on an item, never between two
    lvGroups->setDefaultDropAction(Qt::CopyAction);
    lvUsers->setDefaultDropAction(Qt::CopyAction);
    // This also turns dragging on; applyCopyMode later switches it through setDragEnabled. The
    // member list takes no drops in either mode.
    lvUsers->setDragDropMode(QAbstractItemView::DragOnly);
    applyCopyMode(false);
    // The view is still inside its drop event when this runs, while DropOnGroup may open a
    // question and refill the member list, so the work is queued. Payload and key are captured by
    // value because the references end with this call.
    groupModel_->dropHandler = [this](const groups::DragPayload& payload, const QString& targetKey) {
        later([this, payload, targetKey] { DropOnGroup(payload, targetKey); });
    };
    imgTrashCan->installEventFilter(this);
    // The list and its viewport are both watched: key presses reach the list itself, mouse presses
    // reach the viewport.
    lvUsers->installEventFilter(this);
    lvUsers->viewport()->installEventFilter(this);
    for (QLabel* l : lblPopUpDescription)
        l->installEventFilter(this);

    // clicked is sent for the operator's choice but not for setChecked, so code that selects an
    // option has to call optGroupType_Click as well, as SetupInfo does.
    for (int i = 0; i < 3; ++i)
        connect(optGroupType[size_t(i)], &QRadioButton::clicked, this, [this, i] { optGroupType_Click(i); });
    // toggled also fires when code changes the box; SetUpdateGroupsOnStartUp counts on that to get
    // the setting stored.
    connect(cboxResyncGroupsOnStartUp, &QCheckBox::toggled, this, [this] { cboxResyncGroupsOnStartUp_Click(); });
    // Selecting a mode, by the operator or from code, switches it; choosing the selected one again changes nothing.
    for (int i = 0; i < 2; ++i)
        connect(optCopyEditMode[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optCopyEditMode_Click(i);
        });
    const std::pair<QPushButton*, void (frmGrpUsers::*)()> commands[] = {
        {cbCreateGroup, &frmGrpUsers::cbCreateGroup_Click},
        {cmdCreateUser, &frmGrpUsers::cmdCreateUser_Click},
        {cbAddtoGroup, &frmGrpUsers::cbAddtoGroup_Click},
        {cbRemoveFromGroup, &frmGrpUsers::cbRemoveFromGroup_Click},
        {cbRemoveGroup, &frmGrpUsers::cbRemoveGroup_Click},
        {cbSelectUsersInGroup, &frmGrpUsers::cbSelectUsersInGroup_Click},
        {cbClearAllSelections, &frmGrpUsers::cbClearAllSelections_Click},
        {cmdResyncGroups, &frmGrpUsers::cmdResyncGroups_Click},
        {cbReinitializeGroups, &frmGrpUsers::cbReinitializeGroups_Click}};
    // The member pointer is copied into the lambda, because the array it comes from ends with the
    // constructor.
    for (const auto& [b, handler] : commands)
        connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    // A mouse press on a group lists it before a drag can start, so a dragged group is the highlighted one.
    // A press makes the item current before it selects it; the handler reads the selection, so it is selected
    // here first.
    connect(lvGroups->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        // Non-zero while code moves the highlight or refills the list. Without this test such a
        // move would run the whole click handling, with its own reading of the members, in the
        // middle of another step.
        if (quietHighlight_ != 0)
            return;
        if (i.isValid() && !lvGroups->selectionModel()->isSelected(i))
            lvGroups->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
        lvGroups_Click();
    });
    // clicked follows the mouse press, so eventFilter has already set MouseClickFlag when this
    // handler asks for it.
    connect(lvUsers, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { lvUsers_ItemClick(i.row()); });
}

void frmGrpUsers::formLoad() {
    Trace t(QStringLiteral("FGU:13"));
    t.run([&] { SetupForm(*this, 0); });
    // Ticking the box runs its handler, which stores the same setting again.
    t.run([&] {
        // A setting that is off needs no call, since a new box starts unticked.
        if (SyncGroupsAtStartUp)
            cboxResyncGroupsOnStartUp->setChecked(true);
    });
    // The lists are filled before the activation signal is connected below, so Form_Activate works
    // on a screen that has been set up.
    t.run([&] { SetupInfo(); });
    // The screen's activation: the main window's area tells which screen is in front.
    if (auto* main = dynamic_cast<frmMainMenu*>(Forms::mainForm()))
        connect(main->mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { mdiSubWindowActivated(sub); });
}

void frmGrpUsers::formUnload() {
    Trace t(QStringLiteral("FGU:20"));
    // The selected group type is stored once more.
    t.run([&] { optGroupType_Click(optGroupType[0]->isChecked() ? 0 : optGroupType[1]->isChecked() ? 1 : 2); });
}

// Fills both lists, then settles which group types can be chosen. Without a domain controller name
// just Local stays enabled; on a machine of type PDC or BDC just Global does; otherwise the stored
// type is selected and the three options remain open.
void frmGrpUsers::SetupInfo() {
    Trace t(QStringLiteral("FGU:5"));
    t.run([&] { SelectedUsers.clear(); });
    t.run([&] { FillGroupLists(); });
    t.run([&] {
        // PopulateUserList takes its group from the highlighted row, so the highlight has to be
        // set before it.
        if (groupModel_->rowCount() > 0)
            HighlightGroupRow(0);
    });
    t.run([&] { PopulateUserList(); });

    // Applies and stores one type, ticks its option and disables the other two. The handler is
    // called by hand because setChecked sends no clicked signal.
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
    // GetServerType is given a copy of MachineName. If it leaves type empty, neither comparison
    // below matches and the stored group type decides.
    t.run([&] {
        classNetAPI api;
        QString server = MachineName;
        api.GetServerType(server, type);
    });
    // Failures reported from here on carry this narrower tag.
    t.set(QStringLiteral("FGU:5.33"));
    if (type == QLatin1String("PDC") || type == QLatin1String("BDC")) {
        limitTo(0,
                Translate(403, QStringLiteral("Only Global Groups are enabled as Local Machine is registered as a ")) +
                    type);
        return;
    }
    int index = 0;
    std::optional<ErrInfo> unreadable;
    try {
        // index keeps its 0 when the reading throws, and unreadable remembers the error for the
        // choice below.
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

void frmGrpUsers::selectGroupType(int index, Trace& t) {
    // A stored type such as 3 is reported as error 340 with that number and no option is ticked;
    // without the test it would index past the array of three.
    if (index < 0 || index > 2) {
        HandleError(t.tag(), ErrInfo{340, QStringLiteral("Control array element '%1' doesn't exist").arg(index), 0});
        return;
    }
    t.run([&] { optGroupType[size_t(index)]->setChecked(true); });
}

// Reads the groups again while keeping the operator's place: the key is saved, the items are
// replaced and the row with that key is highlighted again. When the group is gone, as after a
// removal, row 0 takes its place and the second save brings CurrentGroupKey into line with it.
void frmGrpUsers::FillGroupLists() {
    Trace t(QStringLiteral("FGU:3"));
    // Replacing the items disturbs the current row, which must not count as a click. This is a
    // counter and not a flag because HighlightGroupRow raises it again inside this scope; the
    // guard lowers it on the way out.
    ++quietHighlight_;
    const auto loud = qScopeGuard([this] { --quietHighlight_; });
    t.run([&] { SaveSelectedGroup(); });
    groups::GroupListRead read;
    // An error in firstError may come along with groups that could still be read; those are listed
    // as well.
    t.run([&] { read = groups::ReadGroupList(db::require(MainConnection)); });
    if (read.firstError)
        HandleError(t.tag(), *read.firstError);
    // Both lists take the same items; each keeps its own highlight and marks.
    t.run([&] { groupModel_->setItems(read.items); });
    t.run([&] { Forms::get<frmAddCheckedGroup>().Entries().setItems(read.items); });
    t.run([&] { RestoreSelectedGroup(); });
    t.run([&] { SaveSelectedGroup(); });
}

// Makes CurrentGroupKey follow the highlight, with the first group standing in when no row is
// highlighted. An empty list leaves the key as it was.
void frmGrpUsers::SaveSelectedGroup() {
    Trace t(QStringLiteral("FGU:1"));
    t.run([&] {
        if (groupModel_->rowCount() == 0)
            return;
        const int row = HighlightedGroupRow();
        CurrentGroupKey = groupModel_->item(row < 0 ? 0 : row).key;
    });
}

// Highlights the remembered group without reading its members; a caller whose change may affect
// them calls PopulateUserList itself.
void frmGrpUsers::RestoreSelectedGroup() {
    Trace t(QStringLiteral("FGU:2"));
    t.run([&] {
        // Without groups there is no row to highlight, so the member list is emptied here.
        if (groupModel_->rowCount() == 0) {
            userModel_->setNames({});
            return;
        }
        int row = groupModel_->rowOfKey(CurrentGroupKey);
        if (row < 0)
            row = 0;
        HighlightGroupRow(row);
        groupModel_->setBold(row, true);
    });
}

// Lists the highlighted group's members and marks those found in SelectedUsers. In check-box mode
// this carries ticks from group to group: once Ann has been gathered in one group, another group
// that also holds Ann shows her ticked.
void frmGrpUsers::PopulateUserList() {
    Trace t(QStringLiteral("FGU:4"));
    t.run([&] { SaveSelectedGroup(); });
    groups::MemberRead read;
    t.run([&] { read = groups::ReadGroupMembers(db::require(MainConnection), CurrentGroupKey); });
    if (read.firstError)
        HandleError(t.tag(), *read.firstError);
    t.run([&] {
        // The marks are worked out first, because read.names is moved into the model two steps
        // later and is not usable after that.
        const std::vector<bool> marked = groups::MarkSelected(read.names, SelectedUsers);
        // Key and names change together, so a drag from this list names the group its users were
        // read from.
        userModel_->setGroupKey(CurrentGroupKey);
        userModel_->setNames(std::move(read.names), marked);
    });
}

// selectedIndexes promises no order, so the lowest row is searched for; -1 means that no group is
// highlighted.
int frmGrpUsers::HighlightedGroupRow() const {
    int first = -1;
    for (const QModelIndex& i : lvGroups->selectionModel()->selectedIndexes())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

// Moves the highlight without running lvGroups_Click, so the caller has to do whatever should
// follow. CurrentGroupKey is not changed here. A row outside the list clears the highlight.
void frmGrpUsers::HighlightGroupRow(int row) {
    ++quietHighlight_;
    const auto loud = qScopeGuard([this] { --quietHighlight_; });
    QItemSelectionModel* sel = lvGroups->selectionModel();
    if (row < 0 || row >= groupModel_->rowCount()) {
        sel->clearSelection();
        return;
    }
    const QModelIndex i = groupModel_->index(row);
    // Current item and selection change in one call, so the row the keyboard starts from is also
    // the one HighlightedGroupRow finds.
    sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    lvGroups->scrollTo(i);
}

// Brings the button texts, the start-up label and GroupTypeText into line with the type, then
// stores the type in this server's row. resync later builds its wait message from GroupTypeText.
void frmGrpUsers::optGroupType_Click(int index) {
    Trace t(QStringLiteral("FGU:19"));
    t.run([&] {
        // An index without texts leaves the captions as they are; the return ends this step alone,
        // and the store below is a step of its own.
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

// Keeps three places in step: the SyncGroupsAtStartUp setting, the tick in the main menu and the
// stored row.
void frmGrpUsers::cboxResyncGroupsOnStartUp_Click() {
    Trace t(QStringLiteral("FGU:17"));
    const bool on = cboxResyncGroupsOnStartUp->checkState() == Qt::Checked;
    SyncGroupsAtStartUp = on;
    // setChecked emits no triggered: the menu item's handler does not run again.
    t.run([&] {
        // Asked first, because get would otherwise make a form that is not loaded.
        if (Forms::isLoaded<frmMainMenu>())
            Forms::get<frmMainMenu>().mnuResyncGroups->setChecked(on);
    });
    t.run([&] { groups::StoreGroupSync(db::require(MainConnection), MachineName, on); });
}

// A value the box already has sends no toggled signal, so a call that brings nothing new ends here
// without another store.
void frmGrpUsers::SetUpdateGroupsOnStartUp(bool on) {
    cboxResyncGroupsOnStartUp->setChecked(on);
}

// ---------------------------------------------------------------------------------------------------------------
// The commands

namespace {

const QString kTallyvane = QStringLiteral("Tallyvane");
const QString kParagraph = QStringLiteral("\r\n\r\n");

// The question asked before a typed name is cut to its width.
bool keepCutName(const char* what, int width, const QString& kept) {
    // The first letter of what picks the label: a text starting with a small g gives Group Name,
    // any other start gives User Name. Callers therefore have to keep the case of the texts they
    // pass.
    const QString text =
        QStringLiteral("Only the first %1 characters of the %2 will be used.").arg(width).arg(QLatin1String(what)) +
        kParagraph + QLatin1String(what[0] == 'g' ? "Group Name='" : "User Name='") + kept + QStringLiteral("'") +
        kParagraph + QStringLiteral("Continue?");
    return prompts().message(text, Buttons::YesNo, Icon::None, kTallyvane) == Answer::Yes;
}

} // namespace

void frmGrpUsers::cbCreateGroup_Click() {
    Trace t(QStringLiteral("FGU:8"));
    const QString typed =
        frmOneLiner::Ask(Translate(288, QStringLiteral("Create Custom Group")),
                         Translate(290, QStringLiteral("Group Name:")), Translate(289, QStringLiteral("Create Group")));
    if (typed.isEmpty())
        return;
    // The key puts eight characters in front of the name, so mid(8) is the name as it will be
    // kept. The width is compared with what was typed, because the name in the key has already
    // been cut.
    const QString key = groups::CustomGroupKey(typed);
    if (typed.size() > groups::kCustomGroupNameWidth &&
        !keepCutName("group name", groups::kCustomGroupNameWidth, key.mid(8)))
        return;
    if (groups::IsHiddenGroupName(key)) {
        prompts().message(Translate(960, QStringLiteral("A group name cannot contain <Users> or <Special>: such a "
                                                        "group could not be listed.")),
                          Buttons::Ok, Icon::None, kTallyvane);
        return;
    }
    // outcome starts as Created, so after a failed step it would look like success; the result of
    // run is what ends the handler then.
    groups::CreateOutcome outcome = groups::CreateOutcome::Created;
    if (!t.run([&] { outcome = groups::CreateCustomGroup(db::require(MainConnection), key); }))
        return;
    if (outcome == groups::CreateOutcome::AlreadyExists) {
        prompts().message(Translate(161, QStringLiteral("The Group you attempted to create already exists")),
                          Buttons::Ok, Icon::None, Translate(162, QStringLiteral("Duplicate Group Found")));
        return;
    }
    // When a group was current, the highlight stays on it and its members stay listed. The new
    // group joins the list without being selected.
    t.run([&] { FillGroupLists(); });
}

void frmGrpUsers::cmdCreateUser_Click() {
    Trace t(QStringLiteral("FGU:16"));
    if (groupModel_->rowCount() == 0) {
        prompts().message(Translate(168, QStringLiteral("There are no groups to add users to.")), Buttons::Ok,
                          Icon::None, kTallyvane);
        return;
    }
    const QString typed =
        frmOneLiner::Ask(Translate(169, QStringLiteral("Create Custom User")),
                         Translate(170, QStringLiteral("Please enter the name of the Custom User you wish to create")),
                         Translate(171, QStringLiteral("Create User")));
    if (typed.isEmpty())
        return;
    // Cut before the question, so that the operator sees the name that will be stored. Answering
    // No drops the entry, and the placeholder test below also looks at the cut name.
    const QString user = groups::CutToWidth(typed, groups::kUserNameWidth);
    if (typed.size() > groups::kUserNameWidth && !keepCutName("User Name", groups::kUserNameWidth, user))
        return;
    if (groups::IsPlaceholderMember(user)) {
        prompts().message(Translate(961, QStringLiteral("A user cannot be named Null: the name marks a group "
                                                        "without members.")),
                          Buttons::Ok, Icon::None, kTallyvane);
        return;
    }
    // Here and in the other writes of this class the key goes without its trailing blanks, while
    // rowOfKey and ReadGroupMembers get it as the list holds it.
    t.run(
        [&] { groups::AddMembers(db::require(MainConnection), groups::TrimTrailingBlanks(CurrentGroupKey), {user}); });
    t.run([&] { PopulateUserList(); });
}

// Gathers the ticks of the listed group, asks for a target, makes that group current and writes
// the users to it. SelectedUsers is not emptied afterwards, so the same users can be added to a
// further group.
void frmGrpUsers::cbAddtoGroup_Click() {
    Trace t(QStringLiteral("FGU:6"));
    t.run([&] { CollectSelectedUsers(); });
    // The picker can be destroyed while its modal loop runs; the QPointer is then null, which the
    // test after ShowModal catches.
    QPointer<frmAddCheckedGroup> pick = &Forms::get<frmAddCheckedGroup>();
    t.run([&] { pick->ShowModal(); });
    if (!pick || !pick->Submitted)
        return;
    // The two lists hold the same groups; the answer is taken by its key all the same.
    const int row = groupModel_->rowOfKey(pick->SelectedKey());
    if (row < 0)
        return;
    t.run([&] {
        // SaveSelectedGroup already moves CurrentGroupKey to the target, so lvGroups_Click can no
        // longer find the row being left and take its bold away. clearBold does that here.
        HighlightGroupRow(row);
        SaveSelectedGroup();
        groupModel_->clearBold();
    });
    t.run([&] { lvGroups_Click(); });
    t.run([&] { AddSelectedUsersToGroup(); });
    // lvGroups_Click listed the target as it was before the add; this second reading shows the new
    // members.
    t.run([&] { PopulateUserList(); });
}

void frmGrpUsers::AddSelectedUsersToGroup() {
    Trace t(QStringLiteral("FGU:21"));
    t.run([&] {
        groups::AddMembers(db::require(MainConnection), groups::TrimTrailingBlanks(CurrentGroupKey), SelectedUsers);
    });
}

// Shared by the button and the trash can; the caller fills SelectedUsers first. In check-box mode
// the list may also hold names gathered in other groups, and the removal is asked for those too,
// in the current group.
void frmGrpUsers::removeSelectedUsers(Trace& t) {
    t.run([&] {
        groups::RemoveMembers(db::require(MainConnection), groups::TrimTrailingBlanks(CurrentGroupKey), SelectedUsers);
    });
    // Emptied before the members are read again, so that no name from this removal is marked in
    // the new listing.
    SelectedUsers.clear();
    t.run([&] { PopulateUserList(); });
}

void frmGrpUsers::cbRemoveFromGroup_Click() {
    Trace t(QStringLiteral("FGU:10"));
    t.run([&] { CollectSelectedUsers(); });
    removeSelectedUsers(t);
}

void frmGrpUsers::cbRemoveGroup_Click() {
    Trace t(QStringLiteral("FGU:11"));
    if (groupModel_->rowCount() == 0) {
        prompts().message(Translate(166, QStringLiteral("There are no more groups to remove.")), Buttons::Ok,
                          Icon::None, kTallyvane);
        return;
    }
    // The question names the group that goes: the one CurrentGroupKey names, which is the highlighted one.
    int row = groupModel_->rowOfKey(CurrentGroupKey);
    // With no row highlighted, max(-1, 0) gives row 0, which exists because an empty list has
    // returned above.
    if (row < 0)
        row = std::max(HighlightedGroupRow(), 0);
    // The key is copied now, since the row number loses its meaning once FillGroupLists replaces
    // the items.
    const QString key = groups::TrimTrailingBlanks(groupModel_->item(row).key);
    const QString question = Translate(164, QStringLiteral("Are you sure you want to delete the Group : ")) +
                             groups::TrimTrailingBlanks(groupModel_->item(row).text) + QStringLiteral(" ?");
    if (prompts().message(question, Buttons::YesNo, Icon::None,
                          Translate(165, QStringLiteral("Group Deletion Confirmation"))) != Answer::Yes)
        return;
    t.run([&] { groups::RemoveGroup(db::require(MainConnection), key); });
    t.run([&] { FillGroupLists(); });
    t.run([&] { PopulateUserList(); });
}

// The two modes keep their choice in different places: ticks are marks in the model, a drag
// selection belongs to the view. SelectedUsers does not change until CollectSelectedUsers reads
// one or the other.
void frmGrpUsers::cbSelectUsersInGroup_Click() {
    Trace t(QStringLiteral("FGU:11b"));
    t.run([&] {
        if (CheckBoxMode()) {
            userModel_->markAll();
        } else {
            lvUsers->selectAll();
            // The button has just taken the focus; giving it to the list lets the next keys act on
            // the selected members.
            lvUsers->setFocus();
        }
    });
}

// Nothing has to be unticked one by one: the members are listed again against an empty
// SelectedUsers, and the model reset also drops the view's own selection.
void frmGrpUsers::cbClearAllSelections_Click() {
    Trace t(QStringLiteral("FGU:7"));
    SelectedUsers.clear();
    t.run([&] { PopulateUserList(); });
}

void frmGrpUsers::cmdResyncGroups_Click() {
    resync(false);
}

void frmGrpUsers::cbReinitializeGroups_Click() {
    resync(true);
}

// Runs the synchronisation behind a wait window, as an update or, after a question, as a rebuild.
// The screen can be closed while this waits, so self and isUnloaded are tested after the pause and
// again after the work, before any member is used.
void frmGrpUsers::resync(bool rebuild) {
    Trace t(rebuild ? QStringLiteral("FGU:9") : QStringLiteral("FGU:12"));
    // Another long operation holds the wait window: it only comes to the front.
    if (Forms::isLoaded<frmWaiting>()) {
        t.run([&] {
            frmWaiting& w = Forms::get<frmWaiting>();
            w.show();
            w.raise();
        });
        return;
    }
    if (rebuild &&
        prompts().message(
            Translate(163, QStringLiteral("Are you sure you want to erase and recreate all Tallyvane Groups?")),
            Buttons::YesNo, Icon::None, kTallyvane) != Answer::Yes)
        return;
    // Placed after the early returns, so a wait window held by another operation is not unloaded
    // from here. From this line on the window goes on each way out.
    const auto unloadWait = qScopeGuard([] { Forms::unload<frmWaiting>(); });
    t.run([&] {
        frmWaiting& w = Forms::get<frmWaiting>();
        w.lblInfo->setText(
            (rebuild ? Translate(243, QStringLiteral("Rebuilding")) : Translate(245, QStringLiteral("Updating"))) +
            QLatin1Char(' ') + GroupTypeText + QLatin1Char(' ') + Translate(244, QStringLiteral("Group List")) +
            QStringLiteral("..."));
        w.show();
    });
    // The local pointer can still be asked after the screen has been destroyed, when reading a
    // member would no longer be allowed.
    QPointer<frmGrpUsers> self(this);
    {
        // Lives to the end of this block, so it is released before the lists are filled, and also
        // when the test after the pause returns.
        MainWindowDisabled disabled;
        t.run([&] { Pause(0.1f); });
        if (!self || isUnloaded())
            return;
        // Held for this call only: the main connection may be replaced later.
        const Session session = ConsoleSession();
        t.run([&] {
            groups::SyncGroups(db::require(session.main), session, PDCName,
                               rebuild ? groups::SyncMode::Rebuild : groups::SyncMode::Update);
        });
    }
    if (!self || isUnloaded())
        return;
    t.run([&] { FillGroupLists(); });
    t.run([&] { PopulateUserList(); });
}

// Brings SelectedUsers up to date with the listed group. Drag mode replaces it with the selected
// rows; check-box mode merges, leaving names that are not listed here alone. With Ann and Bob
// gathered and a list showing Bob unticked and Cy ticked, Cy is appended, Bob goes and the result
// is Ann, Cy.
void frmGrpUsers::CollectSelectedUsers() {
    Trace t(QStringLiteral("FGU:14"));
    t.run([&] {
        const QStringList& names = userModel_->names();
        if (!CheckBoxMode()) {
            QModelIndexList rows = lvUsers->selectionModel()->selectedRows();
            // selectedRows promises no order, so the rows are sorted to gather the names as they
            // are listed.
            std::sort(rows.begin(), rows.end(),
                      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
            SelectedUsers.clear();
            for (const QModelIndex& i : rows)
                SelectedUsers << names.at(i.row());
            return;
        }
        // Ticks gather across groups; a name cleared in whatever group is listed leaves the selection.
        QSet<QString> have(SelectedUsers.begin(), SelectedUsers.end());
        QSet<QString> cleared;
        for (int row = 0; row < names.size(); ++row) {
            const QString& name = names.at(row);
            if (userModel_->isChecked(row)) {
                if (!have.contains(name)) {
                    have.insert(name);
                    cleared.remove(name);
                    SelectedUsers << name;
                }
            } else if (have.contains(name)) {
                have.remove(name);
                cleared.insert(name);
            }
        }
        if (!cleared.isEmpty())
            SelectedUsers.removeIf([&](const QString& n) { return cleared.contains(n) && !have.contains(n); });
    });
}

// Moves the screen from one group to the next. On entry CurrentGroupKey normally still names the
// group being left, so its bold can be removed and its ticks collected; PopulateUserList then
// takes the key of the highlighted row. Reading the members any earlier would replace the ticks
// before they were gathered.
void frmGrpUsers::lvGroups_Click() {
    Trace t(QStringLiteral("FGU:15"));
    t.run([&] {
        if (groupModel_->rowCount() == 0)
            return;
        const int row = groupModel_->rowOfKey(CurrentGroupKey);
        groupModel_->setBold(row < 0 ? 0 : row, false);
    });
    // The ticks of the group being left join the selection before its members go.
    if (CheckBoxMode())
        t.run([&] { CollectSelectedUsers(); });
    t.run([&] { PopulateUserList(); });
    t.run([&] {
        // The highlight has been on the new group since before this call, so this row is the one
        // whose members are now listed.
        const int row = HighlightedGroupRow();
        if (row >= 0)
            groupModel_->setBold(row, true);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Copy modes and the member list

bool frmGrpUsers::CheckBoxMode() const {
    // Read from the option button itself, so there is no separate mode flag that could get out of
    // step with it.
    return !optCopyEditMode[0]->isChecked();
}

// Marks and view selection belong to the mode being left, so both go before the widgets are
// switched.
void frmGrpUsers::optCopyEditMode_Click(int index) {
    Trace t(QStringLiteral("FGU:24"));
    t.run([&] {
        userModel_->clearMarks();
        lvUsers->clearSelection();
    });
    t.run([&] { applyCopyMode(index == 1); });
    // Users gathered by ticks would otherwise show up bold at the next listing in drag-and-drop
    // mode.
    if (index == 0)
        SelectedUsers.clear();
}

// Sets what a mode permits: drag and drop with multiple selection and the trash can, or check
// boxes with single selection and the add button. It leaves marks and SelectedUsers alone, which
// is why Form_Activate can repeat it for the mode in use.
void frmGrpUsers::applyCopyMode(bool checkBoxes) {
    lvUsers->setSelectionMode(checkBoxes ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    lvUsers->setDragEnabled(!checkBoxes);
    lvGroups->setDragEnabled(!checkBoxes);
    lvGroups->setAcceptDrops(!checkBoxes);
    lvGroups->setDragDropMode(checkBoxes ? QAbstractItemView::NoDragDrop : QAbstractItemView::DragDrop);
    imgTrashCan->setVisible(!checkBoxes);
    imgTrashCan->setAcceptDrops(!checkBoxes);
    userModel_->setCheckBoxes(checkBoxes);
    cbAddtoGroup->setEnabled(checkBoxes);
}

// Toggles a tick after a mouse press. MouseClickFlag is false once a key has been pressed in the
// list, so a click signal that follows a key does not change the box; the Space key has its own
// path in eventFilter.
void frmGrpUsers::lvUsers_ItemClick(int row) {
    if (!CheckBoxMode() || !MouseClickFlag || row < 0 || row >= userModel_->rowCount())
        return;
    lvUsers_ItemCheck(row, !userModel_->isChecked(row));
}

void frmGrpUsers::lvUsers_ItemCheck(int row, bool checked) {
    if (row < 0 || row >= userModel_->rowCount())
        return;
    userModel_->setChecked(row, checked);
    // Bold is set from the tick as the model now holds it, so in check-box mode the two marks
    // agree.
    userModel_->setBold(row, userModel_->isChecked(row));
}

// Sees events of the member list, its viewport, the two mode labels and the trash can before they
// do. Returning true ends an event here; whatever falls through goes on to its widget, so a mouse
// press is noted and still selects a row.
bool frmGrpUsers::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lvUsers->viewport() && e->type() == QEvent::MouseButtonPress)
        MouseClickFlag = true;
    else if (watched == lvUsers && e->type() == QEvent::KeyPress) {
        MouseClickFlag = false;
        // Space is the keyboard's way to change a check box: the current member's, with its bold.
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space && CheckBoxMode()) {
            // Space is used up even without a current member, so the list does not act on it as
            // well. Other keys pass through and keep moving the selection.
            const QModelIndex current = lvUsers->currentIndex();
            if (current.isValid())
                lvUsers_ItemCheck(current.row(), !userModel_->isChecked(current.row()));
            return true;
        }
    }
    for (int i = 0; i < 2; ++i)
        if (watched == lblPopUpDescription[size_t(i)] && e->type() == QEvent::MouseButtonRelease &&
            optCopyEditMode[size_t(i)]->isEnabled()) {
            // The toggled signal of the option does the actual switch; on the mode already
            // selected this changes nothing.
            optCopyEditMode[size_t(i)]->setChecked(true);
            return true;
        }
    if (watched == imgTrashCan) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (imgTrashCan->acceptDrops() && groups::PayloadFromMime(d->mimeData())) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            const std::optional<groups::DragPayload> payload = groups::PayloadFromMime(d->mimeData());
            if (!imgTrashCan->acceptDrops() || !payload) {
                d->ignore();
                return true;
            }
            // Answered as a copy, so the drag source has nothing to take out of its list; the
            // removal happens in DropOnTrashCan.
            d->setDropAction(Qt::CopyAction);
            d->accept();
            later([this, p = *payload] { DropOnTrashCan(p); });
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Runs f from the event loop, after the present event has been dealt with. With this as the
// context, Qt drops the call if the screen is destroyed first; the isUnloaded test covers a screen
// that is unloaded but still exists.
void frmGrpUsers::later(std::function<void()> f) {
    QMetaObject::invokeMethod(
        this,
        [this, f = std::move(f)] {
            if (!isUnloaded())
                f();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------------------
// Drops

void frmGrpUsers::DropOnGroup(const groups::DragPayload& payload, const QString& targetKey) {
    Trace t(QStringLiteral("FGU:23"));
    // The drop was queued, and the list may have changed since. That is why it carries a key and
    // not a row, and a key that is no longer listed ends it here.
    const int target = groupModel_->rowOfKey(targetKey);
    if (target < 0)
        return;
    // The highlight moves now, but CurrentGroupKey stays until lvGroups_Click, which needs the old
    // key to take the bold off the group being left.
    t.run([&] { HighlightGroupRow(target); });
    if (payload.kind == groups::DragPayload::Kind::Users) {
        SelectedUsers = payload.users;
    } else {
        const int dragged = groupModel_->rowOfKey(payload.groupKey);
        // A dragged group that has left the list meanwhile is named by its key.
        const QString draggedText = dragged >= 0 ? groupModel_->item(dragged).text : payload.groupKey;
        const QString question = Translate(380, QStringLiteral("Copy all users from ")) + draggedText +
                                 Translate(381, QStringLiteral(" to ")) + groupModel_->item(target).text;
        if (prompts().message(question, Buttons::YesNo, Icon::None, QStringLiteral("Confirm Group Copy")) !=
            Answer::Yes) {
            // Nothing is copied, but the target is already highlighted, so its members have to be
            // listed to match.
            t.run([&] { lvGroups_Click(); });
            return;
        }
        // Every member of the dragged group.
        groups::MemberRead members;
        t.run([&] { members = groups::ReadGroupMembers(db::require(MainConnection), payload.groupKey); });
        // names may hold just part of the group after a failure, so nothing is copied.
        if (members.firstError) {
            HandleError(t.tag(), *members.firstError);
            return;
        }
        SelectedUsers = members.names;
    }
    // Makes the target the current group, which is where AddSelectedUsersToGroup writes. In
    // drag-and-drop mode this call leaves SelectedUsers as set above.
    t.run([&] { lvGroups_Click(); });
    t.run([&] { AddSelectedUsersToGroup(); });
    t.run([&] { PopulateUserList(); });
    // Cleared after the listing, so the users just added appear bold in it, while the next group
    // listed has no such marks.
    SelectedUsers.clear();
}

// A dropped group goes through the remove command and its question; dropped users are taken out of
// the group without one.
void frmGrpUsers::DropOnTrashCan(const groups::DragPayload& payload) {
    Trace t(QStringLiteral("FGU:22"));
    const int highlighted = HighlightedGroupRow();
    if (payload.kind == groups::DragPayload::Kind::Group) {
        // Only the highlighted group is dragged; anything else is a stale drop.
        if (highlighted >= 0 && groupModel_->item(highlighted).key == payload.groupKey)
            t.run([&] { cbRemoveGroup_Click(); });
        return;
    }
    // The dragged users of the group listed now.
    if (payload.users.isEmpty() || payload.groupKey != CurrentGroupKey)
        return;
    // Takes the place of anything gathered before, so the removal covers the dragged users alone.
    SelectedUsers = payload.users;
    removeSelectedUsers(t);
}

// ---------------------------------------------------------------------------------------------------------------
// Activation

void frmGrpUsers::mdiSubWindowActivated(QMdiSubWindow* sub) {
    // The main window lost the focus (to a dialog or another program); the screen in front stays the same.
    if (!sub)
        return;
    // The same window is activated again when the focus returns from a dialog, and that must not
    // repeat Form_Activate. Other screens are remembered too, so coming back from one of them does
    // count.
    const bool again = sub == lastActive_;
    lastActive_ = sub;
    if (!again && sub->widget() == this && !isUnloaded())
        Form_Activate();
}

void frmGrpUsers::Form_Activate() {
    Trace t(QStringLiteral("FGU:25"));
    t.run([&] {
        // With no open connection the instructions are left out; the steps below still follow.
        if (MainConnection && MainConnection->isOpen() && groups::InstructionsRequested(*MainConnection, MachineName))
            showInstructions();
    });
    // The selected mode's settings, with its marks and gathered users kept.
    t.run([&] { applyCopyMode(CheckBoxMode()); });
    t.run([&] { Forms::get<frmAddCheckedGroup>().hide(); });
}

void frmGrpUsers::showInstructions() {
    // The index is the message number less 134: text(138) takes english[4], the title Group
    // Management. The order of these strings is therefore fixed, and a new one needs the next
    // number, 145.
    static const char* const english[] = {
        "First we click on the [Create Custom Group] button and enter the name for the new custom group you would "
        "like created. We chose 'Tallyvane Test Group.'",
        "Next we want to choose different users from among the different groups by checking their corresponding "
        "user boxes.  A good place to start is the Domain Users group if you are on a Domain.",
        "Now that all the users in the various different groups have been checked, we want to return to the custom "
        "group we just created, and click the [Add Users to Group] button.  This will add all the users you "
        "previously had selected.",
        "It is usually a good idea before adding users to other included or custom groups to click the [Clear All "
        "Selections] button to avoid accidentally adding the multiple users selection again elsewhere.",
        "Group Management",
        "Managing your Tallyvane Groups",
        "We are going to go through the process of adding a custom group and adding users to it.",
        "We have completed the first step for you.",
        "From the Manage Groups screen you are able to Add && Remove Groups, Update your groups (Only update with new "
        "users), Rebuild your groups (removes old users and add new users to Non-Custom Groups), Create custom groups "
        "just for Tallyvane, Create Custom users that are no longer in your system, but still have print jobs logged.",
        "*Note: Modifying Groups here does not affect the groups on your system; it only affects Tallyvane Groups.",
        "Show this screen next time Group Management is launched."};
    // Texts 134 to 144, from the loaded language as they stand.
    const bool inEnglish = LanguageName == QLatin1String("English");
    auto text = [&](int id) { return inEnglish ? QString::fromUtf8(english[id - 134]) : TranslatedMessages.value(id); };
    // Asked before get, which makes the pop-up. The changes under fresh start from the present
    // geometry, so repeating them on a pop-up that is still open would move and resize it again.
    const bool fresh = !Forms::isLoaded<frmPopUpInstr>();
    frmPopUpInstr& p = Forms::get<frmPopUpInstr>();
    // The empty first text keeps the step texts in line with the step controls, which are counted
    // from 1.
    p.InitializePopUp(
        text(138), text(139), text(140), text(141), 1, {QString(), text(134), text(135), text(136), text(137)},
        text(142) + QStringLiteral("\r\n\r\n\r\n") + text(143), text(144),
        QStringLiteral("Update StartUp set GMPopUp=0 where MName='") + MachineKey() + QStringLiteral("'"));
    for (int i = 1; i <= 4; ++i) {
        p.lblStep[size_t(i)]->hide();
        p.lblStepName[size_t(i)]->hide();
    }
    // There are three pictures to four steps, hence a loop of its own.
    for (int i = 1; i <= 3; ++i)
        p.ImageStep[size_t(i)]->hide();
    p.lblStepsPreCompleted->hide();
    // The closing paragraph takes the place of the steps, in a larger type; once per pop-up.
    if (fresh) {
        QLabel* other = p.lblOtherThings;
        other->setGeometry(other->x(), twipsToPixels(1000), other->width(), other->height() + twipsToPixels(2000));
        QFont f = other->font();
        f.setPointSize(12);
        other->setFont(f);
        // The pop-up was made for the steps: without them it would stand half empty below this text, and a longer
        // translation would be cut. The text takes the height it needs, and the box and the exit button follow
        // just below it.
        other->resize(other->width(), other->heightForWidth(other->width()));
        // The distance from the box's present top to its new place below the text; bottom() is the
        // last pixel row inside the label, hence the + 1. With the text ending at 267, a gap of 16
        // and the box at 400, dy is 267 + 1 + 16 - 400 = -116, so the window shrinks and the
        // controls move up.
        const int dy = other->geometry().bottom() + 1 + twipsToPixels(240) - p.cboxShowAgain->y();
        // The minimum changes first; a larger old one would keep the window from shrinking to its
        // new height.
        p.setMinimumSize(p.width(), p.height() + dy);
        p.resize(p.width(), p.height() + dy);
        for (QWidget* w : std::initializer_list<QWidget*>{p.cboxShowAgain, p.cmdExitPopUp})
            w->move(w->x(), w->y() + dy);
    }
    p.show();
    // The two moves together put the pop-up at 0, 0, each changing one coordinate and keeping the
    // other.
    p.move(p.x(), 0);
    p.move(0, p.y());
    p.raise();
}

} // namespace tv
