#pragma once
// The report data environment: the data connection conSQL to plog.mdb, which the reports read while the engine
// writes the work tables through the main connection, and the two commands the reports are bound to. Each
// report run makes a new one in ReportDataEnvironment; the report's termination releases it.
#include "platform/Db.h"
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportStream.h"

#include <QString>
#include <array>
#include <memory>

namespace tv {

class deSQL : public std::enable_shared_from_this<deSQL> {
public:
    struct Command {
        QString Name;
        QString CommandText;
        db::Connection* ActiveConnection = nullptr;
    };

    deSQL();
    deSQL(const deSQL&) = delete;
    deSQL& operator=(const deSQL&) = delete;

    db::Connection conSQL;

    // Command 7 "GroupInfo_Grouping" (the group reports) and 8 "TTPrinters_Grouping" (the custom report), by
    // position or by name (case ignored); db::Error 3265 for any other.
    Command& Commands(int position);
    Command& Commands(const QString& name);

    // Opens conSQL on the plog.mdb at the path, sharing it with every other connection. Throws db::Error.
    void OpenConSQL(const QString& plogPath);

    // Runs the command's text on its active connection and fills a data tree from the rows (error 91 when it
    // has no connection, 3704 when that is closed).
    ReportData Fill(const Command& command, const ReportDataSpec& spec);
    // The same tree streamed: the command's rows, as the query in parts gives them, read on its active connection
    // as pages are drawn (errors as Fill). The tree keeps this environment alive while it may read.
    ReportData Stream(const Command& command, ReportStreamQuery query, const ReportDataSpec& spec);

private:
    std::array<Command, 2> commands_;
};

// The data environment of the report being shown; empty between reports.
extern std::shared_ptr<deSQL> ReportDataEnvironment;

} // namespace tv
