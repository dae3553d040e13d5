#include "reports/engine/EveryoneGroup.h"

#include "core/HandleError.h"

#include <vector>

namespace tv {

namespace {

// Every distinct user of PrintJobs (a Null one first, as DISTINCT gives it), found by one index seek per user:
// millions of jobs are not read, and no statement holds plog.mdb while the next runs.
std::vector<QVariant> everyUser(db::Connection& c) {
    std::vector<QVariant> users;
    {
        db::Recordset rs = c.query(QStringLiteral("Select 1 from PrintJobs where PrintUser is null limit 1"));
        if (!rs.eof())
            users.emplace_back();
    }
    QVariant last;
    {
        db::Recordset rs = c.query(QStringLiteral("Select PrintUser from PrintJobs where PrintUser is not null order "
                                                  "by PrintUser limit 1"));
        if (!rs.eof())
            last = rs.value(0);
    }
    db::Command next(c,
                     QStringLiteral("Select PrintUser from PrintJobs where PrintUser > ? order by PrintUser limit 1"));
    while (last.isValid()) {
        users.push_back(last);
        next.bind(0, last);
        db::Recordset rs = next.query();
        last = rs.eof() ? QVariant() : rs.value(0);
    }
    return users;
}

} // namespace

void RebuildEveryoneGroup(db::Connection& connection) {
    try {
        const std::vector<QVariant> users = everyUser(connection);
        // A savepoint, so the pair also holds together inside a caller's transaction.
        connection.execute(QStringLiteral("SAVEPOINT RebuildEveryone"));
        try {
            connection.execute(QStringLiteral("Delete from Relation where GroupName ='<Special> Everyone'"));
            db::Command insert(connection, QStringLiteral("Insert into Relation (GroupName, UserName) values "
                                                          "('<Special> Everyone', ?)"));
            for (const QVariant& user : users) {
                insert.bind(0, user);
                insert.execute();
            }
            connection.execute(QStringLiteral("RELEASE RebuildEveryone"));
        } catch (const std::exception&) {
            try {
                connection.execute(QStringLiteral("ROLLBACK TO RebuildEveryone"));
                connection.execute(QStringLiteral("RELEASE RebuildEveryone"));
            } catch (const std::exception&) { // the rebuild's own error is the one that goes on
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
