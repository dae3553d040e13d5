#pragma once
// The console's wrapper of the network account calls that the group synchronisation and the group screen make
// (the start-up asks the directory for this computer's domain and controller itself). Each operation hands its results
// back through its reference arguments and returns the status of the call (0 for success); none shows a message.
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
    // The directory of the platform in use. What the directory reads for the object's calls is kept for its
    // life and freed with it.
    classNetAPI();
    explicit classNetAPI(AccountDirectory* directory);
    ~classNetAPI();
    classNetAPI(const classNetAPI&) = delete;
    classNetAPI& operator=(const classNetAPI&) = delete;

    // "Wks", "Wks/Srv", "BDC" or "PDC"; the text is unchanged on failure or when no bit matches.
    long GetServerType(QString& server, QString& serverType);

    // A group whose name holds a NUL character cannot be asked for its members (the name would end at the NUL):
    // it is left out of the list and kept in passedOver().
    long fnGlobalGroupEnum(const QString& server, QStringList& groups);
    long fnLocalGroupEnum(const QString& server, QStringList& groups);
    // The full names of the groups the enumerations left out, in the order met.
    const QStringList& passedOver() const { return passedOver_; }
    // Members, each name once; for local groups only user accounts.
    long fnGlobalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);
    long fnLocalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);

private:
    AccountDirectory& directory();
    AccountDirectory* dir_;
    QStringList passedOver_;
};

} // namespace tv
