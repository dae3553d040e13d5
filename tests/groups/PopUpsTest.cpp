// The one-line and pick-one pop-ups, driven through their real modal loop, and their place over the main window.
#include "GroupScreenFixture.h"
#include "windows/GroupWindows.h"
#include "windows/frmOneLiner.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace tv::grouptest {
namespace {

// Runs the operator's part once the modal loop is running; a pop-up still up after a few seconds is closed
// and the test fails, so a broken key path cannot hang the run.
class Operator {
public:
    // The zero-delay timer fires only once an event loop runs, so an Operator must be built before
    // the call that blocks in the modal loop. Using guard_ as the context drops a pending act if
    // the Operator goes first.
    explicit Operator(std::function<void()> act) {
        QTimer::singleShot(0, &guard_, std::move(act));
        guard_.setSingleShot(true);
        // Hiding ends a QDialog's exec loop without sending a close event, so the blocked test
        // gets control back and goes on to its own checks.
        QObject::connect(&guard_, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    ADD_FAILURE() << "the pop-up was still up";
                    d->hide();
                }
        });
        // The five seconds count from construction, and the timer dies with the Operator, so a
        // finished case cannot hide the pop-up of the next one.
        guard_.start(5000);
    }

private:
    QTimer guard_;
};

using PopUpTest = GroupScreenTest;

TEST_F(PopUpTest, OneLinerGivesTheTypedTextOrNothing) {
    const ModalDriverSwap real(std::make_unique<QtModalDriver>());
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(frmOneLiner&)> leave;
        const char* answer;
    };
    // Enter on either keyboard and Submit give the typed text without its outer blanks: "  x y  "
    // becomes "x y", with the inner blank kept. Three blanks give the same empty answer as leaving
    // by the exit button, Escape or the close box.
    const Case cases[] = {
        {"Enter", "abc", [](frmOneLiner& f) { QTest::keyClick(f.txtUserData, Qt::Key_Return); }, "abc"},
        {"keypad Enter", "  x y  ", [](frmOneLiner& f) { QTest::keyClick(f.txtUserData, Qt::Key_Enter); }, "x y"},
        {"Submit", " Sales' ", [](frmOneLiner& f) { f.cbSubmit->click(); }, "Sales'"},
        {"Submit with blanks only", "   ", [](frmOneLiner& f) { f.cbSubmit->click(); }, ""},
        {"exit button", "abc", [](frmOneLiner& f) { f.cmdExitPopUp->click(); }, ""},
        {"Escape", "abc", [](frmOneLiner& f) { QTest::keyClick(f.txtUserData, Qt::Key_Escape); }, ""},
        {"close box", "abc", [](frmOneLiner& f) { f.close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These start values fail the checks below if the operator's part never runs.
        int returnsSeen = -1;
        QString startText = QStringLiteral("<not shown>");
        bool focused = false;
        // The lambda captures this pass's locals by reference, which works because it runs inside
        // Ask, before they go out of scope.
        Operator op([&] {
            frmOneLiner& f = Forms::get<frmOneLiner>();
            startText = f.txtUserData->text();
            focused = f.focusWidget() == f.txtUserData;
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Create Custom User"));
            EXPECT_EQ(f.lblInstructions->text(), QStringLiteral("Please enter the name"));
            EXPECT_EQ(f.cbSubmit->text(), QStringLiteral("Create User"));
            QSignalSpy returns(f.txtUserData, &QLineEdit::returnPressed);
            QTest::keyClicks(f.txtUserData, QString::fromUtf8(c.typed));
            c.leave(f);
            // Counted before Ask returns, because by then the form is no longer loaded and its
            // line edit cannot be asked.
            returnsSeen = int(returns.count());
        });
        const QString answer = frmOneLiner::Ask(QStringLiteral("Create Custom User"),
                                                QStringLiteral("Please enter the name"), QStringLiteral("Create User"));
        EXPECT_EQ(answer, QString::fromUtf8(c.answer));
        EXPECT_EQ(returnsSeen, 0);       // Enter never reaches the box
        EXPECT_EQ(startText, QString()); // every question starts empty
        EXPECT_TRUE(focused);
        EXPECT_FALSE(Forms::isLoaded<frmOneLiner>());
    }
}

// One pick list is shown four times here, so each step starts from the highlight, entries and
// Submitted value that the step before left behind.
TEST_F(PopUpTest, PickListWaitsForAHighlightAndRemembersTheAnswer) {
    const ModalDriverSwap real(std::make_unique<QtModalDriver>());
    frmAddCheckedGroup& p = pickList();
    p.Entries().setItems({{QStringLiteral("Delete This Printer"), QStringLiteral("Delete This Printer"), 7},
                          {QStringLiteral("Front Desk"), QStringLiteral("Front Desk"), 6},
                          {QStringLiteral("Plotter"), QStringLiteral("Plotter"), 6}});
    EXPECT_FALSE(p.Submitted);
    // The Operator has to exist before ShowModal, which returns only when the pop-up is left.
    auto show = [&](std::function<void()> act) {
        Operator op(std::move(act));
        p.ShowModal();
        EXPECT_FALSE(p.isVisible());
    };

    show([&] {
        EXPECT_EQ(p.focusWidget(), p.cmdExitPopUp); // opens on the exit button
        EXPECT_FALSE(p.cbSubmit->isEnabled());
        // Selecting through the model stands in for a mouse click. Model rows count from 0 and
        // SelectedPosition from 1, so row 1, "Front Desk", is reported as position 2, and 0 is
        // free to mean no highlight.
        p.lvGroups->selectionModel()->select(p.Entries().index(1), QItemSelectionModel::ClearAndSelect);
        EXPECT_TRUE(p.cbSubmit->isEnabled());
        p.cbSubmit->click();
    });
    EXPECT_TRUE(p.Submitted);
    EXPECT_EQ(p.SelectedPosition(), 2);
    EXPECT_EQ(p.SelectedKey(), QStringLiteral("Front Desk"));
    EXPECT_EQ(p.SelectedText(), QStringLiteral("Front Desk"));

    // Shown again: the last highlight is offered; Exit after Submit answers False.
    show([&] {
        EXPECT_EQ(p.SelectedPosition(), 2);
        p.cmdExitPopUp->click();
    });
    EXPECT_FALSE(p.Submitted);

    // Submitted is set to True by hand before each showing, so a False afterwards proves that the
    // showing or the way out cleared it and not an earlier step.
    for (auto leave : std::initializer_list<std::function<void()>>{[&] { QTest::keyClick(p.lvGroups, Qt::Key_Escape); },
                                                                   [&] { p.close(); }}) {
        p.Submitted = true;
        show(leave);
        EXPECT_FALSE(p.Submitted);
        EXPECT_TRUE(Forms::isLoaded<frmAddCheckedGroup>()); // the close box keeps it with its entries
        EXPECT_EQ(p.Entries().rowCount(), 3);
    }

    // A new fill takes the highlight away, and Submit waits again.
    p.Entries().setItems({{QStringLiteral("<Custom>A"), QStringLiteral(" A"), 3}});
    // The old highlight was at position 2 of three entries. After the refill there is one entry
    // and the position is 0, so no stale choice can be submitted.
    EXPECT_EQ(p.SelectedPosition(), 0);
    EXPECT_FALSE(p.cbSubmit->isEnabled());
    // The handler is called directly because a disabled button ignores click().
    p.cbSubmit_Click();
    EXPECT_FALSE(p.isVisible());
}

TEST_F(PopUpTest, PopUpsAreCentredOnTheMainWindow) {
    // The arguments are the main window's start, its extent and the pop-up's extent: 1000 + (12000
    // - 5000) / 2 = 4500, and 900 + (7464 - 2028) / 2 = 3618.
    EXPECT_EQ(groups::CentredPosition(1000, 12000, 5000), 4500);
    EXPECT_EQ(groups::CentredPosition(900, 7464, 2028), 3618);

    frmMainMenu& main = Forms::get<frmMainMenu>();
    // The main window gets its place before either pop-up is fetched, so that they have something
    // to be centred on.
    main.setGeometry(100, 80, 800, 600);
    for (QDialog* popup : std::initializer_list<QDialog*>{&Forms::get<frmOneLiner>(), &pickList()}) {
        SCOPED_TRACE(popup->objectName().toStdString());
        const QPoint centre = popup->frameGeometry().center();
        const QPoint mainCentre = main.frameGeometry().center();
        // Centres are whole pixels, so halving an odd size can put them one pixel apart.
        EXPECT_LE(std::abs(centre.x() - mainCentre.x()), 1);
        EXPECT_LE(std::abs(centre.y() - mainCentre.y()), 1);
    }
}

// Every control of the pop-ups shows whole, inside the pop-up (the exit button in its corner too).
TEST_F(PopUpTest, EveryControlLiesInsideThePopUp) {
    for (QDialog* popup : std::initializer_list<QDialog*>{&Forms::get<frmOneLiner>(), &pickList()}) {
        SCOPED_TRACE(popup->objectName().toStdString());
        // Only direct children are compared, since a deeper widget's geometry is relative to its
        // own parent and not to the pop-up.
        for (QWidget* w : popup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A child that is a window has its geometry in screen coordinates, which cannot be
            // compared with the pop-up's rect.
            if (!w->isWindow()) {
                EXPECT_TRUE(popup->rect().contains(w->geometry())) << w->objectName().toStdString();
            }
        }
    }
}

} // namespace
} // namespace tv::grouptest
