// The memorize pop-up's and the default date range dialog's range controls, and the dialog's save on close.
#include "report_screen_fixture.h"

#include "reports/screen/frmDateSettings.h"
#include "reports/screen/frmPopUpDateSettings.h"

#include <QLabel>
#include <QLineEdit>

namespace tv::screentest {
namespace {

// Tests the date range controls that the memorize pop-up and the default date range dialog have in
// common, and the dialog's saving. Both forms hold a RangeBoxes, which corrects a bad count while
// it is typed and checks the cap and the order when a box is left. The Default... globals fill the
// controls when a form is loaded, and the dialog writes them and the StartUp row of MachineName
// when it closes. A form has to be unloaded before changed defaults can show in it. The last test
// follows the Tab key through both forms.
class RangeDialogsTest : public ReportScreenTest {
protected:
    void TearDown() override {
        // MachineName is a global that outlives the fixture; a name left in it would reach the
        // next test.
        MachineName.clear();
        ReportScreenTest::TearDown();
    }
    // Reads the row back from the database, so a test sees what was stored and not just the
    // globals. With no row it gives an empty list, which equals none of the expected triples.
    QVariantList startUpRow() {
        db::Command q(*MainConnection,
                      QStringLiteral("Select SDateType, SDateNum, EDateNum from StartUp where MName = ?"));
        // The row is looked up by the first 99 characters of the name, bound as a parameter, so
        // the apostrophe in O'Brien-PC needs no quoting.
        q.bind(0, MachineName.left(99));
        db::Recordset rs = q.query();
        return rs.eof() ? QVariantList{} : QVariantList{rs.value(0), rs.value(1), rs.value(2)};
    }
};

TEST_F(RangeDialogsTest, CountsStayDigitsCappedAndOrdered) {
    // Type 6 is the one that uses the two counts. Type 2 still shows them, but with the boxes and
    // their labels disabled.
    for (int defaultType : {6, 2}) {
        SCOPED_TRACE(defaultType);
        DefaultDateType = int16_t(defaultType);
        DefaultStartDaysAgo = 3;
        DefaultEndDaysAgo = 1;
        // get() would otherwise return the form of the pass before, still filled from the old
        // defaults.
        Forms::unload<frmPopUpDateSettings>();
        RangeBoxes& r = Forms::get<frmPopUpDateSettings>().range;
        EXPECT_TRUE(r.OptSEDate[size_t(defaultType)]->isChecked());
        EXPECT_EQ(r.txtStartDate->text(), QStringLiteral("3"));
        EXPECT_EQ(r.txtEndDate->text(), QStringLiteral("1"));
        for (QWidget* w : {static_cast<QWidget*>(r.txtStartDate), static_cast<QWidget*>(r.txtEndDate),
                           static_cast<QWidget*>(r.LblStart), static_cast<QWidget*>(r.lblEnd)})
            EXPECT_EQ(w->isEnabled(), defaultType == 6) << w->objectName().toStdString();
    }

    // The last pass left type 2 selected, so the boxes are disabled. Setting their text from code
    // still changes it and sets off the same correction.
    RangeBoxes& r = Forms::get<frmPopUpDateSettings>().range;
    const QString onlyNumbers = RangeBoxes::NumbersOnlyText();
    struct Case {
        const char* name;
        bool start; // the box typed in
        const char* typed;
        const char* before; // the other box
        const char *start_, *end_;
        int message;
    };
    // A refused end becomes 0, while a refused start takes the end's count: "x" with an end of 2
    // gives 2. Either way the start does not fall below the end.
    const Case cases[] = {
        {"a letter in end", false, "1a", "3", "3", "0", 215},      {"end cleared", false, "", "3", "3", "0", 215},
        {"a letter in start", true, "x", "2", "2", "2", 215},      {"minus in start", true, "-1", "2", "2", "2", 215},
        {"separator in start", true, "1,000", "2", "2", "2", 215}, {"digits", true, "12", "2", "12", "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.prompts().clearRecords();
        QLineEdit* box = c.start ? r.txtStartDate : r.txtEndDate;
        QLineEdit* other = c.start ? r.txtEndDate : r.txtStartDate;
        // The other box is set before the answer is queued and the text typed, so the correction
        // works from a known count and any message belongs to the typed text.
        other->setText(QString::fromLatin1(c.before));
        if (c.message)
            env.prompts().expect(Answer::Ok);
        box->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.txtStartDate->text(), QString::fromLatin1(c.start_));
        EXPECT_EQ(r.txtEndDate->text(), QString::fromLatin1(c.end_));
        EXPECT_EQ(messages(), c.message ? QStringList{onlyNumbers} : QStringList{});
    }

    // Leaving a box: 10001 is cut, then an end above the start becomes the start (message 214 here).
    env.prompts().clearRecords();
    r.txtStartDate->setText(QStringLiteral("10001"));
    // The end equals the cap, so once 10001 has been cut to 10000 the two are equal and no order
    // message is due.
    r.txtEndDate->setText(QStringLiteral("10000"));
    r.startLeft();
    EXPECT_EQ(r.txtStartDate->text(), QStringLiteral("10000"));
    EXPECT_TRUE(messages().isEmpty());
    r.txtStartDate->setText(QStringLiteral("3"));
    r.txtEndDate->setText(QStringLiteral("5"));
    env.prompts().expect(Answer::Ok);
    // Called directly in place of moving the focus: the end 5 lies above the start 3 and is
    // brought down to 3.
    r.endLeft();
    EXPECT_EQ(r.txtEndDate->text(), QStringLiteral("3"));
    EXPECT_EQ(messages(), QStringList{RangeBoxes::OrderMessageText()});
}

TEST_F(RangeDialogsTest, TheDialogSavesHoweverItCloses) {
    MachineName = QStringLiteral("O'Brien-PC");
    exec(QStringLiteral("Insert into StartUp (MName, SDateType, SDateNum, EDateNum) values (?, 6, 4, 2)"),
         {MachineName});
    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.show();
    EXPECT_TRUE(main.mnuStartEndDate->isEnabled());

    // Type 3 by the close box: the type only.
    main.mnuStartEndDate->trigger();
    ASSERT_TRUE(Forms::isLoaded<frmDateSettings>());
    frmDateSettings& d = Forms::get<frmDateSettings>();
    d.range.OptSEDate[3]->setChecked(true);
    d.close();
    // The counts 4 and 2 stay as they were inserted, because type 3 does not use them.
    EXPECT_EQ(startUpRow(), (QVariantList{3, 4, 2}));
    EXPECT_EQ(DefaultDateType, 3);

    // Type 6 with an end typed above the start, closed by opening another screen: 214, then both numbers.
    main.mnuStartEndDate->trigger();
    // The form is fetched again after each opening, as a reference to one that has closed may no
    // longer be valid.
    frmDateSettings& again = Forms::get<frmDateSettings>();
    again.range.OptSEDate[6]->setChecked(true);
    again.range.txtStartDate->setText(QStringLiteral("99999"));
    again.range.txtEndDate->setText(QStringLiteral("12"));
    env.prompts().clearRecords();
    main.mnuReports->trigger();
    EXPECT_FALSE(Forms::isLoaded<frmDateSettings>());
    // On closing, 99999 is cut to 10000; the end 12 lies below that, so there is nothing to tell
    // the operator.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(startUpRow(), (QVariantList{6, 10000, 12}));
    EXPECT_EQ(DefaultStartDaysAgo, 10000);
    EXPECT_EQ(DefaultEndDaysAgo, 12);

    main.mnuStartEndDate->trigger();
    frmDateSettings& third = Forms::get<frmDateSettings>();
    // The boxes are open because the dialog came up with type 6, as the closing before this one
    // saved it.
    EXPECT_TRUE(third.range.txtStartDate->isEnabled());
    third.range.txtStartDate->setText(QStringLiteral("5"));
    third.range.txtEndDate->setText(QStringLiteral("9"));
    // Closing runs the order check, so its answer has to be waiting: the end 9 is above the start
    // 5, and 5 and 5 are saved.
    env.prompts().expect(Answer::Ok);
    third.close();
    EXPECT_EQ(messages(), QStringList{RangeBoxes::OrderMessageText()});
    EXPECT_EQ(startUpRow(), (QVariantList{6, 5, 5}));
}

// Tab goes from the selected option on to the number boxes (when they are open) and the buttons, whichever option
// is selected, and comes round to where it started.
TEST_F(RangeDialogsTest, TabGoesFromTheSelectedOptionOnInOrder) {
    const auto walk = [](QWidget* from, int steps) {
        from->setFocus();
        QStringList seen;
        for (int i = 0; i < steps; ++i) {
            // Each Tab goes to the widget that has the focus now, not to the starting one, so the
            // walk follows the real chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            seen << (w ? w->objectName() : QStringLiteral("<none>"));
        }
        return seen;
    };
    const auto cycle = [](QStringList stops, int type, bool popUp) {
        QStringList out;
        if (popUp)
            out << QStringLiteral("txtMemRepName");
        out << QStringLiteral("OptSEDate(%1)").arg(type);
        if (type == 6)
            out << QStringLiteral("txtStartDate") << QStringLiteral("txtEndDate");
        out << stops;
        return out;
    };
    for (const int type : {0, 3, 5, 6}) {
        SCOPED_TRACE(type);
        frmPopUpDateSettings& p = Forms::get<frmPopUpDateSettings>();
        p.show();
        // Keyboard focus needs an active window; without one focusWidget() could be null in the
        // walk.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
        p.range.OptSEDate[size_t(type)]->setChecked(true);
        const QStringList want = cycle({QStringLiteral("cmdMemorize"), QStringLiteral("cmdExitPopUp")}, type, true);
        // The walk does not record its starting widget, so the expected order begins one stop
        // later and ends with the start. For type 0 that is the option, cmdMemorize, cmdExitPopUp,
        // txtMemRepName.
        QStringList rotated = want.mid(1) << want.front();
        EXPECT_EQ(walk(p.txtMemRepName, int(want.size())), rotated);
        // From the selected option itself, as after choosing it with the mouse.
        rotated = want.mid(2) << want.mid(0, 2);
        EXPECT_EQ(walk(p.range.OptSEDate[size_t(type)], int(want.size())), rotated);
        Forms::unload<frmPopUpDateSettings>();

        frmDateSettings& d = Forms::get<frmDateSettings>();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.range.OptSEDate[size_t(type)]->setChecked(true);
        // The dialog has no buttons in its chain. For a type other than 6 the option is the single
        // stop, and Tab must come back to it.
        const QStringList dialog = cycle({}, type, false);
        EXPECT_EQ(walk(d.range.OptSEDate[size_t(type)], int(dialog.size())), dialog.mid(1) << dialog.front());
        d.close();
    }
}

} // namespace
} // namespace tv::screentest
