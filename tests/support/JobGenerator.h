#pragma once
// Seeded fixture databases for tests, benchmarks and tools: groups and their members, printers with their price
// conditions, and print jobs, written into a plog.mdb made from the templates. The same seed and counts give the
// same rows. A million jobs take a few seconds: one transaction, prepared statements, the job indexes built after
// the rows.
#include "platform/Db.h"
#include "reports/engine/ReportRequest.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <cstdint>

namespace tv {

struct JobGeneratorOptions {
    uint64_t seed = 1;
    int64_t jobs = 1000;
    int printers = 5;
    int users = 20;
    int groups = 4;               // kinds in turn: "<Global>", "<Local> ", "<Custom>"
    int conditionsPerPrinter = 3; // at least 1; the last one accepts any job (-9, -9, -9, 0)
    QDate firstDay = QDate(2026, 1, 1);
    int days = 30;                   // jobs spread evenly over [firstDay 00:00, firstDay + days)
    double secondGroupShare = 0.2;   // users who are in a second group besides their own
    double nullCodeShare = 0.02;     // jobs with one of Color, PType, PSource, Res Null
    double unknownCodeShare = 0.01;  // jobs whose paper kind (PType 999) has no lookup row
    double colorNotSetUpShare = 0.0; // printers whose colour mode (ClrsAvail) is 0; the others 3 or 2
    bool everyoneGroup = true;       // "<Special> Everyone" in CustomGroups, without members (as after a sync)
    bool quotedNames = false;        // every fifth printer, user and group name carries a quote
};

// What was written, as stored.
struct GeneratedJobs {
    QStringList printers; // PrintCost.PrinterName, the names the jobs carry
    QStringList users;
    QStringList groups; // group names with their prefixes; "<Special> Everyone" last when made
    int64_t jobs = 0;
    int64_t pages = 0;
    QDateTime firstStamp, lastStamp;
};

class JobGenerator {
public:
    explicit JobGenerator(JobGeneratorOptions options) : o_(std::move(options)) {}

    // Writes the rows (PrintJobs, PrintCost, GlobalGroups, CustomGroups, Relation, CustomRelation) in one
    // transaction; the tables must exist (a database from the templates). Throws db::Error.
    GeneratedJobs fill(db::Connection& connection) const;

    // A new plog.mdb at path from the table statements (an existing file is replaced); throws db::Error.
    static void createDatabase(const QString& path);
    // A connection to it as the console opens one.
    static std::unique_ptr<db::Connection> open(const QString& path);

private:
    JobGeneratorOptions o_;
};

// The multiple-printer report of every printer and group of the data over the whole span of the jobs.
ReportRequest EverythingTicked(const GeneratedJobs& data);

// Ticks every column and every total of the custom report.
void TickEveryColumnAndTotal(ReportRequest& r);

// The single statements that the engine's chunked reads and writes replace: the tests compare the engine's rows
// with theirs, and the benchmarks measure against them.
// One printer's jobs of a range copied into TempCRTable1 with their groups (SelectedGroups joined to Relation):
// parameters end, begin (date-times) and the printer name.
QString CustomReportGatheringStatement();
// Each (group, printer, user) of TempCRTable1 numbered in that order into TempCRTable2.
QString CustomReportNumberingStatement();
// The group reports' copy of one printer's jobs into TempGRTable, priced at 0.05: parameters end, begin and the
// printer name.
QString FillTempGRTableStatement();

// The site the multiple-printer report is measured and tried on: 50 printers with four price conditions each, 500 users
// in 20 groups, a year of jobs.
inline JobGeneratorOptions reportSite(uint64_t seed, int64_t jobs) {
    JobGeneratorOptions o;
    o.seed = seed;
    o.jobs = jobs;
    o.printers = 50;
    o.users = 500;
    o.groups = 20;
    o.conditionsPerPrinter = 4;
    o.days = 365;
    return o;
}

} // namespace tv
