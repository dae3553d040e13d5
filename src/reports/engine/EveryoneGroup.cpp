#include "reports/engine/EveryoneGroup.h"

#include "core/HandleError.h"

namespace tv {

void RebuildEveryoneGroup(db::Connection& connection) {
    try {
        // A savepoint, so the pair also holds together inside a caller's transaction.
        connection.execute(QStringLiteral("SAVEPOINT RebuildEveryone"));
        try {
            connection.execute(QStringLiteral("Delete from Relation where GroupName ='<Special> Everyone'"));
            connection.execute(
                QStringLiteral("Insert into Relation (GroupName, UserName) Select distinct "
                               "'<Special> Everyone' as GroupName, PrintUser as UserName from PrintJobs"));
            connection.execute(QStringLiteral("RELEASE RebuildEveryone"));
        } catch (...) {
            try {
                connection.execute(QStringLiteral("ROLLBACK TO RebuildEveryone"));
                connection.execute(QStringLiteral("RELEASE RebuildEveryone"));
            } catch (...) {
            }
            throw;
        }
    } catch (const db::Error& e) {
        if (e.number == db::E_FAIL || e.number == db::E_SQL || e.number == db::E_NOTABLE || e.number == 1)
            return;
        HandleError(QStringLiteral("FGR:29"), e);
    } catch (const std::exception& e) {
        HandleError(QStringLiteral("FGR:29"), errInfo(e));
    }
}

} // namespace tv
