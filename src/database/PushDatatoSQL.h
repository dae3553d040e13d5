#pragma once
// The print-record collector: reads the print records of an event log (a saved file, or a print server's
// completed jobs) and stores the jobs of the printers known to PrintCost in one table per printer. For a live
// log it remembers per server, in LastTimeWritten, how far it has read. Nothing in the console calls it;
// tools/pushjobs runs it.
#include "database/EventRecords.h"
#include "platform/Db.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tv {

// One print record's job fields, each cut to its width.
struct PrintJobFields {
    QString docNumber; // 10
    QString docName;   // 250
    QString user;      // 30
    QString printer;   // 30
    QString port;      // 30
    QString size;      // 10
    QString pages;     // 10
};

class PushDatatoSQL {
public:
    struct Settings {
        QString machineKey;            // this server's MName
        bool approximatePages = false; // BytesPerPageSwitch is 1
    };
    using SourceFactory = std::function<std::unique_ptr<EventRecordSource>(bool useLiveLog, const QString& source)>;

    PushDatatoSQL(db::Connection& plog, Settings settings);

    // Reads the live log of the server logSource ("" this machine) or the saved log file logSource. With the
    // live log and readWholeLog false, only records written after the stored TimePtr are taken.
    void PipeDatatoSQL(bool& useLiveLog, QString& logSource, bool& readWholeLog);

    // Doubles each single quote for an SQL literal; a quote in the last position is dropped.
    static QString ProcessInsertName(const QString& text);
    // The job fields of a print record's strings (exactly the strings the record holds; the rest stay empty).
    static PrintJobFields ParsePrintEventStrings(const QStringList& strings);
    // The job number as stored in the key; its leading number is DocNumber.
    static QString JobNumberText(const QString& field);
    static int64_t PagesValue(const QString& field);
    // A page count of 0 replaced by the estimate from the printer's bytes per page (BPPA): the size over that
    // figure, both rounded to whole numbers and the quotient cut; at least 1, and 1 without a usable figure.
    void ApproximatePagesFromBPPA(int64_t& pages, const QString& size, const QString& printer);
    // The English text of a refusal: 991 a table of the console's own, 998 a memorized report's table name
    // (%1 the printer, %2 the table).
    static QString RefusedTableText(int message);

    // The sources (tests put a fake here).
    SourceFactory openSource;
    // Records read between two commits of the stored rows with the reading position.
    int commitEvery = 4000;

    // Records read; jobs stored, already stored, of printers PrintCost does not know, and of printers whose
    // table name is refused (the console's own tables, the memorized reports' names).
    struct Counts {
        int64_t read = 0, stored = 0, duplicates = 0, skipped = 0, refused = 0;
    };
    const Counts& counts() const { return counts_; }

private:
    // Prepares the insert of the current job into the printer's table (made when it is missing); the collection
    // runs it. The job's values are bound to the statement, never written into its text.
    db::Command& CreateInsertCommand(const QString& tableName);
    int64_t localStamp(uint32_t timeWritten);
    const QString& dateText(int64_t stamp);
    void writeTimePtr(int64_t time);

    db::Connection& plog_;
    Settings settings_;
    Counts counts_;
    // The current job: the fields of the print record being stored, and when it was written.
    PrintJobFields job_;
    uint32_t jobWritten_ = 0;
    std::map<QString, std::unique_ptr<db::Command>> inserts_; // by table name
    QHash<QString, std::optional<double>> bytesPerPage_;      // by printer
    int64_t biasQuarter_ = 0, biasSeconds_ = 0;
    int64_t textDay_ = 0;
    QString dayText_;
};

} // namespace tv
