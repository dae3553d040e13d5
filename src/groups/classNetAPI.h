#pragma once
// The console's wrapper of the network account calls. Each operation hands its results back through its
// reference arguments and returns the status of the call (0 for success); none shows a message.
//
// Lists: index 0 stays empty and names start at index 1, in the order the directory gives them. Group lists end
// with their last name; member lists end with one empty entry after their last name. After a failing call a
// list holds only the two empty entries 0 and 1.
//
// Server names: the local-group operations put two backslashes before the name they are given; the others pass
// it unchanged (callers give PDCName, which carries them). An empty name means this computer.
#include "platform/AccountDirectory.h"
#include <QString>
#include <QStringList>

namespace tv {

class classNetAPI {
public:
    classNetAPI(); // the directory of the platform in use
    explicit classNetAPI(AccountDirectory* directory);

    // "0" on success, else the status as decimal text; the argument changes only on success.
    QString fnGetDomainName(QString& domainName);
    long fnGetLocalComputerName(QString& computerName);
    // The primary domain controller of a domain, two backslashes included.
    long fnGetPDCName(QString& server, QString& domain, QString& pdcName);
    // "Wks", "Wks/Srv", "BDC" or "PDC"; the text is unchanged on failure or when no bit matches.
    long GetServerType(QString& server, QString& serverType);

    long fnGlobalGroupEnum(const QString& server, QStringList& groups);
    long fnLocalGroupEnum(const QString& server, QStringList& groups);
    // Members, each name once; for local groups only user accounts.
    long fnGlobalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);
    long fnLocalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);

private:
    AccountDirectory& directory();
    AccountDirectory* dir_;
};

} // namespace tv
