// The printer and group lists of the report screen: what they list and how, their check marks under the mouse
// and the keyboard, and select all.
#include "report_screen_fixture.h"
#include "windows/TranslateForm.h"

#include <QComboBox>

namespace tv::screentest {
namespace {

TEST_F(ReportScreenTest, GroupListsShowEachKindByItsPrefix) {
    // Stored names: the five kinds, a prefix in lower case and one nobody knows; a synchronised group twice.
    for (const char* g : {"<Custom>Sales", "<Special> Everyone", "<custom>lower", "<Global>Domain Admins",
                          "<Local> Administrators", "<Users> alice", "<Users> bob  ", "<Other>Thing", "<global>x"})
        addGroup(QString::fromLatin1(g));
    ModelCheck check;
    frmGenerateReports& s = screen();
    check.watch(&s.GroupItems(0));
    check.watch(&s.GroupItems(1));
    const QStringList expected = {
        // CustomGroups in name order, then GlobalGroups in name order; the key as stored.
        QStringLiteral(" Sales|3|<Custom>Sales"),
        QStringLiteral("Everyone|5|<Special> Everyone"),
        QStringLiteral("Domain Admins|1|<Global>Domain Admins"),
        QStringLiteral("Administrators|2|<Local> Administrators"),
        QStringLiteral(" alice|4|<Users> alice"),
        QStringLiteral(" bob|4|<Users> bob  "), // the key keeps the blanks it was stored with
    };
    EXPECT_EQ(listed(s.GroupItems(0)), expected);
    EXPECT_EQ(listed(s.GroupItems(1)), expected);
    // One item list serves both lists.
    EXPECT_TRUE(s.GroupItems(0).items().isSharedWith(s.GroupItems(1).items()));
    EXPECT_TRUE(ModelCheck::failures().isEmpty()) << ModelCheck::failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(ReportScreenTest, GroupListsTakeEachNameOnceInOrder) {
    // GlobalGroups allows no duplicate, so a view with one stands in for a table that has one.
    exec(QStringLiteral("Drop Table GlobalGroups"));
    exec(QStringLiteral("Create Table GlobalGroups0 ( GroupName Char(50) COLLATE NOCASE )"));
    exec(QStringLiteral("Create View GlobalGroups as Select GroupName from GlobalGroups0"));
    for (const char* g : {"<Local> Zed", "<Global>b", "<Global>A", "<Global>b", "<Custom>Sales"})
        exec(QStringLiteral("Insert into GlobalGroups0 Values (?)"), {QString::fromLatin1(g)});
    addGroup(QStringLiteral("<Custom>Sales"));
    env.prompts().expect(Answer::Ok);
    frmGenerateReports& s = screen();
    // Case does not decide the order; a name in both tables is refused the second time, once reported.
    EXPECT_EQ(listed(s.GroupItems(0)),
              (QStringList{QStringLiteral(" Sales|3|<Custom>Sales"), QStringLiteral("A|1|<Global>A"),
                           QStringLiteral("b|1|<Global>b"), QStringLiteral("Zed|2|<Local> Zed")}));
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:11:N35602")});
}

TEST_F(ReportScreenTest, EmptyTablesLeaveTheListsEmpty) {
    frmGenerateReports& s = screen();
    EXPECT_EQ(s.PrinterItems().rowCount(), 0);
    EXPECT_EQ(s.GroupItems(0).rowCount(), 0);
    EXPECT_EQ(s.GroupItems(1).rowCount(), 0);
    EXPECT_EQ(s.cbPrinterSelection->count(), 0);
    EXPECT_EQ(s.cbPrinterSelection->currentIndex(), -1);
    EXPECT_EQ(s.cbPrinterSelection->currentText(), QString());
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(ReportScreenTest, PrinterListsTakeEachPrinterOnceInNameOrder) {
    addPrinter(QStringLiteral("Laser 2"), 3);
    addPrinter(QStringLiteral("Front Desk"));
    // A name as another program may have stored it, with its trailing blanks.
    exec(QStringLiteral("Insert into PrintCost (PrinterName, POrder) Values ('Annex  ', 1)"));
    ModelCheck check;
    frmGenerateReports& s = screen();
    check.watch(&s.PrinterItems());
    QStringList combo;
    for (int i = 0; i < s.cbPrinterSelection->count(); ++i)
        combo << s.cbPrinterSelection->itemText(i);
    EXPECT_EQ(combo, (QStringList{QStringLiteral("Annex  "), QStringLiteral("Front Desk"), QStringLiteral("Laser 2")}));
    EXPECT_EQ(s.cbPrinterSelection->currentText(), QStringLiteral("Annex  "));
    // Each item carries the name as stored, which the reports gather by; so does each entry of the combo box.
    EXPECT_EQ(listed(s.PrinterItems()),
              (QStringList{QStringLiteral("Annex|6|Annex  "), QStringLiteral("Front Desk|6|Front Desk"),
                           QStringLiteral("Laser 2|6|Laser 2")}));
    EXPECT_EQ(s.cbPrinterSelection->itemData(0).toString(), QStringLiteral("Annex  "));
    EXPECT_TRUE(ModelCheck::failures().isEmpty()) << ModelCheck::failures().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReportScreenTest, AMissingTableIsReportedAndTheOtherListsStillFill) {
    exec(QStringLiteral("Drop Table PrintCost"));
    addGroup(QStringLiteral("<Custom>Sales"));
    env.prompts().expect(Answer::Ok);
    frmGenerateReports& s = screen();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:9:N-2147217865")});
    EXPECT_EQ(s.PrinterItems().rowCount(), 0);
    EXPECT_EQ(s.GroupItems(1).rowCount(), 1);
}

class ListMarksTest : public ReportScreenTest {
protected:
    void SetUp() override {
        ReportScreenTest::SetUp();
        for (const char* g : {"<Custom>A", "<Custom>B", "<Custom>C"})
            addGroup(QString::fromLatin1(g));
    }
};

TEST_F(ListMarksTest, AClickTogglesOnceAndBoldFollowsTheMark) {
    frmGenerateReports& s = open();
    QListView* v = s.lvGroups[0];
    const ReportCheckListModel& m = s.GroupItems(0);
    ModelCheck check;
    check.watch(&s.GroupItems(0));

    clickEntry(v, 1);
    EXPECT_EQ(checkedRows(m), std::vector<int>{1});
    clickEntry(v, 1);
    EXPECT_EQ(checkedRows(m), std::vector<int>{});
    // On the check box the list toggles it itself; the click does not toggle it back.
    clickEntry(v, 2, true);
    EXPECT_EQ(checkedRows(m), std::vector<int>{2});
    clickEntry(v, 2, true);
    EXPECT_EQ(checkedRows(m), std::vector<int>{});
    // The other tab's list keeps its own marks.
    EXPECT_EQ(checkedRows(s.GroupItems(1)), std::vector<int>{});
    EXPECT_TRUE(ModelCheck::failures().isEmpty()) << ModelCheck::failures().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ListMarksTest, ArrowKeysMoveWithoutMarkingUntilTheMouseIsPressedAgain) {
    frmGenerateReports& s = open();
    QListView* v = s.lvGroups[0];
    clickEntry(v, 0);
    ASSERT_EQ(checkedRows(s.GroupItems(0)), std::vector<int>{0});
    QTest::keyClick(v, Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Down);
    QTest::keyClick(v, Qt::Key_Up);
    EXPECT_EQ(v->currentIndex().row(), 1);
    EXPECT_EQ(checkedRows(s.GroupItems(0)), std::vector<int>{0});
    EXPECT_FALSE(s.MouseClickFlag);
    // A click that reaches the list with the flag down marks nothing; the next press raises it again.
    emit v->clicked(v->model()->index(2, 0));
    EXPECT_EQ(checkedRows(s.GroupItems(0)), std::vector<int>{0});
    clickEntry(v, 2);
    EXPECT_TRUE(s.MouseClickFlag);
    EXPECT_EQ(checkedRows(s.GroupItems(0)), (std::vector<int>{0, 2}));
    // The space bar is the list's own check handling: bold follows.
    QTest::keyClick(v, Qt::Key_Space);
    EXPECT_EQ(checkedRows(s.GroupItems(0)), std::vector<int>{0});
    // Leaving the list raises the flag.
    QTest::keyClick(v, Qt::Key_Down);
    EXPECT_FALSE(s.MouseClickFlag);
    s.cbPrinterSelection->setFocus();
    EXPECT_TRUE(s.MouseClickFlag);
}

TEST_F(ReportScreenTest, SelectAllChecksAndClearsEveryPrinter) {
    struct Case {
        int printers;
        bool germanFirst;
    } cases[] = {{3, false}, {1, false}, {0, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.printers << " printers" << (c.germanFirst ? ", German" : ""));
        exec(QStringLiteral("Delete from PrintCost"));
        for (int i = 0; i < c.printers; ++i)
            addPrinter(QStringLiteral("P%1").arg(i));
        frmGenerateReports& s = screen();
        QString select = QStringLiteral("&Select All"), deselect = QStringLiteral("De&select All");
        if (c.germanFirst) {
            // The welcome's flags translate the screen again; the button still knows what it did last.
            s.cmdSelectAllPrinters->click();
            LanguageName = QStringLiteral("German");
            ASSERT_TRUE(LoadTranslation(LanguageName));
            TranslationActive = true;
            TranslateForm(s);
            select = Translate(355, select);
            deselect = Translate(356, deselect);
            ASSERT_NE(select, QStringLiteral("&Select All"));
            EXPECT_EQ(s.cmdSelectAllPrinters->text(), deselect);
            s.cmdSelectAllPrinters->click();
            EXPECT_EQ(checkedRows(s.PrinterItems()), std::vector<int>{});
            EXPECT_EQ(s.cmdSelectAllPrinters->text(), select);
        }
        std::vector<int> all;
        for (int i = 0; i < c.printers; ++i)
            all.push_back(i);
        // A printer marked by hand is part of what the next press decides nothing about.
        if (c.printers > 1)
            s.PrinterItems().setChecked(1, true);
        s.cmdSelectAllPrinters->click();
        EXPECT_EQ(checkedRows(s.PrinterItems()), all);
        EXPECT_EQ(s.cmdSelectAllPrinters->text(), deselect);
        s.cmdSelectAllPrinters->click();
        EXPECT_EQ(checkedRows(s.PrinterItems()), std::vector<int>{});
        EXPECT_EQ(s.cmdSelectAllPrinters->text(), select);
        // The group lists are not touched.
        EXPECT_EQ(s.GroupItems(1).checkedCount(), 0);
        Forms::unload<frmGenerateReports>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LanguageName = QStringLiteral("English");
        TranslationActive = false;
    }
}

} // namespace
} // namespace tv::screentest
