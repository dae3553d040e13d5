// The compression schedule of the maintenance screen: its parser, its display and its writing.
#include "maintenance_fixture.h"

#include "core/HandleError.h"
#include "core/Numbers.h"

#include <QCoreApplication>
#include <QFocusEvent>

namespace tv::maintenancetest {
namespace {

// The first two tests call the parsing and date functions directly; the others drive the screen
// through its boxes and handlers. A schedule typed there is checked, turned into the next moment,
// confirmed by a question and stored in this server's Services row, from which activation fills
// the boxes and the label again. LastCompressTime and LastCompressFrequency hold the texts put
// back when an entry is refused. Prompts are queued before the handler that shows them, and the
// virtual clock decides which day and minute count as now.
TEST(ScheduleParser, FrequencyAndTimeTexts) {
    struct F {
        const char* text;
        std::optional<double> value;
    };
    // The accepted range is 0 to 2000 with both ends included. Reading stops at a comma, so
    // "1,500" gives 1, while letters after the digits refuse the whole text. Zero is a valid
    // frequency, which is why a refusal is an empty optional and not 0.
    for (const F& c : std::initializer_list<F>{{"1,500", 1.0},
                                               {"1e3", 1000.0},
                                               {"2000", 2000.0},
                                               {" 1.5 ", 1.5},
                                               {"0", 0.0},
                                               {"2001", std::nullopt},
                                               {"-1", std::nullopt},
                                               {"weekly", std::nullopt},
                                               {"12abc", std::nullopt},
                                               {"", std::nullopt}})
        EXPECT_EQ(maintenance::CheckFrequency(QString::fromLatin1(c.text)), c.value) << c.text;

    struct T {
        const char* text;
        const char* shown; // nullptr: refused
    };
    // Without AM or PM the hour is read on the 24-hour clock, so "16:25" is 4:25 PM. A bare "3" is
    // refused, but "3 PM" is enough. A date without a time counts as midnight, and a date the
    // calendar does not have is refused.
    for (const T& c : std::initializer_list<T>{{"16:25", "4:25:00 PM"},
                                               {"3:00", "3:00:00 AM"},
                                               {"7:00:00 pm", "7:00:00 PM"},
                                               {"12:30 AM", "12:30:00 AM"},
                                               {"3 PM", "3:00:00 PM"},
                                               {"1/15/2026", "12:00:00 AM"},
                                               {"2026-01-15 02:15", "2:15:00 AM"},
                                               {"25:00", nullptr},
                                               {"13:00 PM", nullptr},
                                               {"3", nullptr},
                                               {"2/30/2026", nullptr},
                                               {"soon", nullptr}}) {
        const std::optional<QTime> t = maintenance::ParseTimeText(QString::fromLatin1(c.text));
        // A refused text has no time to format, so the loop moves on before the value is read.
        if (!c.shown) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(maintenance::LongTimeText(*t), QLatin1String(c.shown)) << c.text;
    }
}

TEST(ScheduleParser, NextCompressionAndMinuteBoundaries) {
    const QDate jan15(2026, 1, 15);
    EXPECT_EQ(maintenance::NextCompression(jan15, 1, QTime(3, 0)), QDateTime(QDate(2026, 1, 16), QTime(3, 0)));
    EXPECT_EQ(maintenance::NextCompression(jan15, 0, QTime(3, 0)), QDateTime(jan15, QTime(3, 0)));
    // A fraction adds whole days, as the service moves its date on.
    EXPECT_EQ(maintenance::NextCompression(jan15, 1.5, QTime(3, 0)), QDateTime(QDate(2026, 1, 16), QTime(3, 0)));
    // Minute marks passed are counted, not elapsed minutes. From 2:59:59 to 3:04:00 the marks
    // 3:00, 3:01, 3:02, 3:03 and 3:04 are passed, which makes 5 although little more than four
    // minutes go by. A target in the past gives a negative count.
    EXPECT_EQ(maintenance::MinuteBoundaries(QDateTime(jan15, QTime(2, 59, 59)), QDateTime(jan15, QTime(3, 4))), 5);
    EXPECT_EQ(maintenance::MinuteBoundaries(QDateTime(jan15, QTime(3, 0)), QDateTime(jan15, QTime(2, 0))), -60);
}

TEST_F(MaintenanceTest, ActivationShowsTheStoredScheduleOrItsDefaults) {
    // A fresh row: every column Null.
    frmCompactAndDelete& f = open();
    // Null columns give 3 AM, a frequency of 1 and a ticked backup box. With no stored date the
    // label shows the time alone.
    EXPECT_EQ(f.txtCompressTime->text(), QStringLiteral("3:00:00 AM"));
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("1"));
    EXPECT_TRUE(f.cboxCompressBackup->isChecked());
    EXPECT_EQ(f.lblNextCompressionSchedule->text(), QStringLiteral("3:00:00 AM"));

    // Compress and CTime hold different times on purpose: the label must come from Compress and
    // the time box from CTime. The day in CTime is a placeholder, and just its time is shown.
    StatConnection->execute(QStringLiteral("Update Services set Compress = '2026-02-01 04:30:00', CTime = "
                                           "'1899-12-30 16:25:00', CFreq = 7, CBu = 2 where MName = 'PRINTSRV'"));
    f.Form_Activate();
    EXPECT_EQ(f.txtCompressTime->text(), QStringLiteral("4:25:00 PM"));
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("7"));
    EXPECT_FALSE(f.cboxCompressBackup->isChecked()); // only 1 is a backup
    EXPECT_EQ(f.lblNextCompressionSchedule->text(), QStringLiteral("2/1/2026 4:30:00 AM"));
    EXPECT_EQ(f.LastCompressTime, QStringLiteral("4:25:00 PM"));
    EXPECT_EQ(f.LastCompressFrequency, QStringLiteral("7"));
}

TEST_F(MaintenanceTest, AMissingRowIsReportedOncePerActivationAndNeverEndsTheConsole) {
    StatConnection->execute(QStringLiteral("Delete from Services"));
    env.prompts().failOnUnexpected = false;
    const int before = UnhandledErrorCount;
    frmCompactAndDelete& f = open();
    for (int i = 0; i < 5; ++i)
        f.Form_Activate();
    // Opening the screen activates it once and the loop five times more, so six errors are
    // counted.
    EXPECT_EQ(UnhandledErrorCount - before, 6);
    EXPECT_FALSE(env.programEnd().ended);
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("1"));
    EXPECT_EQ(f.lblNextCompressionSchedule->text(), QStringLiteral("3:00:00 AM"));
}

TEST_F(MaintenanceTest, FocusChecksPutTheLastValueBack) {
    frmCompactAndDelete& f = open();
    f.txtCompressFrequency->setText(QStringLiteral("2001"));
    env.prompts().expect(Answer::Ok);
    f.txtCompressFrequency_Validate();
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Invalid Compression Range"));
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("1"));
    f.txtCompressFrequency->setText(QStringLiteral("1e3"));
    f.txtCompressFrequency_Validate();
    // An accepted frequency stays as typed and is not rewritten as 1000. An accepted time, by
    // contrast, is put into the long form, as the next check shows.
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("1e3"));

    f.txtCompressTime->setText(QStringLiteral("16:25"));
    f.txtCompressTime_Validate();
    EXPECT_EQ(f.txtCompressTime->text(), QStringLiteral("4:25:00 PM"));
    f.txtCompressTime->setText(QStringLiteral("25:00"));
    env.prompts().expect(Answer::Ok);
    f.txtCompressTime_Validate();
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("Please place in a valid time in the format HH:MM:SS AM/PM\r\n\r\nHere are a few examples:")));
    // The accepted 4:25 PM has become the value to fall back on, in place of the 3 AM shown at
    // opening.
    EXPECT_EQ(f.txtCompressTime->text(), QStringLiteral("4:25:00 PM"));

    // The box losing the focus runs its handler.
    f.txtCompressFrequency->setText(QStringLiteral("2001"));
    env.prompts().expect(Answer::Ok);
    // The event is sent directly, so the box needs neither a visible window nor the real focus.
    // sendEvent returns after the handler has run, which allows an event on the stack and lets the
    // prompt be checked at once.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(f.txtCompressFrequency, &out);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Invalid Compression Range"));
    // The box goes back to 1 and not to the 1e3 accepted above: passing the focus check does not
    // change the frequency that is put back.
    EXPECT_EQ(f.txtCompressFrequency->text(), QStringLiteral("1"));
}

// One row holds the clock's time, the two texts typed and the moment that must be stored.
// asksFiveMinutes tells whether a second question about a near compression follows the
// confirmation.
struct WriteCase {
    const char* name;
    QTime now;
    const char* frequency;
    const char* time;
    QDateTime next;
    bool asksFiveMinutes;
};

TEST_F(MaintenanceTest, UpdateWritesTheScheduleOnTheVirtualClock) {
    const QDate d(2026, 1, 15);
    // The second question comes when fewer than five minute marks lie ahead. From 2:59:59 to 3:04
    // there are five, so it is not asked; from 3:00 to 3:04 there are four, so it is.
    for (const WriteCase& c : std::initializer_list<WriteCase>{
             {"one day", QTime(10, 0), "1", "3:00:00 AM", QDateTime(d.addDays(1), QTime(3, 0)), false},
             {"fraction", QTime(10, 0), "1.5", "3:00:00 AM", QDateTime(d.addDays(1), QTime(3, 0)), false},
             {"five boundaries", QTime(2, 59, 59), "0", "3:04:00 AM", QDateTime(d, QTime(3, 4)), false},
             {"four boundaries", QTime(3, 0), "0", "3:04:00 AM", QDateTime(d, QTime(3, 4)), true}}) {
        SCOPED_TRACE(c.name);
        setNow(QDateTime(d, c.now));
        frmCompactAndDelete& f = open();
        f.txtCompressFrequency->setText(QString::fromLatin1(c.frequency));
        f.txtCompressTime->setText(QString::fromLatin1(c.time));
        f.cboxCompressBackup->setChecked(false);
        env.prompts().expect(Answer::Yes, [&](const PromptRecord& p) {
            EXPECT_EQ(p.title, QStringLiteral("Verify Compression Change"));
            EXPECT_EQ(p.text, QStringLiteral("The next compression will occur at:") +
                                  maintenance::GeneralDateText(c.next) + QStringLiteral("\r\nIs this correct?"));
        });
        // Answering No keeps the console running. The new schedule must be stored all the same, as
        // the checks below apply to this case too.
        if (c.asksFiveMinutes)
            env.prompts().expect(Answer::No);
        f.cmdCompress_Click();
        // An unasked question would leave its answer in the queue, so this shows that the expected
        // questions really came.
        EXPECT_EQ(env.prompts().remaining(), 0);
        EXPECT_EQ(stat(QStringLiteral("Compress")).toString(), db::dateTimeToText(c.next));
        EXPECT_EQ(stat(QStringLiteral("CTime")).toString(),
                  QStringLiteral("1899-12-30 ") + c.next.time().toString(QStringLiteral("HH:mm:ss")));
        // The frequency is stored with its fraction, 1.5, although the next date moved on by one
        // whole day.
        EXPECT_DOUBLE_EQ(stat(QStringLiteral("CFreq")).toDouble(),
                         LeadingNumber(QString::fromLatin1(c.frequency), NumberReading::Plain));
        EXPECT_EQ(stat(QStringLiteral("CBu")).toInt(), 0);
        EXPECT_EQ(f.lblNextCompressionSchedule->text(), maintenance::GeneralDateText(c.next));
        EXPECT_FALSE(env.programEnd().ended);
        // The next round then opens a new screen, after its own clock has been set.
        Forms::unload(f);
    }
}

TEST_F(MaintenanceTest, APastCompressionAsksToCloseAndYesEndsTheConsole) {
    for (bool statOpen : {true, false}) {
        SCOPED_TRACE(statOpen);
        // Ending the console in the first round closes the databases, so the second round has to
        // open them again.
        if (!StatConnection || !StatConnection->isOpen())
            OpenDatabase();
        env.programEnd().ended = false;
        frmCompactAndDelete& f = open();
        f.txtCompressFrequency->setText(QStringLiteral("0"));
        f.txtCompressTime->setText(QStringLiteral("8:00:00 AM")); // now is 10:00
        // The connection is closed after the screen has opened, so activation still finds its row
        // and the command alone meets the closed database.
        if (!statOpen)
            StatConnection->close();
        env.prompts().expect(Answer::Yes).expect(Answer::Yes, [](const PromptRecord& p) {
            EXPECT_EQ(p.title, QStringLiteral("Compression In Less Than 5 Minutes"));
        });
        // This message is queued last because it comes after both questions. It does not stop the
        // console from ending.
        if (!statOpen)
            env.prompts().expect(Answer::Ok, [](const PromptRecord& p) {
                EXPECT_EQ(p.title, QStringLiteral("Not connected to Services Database."));
            });
        f.cmdCompress_Click();
        EXPECT_TRUE(env.programEnd().ended);
        EXPECT_FALSE(MainConnection && MainConnection->isOpen());
    }
    // Written by the first round.
    db::Connection c;
    // The program's own connections are closed by now, so the stored row is read through a
    // separate one.
    c.open(env.dbFolder() + QStringLiteral("stat.mdb"), db::Mode::ShareDenyNone);
    db::Recordset rs = c.query(QStringLiteral("Select Compress from Services where MName = 'PRINTSRV'"));
    EXPECT_EQ(rs.getText(0), QStringLiteral("2026-01-15 08:00:00"));
}

TEST_F(MaintenanceTest, UpdateInsertsAMissingRowReportsAFailedWriteAndRefusesAnInvalidTime) {
    frmCompactAndDelete& f = open();
    // The row goes after activation, so the boxes still hold 3 AM and 1. On 15 January that makes
    // the 16th at 3:00, written into a new row whose StartPending is 1.
    StatConnection->execute(QStringLiteral("Delete from Services"));
    env.prompts().expect(Answer::Yes);
    f.cmdCompress_Click();
    EXPECT_EQ(stat(QStringLiteral("Compress")).toString(), QStringLiteral("2026-01-16 03:00:00"));
    EXPECT_EQ(stat(QStringLiteral("StartPending")).toInt(), 1);

    // A Services table without the schedule columns: reported, and the label keeps what is stored.
    StatConnection->execute(QStringLiteral("Drop Table Services"));
    StatConnection->execute(QStringLiteral("Create Table Services (MName char(100), StartPending int, StartAck int, "
                                           "StopPending int, StopAck int)"));
    const QString shown = f.lblNextCompressionSchedule->text();
    f.txtCompressFrequency->setText(QStringLiteral("3"));
    env.prompts().expect(Answer::Yes).expect(Answer::Ok, [](const PromptRecord& p) {
        EXPECT_TRUE(p.text.startsWith(QStringLiteral("The compression schedule could not be stored")));
    });
    f.cmdCompress_Click();
    EXPECT_EQ(f.lblNextCompressionSchedule->text(), shown);

    // A time never entered and not valid: the time message, nothing asked or written.
    f.txtCompressTime->setText(QStringLiteral("later"));
    // A single answer is queued, for the time message. The confirmation would need another, so the
    // command must stop before asking it.
    env.prompts().expect(Answer::Ok);
    f.cmdCompress_Click();
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("Please place in a valid time")));
    EXPECT_EQ(f.txtCompressTime->text(), f.LastCompressTime);
}

TEST_F(MaintenanceTest, MenuItemAndToolbarButtonOpenTheScreen) {
    frmMainMenu& m = Forms::get<frmMainMenu>();
    m.ChangeMenuItemsState();
    EXPECT_TRUE(m.mnuCompactionOptions->isEnabled());
    EXPECT_EQ(m.mnuCompactionOptions->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_TRUE(m.ToolbarButton(6)->isEnabled());
    m.ToolbarButton(6)->trigger();
    ASSERT_TRUE(Forms::isLoaded<frmCompactAndDelete>());
    frmCompactAndDelete& f = Forms::get<frmCompactAndDelete>();
    EXPECT_EQ(f.dtpDeleteFrom->date(), QDate(2026, 1, 15));
    // isVisibleTo tells whether a control would show if the screen itself were shown, so the count
    // does not depend on the window. Controls that are not widgets and those whose names start
    // with Image are left out of the hidden count but are part of the 34. Adding, removing or
    // hiding a control changes these numbers.
    int hidden = 0;
    for (const Control& c : f.controls())
        if (auto* w = qobject_cast<QWidget*>(c.object.data());
            w && !w->isVisibleTo(&f) && !c.name().startsWith(QLatin1String("Image")))
            ++hidden;
    EXPECT_EQ(f.controls().size(), 34u);
    EXPECT_EQ(hidden, 11);
}

} // namespace
} // namespace tv::maintenancetest
