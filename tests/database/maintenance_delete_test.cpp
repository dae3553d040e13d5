// Deleting the print jobs of a range of whole days from the maintenance screen.
#include "maintenance_fixture.h"

#include "core/HandleError.h"
#include "support/DateBoxTyping.h"
#include "windows/frmWaiting.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace tv::maintenancetest {
namespace {

// These tests write jobs straight into PrintJobs, run the screen's delete command with queued
// answers and read back the stamps that are left. The two date boxes carry the range into the
// command, which asks for confirmation, deletes in batches of deleteBatch and reports through
// frmWaiting. Answers have to be queued before the command runs, because it returns after the
// whole dialogue is over. Several tests also check that the main window is enabled again
// afterwards, whether the jobs were deleted, kept or partly deleted.
class DeleteTest : public MaintenanceTest {
protected:
    // UIDs are numbered from 1 on each call, so the third stamp gets UID '3', which the failure
    // test relies on. A second call on a table that still holds jobs would repeat UIDs, so the
    // looping tests empty it first.
    void jobs(const QStringList& stamps) {
        db::Command c(*MainConnection, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, "
                                                      "PrinterUsed, PagesPrinted) values (?, ?, 'ann', 'Laser', 1)"));
        int n = 0;
        for (const QString& s : stamps) {
            c.bind(0, QString::number(++n)).bind(1, s);
            c.execute();
        }
    }
    // The stamps are written year first with fixed widths, so their text order is their time
    // order. Expected lists must be given in ascending order to match.
    QStringList left() {
        QStringList out;
        for (db::Recordset rs =
                 MainConnection->query(QStringLiteral("Select PDateTimeStamp from PrintJobs order by PDateTimeStamp"));
             !rs.eof(); rs.moveNext())
            out << rs.getText(0);
        return out;
    }
    // Deletes from..to with the question answered Yes.
    void remove(frmCompactAndDelete& f, QDate from, QDate to) {
        f.dtpDeleteFrom->setDate(from);
        f.dtpDeleteTo->setDate(to);
        env.prompts().expect(Answer::Yes, [](const PromptRecord& p) {
            EXPECT_EQ(p.title, QStringLiteral("Confirm Delete Database Operation"));
        });
        f.cmdDeleteDatabases_Click();
        EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
    }
};

TEST_F(DeleteTest, WholeDaysAreDeletedAndTheEndIsTheStartOfTheNextDay) {
    const QStringList all = {QStringLiteral("2026-01-09 23:59:59"), QStringLiteral("2026-01-10 00:00:00"),
                             QStringLiteral("2026-01-10 12:00:00"), QStringLiteral("2026-01-10 23:59:59"),
                             QStringLiteral("2026-01-11 00:00:00")};
    struct C {
        const char* name;
        QDate from, to;
        QStringList kept;
    };
    // The range runs from the first day's midnight up to, but not including, the midnight after
    // the last day. For the 10th alone that leaves 23:59:59 on the 9th and 00:00:00 on the 11th.
    // With the 11th as start and the 10th as end, both limits are midnight of the 11th, so nothing
    // goes.
    const QDate d(2026, 1, 10);
    for (const C& c : std::initializer_list<C>{{"same day", d, d, {all[0], all[4]}},
                                               {"start after end", d.addDays(1), d, all},
                                               {"two days", d.addDays(-1), d, {all[4]}}}) {
        SCOPED_TRACE(c.name);
        MainConnection->execute(QStringLiteral("Delete from PrintJobs"));
        jobs(all);
        frmCompactAndDelete& f = open();
        remove(f, c.from, c.to);
        EXPECT_EQ(left(), c.kept);
    }
}

TEST_F(DeleteTest, FirstOpeningDeletesTodayAndShowsTheProgress) {
    jobs({QStringLiteral("2026-01-15 08:00:00"), QStringLiteral("2026-01-15 09:00:00"),
          QStringLiteral("2026-01-15 10:00:00"), QStringLiteral("2026-01-14 10:00:00")});
    frmCompactAndDelete& f = open();
    // With batches of two, the three jobs of the 15th go as two and then one, which gives the two
    // progress texts checked below. The date boxes are left as the screen set them.
    f.deleteBatch = 2;
    QStringList shown;
    // The progress texts replace one another in the same label, so they are collected while the
    // command is processing events.
    static_cast<VirtualClock&>(*platform().clock).onProcessEvents = [&] {
        if (Forms::isLoaded<frmWaiting>())
            shown << Forms::get<frmWaiting>().lblInfo->text();
    };
    env.prompts().expect(Answer::Yes, [](const PromptRecord& p) {
        EXPECT_EQ(p.text, QStringLiteral("You have chosen to delete all entries in the database for the period:\r\n\r\n"
                                         "\t\t          Jan 15, 2026\r\n\t\t                  to\r\n\t\t          "
                                         "Jan 15, 2026\r\n\r\nIs this correct?"));
    });
    f.cmdDeleteDatabases_Click();
    EXPECT_EQ(left(), QStringList{QStringLiteral("2026-01-14 10:00:00")});
    EXPECT_TRUE(shown.contains(QStringLiteral("2 of 3 print jobs deleted.")));
    EXPECT_TRUE(shown.contains(QStringLiteral("3 of 3 print jobs deleted.")));
    EXPECT_EQ(shown.last(), QStringLiteral("Deletions Completed."));
}

TEST_F(DeleteTest, DaylightSavingDaysAreWholeCalendarDays) {
    // The zone is switched for the whole process, and tzset() makes the C library take it up
    // before any day limits are worked out.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct C {
        QDate day;
        QStringList stamps, kept;
    };
    for (const C& c :
         std::initializer_list<C>{// 23 hours: 24 hours on would take 00:30 of the next day.
                                  {QDate(2026, 3, 29),
                                   {QStringLiteral("2026-03-29 23:30:00"), QStringLiteral("2026-03-30 00:30:00")},
                                   {QStringLiteral("2026-03-30 00:30:00")}},
                                  // 25 hours: 24 hours on would keep 23:30.
                                  {QDate(2026, 10, 25),
                                   {QStringLiteral("2026-10-25 23:30:00"), QStringLiteral("2026-10-26 00:00:00")},
                                   {QStringLiteral("2026-10-26 00:00:00")}}}) {
        MainConnection->execute(QStringLiteral("Delete from PrintJobs"));
        jobs(c.stamps);
        frmCompactAndDelete& f = open();
        remove(f, c.day, c.day);
        EXPECT_EQ(left(), c.kept) << c.day.toString().toStdString();
    }
    // Without this the tests that follow in the same process would run on Berlin time.
    qputenv("TZ", "UTC");
    tzset();
}

TEST_F(DeleteTest, NoDeletesNothingAndAnOpenWaitWindowStopsTheCommand) {
    jobs({QStringLiteral("2026-01-15 08:00:00")});
    frmCompactAndDelete& f = open();
    env.prompts().expect(Answer::No);
    f.cmdDeleteDatabases_Click();
    EXPECT_EQ(left().size(), 1);
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());

    // The wait window is already loaded when the command starts. Even after Yes the job stays and
    // the window is left loaded, so the command does not close a window it did not open.
    Forms::get<frmWaiting>();
    env.prompts().expect(Answer::Yes);
    f.cmdDeleteDatabases_Click();
    EXPECT_EQ(left().size(), 1);
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
    EXPECT_TRUE(Forms::isLoaded<frmWaiting>());
    Forms::unload<frmWaiting>();
}

TEST_F(DeleteTest, AMissingTableIsPassedOver) {
    MainConnection->execute(QStringLiteral("Drop Table PrintJobs"));
    const int before = UnhandledErrorCount;
    // The one queued answer is for the confirmation. A missing table must add no error to the
    // count and still leave the main window enabled.
    remove(open(), QDate(2026, 1, 15), QDate(2026, 1, 15));
    EXPECT_EQ(UnhandledErrorCount, before);
}

TEST_F(DeleteTest, AFailureAfterOneBatchSaysHowManyWentAndKeepsTheRest) {
    jobs({QStringLiteral("2026-01-15 08:00:00"), QStringLiteral("2026-01-15 09:00:00"),
          QStringLiteral("2026-01-15 10:00:00"), QStringLiteral("2026-01-15 11:00:00"),
          QStringLiteral("2026-01-15 12:00:00")});
    // The third job cannot be deleted (as a full disk or a lost share would refuse a page).
    MainConnection->execute(QStringLiteral("Create Trigger Refuse Before Delete On PrintJobs When old.UID = '3' "
                                           "Begin Select Raise(Abort, 'disk I/O error'); End"));
    frmCompactAndDelete& f = open();
    // The first batch of two is deleted and stays deleted. The next one meets job 3 and fails, so
    // three of the five jobs are left.
    f.deleteBatch = 2;
    // The error report shows messages that are not queued here, and they must not fail the test.
    env.prompts().failOnUnexpected = false; // the error report
    env.prompts().expect(Answer::Yes);
    const int before = UnhandledErrorCount;
    f.cmdDeleteDatabases_Click();
    EXPECT_EQ(UnhandledErrorCount, before + 1);
    EXPECT_TRUE(env.prompts().messageTexts().contains(
        QStringLiteral("2 of 5 print jobs of these dates were deleted before the error. Deleting the same dates again "
                       "removes the rest.")));
    EXPECT_EQ(left().size(), 3);
    EXPECT_TRUE(Forms::mainForm()->widget()->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
}

// A range typed as an operator types it, a click on each box's month and the date with dashes, then the Delete
// button clicked: the question names the days typed, and exactly the jobs of those days go, from the first's
// midnight to the end of the last.
TEST_F(DeleteTest, ARangeTypedAfterAClickDeletesExactlyItsDays) {
    QWidget* main = Forms::mainForm()->widget();
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    // The stamps outside the range catch a misread date. If the To box kept the 12 of its earlier
    // date as the month, the range would reach 6 December 2025 and take that day's job; the last
    // stamp lies on the day both boxes held before the typing.
    const QStringList before = {QStringLiteral("2025-06-06 23:59:59")},
                      in = {QStringLiteral("2025-06-07 00:00:00"), QStringLiteral("2025-06-20 12:00:00"),
                            QStringLiteral("2025-07-06 23:59:59")},
                      after = {QStringLiteral("2025-07-07 00:00:00"), QStringLiteral("2025-12-06 12:00:00"),
                               QStringLiteral("2025-12-07 12:00:00"), QStringLiteral("2026-12-17 08:00:00")};
    jobs(before + in + after);
    frmCompactAndDelete& f = open();
    f.dtpDeleteFrom->setDate(QDate(2026, 12, 17));
    f.dtpDeleteTo->setDate(QDate(2026, 12, 17));
    ClickPart(f.dtpDeleteFrom, 0);
    QTest::keyClicks(f.dtpDeleteFrom, QStringLiteral("6-7-2025"));
    ClickPart(f.dtpDeleteTo, 0);
    QTest::keyClicks(f.dtpDeleteTo, QStringLiteral("7-6-2025"));
    env.prompts().expect(Answer::Yes, [](const PromptRecord& p) {
        EXPECT_EQ(p.title, QStringLiteral("Confirm Delete Database Operation"));
        EXPECT_TRUE(p.text.contains(QStringLiteral("Jun 07, 2025")) && p.text.contains(QStringLiteral("Jul 06, 2025")))
            << p.text.toStdString();
    });
    // No Tab or Enter follows the typing, so the date in the To box must already count when the
    // button is clicked.
    QTest::mouseClick(f.cmdDeleteDatabases, Qt::LeftButton);
    EXPECT_EQ(left().join(QStringLiteral(", ")).toStdString(),
              (before + after).join(QStringLiteral(", ")).toStdString());
}

} // namespace
} // namespace tv::maintenancetest
