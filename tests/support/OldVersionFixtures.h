#pragma once
// Databases of each older format, written from what each upgrade step adds (read
// backwards from the current tables), never from the upgrade itself. Each starts from the template and
// replaces the tables that were different then, with rows that find faults: duplicates, quotes, a long custom
// group name, "<Special> Everyone" in three tables, hand-made members of synchronised groups.
#include <QList>
#include <QString>
#include <utility>

namespace tv::fixtures {

enum class OldVersion {
    Below53Of5, // StartUp of 5 columns: no Ver, no page-count columns
    Below53Of7, // StartUp of 7 columns: no Ver
    V53,
    V54,
    V55,
    V57,
};
QString VersionName(OldVersion v); // "below 5.3 (5 columns)", "5.3", ...
inline const OldVersion kAllOldVersions[] = {OldVersion::Below53Of5, OldVersion::Below53Of7, OldVersion::V53,
                                             OldVersion::V54,        OldVersion::V55,        OldVersion::V57};

struct FixtureOptions {
    QString machine = QStringLiteral("PRINTSRV"); // this server's StartUp row from 5.5 on
    qint64 jobs = 25;                             // PrintJobs rows, every column varied
    int memberships = 0;                          // further Relation and CustomRelation rows each
};

// Writes plog.mdb of the version at path from the template file. Returns "" or what went wrong.
QString WriteOldVersion(const QString& templatePath, const QString& path, OldVersion version,
                        const FixtureOptions& options = {});

// A database of the current tables whose StartUp holds one row per (server, Ver text).
QString WriteServerVersions(const QString& templatePath, const QString& path,
                            const QList<std::pair<QString, QString>>& rows);

// The custom group name of 43 characters that the fixtures carry after "<CG>" (or "<Custom>").
QString LongGroupTail();

} // namespace tv::fixtures
