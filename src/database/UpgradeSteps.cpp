/*
 * Brings an older database forward one version per RunStep call: a transaction is opened, the
 * matching step function changes the tables, the version is stamped into StartUp, and the
 * transaction is committed. The steps write through StepContext, which runs each statement, calls
 * the hook after it and notes tables that are absent. They look at existing columns, keys and
 * signatures before altering them, which lets a step run twice. StartUp itself must exist, since
 * the steps alter it without asking. VersionFromSchema works the other way round and infers the
 * version from the marks the steps leave.
 */
#include "database/UpgradeSteps.h"
#include "core/Schema.h"
#include "database/TableRebuild.h"

namespace tv::upgrade {

namespace {

// A name that carries none of the kind prefixes, as synchronised names did before 5.4.
const QString kUnprefixed = QStringLiteral(
    "GroupName not like '<CG>%' and GroupName not like '<Custom>%' and GroupName not like '<Global>%' and "
    "GroupName not like '<Local>%' and GroupName not like '<Special>%'");

// SQLite refuses to add a column that is already there, hence the check. A missing table also
// counts as lacking the column and the Alter then fails, so callers test for optional tables
// first. The names go in unquoted and must be plain identifiers.
void addColumn(StepContext& ctx, const QString& table, const QString& column, const QString& definition) {
    if (!ColumnExists(ctx.connection, table, column))
        ctx.exec(QStringLiteral("Alter Table %1 Add %2 %3").arg(table, column, definition));
}

// Before 5.5 a database served one server; the first row (by rowid) is that server's, the rest go so that
// the one name given to the table stays unique.
void keepFirstRow(StepContext& ctx, const QString& table) {
    // Both %1 places take the table name. With rowids 3, 7 and 9, row 3 stays; an empty table has
    // no rows to compare and stays empty.
    ctx.exec(QStringLiteral("Delete from %1 where rowid <> (select min(rowid) from %1)").arg(table));
}

void ensureUniqueIndex(StepContext& ctx, const QString& table, const QString& name, const QStringList& columns) {
    // Goes by the set of columns, not the index name, so a key that already exists as a constraint
    // or under another name is not indexed twice.
    if (SignatureOf(ctx.connection, table).hasUniqueKey(columns))
        return;
    ctx.exec(QStringLiteral("Create Unique Index %1 on %2 (%3)").arg(name, table, columns.join(QStringLiteral(", "))));
}

void rebuild(StepContext& ctx, const QString& table) {
    // Sends each statement of the rebuild through the context, so the afterStatement hook sees
    // them one by one like any other.
    RebuildTableIfChanged(ctx.connection, table, [&ctx](const QString& sql) { ctx.exec(sql); });
}

// The name column of this server's rows, with its unique index, and this server's name in the one row left.
void nameRows(StepContext& ctx, const QString& table, const QString& indexName) {
    // Reducing the table to one row has to come before the update below, which writes the same
    // name into every row and would break the unique index with two.
    keepFirstRow(ctx, table);
    addColumn(ctx, table, QStringLiteral("MName"), QStringLiteral("char(100) COLLATE NOCASE"));
    ensureUniqueIndex(ctx, table, indexName, {QStringLiteral("MName")});
    // The name is bound rather than written into the text, so a quote in it cannot end the
    // literal.
    ctx.exec(QStringLiteral("Update %1 Set MName = ?").arg(table), ctx.machineName.left(99));
}

void stepTo53(StepContext& ctx) {
    const QString su = QStringLiteral("StartUp");
    addColumn(ctx, su, QStringLiteral("SDateType"), QStringLiteral("Number"));
    addColumn(ctx, su, QStringLiteral("SDateNum"), QStringLiteral("Number"));
    addColumn(ctx, su, QStringLiteral("EDateNum"), QStringLiteral("Number"));
    // RunStep stamps Ver as the last statement of this same step, so the column has to exist by
    // then.
    addColumn(ctx, su, QStringLiteral("Ver"), QStringLiteral("char(5)"));
    // Columns added without a default hold NULL in existing rows; these updates give them a
    // number. On a repeated run they reset the values to 0.
    ctx.exec(QStringLiteral("Update StartUp Set SDateType = 0"));
    ctx.exec(QStringLiteral("Update StartUp Set SDateNum = 0"));
    ctx.exec(QStringLiteral("Update StartUp Set EDateNum = 0"));

    const QString mr = QStringLiteral("MemorizedReports");
    if (ctx.table(mr)) {
        addColumn(ctx, mr, QStringLiteral("SDateType"), QStringLiteral("Number"));
        addColumn(ctx, mr, QStringLiteral("SDateNum"), QStringLiteral("Number DEFAULT 0"));
        addColumn(ctx, mr, QStringLiteral("EDateNum"), QStringLiteral("Number DEFAULT 0"));
        ctx.exec(QStringLiteral("Update MemorizedReports Set SDateType = 5"));
        ctx.exec(QStringLiteral("Update MemorizedReports Set SDateNum = 0"));
        ctx.exec(QStringLiteral("Update MemorizedReports Set EDateNum = 0"));
    }
    if (ctx.table(QStringLiteral("TempTable1")))
        addColumn(ctx, QStringLiteral("TempTable1"), QStringLiteral("ATime"),
                  QStringLiteral("text DEFAULT '1899-12-30 00:00:00'"));
    // Uses the count handed in by the caller, because the columns added above have already changed
    // the table's own.
    if (ctx.startUpColumns == 5) {
        addColumn(ctx, su, QStringLiteral("BPPADefault"), QStringLiteral("Number DEFAULT 65748"));
        addColumn(ctx, su, QStringLiteral("BPPASwitch"), QStringLiteral("Number DEFAULT 1"));
        ctx.exec(QStringLiteral("Update StartUp Set BPPADefault = 65748"));
        ctx.exec(QStringLiteral("Update StartUp Set BPPASwitch = 1"));
    }
}

void stepTo54(StepContext& ctx) {
    const QString su = QStringLiteral("StartUp");
    const struct {
        const char* column;
        const char* type;
        const char* value;
    } settings[] = {{"Welcome", "Number", "1"},
                    {"GMPopUp", "Number", "1"},
                    {"PMPopUp", "Number", "1"},
                    {"DBMPopUp", "Number", "1"},
                    {"DSPopUp", "Number", "1"},
                    {"ErrNev", "Number", "0"},
                    {"BKColor", "char(10)", "'12632256'"},
                    {"GType", "Number", "2"}};
    // The values are ready-made SQL literals: BKColor is a text column, so its entry carries its
    // own quotes and gives Set BKColor = '12632256'.
    for (const auto& s : settings) {
        addColumn(ctx, su, QLatin1String(s.column), QLatin1String(s.type));
        ctx.exec(QStringLiteral("Update StartUp Set %1 = %2").arg(QLatin1String(s.column), QLatin1String(s.value)));
    }

    // Every membership row goes (the next group synchronisation writes them again); emptied first, the table
    // costs nothing to rebuild.
    const bool relation = ctx.table(QStringLiteral("Relation"));
    if (relation)
        ctx.exec(QStringLiteral("Delete from Relation"));
    // The group tables' widths, and with them the unique keys of a new database (U_Relation among them).
    for (const char* t : {"CustomGroups", "CustomRelation", "Relation", "GlobalGroups", "SelectedGroups"})
        if (ctx.table(QLatin1String(t)))
            rebuild(ctx, QLatin1String(t));

    for (const char* t : {"CustomGroups", "CustomRelation", "Relation"})
        if (ctx.table(QLatin1String(t)))
            ctx.exec(QStringLiteral("Delete from %1 where GroupName ='<Special> Everyone'").arg(QLatin1String(t)));
    // Also deletes every CustomGroups name beginning with '<Special> Everyone', so the insert that
    // puts back the single row must come after it.
    ConvertGroupNamePrefixes(ctx);
    if (ctx.table(QStringLiteral("CustomGroups")))
        ctx.exec(QStringLiteral("INSERT into CustomGroups (GroupName) Select '<Special> Everyone' where not exists "
                                "(select 1 from CustomGroups where GroupName = '<Special> Everyone')"));
}

void stepTo55(StepContext& ctx) {
    // Exact repeats go first, as they would make the unique indexes created below fail.
    for (const char* t : {"GlobalGroups", "CustomGroups", "CustomRelation", "RegInfo", "StartUp", "SchedulerService",
                          "LastTimeWritten", "MemorizedReports", "PrintCost", "Relation"})
        RemoveDuplicateRows(ctx, QLatin1String(t));

    if (ctx.table(QStringLiteral("RegInfo")))
        nameRows(ctx, QStringLiteral("RegInfo"), QStringLiteral("RI_MN_Uniq"));

    // StartUp takes the form of a new database's, whose MName carries the unique constraint SU_MN_Uniq.
    keepFirstRow(ctx, QStringLiteral("StartUp"));
    // The column MName may not exist until this rebuild, so the name is written afterwards. The
    // single row left above keeps that update within the unique constraint.
    rebuild(ctx, QStringLiteral("StartUp"));
    ctx.exec(QStringLiteral("Update StartUp Set MName = ?"), ctx.machineName.left(99));

    if (ctx.table(QStringLiteral("SchedulerService"))) {
        nameRows(ctx, QStringLiteral("SchedulerService"), QStringLiteral("SS_MN_Uniq"));
        addColumn(ctx, QStringLiteral("SchedulerService"), QStringLiteral("NewSchedule"), QStringLiteral("int"));
        ctx.exec(QStringLiteral("Update SchedulerService Set NewSchedule = 0"));
    }
    if (ctx.table(QStringLiteral("LastTimeWritten")))
        nameRows(ctx, QStringLiteral("LastTimeWritten"), QStringLiteral("LTW_MN_Uniq"));

    // Rows that share a key but differ in another column survive the duplicate removal. Creating
    // the index then fails, and RunStep rolls the whole step back. The same holds for the two
    // indexes below.
    if (ctx.table(QStringLiteral("GlobalGroups")))
        ensureUniqueIndex(ctx, QStringLiteral("GlobalGroups"), QStringLiteral("GG_Uniq"),
                          {QStringLiteral("GroupName")});
    if (ctx.table(QStringLiteral("MemorizedReports")))
        ensureUniqueIndex(ctx, QStringLiteral("MemorizedReports"), QStringLiteral("MRN_Uniq"),
                          {QStringLiteral("MemorizedReportName")});
    // The key is the pair, so a user may belong to several groups but only once to each.
    if (ctx.table(QStringLiteral("CustomRelation")))
        ensureUniqueIndex(ctx, QStringLiteral("CustomRelation"), QStringLiteral("CR_MGU_Uniq"),
                          {QStringLiteral("GroupName"), QStringLiteral("UserName")});
}

// VersionFromSchema takes either of these tables as the sign of a database still at 5.5, so both
// must go.
void stepTo57(StepContext& ctx) {
    ctx.exec(QStringLiteral("drop table if exists TempTable1"));
    ctx.exec(QStringLiteral("drop table if exists TempTable2"));
}

void stepTo572(StepContext& ctx) {
    // The same signature comparison makes VersionFromSchema answer 5.7, so after this rebuild it
    // no longer does.
    for (const char* t : {"CustomRelation", "Relation"})
        if (ctx.table(QLatin1String(t)))
            rebuild(ctx, QLatin1String(t));
    // The format level that the test for an older database reads.
    if (!TableExistsIn(ctx.connection, QStringLiteral("Upd")))
        ctx.exec(schema::TableDDL(QStringLiteral("Upd")));
    // An empty table gets its row; otherwise lower or NULL levels are raised and higher ones kept:
    // 12 becomes 14, while 15 stays.
    if (ctx.connection.query(QStringLiteral("select count(*) from Upd")).getInt64(0) == 0)
        ctx.exec(QStringLiteral("Insert into Upd (complete) Values (14)"));
    else
        ctx.exec(QStringLiteral("Update Upd Set complete = 14 where complete is null or complete < 14"));
}

} // namespace

void StepContext::exec(const QString& sql) {
    connection.execute(sql);
    // Reached only when the statement succeeded. Inside a step, a std::exception thrown by the
    // hook is handled like a failed statement and undoes the step.
    if (afterStatement)
        afterStatement(version);
}

void StepContext::exec(const QString& sql, const QString& boundText) {
    db::Command c(connection, sql);
    // The connection's own bind counts parameters from 0, so this is the one "?" in the text.
    c.bind(0, boundText);
    c.execute();
    if (afterStatement)
        afterStatement(version);
}

bool StepContext::table(const QString& name) {
    if (TableExistsIn(connection, name))
        return true;
    // Case is ignored here because SQLite ignores it in table names.
    if (!missingTables.contains(name, Qt::CaseInsensitive))
        missingTables << name;
    return false;
}

void RunStep(StepContext& ctx, const QString& version) {
    ctx.version = version;
    // The list covers one step at a time, so a caller that wants it must read it before running
    // the next.
    ctx.missingTables.clear();
    ctx.connection.beginTransaction();
    try {
        // Versions are compared as exact text. An unknown one throws inside the try block, so the
        // transaction just begun is rolled back too.
        if (version == kVer53)
            stepTo53(ctx);
        else if (version == kVer54)
            stepTo54(ctx);
        else if (version == kVer55)
            stepTo55(ctx);
        else if (version == kVer57)
            stepTo57(ctx);
        else if (version == kVer572)
            stepTo572(ctx);
        else
            throw db::Error(db::E_SQL, QStringLiteral("There is no upgrade step to version %1.").arg(version));
        // Stamped within the transaction and after all changes, so a stored version means that its
        // step was completed.
        ctx.exec(QStringLiteral("Update StartUp Set Ver = '%1'").arg(version));
        ctx.connection.commit();
    } catch (const std::exception&) {
        // A failing rollback is swallowed so that the bare throw below still passes on the error
        // that stopped the step.
        try {
            ctx.connection.rollback();
        } catch (const std::exception&) { // the step's own error is the one that goes on
        }
        throw;
    }
    // Runs after the commit and outside the try block, so an exception here reaches the caller but
    // no longer undoes the step.
    if (ctx.afterStatement)
        ctx.afterStatement(version);
}

void ConvertGroupNamePrefixes(StepContext& ctx) {
    // The caller's tag is put back only at the normal end. When a statement throws, MU:4 stays in
    // the context and shows where the step failed.
    const QString caller = ctx.tag;
    ctx.tag = QStringLiteral("MU:4");
    const QString everyone = QStringLiteral("Delete from %1 where GroupName like '<Special> Everyone%'");
    // substr counts from 1, so position 5 skips the four characters of '<CG>': '<CG>Sales' becomes
    // '<Custom>Sales'. Converted names no longer match, so a second run leaves them alone.
    const QString custom =
        QStringLiteral("Update %1 Set GroupName = '<Custom>' || substr(GroupName, 5) where GroupName like '<CG>%'");
    // Puts the prefix before names that have none: 'Sales' becomes '<Global>Sales'. The condition
    // excludes '<CG>' as well as '<Custom>', so this update and the custom one can run in either
    // order.
    const QString global = QStringLiteral("Update %1 Set GroupName = '<Global>' || GroupName where ") + kUnprefixed;
    if (ctx.table(QStringLiteral("CustomRelation"))) {
        // Hand-made members of synchronised groups keep their group, which now carries its prefix.
        ctx.exec(everyone.arg(QStringLiteral("CustomRelation")));
        ctx.exec(custom.arg(QStringLiteral("CustomRelation")));
        ctx.exec(global.arg(QStringLiteral("CustomRelation")));
    }
    if (ctx.table(QStringLiteral("CustomGroups"))) {
        ctx.exec(everyone.arg(QStringLiteral("CustomGroups")));
        ctx.exec(custom.arg(QStringLiteral("CustomGroups")));
    }
    if (ctx.table(QStringLiteral("GlobalGroups"))) {
        ctx.exec(everyone.arg(QStringLiteral("GlobalGroups")));
        ctx.exec(global.arg(QStringLiteral("GlobalGroups")));
    }
    if (ctx.table(QStringLiteral("Relation"))) {
        ctx.exec(everyone.arg(QStringLiteral("Relation")));
        ctx.exec(global.arg(QStringLiteral("Relation")));
        ctx.exec(custom.arg(QStringLiteral("Relation")));
    }
    ctx.tag = caller;
}

void RemoveDuplicateRows(StepContext& ctx, const QString& table) {
    const QString caller = ctx.tag;
    // As in ConvertGroupNamePrefixes, this tag remains set if a statement throws.
    ctx.tag = QStringLiteral("MU:5");
    if (ctx.table(table)) {
        ctx.exec(QStringLiteral("Drop Table If Exists RD"));
        ctx.exec(DuplicateRowsDeletion(ctx.connection, table));
    }
    ctx.tag = caller;
}

// Tests the marks from the oldest step to the newest, and the first one missing decides; the order
// matters because an old database lacks the later marks too. Ver and GType present but no MName
// gives 5.4. A missing StartUp has no columns and gives 5.2.
double VersionFromSchema(db::Connection& c) {
    const QString su = QStringLiteral("StartUp");
    if (!ColumnExists(c, su, QStringLiteral("Ver")))
        return 5.2;
    if (!ColumnExists(c, su, QStringLiteral("GType")))
        return 5.3;
    if (!ColumnExists(c, su, QStringLiteral("MName")))
        return 5.4;
    if (TableExistsIn(c, QStringLiteral("TempTable1")) || TableExistsIn(c, QStringLiteral("TempTable2")))
        return 5.5;
    // A table that is absent is passed over, since SignatureOf would throw for it; one that
    // differs from its current form is enough for 5.7.
    for (const char* t : {"CustomRelation", "Relation"})
        if (TableExistsIn(c, QLatin1String(t)) &&
            !SignatureOf(c, QLatin1String(t)).sameAs(CurrentSignatureOf(QLatin1String(t))))
            return 5.7;
    return 5.72;
}

} // namespace tv::upgrade
