// The item rule of the group lists and the two item models on their own.
#include "GroupScreenFixture.h"

#include <QFont>

namespace tv::grouptest {
namespace {

using groups::GroupItem;
using groups::GroupListItem;

TEST(GroupItemRule, KindByTheFirstFourCharacters) {
    struct Case {
        const char* stored;
        std::optional<GroupItem> item;
    };
    const Case cases[] = {
        {"<Global>Domain Users", GroupItem{"<Global>Domain Users", "Domain Users", 1}},
        {"<Local> Administrators", GroupItem{"<Local> Administrators", "Administrators", 2}},
        {"<Custom>Sales", GroupItem{"<Custom>Sales", " Sales", 3}},
        {"<Users> alice", GroupItem{"<Users> alice", " alice", 4}},
        {"<Special> Everyone", GroupItem{"<Special> Everyone", "Everyone", 5}},
        // Blanks go at both ends of the name; the key keeps the stored text.
        {"<Custom>  R&D team  ", GroupItem{"<Custom>  R&D team  ", " R&D team", 3}},
        {"<Global> spaced", GroupItem{"<Global> spaced", "spaced", 1}},
        // Older prefixes, other letter case and names too short for a prefix are not listed.
        {"<CG>x", std::nullopt},
        {"<global>x", std::nullopt},
        {"<Gl", std::nullopt},
        {"Domain Users", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<GroupItem> got = GroupListItem(QString::fromUtf8(c.stored));
        ASSERT_EQ(got.has_value(), c.item.has_value()) << c.stored;
        if (got) {
            EXPECT_EQ(*got, *c.item) << c.stored << " -> \"" << got->text.toStdString() << "\" " << got->picture;
        }
    }
}

TEST(GroupListModelTest, ItemsBoldMarksAndSharing) {
    ModelCheck check;
    groups::GroupListModel screen, popup;
    check.watch(&screen);
    check.watch(&popup);

    const QList<GroupItem> items = {{"<Custom>A & B", " A & B", 3}, {"<Global>G", "G", 1}, {"<Local> L", "L", 2}};
    screen.setItems(items);
    popup.setItems(items);
    // One copy of the items for both lists.
    EXPECT_TRUE(screen.items().constData() == popup.items().constData());

    const QModelIndex first = screen.index(0);
    EXPECT_EQ(first.data().toString(), QStringLiteral(" A & B")); // shown literally
    EXPECT_EQ(first.data(groups::GroupListModel::KeyRole).toString(), QStringLiteral("<Custom>A & B"));
    EXPECT_FALSE(first.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(screen.rowOfKey(QStringLiteral("<Local> L")), 2);
    EXPECT_EQ(screen.rowOfKey(QStringLiteral("<local> l")), -1); // keys compare exactly

    screen.setBold(1, true);
    EXPECT_TRUE(screen.index(1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(popup.isBold(1)); // each list its own marks
    EXPECT_FALSE(screen.index(0).data(Qt::FontRole).isValid());
    screen.clearBold();
    EXPECT_FALSE(screen.isBold(1));

    screen.setBold(2, true);
    screen.setItems({items[0]});
    EXPECT_EQ(screen.rowCount(), 1);
    EXPECT_FALSE(screen.isBold(0)); // a refill clears the marks
    screen.setItems({});
    popup.setItems({});
    EXPECT_TRUE(check.failures().isEmpty()) << lines(check.failures());
}

TEST(UserListModelTest, MarksFollowTheSelectionAndTheMode) {
    ModelCheck check;
    groups::UserListModel m;
    check.watch(&m);
    const QStringList names = {QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")};
    const QStringList selected = {QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("zed")};
    const std::vector<bool> marked = groups::MarkSelected(names, selected);
    EXPECT_EQ(marked, (std::vector<bool>{false, false, true})); // exact case

    // Drag-and-drop mode: bold only, no check state at all.
    m.setNames(names, marked);
    EXPECT_TRUE(m.isBold(2));
    EXPECT_FALSE(m.isChecked(2));
    EXPECT_FALSE(m.index(2).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(m.flags(m.index(0)) & Qt::ItemIsUserCheckable);

    // Check-box mode: marked rows are checked as well.
    m.setCheckBoxes(true);
    m.setNames(names, marked);
    EXPECT_EQ(m.index(2).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(m.index(0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    m.setChecked(0, true);
    m.setBold(0, true);
    m.clearMarks();
    for (int r = 0; r < m.rowCount(); ++r)
        EXPECT_FALSE(m.isChecked(r) || m.isBold(r)) << r;
    m.setCheckBoxes(false);
    m.setNames({});
    EXPECT_TRUE(check.failures().isEmpty()) << lines(check.failures());
}

} // namespace
} // namespace tv::grouptest
