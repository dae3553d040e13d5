#pragma once
// The one writer of a memorized report's definition table, "mmr" followed by the report's name. The table is
// a bag of single values: each row carries a report type, a printer, a group key or an option code, and the
// other columns stay Null (the seeded reports put the type and their group in one row).
#include "platform/Db.h"
#include <QString>

namespace tv {

class MemorizedReportStore {
public:
    // The name must not hold "[" or "]" (refused with an SQL error when used).
    MemorizedReportStore(db::Connection& c, const QString& reportName);

    // "[mmr<name>]"
    QString tableName() const;

    // Each throws db::Error on failure.
    void createTable();
    void dropTable();
    void clearRows();
    void addReportType(int type);
    void addReportTypeAndGroup(int type, const QString& groupKey);
    void addGroup(const QString& groupKey);
    void addPrinter(const QString& printerName);
    void addOption(int code);

private:
    void run(const QString& sql);
    db::Connection& c_;
    QString name_;
};

} // namespace tv
