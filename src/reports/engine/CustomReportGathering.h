#pragma once
// The multiple-printer report (GenerateCustomReport): stage 1 gathers the jobs of the ticked printers, groups
// and dates into TempCRTable1; stage 2 prices each row, sets its time of day and additional information, and
// hands it to a sink: the view's sink writes it back, the export's writes it to the file. What follows (the data
// report, the export) plugs in through CustomReportOutput.
#include "platform/Db.h"
#include "printers/PriceList.h"
#include "reports/engine/ReportRequest.h"
#include "reports/engine/ReportRun.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tv {

// Output kinds of GenerateCustomReport.
enum CustomReportKind : int { CustomReportView = 0, CustomReportCsv = 1, CustomReportXml = 2 };

// What stage 1 computes and the later stages read.
struct CustomReportGathering {
    int PricingSelection = 0;          // 0..5
    ReportRange range;                 // start <= PDateTimeStamp < end
    QStringList CheckedPrinters;       // ticked printers without surrounding blanks, in list order
    QStringList CheckedPrinterTexts;   // the same printers as stored in PrintCost (blanks kept)
    QString PrinterCaption;            // CheckedPrinters joined by ", ", or message 360 when every printer is ticked
    bool ColorTrackingMissing = false; // a ticked printer's colour mode is not set up
    PriceList priceList;               // PrintCost, read once
    // A step of the gathering failed and was reported (or a table it needs is missing): there is nothing to
    // report, and the run ends at the common end.
    bool failed = false;
};

// One gathered row of TempCRTable1 as stage 2 hands it on: the values as the table holds them (read from the
// pass as they are asked for, valid only during the sink's call) and the values pricing gave it.
class CustomReportRow {
public:
    explicit CustomReportRow(const db::Recordset& rs);
    // Pricing's values only, without gathered ones (the write-back's).
    CustomReportRow() = default;
    // The pass reads in chunks: the next chunk's recordset, with the same columns.
    void setRecordset(const db::Recordset& rs) { rs_ = &rs; }

    // Columns of TempCRTable1 in table order.
    int columnCount() const { return int(names_.size()); }
    const QString& columnName(int i) const { return names_[size_t(i)]; }
    int columnIndex(const QString& name) const; // -1 when absent (names compared without case)
    // A value as gathered; Null is an invalid QVariant.
    QVariant gathered(int i) const;
    bool gatheredIsNull(int i) const;
    // A text value as gathered, as UTF-8 without a copy (empty for Null); only for text columns, since it turns
    // a number into text for the rest of the row.
    QByteArrayView gatheredText(int i) const;
    // A value of the priced row: the gathered one, except PricePerPage, ATime and OtherInfo.
    QVariant value(int i) const;

    // Given by pricing.
    int64_t uniqueId = 0;
    db::Money pricePerPage; // the first matching condition's price, else the gathered one
    bool priced = false;    // a condition matched
    QTime aTime;            // the job's time of day; invalid when the stamp is no date (ATime keeps its value)
    QVariant otherInfo;     // OtherInfo: a text, or Null
    // False when the text could not be built (otherInfo is then the gathered one).
    bool otherInfoAssigned = false;
    // otherInfo's text as UTF-8, made once by pricing for the writers; only when otherInfoUtf8Valid.
    QByteArray otherInfoUtf8;
    bool otherInfoUtf8Valid = false;
    // otherInfo's text as UTF-8 (for a valid otherInfo).
    QByteArray otherInfoText() const { return otherInfoUtf8Valid ? otherInfoUtf8 : otherInfo.toString().toUtf8(); }

    int iPricePerPage = -1, iATime = -1, iOtherInfo = -1, iUniqueID = -1;

private:
    const db::Recordset* rs_ = nullptr;
    std::vector<QString> names_;
};
using CustomReportRowSink = std::function<void(const CustomReportRow&)>;

// The (group, printer, user) of every row of TempCRTable1, each once as stored (kinds and bytes), noted by the
// pricing write-back as it passes the rows, so the numbering need not read the table again.
struct CustomReportCombinations {
    std::unordered_set<std::string> keys;
    std::vector<std::string> rows; // the keys in the order first met
};
// Writes each of them as a row of three values into a table of the connection (a name of this program's own).
// Throws on a failure.
void InsertCustomReportCombinations(db::Connection& c, const CustomReportCombinations& known, const QString& table);

// One run of the multiple-printer report: its inputs, its error policy and current tag, and stage 1's values.
class CustomReportRun {
public:
    CustomReportRun(db::Connection& connection, int kind, ReportRequest request, const ReportUi& ui)
        : connection(connection), kind(kind), request(std::move(request)), ui(ui), trace(QStringLiteral("FGR:22"), ui) {
    }
    // The run keeps a reference to the windows: a temporary would not outlive it.
    CustomReportRun(db::Connection&, int, ReportRequest, ReportUi&&) = delete;

    db::Connection& connection;
    const int kind;
    const ReportRequest request;
    const ReportUi& ui;
    ReportTrace trace;
    CustomReportGathering gathering;
    // Set by a write-back that priced every row; what the numbering counts on until the table changes.
    std::optional<CustomReportCombinations> combinations;
};

// The later stages, set by the data report and the export when they are registered; empty ones are skipped.
struct CustomReportOutputs {
    // Kind 0, after the rows have been priced and written back.
    std::function<void(CustomReportRun&)> view;
    // Kinds 1 and 2: the export, which prices the rows as it writes them (PriceCustomReportRows).
    std::function<void(CustomReportRun&)> exportFile;
};
extern CustomReportOutputs CustomReportOutput;

// The statement the gathering runs in chunks (parameters end, begin and the printer name): one printer's jobs of
// the range with their groups, found through the members table that FillReportMembers fills.
QString CustomReportChunkStatement();

// Stage 1: reads the request, clears the work tables, rewrites SelectedGroups, gathers each ticked printer's
// jobs with one statement, reads the price list and warns when colour tracking is missing.
void GatherCustomReport(CustomReportRun& run);

// Stage 2's pass: each row of TempCRTable1 by UniqueID, priced and annotated, handed to the sink; nothing is
// held beyond the current row, and the table is read in short chunks. A failing step of a row is reported with
// its tag (after its chunk) and the row goes on; a failure of the pass or of the sink is thrown. betweenReads,
// when given, runs after each chunk once its read has let go of plog.mdb: the place for slow work on the rows
// (writing them to a file), which would otherwise hold the monitoring service out.
void ForEachPricedCustomReportRow(CustomReportRun& run, const CustomReportRowSink& sink,
                                  const std::function<void()>& betweenReads = {});
// The pass under the run's error policy (for the export): false when it failed.
bool PriceCustomReportRows(CustomReportRun& run, const CustomReportRowSink& sink,
                           const std::function<void()>& betweenReads = {});
// Stage 2 for the view: the rows priced and written back to TempCRTable1 by set-based updates in short
// committed batches. False when the write-back failed: the failing batch is rolled back before the failure is
// reported, and the rows must not be shown.
bool PriceAndWriteBackCustomReport(CustomReportRun& run);

// Empties a work table with a UniqueID key in short committed batches (EmptyWorkTable). Throws on a failure.
void EmptyCustomReportTable(db::Connection& c, const QString& table);
// The common end of a shown report or a written export: both work tables emptied.
void ClearCustomReportTables(CustomReportRun& run);

// The whole procedure on a connection: false when another run is in progress (nothing is done then).
bool RunCustomReport(db::Connection& connection, int kind, const ReportRequest& request, const ReportUi& ui);

} // namespace tv
