#include "database/PushDatatoSQL.h"

#include "core/Database.h"
#include "core/HandleError.h"
#include "core/Numbers.h"
#include "core/Schema.h"
#include "core/Translator.h"
#include "core/clsSQL.h"
#include "database/Maintenance.h"
#include "database/modEvtLogging.h"
#include "platform/Platform.h"
#include "printers/PageCounts.h"

#include <QSet>
#include <limits>
#include <cmath>

namespace tv {

namespace {

QString Field(const QStringList& s, int i, int width) {
    return i < s.size() ? s[i].left(width) : QString();
}

QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

// Whole-number part of the leading number, as a 64-bit count.
int64_t WholeValue(const QString& text) {
    const double v = LeadingNumber(text, NumberReading::Plain);
    if (!std::isfinite(v))
        return 0;
    return int64_t(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

// The case-folded names of the tables the console keeps in plog.mdb (and stat.mdb): no printer's jobs may go into
// one of them.
QSet<QString> ConsoleTables() {
    QSet<QString> out;
    for (const auto* tables : {&schema::PlogTables(), &schema::StatTables()})
        for (const schema::TableDef& t : *tables)
            out.insert(t.name.toCaseFolded());
    out.insert(QStringLiteral("LastTimeWritten").toCaseFolded());
    return out;
}

// Why a printer's table name is refused: 991 one of the console's tables (or one only the database engine may
// name), 998 a name of the memorized reports' tables ("mmr" and the report's name: a report memorized later
// would take the table over), 0 none.
int RefusedTable(const QSet<QString>& consoleTables, const QString& folded) {
    if (consoleTables.contains(folded) || folded.startsWith(QLatin1String("sqlite_")))
        return 991;
    if (folded.startsWith(QLatin1String("mmr")))
        return 998;
    return 0;
}

} // namespace

QString PushDatatoSQL::RefusedTableText(int message) {
    switch (message) {
    case 991:
        return QStringLiteral("The jobs of the printer %1 are not collected: their table would be the database's own "
                              "table %2.");
    case 998:
        return QStringLiteral(
            "The jobs of the printer %1 are not collected: their table would be named '%2', and names "
            "beginning with \"mmr\" are kept for the tables of the memorized reports.");
    default:
        return QString();
    }
}

PushDatatoSQL::PushDatatoSQL(db::Connection& plog, Settings settings) : plog_(plog), settings_(std::move(settings)) {
    openSource = [](bool live, const QString& source) -> std::unique_ptr<EventRecordSource> {
        if (live)
            return std::make_unique<CupsJobSource>(source);
        return std::make_unique<EvtFileSource>(source);
    };
}

QString PushDatatoSQL::ProcessInsertName(const QString& text) {
    QString s = text;
    if (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

QString PushDatatoSQL::JobNumberText(const QString& field) {
    if (field.size() < 5)
        return QString::number(WholeValue(field));
    if (WholeValue(field.left(7)) >= 65001)
        return QStringLiteral("65000");
    return field;
}

int64_t PushDatatoSQL::PagesValue(const QString& field) {
    if (field.size() >= 5 && WholeValue(field.left(7)) >= 65001)
        return 65000;
    return WholeValue(field);
}

PrintJobFields PushDatatoSQL::ParsePrintEventStrings(const QStringList& s) {
    // Each record starts from empty fields: one with fewer strings keeps nothing of the one before.
    PrintJobFields f;
    f.docNumber = Field(s, 0, 10);
    f.docName = Field(s, 1, 250);
    f.user = Field(s, 2, 30);
    f.printer = Field(s, 3, 30);
    f.port = Field(s, 4, 30);
    f.size = Field(s, 5, 10);
    f.pages = Field(s, 6, 10);
    return f;
}

void PushDatatoSQL::ApproximatePagesFromBPPA(int64_t& pages, const QString& size, const QString& printer) {
    // The figure comes from the BPPA table: PrintCost has no bytes-per-page column. Each printer's is read once
    // per collection.
    const QString name = printer.trimmed();
    auto it = bytesPerPage_.find(name);
    if (it == bytesPerPage_.end()) {
        std::optional<double> v;
        if (std::optional<int64_t> b = BytesPerPageOf(plog_, name))
            v = double(*b);
        it = bytesPerPage_.insert(name, v);
    }
    pages = ApproximatePages(0, LeadingNumber(size, NumberReading::Plain), *it, true);
}

int64_t PushDatatoSQL::localStamp(uint32_t timeWritten) {
    // Offsets change only on quarter hours, so one look-up serves the records of a quarter hour.
    const int64_t quarter = timeWritten / 900;
    if (quarter != biasQuarter_) {
        biasQuarter_ = quarter;
        biasSeconds_ = int64_t(GetTimeZoneBias(timeWritten)) * 60;
    }
    return int64_t(timeWritten) - biasSeconds_;
}

const QString& PushDatatoSQL::dateText(int64_t stamp) {
    const int64_t day = stamp >= 0 ? stamp / 86400 : (stamp - 86399) / 86400;
    if (day != textDay_) {
        textDay_ = day;
        dayText_ = EventTimeToDate(stamp).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    }
    return dayText_;
}

db::Command& PushDatatoSQL::CreateInsertCommand(const QString& tableName) {
    // Local time of the record, with the offset that held at that moment.
    const int64_t stamp = localStamp(jobWritten_);
    const QString job = JobNumberText(job_.docNumber).trimmed();
    std::unique_ptr<db::Command>& insert = inserts_[tableName];
    if (!insert) {
        plog_.execute(schema::PrinterJobTableDDL(tableName));
        insert = std::make_unique<db::Command>(
            plog_, QStringLiteral("Insert or Ignore into ") + db::quoteIdentifier(tableName) +
                       QStringLiteral(" (DocNumber, DocName, PrintUser, PrinterUsed, PagesPrinted, PTimeStamp, "
                                      "PDateTimeStamp, UID) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    }
    int64_t pages = PagesValue(job_.pages);
    if (pages == 0) {
        if (settings_.approximatePages)
            ApproximatePagesFromBPPA(pages, job_.size, job_.printer);
        else
            pages = 1;
    }
    // Every value is bound, none written into the statement's text, so a quote in a document, user or printer
    // name cannot change the statement: no quote needs removing or doubling, and none is.
    db::Command& c = *insert;
    c.bind(0, WholeValue(job));
    c.bind(1, TrimRight(job_.docName)).bind(2, TrimRight(job_.user)).bind(3, TrimRight(job_.printer));
    // The job's calendar date, as the date helper stores a date without time.
    c.bind(4, pages).bind(5, stamp).bind(6, dateText(stamp));
    // The key whole: the time stamp and the job number, each without padding.
    c.bind(7, QString::number(stamp) + QLatin1Char(':') + job);
    return c;
}

void PushDatatoSQL::writeTimePtr(int64_t time) {
    db::Command c(plog_, QStringLiteral("Update LastTimeWritten set TimePtr = ? where MName = ?"));
    c.bind(0, time).bind(1, settings_.machineKey);
    c.execute();
}

void PushDatatoSQL::PipeDatatoSQL(bool& useLiveLog, QString& logSource, bool& readWholeLog) {
    const QString tag = QStringLiteral("cPDS:4");
    counts_ = Counts();
    inserts_.clear();
    bytesPerPage_.clear();
    biasQuarter_ = textDay_ = std::numeric_limits<int64_t>::min();
    std::unique_ptr<EventRecordSource> source = openSource(useLiveLog, logSource);
    if (!source || !source->open()) {
        prompts().message(QStringLiteral("Unable to collect data.  Please check the name of the Server or File."),
                          Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
        return;
    }
    const bool keepPosition = useLiveLog && !readWholeLog;
    int64_t lastTime = 0;
    QHash<QString, bool> printers; // case-folded table names of PrintCost's printers
    struct Target {
        QString table;        // "" when the jobs are not stored
        bool refused = false; // known to PrintCost, but its table name is refused
    };
    QHash<QString, Target> tables; // a record's printer name: its table
    QSet<QString> consoleTables;
    QSet<QString> refused; // case-folded table names already refused in this collection
    try {
        consoleTables = ConsoleTables();
        if (keepPosition) {
            if (!TableExists(QStringLiteral("LastTimeWritten"), &plog_))
                plog_.execute(schema::LastTimeWrittenDDL());
            db::Command find(plog_, QStringLiteral("Select TimePtr from LastTimeWritten where MName = ?"));
            find.bind(0, settings_.machineKey);
            db::Recordset rs = find.query();
            if (rs.eof()) {
                rs.close();
                db::Command add(plog_, QStringLiteral("Insert into LastTimeWritten (TimePtr, MName) values (0, ?)"));
                add.bind(0, settings_.machineKey);
                add.execute();
            } else {
                lastTime = rs.isNull(0) ? 0 : rs.getInt64(0);
            }
        }
        db::Recordset rs = plog_.query(QStringLiteral("Select distinct PrinterName from PrintCost"));
        for (; !rs.eof(); rs.moveNext())
            if (!rs.isNull(0))
                printers.insert(clsSQL::FormatAccessString(rs.getText(0).trimmed()).toCaseFolded(), true);
    } catch (const db::Error& e) {
        HandleError(tag, e);
        return;
    }
    if (printers.isEmpty())
        return;

    // Rows and the reading position are committed together, so an interrupted collection resumes where its
    // stored rows end.
    int64_t lastRead = 0;
    bool readAny = false;
    int sinceCommit = 0;
    try {
        std::unique_ptr<db::Transaction> open = std::make_unique<db::Transaction>(plog_);
        // A job counts once its batch is committed; a batch rolled back stored nothing.
        Counts batch;
        auto committed = [&] {
            open->commit();
            counts_.stored += batch.stored;
            counts_.duplicates += batch.duplicates;
            batch = Counts();
        };
        EventRecord r;
        while (source->next(r)) {
            ++counts_.read;
            if (r.timeWritten > lastTime && r.source == QLatin1String("Print") && r.eventId == kPrintEventId) {
                job_ = ParsePrintEventStrings(r.strings);
                jobWritten_ = r.timeWritten;
                const PrintJobFields& f = job_;
                // The table of each printer name, found once per collection ("" when PrintCost lacks it or its
                // name is refused).
                auto known = tables.find(f.printer);
                if (known == tables.end()) {
                    Target target;
                    target.table = clsSQL::FormatAccessString(f.printer);
                    if (target.table.isEmpty() || !printers.contains(target.table.toCaseFolded()))
                        target.table.clear();
                    // A printer named like one of the console's own tables would write its jobs into that table,
                    // and one named like a memorized report's would lose them to a report memorized later: it is
                    // refused, once.
                    const QString folded = target.table.toCaseFolded();
                    if (const int why = target.table.isEmpty() ? 0 : RefusedTable(consoleTables, folded)) {
                        if (!refused.contains(folded)) {
                            refused.insert(folded);
                            prompts().message(
                                Translate(why, RefusedTableText(why)).arg(TrimRight(f.printer), target.table),
                                Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
                        }
                        target.table.clear();
                        target.refused = true;
                    }
                    known = tables.insert(f.printer, target);
                }
                const Target& target = *known;
                if (!target.table.isEmpty()) {
                    db::Command& insert = CreateInsertCommand(target.table);
                    insert.execute();
                    if (insert.rowsAffected() > 0)
                        ++batch.stored;
                    else
                        ++batch.duplicates;
                } else if (target.refused) {
                    ++counts_.refused;
                } else {
                    ++counts_.skipped;
                }
            }
            lastRead = r.timeWritten;
            readAny = true;
            if (++sinceCommit >= commitEvery) {
                if (keepPosition)
                    writeTimePtr(lastRead);
                committed();
                open = std::make_unique<db::Transaction>(plog_);
                sinceCommit = 0;
            }
        }
        if (keepPosition)
            writeTimePtr(readAny ? lastRead : 0);
        committed();
    } catch (const db::Error& e) {
        // Rows of the open batch are rolled back; the stored position stays at the last stored record.
        HandleError(tag, e);
        return;
    }
    if (!source->stopMessage().isEmpty())
        prompts().message(source->stopMessage(), Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
}

} // namespace tv
