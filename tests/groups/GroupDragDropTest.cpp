// The copy modes, the member list's clicks and keys, and drag and drop through Qt's own path: the source model's
// drag data sent as drag-enter, drag-move and drop events to the group list and to the trash can.
#include "GroupCommandsFixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>

namespace tv::grouptest {
namespace {

class DragDropTest : public GroupCommandsTest {
protected:
    const QString staff = QStringLiteral("<Global>Staff");
    const QString team = QStringLiteral("<Custom>Team");

    void SetUp() override {
        GroupCommandsTest::SetUp();
        addGroup(staff, {QStringLiteral("amy"), QStringLiteral("ben"), QStringLiteral("cid")});
        addGroup(team, {QStringLiteral("Null")});
        addHandMade(team, QStringLiteral("ben"));
    }
    // The screen shown, so that its lists have their items laid out.
    frmGrpUsers& shown() {
        frmGrpUsers& s = screen();
        s.resize(twipsToPixels(8880), twipsToPixels(6360));
        s.show();
        QApplication::processEvents();
        return s;
    }
    static QPoint overGroup(frmGrpUsers& s, const QString& key) {
        return s.lvGroups->visualRect(s.GroupItems().index(s.GroupItems().rowOfKey(key))).center();
    }
    // What the lists give a drag: the highlighted users, or one group.
    static std::unique_ptr<QMimeData> usersDrag(frmGrpUsers& s, const QStringList& names) {
        highlightUsers(s, names);
        return std::unique_ptr<QMimeData>(s.UserItems().mimeData(s.lvUsers->selectionModel()->selectedIndexes()));
    }
    static std::unique_ptr<QMimeData> groupDrag(frmGrpUsers& s, const QString& key) {
        return std::unique_ptr<QMimeData>(
            s.GroupItems().mimeData({s.GroupItems().index(s.GroupItems().rowOfKey(key))}));
    }
    // Enter, move and drop at one point, as a drag arrives; then the drop's deferred work. Whether it was taken.
    static bool drop(QWidget* target, QPoint at, const QMimeData* data) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        QCoreApplication::processEvents();
        return move.isAccepted() && dropped.isAccepted();
    }
};

TEST_F(DragDropTest, UsersAreCopiedOntoAGroupNotMoved) {
    frmGrpUsers& s = shown();
    clickGroup(s, staff);
    const auto users = usersDrag(s, {QStringLiteral("amy"), QStringLiteral("ben")});
    ASSERT_TRUE(users);
    EXPECT_EQ(users->text(), QStringLiteral("amy\nben"));

    EXPECT_TRUE(drop(s.lvGroups->viewport(), overGroup(s, team), users.get()));
    // Only amy was missing; ben stays one hand-made member; the source keeps both.
    EXPECT_EQ(members(QStringLiteral("CustomRelation"), team), (QStringList{"amy", "ben"}));
    EXPECT_EQ(members(QStringLiteral("Relation"), team), (QStringList{"Null", "amy", "ben"}));
    EXPECT_EQ(members(QStringLiteral("Relation"), staff), (QStringList{"amy", "ben", "cid"}));
    // The target is the listed, bold group; the selection is spent.
    EXPECT_EQ(s.CurrentGroupKey, team);
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{s.GroupItems().rowOfKey(team)});
    EXPECT_EQ(s.UserItems().names(), (QStringList{"amy", "ben"}));
    EXPECT_TRUE(s.SelectedUsers.isEmpty());

    // Users dropped on their own group: nothing.
    const QStringList before = groupTables();
    const auto own = usersDrag(s, {QStringLiteral("amy")});
    EXPECT_TRUE(drop(s.lvGroups->viewport(), overGroup(s, team), own.get()));
    EXPECT_EQ(groupTables(), before);

    // Between or below the items, and plain text from another program: refused, nothing written.
    clickGroup(s, staff);
    const auto again = usersDrag(s, {QStringLiteral("cid")});
    const QRect last = s.lvGroups->visualRect(s.GroupItems().index(s.GroupItems().rowCount() - 1));
    EXPECT_FALSE(drop(s.lvGroups->viewport(), QPoint(last.center().x(), last.bottom() + 20), again.get()));
    QMimeData outside;
    outside.setText(QStringLiteral("cid"));
    EXPECT_FALSE(drop(s.lvGroups->viewport(), overGroup(s, team), &outside));
    EXPECT_FALSE(drop(s.imgTrashCan, QPoint(5, 5), &outside));
    EXPECT_EQ(groupTables(), before);
}

TEST_F(DragDropTest, AMousePressListsTheGroupBeforeADragStarts) {
    frmGrpUsers& s = shown();
    clickGroup(s, team);
    // The press alone, as a drag begins: the group is listed, bold and current before the button comes up.
    QTest::mousePress(s.lvGroups->viewport(), Qt::LeftButton, {}, overGroup(s, staff));
    EXPECT_EQ(s.CurrentGroupKey, staff);
    EXPECT_EQ(s.HighlightedGroupRow(), s.GroupItems().rowOfKey(staff));
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{s.GroupItems().rowOfKey(staff)});
    EXPECT_EQ(s.UserItems().names(), (QStringList{"amy", "ben", "cid"}));
    QTest::mouseRelease(s.lvGroups->viewport(), Qt::LeftButton, {}, overGroup(s, staff));
    EXPECT_EQ(s.HighlightedGroupRow(), s.GroupItems().rowOfKey(staff));
    // A click on the next group lists it in turn.
    QTest::mouseClick(s.lvGroups->viewport(), Qt::LeftButton, {}, overGroup(s, team));
    EXPECT_EQ(s.CurrentGroupKey, team);
    EXPECT_EQ(s.UserItems().names(), QStringList{"ben"});
}

TEST_F(DragDropTest, AGroupIsCopiedAfterAQuestion) {
    frmGrpUsers& s = shown();
    clickGroup(s, staff); // a press lists the group before the drag starts
    const auto group = groupDrag(s, staff);
    EXPECT_EQ(group->text(), QStringLiteral("Staff"));

    env.prompts().expect(Answer::No);
    const QStringList before = groupTables();
    EXPECT_TRUE(drop(s.lvGroups->viewport(), overGroup(s, team), group.get()));
    EXPECT_EQ(promptTexts(), QStringList{"Confirm Group Copy: Copy all users from Staff to  Team"});
    EXPECT_EQ(groupTables(), before);
    EXPECT_EQ(s.CurrentGroupKey, team); // No shows the target

    env.prompts().expect(Answer::Yes);
    clickGroup(s, staff);
    EXPECT_TRUE(drop(s.lvGroups->viewport(), overGroup(s, team), group.get()));
    EXPECT_EQ(members(QStringLiteral("Relation"), team), (QStringList{"Null", "amy", "ben", "cid"}));
    EXPECT_EQ(members(QStringLiteral("CustomRelation"), team), (QStringList{"amy", "ben", "cid"}));
    EXPECT_EQ(s.UserItems().names(), (QStringList{"amy", "ben", "cid"}));
    EXPECT_TRUE(s.SelectedUsers.isEmpty());
}

TEST_F(DragDropTest, TheTrashCanTakesTheDraggedGroupOrUsers) {
    frmGrpUsers& s = shown();
    // Users of the listed group leave it, without a question.
    clickGroup(s, staff);
    const auto users = usersDrag(s, {QStringLiteral("cid")});
    EXPECT_TRUE(drop(s.imgTrashCan, QPoint(5, 5), users.get()));
    EXPECT_EQ(members(QStringLiteral("Relation"), staff), (QStringList{"amy", "ben"}));
    EXPECT_EQ(s.UserItems().names(), (QStringList{"amy", "ben"}));

    // Users dragged from a group that is no longer the listed one: nothing.
    clickGroup(s, team);
    const QStringList before = groupTables();
    EXPECT_TRUE(drop(s.imgTrashCan, QPoint(5, 5), users.get()));
    EXPECT_EQ(groupTables(), before);

    // The dragged group goes after the question.
    const auto group = groupDrag(s, team);
    env.prompts().expect(Answer::No);
    EXPECT_TRUE(drop(s.imgTrashCan, QPoint(5, 5), group.get()));
    EXPECT_EQ(groupTables(), before);
    env.prompts().expect(Answer::Yes);
    EXPECT_TRUE(drop(s.imgTrashCan, QPoint(5, 5), group.get()));
    EXPECT_EQ(promptTexts().last(), "Group Deletion Confirmation: Are you sure you want to delete the Group :  Team ?");
    EXPECT_EQ(rows(QStringLiteral("select GroupName from CustomGroups")), QStringList{});
    EXPECT_EQ(members(QStringLiteral("Relation"), team), QStringList{});
    EXPECT_EQ(s.GroupItems().rowOfKey(team), -1);
}

TEST_F(DragDropTest, ModesSwitchTheListsAndClearTheMarks) {
    frmGrpUsers& s = shown();
    ModelCheck check;
    check.watch(&s.UserItems());
    check.watch(&s.GroupItems());
    clickGroup(s, staff);
    // Drag mode as loaded.
    EXPECT_EQ(s.lvUsers->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(s.lvUsers->dragEnabled());
    EXPECT_TRUE(s.lvGroups->dragEnabled());
    EXPECT_TRUE(s.lvGroups->acceptDrops());
    EXPECT_TRUE(s.imgTrashCan->isVisible());
    EXPECT_FALSE(s.cbAddtoGroup->isEnabled());

    // A click on the check-box mode's description selects that mode.
    QTest::mouseClick(s.lblPopUpDescription[1], Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(s.CheckBoxMode());
    EXPECT_EQ(s.lvUsers->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(s.lvUsers->dragEnabled());
    EXPECT_FALSE(s.lvGroups->acceptDrops());
    EXPECT_FALSE(s.imgTrashCan->isVisible());
    EXPECT_TRUE(s.cbAddtoGroup->isEnabled());
    EXPECT_TRUE(s.UserItems().checkBoxes());
    const auto refused = groupDrag(s, staff);
    EXPECT_FALSE(drop(s.lvGroups->viewport(), overGroup(s, team), refused.get()));

    // A mouse click toggles once, on the text or on the box; bold follows the box.
    const QRect amy = s.lvUsers->visualRect(s.UserItems().index(0));
    QTest::mouseClick(s.lvUsers->viewport(), Qt::LeftButton, {}, amy.center());
    EXPECT_EQ(checkedUsers(s), QStringList{"amy"});
    QTest::mouseClick(s.lvUsers->viewport(), Qt::LeftButton, {}, QPoint(amy.left() + 6, amy.center().y()));
    EXPECT_TRUE(checkedUsers(s).isEmpty());
    EXPECT_FALSE(s.UserItems().isBold(0));
    QTest::mouseClick(s.lvUsers->viewport(), Qt::LeftButton, {}, amy.center());
    // The arrows never toggle; Space toggles the current member's box, and bold follows it.
    s.lvUsers->setFocus();
    const struct {
        Qt::Key key;
        QStringList checked;
    } keys[] = {
        {Qt::Key_Down, {"amy"}},  {Qt::Key_Space, {"amy", "ben"}}, {Qt::Key_Up, {"amy", "ben"}},
        {Qt::Key_Space, {"ben"}}, {Qt::Key_Space, {"amy", "ben"}}, {Qt::Key_Down, {"amy", "ben"}},
        {Qt::Key_Space, {"amy"}},
    };
    for (const auto& k : keys) {
        QTest::keyClick(s.lvUsers, k.key);
        EXPECT_EQ(checkedUsers(s), k.checked) << k.key;
        for (int row = 0; row < s.UserItems().rowCount(); ++row)
            EXPECT_EQ(s.UserItems().isBold(row), s.UserItems().isChecked(row)) << k.key << " row " << row;
    }
    EXPECT_FALSE(s.MouseClickFlag);

    // Gathered when another group is clicked; back to drag mode clears every mark and the gathered users.
    clickGroup(s, team);
    EXPECT_EQ(s.SelectedUsers, QStringList{"amy"});
    clickGroup(s, staff);
    EXPECT_EQ(checkedUsers(s), QStringList{"amy"});
    s.optCopyEditMode[0]->click();
    EXPECT_TRUE(s.SelectedUsers.isEmpty());
    EXPECT_FALSE(s.UserItems().isBold(0));
    EXPECT_FALSE(s.UserItems().checkBoxes());
    EXPECT_TRUE(s.imgTrashCan->isVisible());
    // In drag mode a click highlights and toggles nothing, nor does Space; a switch takes the highlight away too.
    QTest::keyClick(s.lvUsers, Qt::Key_Space);
    QTest::mouseClick(s.lvUsers->viewport(), Qt::LeftButton, {}, amy.center());
    EXPECT_FALSE(s.UserItems().isChecked(0));
    EXPECT_FALSE(s.UserItems().isBold(0));
    EXPECT_TRUE(s.lvUsers->selectionModel()->isRowSelected(0));
    s.optCopyEditMode[1]->click();
    EXPECT_FALSE(s.lvUsers->selectionModel()->hasSelection());
    EXPECT_TRUE(checkedUsers(s).isEmpty());

    // Select all: ticks in check-box mode, the highlight in drag mode.
    s.cbSelectUsersInGroup->click();
    EXPECT_EQ(checkedUsers(s), (QStringList{"amy", "ben", "cid"}));
    s.optCopyEditMode[0]->click();
    s.cbSelectUsersInGroup->click();
    EXPECT_EQ(s.lvUsers->selectionModel()->selectedRows().size(), 3);
    EXPECT_TRUE(check.failures().isEmpty()) << lines(check.failures());
}

} // namespace
} // namespace tv::grouptest
