#pragma once
// Whether a folder's database can be joined: it is opened as the console would open it and its tables are read,
// before anything is saved, so a folder that cannot serve is turned down with its reason.
#include <QString>

namespace tv {

enum class JoinRefusal {
    None,     // the database can be joined (a read-only plog.mdb too: it opens read-only, as always)
    NoAccess, // the folder cannot be written: the lock file and stat.mdb are made there
    InUse,    // another program holds plog.mdb exclusively
    Damaged,  // plog.mdb is not a readable database (random bytes, truncated, corrupt)
    NotOurs,  // plog.mdb is a database of another program's layout
};

// Looks at folder/plog.mdb without changing anything in the folder.
JoinRefusal CheckDatabaseToJoin(const QString& folder);

// The message that turns the folder down, naming it and saying why; "" for None.
QString JoinRefusalMessage(JoinRefusal refusal, const QString& folder);

} // namespace tv
