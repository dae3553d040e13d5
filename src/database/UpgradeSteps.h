#pragma once
// The statements of the schema upgrade's steps, on a connection given to them. Each step runs in one
// transaction that ends with its version stamp in every StartUp row, so a step either finishes or changes
// nothing; every statement can run again on a database that already has what it brings.
#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tv::upgrade {

// The versions the steps reach, in order.
inline const QString kVer53 = QStringLiteral("5.3");
inline const QString kVer54 = QStringLiteral("5.4");
inline const QString kVer55 = QStringLiteral("5.5");
inline const QString kVer57 = QStringLiteral("5.7");
inline const QString kVer572 = QStringLiteral("5.72");

struct StepContext {
    StepContext(db::Connection& c, QString machine) : connection(c), machineName(std::move(machine)) {}

    db::Connection& connection;
    QString machineName;       // this server's name; its first 99 characters become MName
    int startUpColumns = 0;    // the step to 5.3: how many columns StartUp had
    QString tag;               // the trace tag of the statement running
    QString version;           // the version the running step reaches
    QStringList missingTables; // tables a step names that do not exist, each once, in the order met
    // Called after each statement of a step and after its commit (tests end the process or fail there).
    std::function<void(const QString& version)> afterStatement;

    void exec(const QString& sql);
    void exec(const QString& sql, const QString& boundText); // one "?" bound to the text
    // True when the table exists; otherwise it is noted as missing (once) and the caller skips its statements.
    bool table(const QString& name);
};

// Runs the step that reaches version (one of the constants above) in one transaction ending with
// "Update StartUp Set Ver = '<version>'". On failure the transaction is rolled back and the db::Error is
// thrown on; ctx.tag then names where it failed.
void RunStep(StepContext& ctx, const QString& version);

// Group names of versions before 5.4: "<CG>" names become "<Custom>" names, synchronised names get "<Global>".
void ConvertGroupNamePrefixes(StepContext& ctx);
// Leaves one row of each set of rows that are equal in every column; a scratch table left by an older run goes.
void RemoveDuplicateRows(StepContext& ctx, const QString& table);

// The version a database's tables show, for a StartUp without a row that names its version as a number:
// 5.2 (older than 5.3) up to 5.72.
double VersionFromSchema(db::Connection& connection);

} // namespace tv::upgrade
