// The print-record collector with a fake source, and the saved event-log reader on files written in tests.
#include "support/EvtWriter.h"
#include "support/TestEnv.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "database/PushDatatoSQL.h"
#include "database/modEvtLogging.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tv {
namespace {

// Hands out the prepared records in vector order and filters nothing. When a test expects an old
// or unrelated record to be left out, the choice must therefore come from the collector and not
// from its source.
class FakeSource : public EventRecordSource {
public:
    std::vector<EventRecord> records;
    bool opens = true;
    size_t at = 0;
    bool open() override { return opens; }
    bool next(EventRecord& r) override {
        if (at >= records.size())
            return false;
        // The record is copied and the position moves on, so each record is given once. A source
        // that has run out keeps answering false, because at stays equal to records.size().
        r = records[at++];
        return true;
    }
};

// The defaults give the source and event ID of a record the collector stores. A test overrides one
// of them to get a record that has to be passed over.
EventRecord Print(uint32_t time, const QStringList& strings, const QString& source = QStringLiteral("Print"),
                  uint32_t id = kPrintEventId) {
    return EventRecord{time, id, source, strings};
}
// The strings are in the order the collector reads them by position: job, document, user, printer,
// a fifth string, size, pages. The parameters stand in another order, with the document last, so
// check both when adding an argument.
QStringList Job(const QString& job, const QString& printer, const QString& size = QStringLiteral("2048"),
                const QString& pages = QStringLiteral("3"), const QString& doc = QStringLiteral("report.pdf")) {
    return {job, doc, QStringLiteral("ann"), printer, QStringLiteral("usb"), size, pages};
}

constexpr uint32_t kJan = 1768471200; // 2026-01-15 10:00:00 UTC
constexpr uint32_t kJul = 1784109600; // 2026-07-15 10:00:00 UTC

class CollectorTest : public EnvTest {
protected:
    db::Connection plog;
    // What the next collect() will see. Tests may append to it between two runs, which imitates a
    // log that keeps its old records and grows.
    std::vector<EventRecord> feed;

    void SetUp() override {
        // The plog.mdb opened next must exist first. A fatal failure here keeps the test body from
        // running at all.
        ASSERT_TRUE(env.installDatabases());
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        // Front.Desk is entered twice on purpose. A printer may have several PrintCost rows, and
        // its job must still be stored once. The dot in its name also shows how a table name is
        // altered.
        plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('Laser 1', 1), "
                                    "('Front.Desk', 1), ('Front.Desk', 2)"));
        // 4096 bytes per page for Laser 1 is the figure behind the page estimates below.
        // Front.Desk gets none, so that the missing figure can be tested as well.
        plog.execute(QStringLiteral("Insert into BPPA values ('Laser 1', 4096)"));
    }

    // Runs one whole collection with a new PushDatatoSQL, so nothing but the database carries over
    // from an earlier call: the stored position, the job tables and the printer lists. The counts
    // returned are those of this run alone.
    PushDatatoSQL::Counts collect(bool live, bool whole, bool approximate = false, int commitEvery = 4000) {
        PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), approximate});
        p.commitEvery = commitEvery;
        // Replaces the real log by a FakeSource. Each opening gets its own copy of feed, starting
        // at the first record again, so a second collect() replays everything the first one saw.
        p.openSource = [this](bool, const QString&) {
            auto s = std::make_unique<FakeSource>();
            s->records = feed;
            return s;
        };
        QString source;
        p.PipeDatatoSQL(live, source, whole);
        return p.counts();
    }
    // Gives one string per row, the columns joined by a bar, in the order of insertion. A table
    // that does not exist gives the single entry "(no table)", which a test can tell from the
    // empty list of a table without rows.
    QStringList rows(const QString& table, const QString& columns = QStringLiteral("UID")) {
        QStringList out;
        try {
            for (db::Recordset rs =
                     plog.query(QStringLiteral("Select %1 from [%2] order by rowid").arg(columns, table));
                 !rs.eof(); rs.moveNext()) {
                QStringList r;
                for (int i = 0; i < rs.fieldCount(); ++i)
                    r << rs.value(i).toString();
                out << r.join(QLatin1Char('|'));
            }
        } catch (const db::Error&) {
            out << QStringLiteral("(no table)");
        }
        return out;
    }
    // Tells three states apart: the stored time, a table without a row for PRINTSRV, and no table
    // at all. The last one shows that no live log was ever collected into this database.
    QVariant timePtr() {
        try {
            db::Recordset rs = plog.query(QStringLiteral("Select TimePtr from LastTimeWritten where MName='PRINTSRV'"));
            return rs.eof() ? QVariant(QStringLiteral("(no row)")) : rs.value(0);
        } catch (const db::Error&) {
            return QStringLiteral("(no table)");
        }
    }
};

TEST_F(CollectorTest, ALiveLogGoesOnAfterTheStoredTimeAndAWholeReadingIgnoresIt) {
    // Jobs 7 and 8 are to be stored. The third record has another source and event ID, so it is no
    // print job, but it is the newest and so sets the stored position.
    feed = {Print(kJan, Job("7", "Laser 1")), Print(kJan + 60, Job("8", "Front.Desk")),
            Print(kJan + 90, Job("9", "Laser 1"), QStringLiteral("EventLog"), 6005)};
    collect(true, false);
    EXPECT_EQ(rows(QStringLiteral("Laser 1")), QStringList{QStringLiteral("1768471200:7")});
    // The dot of Front.Desk becomes º in the table name. The single row also shows that the two
    // PrintCost entries did not double the job.
    EXPECT_EQ(rows(QStringLiteral("FrontºDesk")), QStringList{QStringLiteral("1768471260:8")});
    EXPECT_EQ(timePtr().toLongLong(), kJan + 90); // the last record of any source

    // Written in the same second as the stored time: not taken. Later: taken.
    feed.push_back(Print(kJan + 90, Job("10", "Laser 1")));
    feed.push_back(Print(kJan + 91, Job("11", "Laser 1")));
    // The source replays all five records. Jobs 7 and 8 and the foreign record lie at or before
    // the stored kJan + 90, and so does job 10. Job 11, one second later, is the one that is
    // added.
    collect(true, false);
    EXPECT_EQ(rows(QStringLiteral("Laser 1")).size(), 2);
    EXPECT_EQ(timePtr().toLongLong(), kJan + 91);

    // The whole log: everything again (stored jobs are not doubled), the position kept.
    plog.execute(QStringLiteral("Update LastTimeWritten set TimePtr = 5"));
    // Position 5 lies before every record, so a run that wrote the position would show. Jobs 7, 8
    // and 11 are already there and make the three duplicates; job 10, passed over before, is now
    // stored and brings Laser 1 to three rows.
    const auto n = collect(true, true);
    EXPECT_EQ(rows(QStringLiteral("Laser 1")).size(), 3);
    EXPECT_EQ(n.duplicates, 3);
    EXPECT_EQ(timePtr().toLongLong(), 5);
}

TEST_F(CollectorTest, PrintCostDecidesWhatIsStored) {
    // Each record but the second fails one condition: a printer not in PrintCost, the source
    // written "print" in small letters, and event ID 10. The source is thus compared with regard
    // to case, the printer's name without.
    feed = {Print(kJan, Job("1", "Unknown")), Print(kJan + 1, Job("2", "laser 1")),
            Print(kJan + 2, Job("3", "Laser 1"), QStringLiteral("print")),
            Print(kJan + 3, Job("4", "Laser 1"), QStringLiteral("Print"), 10)};
    collect(true, false);
    // The printer's name matches without regard to case; the table is named as the record names it.
    EXPECT_EQ(rows(QStringLiteral("laser 1")), QStringList{QStringLiteral("1768471201:2")});
    EXPECT_EQ(rows(QStringLiteral("Unknown")), QStringList{QStringLiteral("(no table)")});

    // No printers: nothing read, the position untouched.
    plog.execute(QStringLiteral("Delete from PrintCost"));
    // LastTimeWritten has its row from the collection above. Setting it to 1 makes the new record
    // later than the position, so only the empty PrintCost can be the reason that the position
    // stays.
    plog.execute(QStringLiteral("Update LastTimeWritten set TimePtr = 1"));
    feed = {Print(kJan + 10, Job("5", "Laser 1"))};
    collect(true, false);
    EXPECT_EQ(timePtr().toLongLong(), 1);
}

TEST_F(CollectorTest, FieldsPagesAndKeys) {
    struct C {
        const char* name;
        QStringList strings;
        bool approximate;
        const char* row; // DocNumber|PagesPrinted|DocName|PrintUser
    };
    // With the switch on, a page count of 0 is worked out from the size: 10000 / 4096 is about 2.4
    // and gives 2, while 1000 / 4096 is below one and is raised to 1. With the switch off it
    // becomes 1. Job numbers and page counts stop at 65000, and "70000x" is read up to its first
    // character that is no digit. A record with only four strings has no size or pages and counts
    // one page.
    const std::initializer_list<C> cases = {
        {"pages given", Job("1234", "Laser 1", "10000", "3"), false, "1234|3|report.pdf|ann"},
        {"no pages, switch off", Job("2", "Laser 1", "10000", "0"), false, "2|1|report.pdf|ann"},
        {"no pages, 10000 bytes", Job("3", "Laser 1", "10000", "0"), true, "3|2|report.pdf|ann"},
        {"no pages, 1000 bytes", Job("4", "Laser 1", "1000", "0"), true, "4|1|report.pdf|ann"},
        {"long job number", Job("70000x", "Laser 1"), false, "65000|3|report.pdf|ann"},
        {"huge page count", Job("5", "Laser 1", "1", "9999999"), false, "5|65000|report.pdf|ann"},
        {"quotes", Job("6", "Laser 1", "1", "1", QStringLiteral("O'Brien's '")), false, "6|1|O'Brien's '|ann"},
        {"four strings",
         {QStringLiteral("7"), QStringLiteral("memo"), QStringLiteral("bo"), QStringLiteral("Laser 1")},
         false,
         "7|1|memo|bo"},
    };
    uint32_t t = kJan;
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the printer's table, so the one row found afterwards is its own
        // and the collector has to create the table again.
        plog.execute(QStringLiteral("Drop Table If Exists [Laser 1]"));
        // The time goes up with every case, which keeps the keys apart, since a key is made of the
        // time and the job.
        feed = {Print(++t, c.strings)};
        collect(false, false, c.approximate);
        EXPECT_EQ(rows(QStringLiteral("Laser 1"), QStringLiteral("DocNumber, PagesPrinted, DocName, PrintUser")),
                  QStringList{QLatin1String(c.row)});
    }
    // A saved file leaves LastTimeWritten alone.
    EXPECT_EQ(timePtr(), QVariant(QStringLiteral("(no table)")));
}

TEST_F(CollectorTest, AJobNumberIsBoundAndTheKeyIsStoredWhole) {
    // A table for the hostile job text to aim at. It is empty, so a count of 0 at the end shows
    // that it still exists; had it been dropped, rows() would give "(no table)".
    plog.execute(QStringLiteral("Create Table x (a int)"));
    feed = {Print(kJan, Job("1'; drop table x;--", "Laser 1")), Print(kJan + 1, Job("12345", "Laser 1"))};
    collect(false, false);
    // The key is the time, a colon and the first ten characters of the job string, quote included:
    // "1'; drop t". DocNumber takes the leading number of the same string, here 1.
    EXPECT_EQ(rows(QStringLiteral("Laser 1"), QStringLiteral("UID, DocNumber")),
              (QStringList{QStringLiteral("1768471200:1'; drop t|1"), QStringLiteral("1768471201:12345|12345")}));
    EXPECT_EQ(rows(QStringLiteral("x"), QStringLiteral("count(*)")), QStringList{QStringLiteral("0")});
}

TEST_F(CollectorTest, TimesUseTheOffsetAtEachRecord) {
    EXPECT_EQ(EventTimeToDate(0), QDate(1970, 1, 1));
    // Day 59 counted from 1 January as day 0 is 29 February in the leap year 2024 and 1 March in
    // 2025, so the pair catches a wrong leap year rule.
    EXPECT_EQ(EventTimeToDate(QDate(1970, 1, 1).daysTo(QDate(2024, 1, 1)) * 86400 + 59 * 86400), QDate(2024, 2, 29));
    EXPECT_EQ(EventTimeToDate(QDate(1970, 1, 1).daysTo(QDate(2025, 1, 1)) * 86400 + 59 * 86400), QDate(2025, 3, 1));
    // The bias is in minutes and is what must be added to local time to get UTC: 0 here, negative
    // east of Greenwich. These two lines count on the process running in UTC.
    EXPECT_EQ(GetTimeZoneBias(kJan), 0);
    EXPECT_EQ(GetTimeZoneBias(kJul), 0); // no daylight saving: the zone's bias all year

    qputenv("TZ", "Europe/Berlin");
    // The C library reads TZ again only when told to, so each change of the variable is followed
    // by this call.
    tzset();
    EXPECT_EQ(GetTimeZoneBias(kJan), -60);
    EXPECT_EQ(GetTimeZoneBias(kJul), -120);
    // 23:30 UTC in July is the next day in Berlin.
    feed = {Print(kJan, Job("1", "Laser 1")), Print(kJul + 13 * 3600 + 1800, Job("2", "Laser 1"))};
    collect(false, false);
    // PTimeStamp is the record's time moved by its own offset, 3600 seconds in January and 7200 in
    // July. PDateTimeStamp is the local day at midnight; the July job, at 01:30 in Berlin, falls
    // on the 16th.
    EXPECT_EQ(rows(QStringLiteral("Laser 1"), QStringLiteral("PTimeStamp, PDateTimeStamp")),
              (QStringList{QStringLiteral("%1|2026-01-15 00:00:00").arg(kJan + 3600),
                           QStringLiteral("%1|2026-07-16 00:00:00").arg(kJul + 13 * 3600 + 1800 + 7200)}));
    // TZ belongs to the whole process, and the other tests expect UTC. The checks above are EXPECT
    // and not ASSERT, so a failure among them does not leave the test before this is put back.
    qputenv("TZ", "UTC");
    tzset();
}

TEST_F(CollectorTest, AFailedInsertIsReportedOnceAndThePositionStaysAtTheLastStoredJob) {
    feed = {Print(kJan, Job("1", "Laser 1"))};
    // Makes the table of Laser 1, which the trigger below needs to exist, and sets the position to
    // kJan.
    collect(true, false);
    // Lets the database itself refuse job 5 and no other, so the failure comes in the middle of a
    // run and from a real insert.
    plog.execute(QStringLiteral("Create Trigger Refuse Before Insert On [Laser 1] When new.DocNumber = 5 Begin "
                                "Select Raise(Abort, 'disk I/O error'); End"));
    feed = {Print(kJan + 1, Job("2", "Laser 1")), Print(kJan + 2, Job("3", "Laser 1")),
            Print(kJan + 3, Job("4", "Laser 1")), Print(kJan + 4, Job("5", "Laser 1")),
            Print(kJan + 5, Job("6", "Laser 1"))};
    env.prompts().failOnUnexpected = false;
    // The counter is global and may already have been raised by earlier tests, so only its growth
    // is compared.
    const int before = UnhandledErrorCount;
    // With a commit after every two, jobs 2 and 3 are kept together with the position kJan + 2.
    // Job 4 is then inserted, job 5 fails and takes job 4 back with it, and job 6 is not stored.
    // Because the position stays behind job 4, a later live run can still find jobs 4 to 6.
    const auto n = collect(true, false, false, 2);
    EXPECT_EQ(UnhandledErrorCount, before + 1);
    EXPECT_EQ(rows(QStringLiteral("Laser 1")).size(), 3); // 1, and 2 and 3 committed with their position
    EXPECT_EQ(n.stored, 2);                               // 4 went with its batch
    EXPECT_EQ(timePtr().toLongLong(), kJan + 2);
}

// A printer named like one of the console's own tables would write into that table, and one named like a memorized
// report's table ("mmr" and a name) would lose its jobs to a report memorized later under that name: each is
// refused once, in one line, counted apart from the printers PrintCost does not know, and the other printers'
// jobs are stored.
TEST_F(CollectorTest, APrinterNamedLikeAConsoleTableIsRefusedOnce) {
    plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('PrintJobs', 1), "
                                "('mmrMonthly', 1), ('LastTimeWritten', 1)"));
    // Names are compared without regard to case: printjobs and MMRMonthly count as refused but
    // bring no second message. Six of the eight records are refused (1, 3, 4, 5, 6 and 8), job 7
    // is skipped as unknown and job 2 is stored.
    feed = {Print(kJan, Job("1", "PrintJobs")),           Print(kJan + 1, Job("2", "Laser 1")),
            Print(kJan + 2, Job("3", "printjobs")),       Print(kJan + 3, Job("4", "mmrMonthly")),
            Print(kJan + 4, Job("5", "LastTimeWritten")), Print(kJan + 5, Job("6", "PrintJobs")),
            Print(kJan + 6, Job("7", "Stranger")),        Print(kJan + 7, Job("8", "MMRMonthly"))};
    env.prompts().expect(Answer::Ok).expect(Answer::Ok).expect(Answer::Ok);
    const auto n = collect(true, false);
    EXPECT_EQ(
        env.prompts().messageTexts(),
        (QStringList{QStringLiteral("The jobs of the printer PrintJobs are not collected: their table would be "
                                    "the database's own table PrintJobs."),
                     QStringLiteral("The jobs of the printer mmrMonthly are not collected: their table would be "
                                    "named 'mmrMonthly', and names beginning with \"mmr\" are kept for the tables "
                                    "of the memorized reports."),
                     QStringLiteral("The jobs of the printer LastTimeWritten are not collected: their table "
                                    "would be the database's own table LastTimeWritten.")}));
    EXPECT_EQ(n.stored, 1);
    EXPECT_EQ(n.refused, 6);
    EXPECT_EQ(n.skipped, 1);
    EXPECT_EQ(rows(QStringLiteral("Laser 1")), QStringList{QStringLiteral("1768471201:2")});
    // The empty list means that the console's own table is there and got no row. For mmrMonthly
    // the next line expects that no table was made at all.
    EXPECT_EQ(rows(QStringLiteral("PrintJobs")), QStringList());
    EXPECT_EQ(rows(QStringLiteral("mmrMonthly")), QStringList{QStringLiteral("(no table)")});
    // The last record is a refused one, and the position still moves to it, so refused jobs are
    // not read again by the next live run.
    EXPECT_EQ(timePtr().toLongLong(), kJan + 7);
}

TEST_F(CollectorTest, ALogThatCannotBeOpenedIsSaidSo) {
    // openSource is left as it is here, so the collector goes to its own way of opening a log and
    // meets a file that does not exist.
    PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), false});
    bool live = false, whole = false;
    QString file = env.root() + QStringLiteral("missing.evt");
    env.prompts().expect(Answer::Ok);
    p.PipeDatatoSQL(live, file, whole);
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("Unable to collect data.  Please check the name of the Server or File."));
}

// A zero page count estimated from the printer's bytes per page; at least 1, and 1 without a usable figure.
TEST_F(CollectorTest, ApproximatePagesFromBPPA) {
    plog.execute(QStringLiteral("Insert into BPPA values ('Zero', 0)"));
    // The printer is found in BPPA without regard to case or trailing blanks, as "laser 1  "
    // shows. A missing figure, a figure of 0 and an empty size each end in one page.
    const struct {
        const char *size, *printer;
        int64_t pages;
    } cases[] = {
        // 12287.6 bytes count as 12288, three pages of 4096; Front.Desk has no figure.
        {"10000", "Laser 1", 2},    {"1000", "Laser 1", 1}, {"12287.6", "Laser 1", 3}, {"10000", "laser 1  ", 2},
        {"10000", "Front.Desk", 1}, {"10000", "Zero", 1},   {"", "Laser 1", 1},
    };
    PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), true});
    for (const auto& c : cases) {
        int64_t pages = 0;
        p.ApproximatePagesFromBPPA(pages, QLatin1String(c.size), QLatin1String(c.printer));
        EXPECT_EQ(pages, c.pages) << c.size << " " << c.printer;
    }
}

// An apostrophe inside the name is doubled for use in an SQL literal, but one at the very end is
// dropped. Document names stored by the collector keep theirs, as the "quotes" case above shows.
TEST(CollectorNames, ProcessInsertName) {
    EXPECT_EQ(PushDatatoSQL::ProcessInsertName(QStringLiteral("O'Brien's")), QStringLiteral("O''Brien''s"));
    EXPECT_EQ(PushDatatoSQL::ProcessInsertName(QStringLiteral("end'")), QStringLiteral("end"));
    EXPECT_EQ(PushDatatoSQL::ProcessInsertName(QString()), QString());
}

// A record's strings: each ended by a zero unit before the limit, read from where the last one ended.
TEST(EventStrings, ReadEventStringFromPointer) {
    // Laid out as UTF-16: "Größe" takes 10 bytes and its zero unit 2, so the next string starts at
    // 12. The empty one is just a zero unit, and "c" starts at 14 and runs to the end at 16.
    QByteArray rec;
    for (const QString& s : {QStringLiteral("Größe"), QString(), QStringLiteral("c")}) {
        rec.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        rec.append(2, '\0');
    }
    rec.chop(2); // "c" is not ended
    // With limit 11 the zero unit at bytes 10 and 11 is only half inside, so the string does not
    // count as ended. Whenever the reading fails, both the text and the position must stay as they
    // were, which "(kept)" and the last column check.
    const struct {
        const char* name;
        qint64 at, limit;
        bool read;
        QString text;
        qint64 next;
    } cases[] = {
        {"first", 0, rec.size(), true, QStringLiteral("Größe"), 12},
        {"empty", 12, rec.size(), true, QString(), 14},
        {"not ended", 14, rec.size(), false, QStringLiteral("(kept)"), 14},
        {"ended past the limit", 0, 11, false, QStringLiteral("(kept)"), 0},
        {"at the limit", 12, 12, false, QStringLiteral("(kept)"), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 at = c.at;
        QString text = QStringLiteral("(kept)");
        EXPECT_EQ(ReadEventStringFromPointer(rec, at, c.limit, text), c.read);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(at, c.next);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Saved event-log files

class EvtTest : public EnvTest {
protected:
    QString path() const { return env.root() + QStringLiteral("System.evt"); }
    // Every record the reader gives, and its stop message.
    std::pair<std::vector<EventRecord>, QString> read(const QByteArray& bytes) {
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded and the reading goes on.
        EXPECT_TRUE(evt::WriteFile(path(), bytes));
        EvtFileSource s(path());
        std::vector<EventRecord> out;
        if (!s.open())
            return {out, QStringLiteral("(not opened)")};
        EventRecord r;
        // Ends at the first record the reader will not give, whether the log is finished or
        // damaged. The stop message is what tells the two apart: it is empty after a clean end.
        while (s.next(r))
            out.push_back(r);
        return {out, s.stopMessage()};
    }
    // Three good records with times 100, 200 and 300. The second has letters outside ASCII, so its
    // strings also check the decoding. Each call builds new copies, which tests can damage freely.
    static std::vector<QByteArray> three() {
        return {evt::RecordBytes(evt::PrintRecord(100, "1", "a.txt", "ann", "Laser 1", "2048", "1"), 1),
                evt::RecordBytes(evt::PrintRecord(200, "2", "Größe.doc", "bö", "Laser 1", "4096", "2"), 2),
                evt::RecordBytes(evt::PrintRecord(300, "3", "c.txt", "cy", "Laser 1", "1024", "0"), 3)};
    }
};

TEST_F(EvtTest, RecordsComeInOrderAlsoFromAFullLogThatWraps) {
    const std::vector<QByteArray> recs = three();
    const qint64 total = recs[0].size() + recs[1].size() + recs[2].size() + 0x28;
    // Linear; wrapping inside the second record; wrapping exactly between records.
    for (const QByteArray& file :
         {evt::FileBytes(recs), evt::FileBytes(recs, 0x30 + total + 8, 0x30 + recs[0].size() + 8),
          evt::FileBytes(recs, 0x30 + total + 16, 0x30 + 16 + recs[2].size() + 0x28)}) {
        auto [records, stop] = read(file);
        EXPECT_EQ(stop, QString());
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[1].timeWritten, 200u);
        EXPECT_EQ(records[1].source, QStringLiteral("Print"));
        EXPECT_EQ(records[1].eventId, kPrintEventId);
        EXPECT_EQ(records[1].strings, (QStringList{"2", "Größe.doc", "bö", "Laser 1", "IP_10.0.0.9", "4096", "2"}));
    }
}

TEST_F(EvtTest, DamagedRecordsEndTheReadingCleanlyWithTheirOffset) {
    struct C {
        const char* name;
        std::function<void(QByteArray&)> damage; // on the second record
        size_t records;
    };
    // Every damage overwrites bytes in place and leaves the array's size alone, so the second
    // record keeps its position in the file. A damaged record ends the reading and the good third
    // one is not looked for, hence one record. A record with no strings is valid, and all three
    // come through.
    const std::initializer_list<C> cases = {
        {"length 0", [](QByteArray& r) { evt::Put32(r, evt::kLength, 0); }, 1},
        {"length 55", [](QByteArray& r) { evt::Put32(r, evt::kLength, 55); }, 1},
        {"length past the end", [](QByteArray& r) { evt::Put32(r, evt::kLength, 100000); }, 1},
        {"trailer differs", [](QByteArray& r) { evt::Put32(r, r.size() - 4, 8); }, 1},
        {"string offset outside", [](QByteArray& r) { evt::Put32(r, evt::kStringOffset, 5000); }, 1},
        {"data offset outside", [](QByteArray& r) { evt::Put32(r, evt::kDataOffset, 3); }, 1},
        {"unterminated string", [](QByteArray& r) { r.replace(r.size() - 8, 4, QByteArray(4, 'x')); }, 1},
        {"65535 strings", [](QByteArray& r) { evt::Put16(r, evt::kNumStrings, 65535); }, 1},
        {"no strings", [](QByteArray& r) { evt::Put16(r, evt::kNumStrings, 0); }, 3},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QByteArray> recs = three();
        c.damage(recs[1]);
        auto [records, stop] = read(evt::FileBytes(recs));
        EXPECT_EQ(records.size(), c.records);
        // The second record starts at 0x30 plus the size of the first. The message has to name
        // that offset in capital hexadecimal digits.
        if (c.records == 1)
            EXPECT_TRUE(
                stop.contains(QStringLiteral("offset 0x%1").arg(QString::number(0x30 + recs[0].size(), 16).toUpper())))
                << stop.toStdString();
        else
            EXPECT_TRUE(records[1].strings.isEmpty());
    }
    // Header offsets outside the file, and a file that is no event log.
    QByteArray file = evt::FileBytes(three());
    // 1 << 30 lies far beyond the end of this small file. The message names 0x14, the place of the
    // bad header field, and not the offset it points to.
    evt::Put32(file, 0x14, 1u << 30);
    EXPECT_TRUE(read(file).second.contains(QStringLiteral("offset 0x14")));
    EXPECT_EQ(read(QByteArray(200, 'z')).second, QStringLiteral("(not opened)"));
}

TEST_F(EvtTest, MutatedFilesNeverCrashTheReader) {
    const QByteArray good = evt::FileBytes(three());
    // The fixed seed makes every run try the same 2000 files, so a failing round can be repeated.
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 2000; ++round) {
        QByteArray f = good;
        // One to eight bytes are overwritten. They are changed before the file is cut, because the
        // cut may leave nothing to choose a position from. About a quarter of the rounds are cut,
        // to any length from 0 to one byte less than the whole.
        const int flips = 1 + int(rng.bounded(8));
        for (int i = 0; i < flips; ++i)
            f[int(rng.bounded(f.size()))] = char(rng.bounded(256));
        if (rng.bounded(4) == 0)
            f.truncate(int(rng.bounded(f.size())));
        auto [records, stop] = read(f);
        // The file never held more than three records, so a higher number would mean that the
        // reader took bytes twice, for instance by going round a log that wraps.
        EXPECT_LE(records.size(), 3u);
    }
}

TEST_F(EvtTest, TheCollectorStoresAFileAndSaysWhereADamagedOneStopped) {
    db::Connection plog;
    ASSERT_TRUE(env.installDatabases());
    plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
    plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('Laser 1', 1)"));
    std::vector<QByteArray> recs = three();
    // Only the third record is damaged, so the first two are read before the stop. They must stay
    // stored although the run ends with a message.
    evt::Put32(recs[2], evt::kLength, 20);
    ASSERT_TRUE(evt::WriteFile(path(), evt::FileBytes(recs)));
    PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), false});
    bool live = false, whole = false;
    QString file = path();
    env.prompts().expect(Answer::Ok);
    p.PipeDatatoSQL(live, file, whole);
    EXPECT_TRUE(env.prompts().last().text.contains(QStringLiteral("is damaged at offset")));
    EXPECT_EQ(p.counts().stored, 2);
}

// The command-line collector: a failure it reports is also its exit code, so a script can tell.
TEST_F(EvtTest, PushjobsExitsWithOneWhenItReportedAProblem) {
    ASSERT_TRUE(env.installDatabases());
    {
        db::Connection plog;
        plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('Laser 1', 1), "
                                    "('mmrMonthly', 1)"));
    }
    std::vector<QByteArray> damaged = three();
    const QByteArray refused =
        evt::FileBytes({evt::RecordBytes(evt::PrintRecord(400, "4", "d.txt", "dy", "mmrMonthly", "1024", "1"), 1),
                        evt::RecordBytes(evt::PrintRecord(500, "5", "e.txt", "dy", "Elsewhere", "1024", "1"), 2)});
    evt::Put32(damaged[2], evt::kLength, 20);
    struct Case {
        const char* name;
        std::optional<QByteArray> file; // none: no file at all
        int exitCode;
        const char* stderrHas;
        const char* stdoutHas;
    } cases[] = {
        {"a whole log", evt::FileBytes(three()), 0, "", "jobs stored 3"},
        {"the same log again", evt::FileBytes(three()), 0, "", "already stored 3"},
        {"no such file", std::nullopt, 1, "Unable to collect data", "jobs stored 0"},
        {"a damaged log", evt::FileBytes(damaged), 1, "is damaged at offset", "records read 2"},
        {"a refused printer", refused, 1, "names beginning with \"mmr\"", "printers not known 1, printers refused 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file of the case before, without which "no such file" would read the log
        // left there.
        QFile::remove(path());
        if (c.file) {
            ASSERT_TRUE(evt::WriteFile(path(), *c.file));
        }
        QProcess p;
        p.start(QStringLiteral(TV_BIN_DIR "/../tools/pushjobs"),
                {QStringLiteral("--db-folder"), env.dbFolder(), QStringLiteral("--machine"), QStringLiteral("PRINTSRV"),
                 QStringLiteral("--file"), path()});
        // Also false when the program cannot be started, so pushjobs has to be built beside the
        // tests. The limit is 20 seconds.
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // An exit code means something only if the process ended by itself, so a crash is checked
        // for first.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrHas))) << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.stdoutHas))) << out.toStdString();
    }
}

} // namespace
} // namespace tv
