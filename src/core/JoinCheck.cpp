#include "core/JoinCheck.h"
#include "core/Translator.h"
#include "platform/Db.h"
#include "platform/Paths.h"

#include <sqlite3.h>

namespace tv {

namespace {

// The table every format of the console's database has: the print jobs the service records.
const QString kJobsTable = QStringLiteral("PrintJobs");

JoinRefusal RefusalOf(const db::Error& e) {
    const int primary = e.nativeError & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? JoinRefusal::InUse : JoinRefusal::Damaged;
}

} // namespace

JoinRefusal CheckDatabaseToJoin(const QString& folder) {
    const QString dir = DatabaseFolder(folder);
    if (!db::folderWritable(dir))
        return JoinRefusal::NoAccess;
    db::Connection c;
    try {
        c.openToInspect(dir + QStringLiteral("plog.mdb"));
        bool ours = false;
        for (db::Recordset rs = c.query(QStringLiteral("select name from sqlite_master where type = 'table'"));
             !rs.eof(); rs.moveNext())
            ours = ours || rs.getText(0).compare(kJobsTable, Qt::CaseInsensitive) == 0;
        if (!ours)
            return JoinRefusal::NotOurs;
        // A file cut short or overwritten in the middle still shows its tables; every page is read to find it.
        db::Recordset check = c.query(QStringLiteral("PRAGMA quick_check(1)"));
        if (check.eof() || check.getText(0) != QLatin1String("ok"))
            return JoinRefusal::Damaged;
    } catch (const db::Error& e) {
        // A write that was cut off (a journal left beside the file) cannot be read without rolling it back, which
        // a look must not do; the console's own open finishes it, as for any database it opens.
        if (e.nativeError == SQLITE_READONLY_ROLLBACK)
            return JoinRefusal::None;
        return RefusalOf(e);
    }
    return JoinRefusal::None;
}

QString JoinRefusalMessage(JoinRefusal refusal, const QString& folder) {
    QString why;
    switch (refusal) {
    case JoinRefusal::None:
        return QString();
    case JoinRefusal::NoAccess:
        why =
            Translate(883, QStringLiteral("cannot be joined: Tallyvane cannot write to this folder. Tallyvane and its "
                                          "service need Read/Write access to the folder of the database."));
        break;
    case JoinRefusal::InUse:
        why = Translate(880, QStringLiteral("cannot be joined now: its plog.mdb is held exclusively by another "
                                            "program (another server may be upgrading or compressing it). Try again "
                                            "once it has finished."));
        break;
    case JoinRefusal::Damaged:
        why = Translate(881, QStringLiteral("cannot be joined: its plog.mdb is damaged or is not a database."));
        break;
    case JoinRefusal::NotOurs:
        why = Translate(882, QStringLiteral("cannot be joined: its plog.mdb is a database of another program, not a "
                                            "Tallyvane database."));
        break;
    }
    return QStringLiteral("'") + folder + QStringLiteral("' ") + why + QStringLiteral("\r\n\r\n") +
           Translate(884, QStringLiteral("Nothing has been saved. Please choose another folder, or create a new "
                                         "database."));
}

} // namespace tv
