#include "core/MemorizedReportStore.h"
#include "core/Database.h"
#include "core/Schema.h"

namespace tv {

namespace {
QString literal(const QString& text) {
    return QLatin1Char('\'') + EscapeQuotes(text) + QLatin1Char('\'');
}
} // namespace

MemorizedReportStore::MemorizedReportStore(db::Connection& c, const QString& reportName) : c_(c), name_(reportName) {}

QString MemorizedReportStore::tableName() const {
    return db::quoteIdentifier(QStringLiteral("mmr") + name_);
}

void MemorizedReportStore::run(const QString& sql) {
    c_.execute(sql);
}

void MemorizedReportStore::createTable() {
    run(schema::MemorizedReportTableDDL(name_));
}

void MemorizedReportStore::dropTable() {
    run(QStringLiteral("Drop table ") + tableName());
}

void MemorizedReportStore::clearRows() {
    run(QStringLiteral("Delete from ") + tableName());
}

void MemorizedReportStore::addReportType(int type) {
    run(QStringLiteral("insert into ") + tableName() + QStringLiteral(" (ReportType) values (") +
        QString::number(type) + QLatin1Char(')'));
}

void MemorizedReportStore::addReportTypeAndGroup(int type, const QString& groupKey) {
    run(QStringLiteral("insert into ") + tableName() + QStringLiteral(" (ReportType, GroupsSelected) values (") +
        QString::number(type) + QLatin1Char(',') + literal(groupKey) + QLatin1Char(')'));
}

void MemorizedReportStore::addGroup(const QString& groupKey) {
    run(QStringLiteral("insert into ") + tableName() + QStringLiteral(" (GroupsSelected) values (") +
        literal(groupKey) + QLatin1Char(')'));
}

void MemorizedReportStore::addPrinter(const QString& printerName) {
    run(QStringLiteral("insert into ") + tableName() + QStringLiteral(" (PrintersSelected) values (") +
        literal(printerName) + QLatin1Char(')'));
}

void MemorizedReportStore::addOption(int code) {
    run(QStringLiteral("insert into ") + tableName() + QStringLiteral(" (Extras) values (") + QString::number(code) +
        QLatin1Char(')'));
}

} // namespace tv
