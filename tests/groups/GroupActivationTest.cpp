// The group screen coming to the front: the instruction pop-up while this server asks for it, the selected copy
// mode kept, no second run when only the focus comes back, and the group type stored at the close.
#include "GroupCommandsFixture.h"
#include "startup/frmMainMenu.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace tv::grouptest {
namespace {

class ActivationTest : public GroupCommandsTest {
protected:
    frmMainMenu* main = nullptr;

    void SetUp() override {
        GroupCommandsTest::SetUp();
        addGroup(QStringLiteral("<Custom>Team"), {QStringLiteral("amy"), QStringLiteral("ben")});
        main = &Forms::get<frmMainMenu>();
        main->show();
    }
    // "Group Management" from the main window's menu.
    frmGrpUsers& open() {
        main->mnuModifyGroups->trigger();
        return screen();
    }
    QMdiSubWindow* frameOf(frmGrpUsers& s) { return qobject_cast<QMdiSubWindow*>(s.parentWidget()); }
    void setPopUpFlag(const QString& value) {
        exec(QStringLiteral("Update StartUp set GMPopUp = %1 where MName='%2'").arg(value, MachineKey()));
    }
    static frmPopUpInstr& popUp() { return Forms::get<frmPopUpInstr>(); }
};

TEST_F(ActivationTest, ShowsTheInstructionsWhileAskedFor) {
    MachineName = QStringLiteral("O'Neil's PC");
    setGroupType(2); // GMPopUp 1
    exec(QStringLiteral(
        "Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('OTHER', 2, '0', '5.72', 1)"));
    open();
    ASSERT_TRUE(Forms::isLoaded<frmPopUpInstr>());
    frmPopUpInstr& p = popUp();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.windowModality(), Qt::NonModal);
    EXPECT_EQ(p.pos(), QPoint(0, 0));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Group Management"));
    EXPECT_EQ(p.lblTitle->text(), QStringLiteral("Managing your Tallyvane Groups"));
    EXPECT_EQ(
        p.lblWhatStepsDo->text(),
        QStringLiteral("We are going to go through the process of adding a custom group and adding users to it."));
    EXPECT_TRUE(
        p.lblOtherThings->text().startsWith(QStringLiteral("From the Manage Groups screen you are able to Add & "
                                                           "Remove Groups,")));
    EXPECT_TRUE(p.lblOtherThings->text().contains(QStringLiteral("logged.\n\n\n*Note: Modifying Groups here")));
    EXPECT_EQ(p.cboxShowAgain->text(), QStringLiteral("Show this screen next time Group Management is launched."));
    EXPECT_EQ(p.OnClearSQL, QStringLiteral("Update StartUp set GMPopUp=0 where MName='O''Neil''s PC'"));
    // The steps, the note and the ticks give way to the closing text, set higher and larger.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(p.lblStep[size_t(i)]->isHidden()) << i;
        EXPECT_TRUE(p.lblStepName[size_t(i)]->isHidden()) << i;
        EXPECT_EQ(p.lblStep[size_t(i)]->text().isEmpty(), false) << i; // given, then hidden
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(p.ImageStep[size_t(i)]->isHidden()) << i;
    EXPECT_TRUE(p.lblStepsPreCompleted->isHidden());
    EXPECT_EQ(p.lblOtherThings->y(), twipsToPixels(1000));
    EXPECT_EQ(p.lblOtherThings->font().pointSize(), 12);

    // Closed with its box cleared: this server's row asks for it no more, and the next opening shows none.
    p.cboxShowAgain->setChecked(false);
    p.close();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());
    EXPECT_EQ(stored(QStringLiteral("GMPopUp")), QStringLiteral("0"));
    EXPECT_EQ(rows(QStringLiteral("select GMPopUp from StartUp where MName='OTHER'")), QStringList{"1"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    open();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());

    // A Null asks for nothing either.
    setPopUpFlag(QStringLiteral("Null"));
    open();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());
}

TEST_F(ActivationTest, ComingBackKeepsTheModeAndRunsOnlyAfterAnotherScreen) {
    setPopUpFlag(QStringLiteral("0"));
    frmGrpUsers& s = open();
    s.optCopyEditMode[1]->click();
    clickGroup(s, QStringLiteral("<Custom>Team"));
    clickUser(s, QStringLiteral("ben"));
    answerPickList(QString());
    s.cbAddtoGroup->click(); // gathers ben; the pick list is left by its exit button
    pickList().show();

    // Another screen in front, then this one again: the activation runs with check-box mode kept.
    setPopUpFlag(QStringLiteral("1"));
    QMdiSubWindow* other = main->mdiArea->addSubWindow(new QWidget);
    other->show();
    main->mdiArea->setActiveSubWindow(other);
    main->mdiArea->setActiveSubWindow(frameOf(s));
    EXPECT_TRUE(Forms::isLoaded<frmPopUpInstr>());
    EXPECT_TRUE(s.CheckBoxMode());
    EXPECT_TRUE(s.UserItems().checkBoxes());
    EXPECT_TRUE(s.cbAddtoGroup->isEnabled());
    EXPECT_FALSE(s.imgTrashCan->isVisible());
    EXPECT_EQ(s.SelectedUsers, QStringList{"ben"});
    EXPECT_EQ(checkedUsers(s), QStringList{"ben"});
    EXPECT_FALSE(pickList().isVisible());

    // The focus coming back from a dialog or another program: the area reports the same screen again.
    Forms::unload(popUp());
    emit main->mdiArea->subWindowActivated(nullptr);
    emit main->mdiArea->subWindowActivated(frameOf(s));
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());
}

TEST_F(ActivationTest, ClosingStoresTheGroupTypeAgain) {
    frmGrpUsers& s = open();
    ASSERT_TRUE(s.optGroupType[1]->isChecked()); // no domain controller: local groups
    exec(QStringLiteral("Update StartUp set GType = 0"));
    Forms::unload(s);
    EXPECT_EQ(stored(QStringLiteral("GType")), QStringLiteral("1"));
}

// The pop-up's texts in every language fit their places, as the group screen shows them (ending just above its box)
// and with four steps.
TEST_F(ActivationTest, ThePopUpsTextsFitInEveryLanguage) {
    for (const char* language : {"English", "Spanish", "German", "French", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        if (QLatin1String(language) != QLatin1String("English"))
            loadLanguage(QLatin1String(language));
        auto text = [&](int id) { return TranslatedMessages.isEmpty() ? QString() : TranslatedMessages.value(id); };
        screen().Form_Activate();
        frmPopUpInstr& p = popUp();
        QLabel* other = p.lblOtherThings;
        EXPECT_LE(other->heightForWidth(other->width()), other->height()) << other->text().toStdString();
        // The box and the exit button follow just below the text, inside the pop-up: it does not stand half empty.
        EXPECT_LE(p.cboxShowAgain->y() - other->geometry().bottom(), twipsToPixels(240) + 1);
        EXPECT_GE(p.cboxShowAgain->y(), other->geometry().bottom());
        EXPECT_TRUE(p.rect().contains(p.cmdExitPopUp->geometry()));
        EXPECT_EQ(p.cmdExitPopUp->y(), p.cboxShowAgain->y());
        EXPECT_LE(p.cboxShowAgain->sizeHint().width(), p.cboxShowAgain->width());
        EXPECT_LE(p.lblTitle->sizeHint().width(), p.lblTitle->width());
        Forms::unload(p);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (TranslatedMessages.isEmpty())
            continue;
        frmPopUpInstr& fresh = popUp();
        fresh.InitializePopUp(text(138), text(139), text(140), text(141), 1,
                              {QString(), text(134), text(135), text(136), text(137)}, text(142), text(144), QString());
        for (int i = 1; i <= 4; ++i) {
            QLabel* step = fresh.lblStep[size_t(i)];
            EXPECT_LE(step->heightForWidth(step->width()), step->height()) << i;
            EXPECT_LE(fresh.lblStepName[size_t(i)]->sizeHint().width(), fresh.lblStepName[size_t(i)]->width());
        }
        EXPECT_LE(fresh.lblWhatStepsDo->heightForWidth(fresh.lblWhatStepsDo->width()), fresh.lblWhatStepsDo->height());
        EXPECT_LE(fresh.lblOtherThings->heightForWidth(fresh.lblOtherThings->width()), fresh.lblOtherThings->height());
        Forms::unload(fresh);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Forms::unload(screen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace tv::grouptest
