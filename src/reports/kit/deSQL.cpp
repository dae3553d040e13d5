/*
 * Holds the two commands whose text and connection callers set, and turns a command into report
 * data, either filled at once or streamed as rows are needed. Both ways check for a connection
 * first, since each dereferences the pointer.
 */
#include "reports/kit/deSQL.h"

#include "reports/kit/ReportDesign.h"

namespace tv {

std::shared_ptr<deSQL> ReportDataEnvironment;

deSQL::deSQL() {
    commands_[0].Name = QStringLiteral("GroupInfo_Grouping");
    commands_[1].Name = QStringLiteral("TTPrinters_Grouping");
}

deSQL::Command& deSQL::Commands(int position) {
    // Position 7 gives slot 0 and position 8 slot 1.
    if (position == 7 || position == 8)
        return commands_[size_t(position - 7)];
    throw ReportNoItem(QStringLiteral("command"), QString::number(position));
}

deSQL::Command& deSQL::Commands(const QString& name) {
    for (Command& c : commands_)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    throw ReportNoItem(QStringLiteral("command"), name);
}

void deSQL::OpenConSQL(const QString& plogPath) {
    conSQL.open(plogPath, db::Mode::ShareDenyNone);
}

ReportData deSQL::Fill(const Command& command, const ReportDataSpec& spec) {
    if (!command.ActiveConnection)
        throw db::noObjectError();
    return ReportData::fill(*command.ActiveConnection, command.CommandText, spec);
}

ReportData deSQL::Stream(const Command& command, ReportStreamQuery query, const ReportDataSpec& spec) {
    if (!command.ActiveConnection)
        throw db::noObjectError();
    // lock() gives an empty pointer instead of throwing when no shared_ptr owns this object; the
    // stream then holds no share that keeps it alive.
    return ReportData::stream(
        std::make_shared<SqlReportRows>(*command.ActiveConnection, std::move(query), weak_from_this().lock()), spec);
}

} // namespace tv
