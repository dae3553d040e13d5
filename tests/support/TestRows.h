#pragma once
// The rows tests write and read back: a price condition, a job, a group member; a query's rows as text; the error
// codes the error handler logged.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

namespace tv {

class RecordingEventLog;

// A condition row of PrintCost, monitored unless said otherwise; returns its pkid.
int64_t WriteCondition(db::Connection& c, const QString& printer, const QVariant& order, int64_t color = -9,
                       int64_t size = -9, int64_t tray = -9, int64_t res = 0, double price = 0.05, int clrsAvail = 3,
                       int monitored = -1);
// A job named "Doc UID" at PTimeStamp 0; codes left as a Null QVariant are Null.
void WriteJob(db::Connection& c, const QString& uid, const QString& printer, const QString& user, const QString& stamp,
              int64_t pages = 1, const QVariant& color = 1, const QVariant& type = 1, const QVariant& source = 1,
              const QVariant& res = 90000);
// A user in a group (a row of Relation).
void WriteMember(db::Connection& c, const QString& group, const QString& user);

// Rows of a query, one line each, fields joined by "|", Null as "NULL".
QStringList Rows(db::Connection& c, const QString& sql);
// The error codes written to the event log, "FPME:5.10:N-2147467259" and so on.
QStringList ErrorCodes(const RecordingEventLog& log);

} // namespace tv
