/*
 * Keeps user groups and their members in the database and holds the rules for their names. A
 * member added by hand has a row in both CustomRelation and Relation, and the functions here add
 * and remove the two together. Each function that writes uses its own transaction and commits
 * last, so an error halfway leaves the tables as they were.
 */
#include "groups/GroupCommands.h"

#include <sqlite3.h>

namespace tv::groups {

// Counts UTF-16 units. A cut through a surrogate pair drops the stray first half, and trailing
// spaces go last because the cut can expose them: "Sales Team" at width 6 gives "Sales".
QString CutToWidth(const QString& s, int n) {
    QString c = s.left(n);
    if (c.size() == n && n > 0 && c.back().isHighSurrogate())
        c.chop(1);
    while (!c.isEmpty() && c.back().isSpace())
        c.chop(1);
    return c;
}

QString MachineRowName(const QString& machineName) {
    return machineName.left(99);
}

QString CustomGroupKey(const QString& typedName) {
    // The width applies to the typed name alone; the prefix comes on top of it.
    return QStringLiteral("<Custom>") + CutToWidth(typedName, kCustomGroupNameWidth);
}

bool IsHiddenGroupName(const QString& name) {
    return name.contains(QLatin1String("<Users>"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("<Special>"), Qt::CaseInsensitive);
}

bool IsPlaceholderMember(const QString& name) {
    return name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0;
}

bool IsUniqueRefusal(const db::Error& e) {
    // The extended SQLite codes single out duplicates. Other constraint failures, such as a
    // missing required value, are not matched and stay errors.
    return e.number == db::E_FAIL &&
           (e.nativeError == SQLITE_CONSTRAINT_UNIQUE || e.nativeError == SQLITE_CONSTRAINT_PRIMARYKEY);
}

CreateOutcome CreateCustomGroup(db::Connection& c, const QString& groupKey) {
    db::Transaction tx(c);
    try {
        db::Command(c, QStringLiteral("Insert into CustomGroups (GroupName) values (?)")).bind(0, groupKey).execute();
    } catch (const db::Error& e) {
        if (IsUniqueRefusal(e))
            return CreateOutcome::AlreadyExists; // rolled back as tx goes
        throw;
    }
    // The 'Null' row marks the new group in Relation before it has members; IsPlaceholderMember
    // recognises that name.
    try {
        db::Command(c, QStringLiteral("Insert into Relation (GroupName,UserName) values (?,'Null')"))
            .bind(0, groupKey)
            .execute();
    } catch (const db::Error& e) {
        // A mark left from before is the mark wanted.
        if (!IsUniqueRefusal(e))
            throw;
    }
    tx.commit();
    return CreateOutcome::Created;
}

int AddMembers(db::Connection& c, const QString& groupKey, const QStringList& users) {
    if (users.isEmpty())
        return 0;
    db::Transaction tx(c);
    // Prepared once for the whole list: a copied group can bring thousands of users.
    db::Command byHand(c, QStringLiteral("select * from CustomRelation where GroupName=? and UserName=?"));
    db::Command member(c, QStringLiteral("select * from Relation where GroupName=? and UserName=?"));
    db::Command addByHand(c, QStringLiteral("Insert into CustomRelation (GroupName,UserName) values (?,?)"));
    db::Command addMember(c, QStringLiteral("Insert into Relation (GroupName,UserName) values (?,?)"));
    int added = 0;
    for (const QString& user : users) {
        // A row in either table is enough to skip the user. Rows added earlier in this transaction
        // are seen too, so a name listed twice is added and counted once.
        if (byHand.bind(0, groupKey).bind(1, user).hasRows() || member.bind(0, groupKey).bind(1, user).hasRows())
            continue;
        addByHand.bind(0, groupKey).bind(1, user).execute();
        addMember.bind(0, groupKey).bind(1, user).execute();
        ++added;
    }
    tx.commit();
    return added;
}

void RemoveMembers(db::Connection& c, const QString& groupKey, const QStringList& users) {
    if (users.isEmpty())
        return;
    db::Transaction tx(c);
    db::Command byHand(c, QStringLiteral("Delete from CustomRelation where GroupName =? and UserName =?"));
    db::Command member(c, QStringLiteral("Delete from Relation where GroupName =? and UserName =?"));
    for (const QString& user : users) {
        byHand.bind(0, groupKey).bind(1, user).execute();
        member.bind(0, groupKey).bind(1, user).execute();
    }
    tx.commit();
}

void RemoveGroup(db::Connection& c, const QString& groupKey) {
    db::Transaction tx(c);
    // Only the fixed table names are put into the text; the group key is bound. A table without
    // rows for the group is simply left unchanged.
    for (const char* table : {"CustomRelation", "Relation", "CustomGroups", "GlobalGroups"})
        db::Command(c, QStringLiteral("Delete from %1 where GroupName = ?").arg(QLatin1String(table)))
            .bind(0, groupKey)
            .execute();
    tx.commit();
}

bool InstructionsRequested(db::Connection& c, const QString& machineName) {
    db::Command cmd(c, QStringLiteral("Select GMPopUp from StartUp where MName=?"));
    cmd.bind(0, MachineRowName(machineName));
    db::Recordset rs = cmd.query();
    if (rs.eof() || rs.isNull(0))
        return false;
    // A missing row, a null, text that is no number and any number but 1 all mean no.
    bool ok = false;
    const double v = rs.value(0).toDouble(&ok);
    return ok && v == 1;
}

} // namespace tv::groups
