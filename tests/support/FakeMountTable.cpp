/*
 * Fills the mount, fstab and volume lists that the class hands out, keeping each mount point in
 * one spelling.
 */
#include "support/FakeMountTable.h"

namespace tv {

namespace {
QString point(QString p) {
    // The size check spares the root: "/" stays "/", while "/mnt/a//" becomes "/mnt/a".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}
} // namespace

FakeMountTable::FakeMountTable() {
    mount(QStringLiteral("/dev/root"), QStringLiteral("/"), QStringLiteral("ext4"));
}

void FakeMountTable::mount(const QString& source, const QString& mountPoint, const QString& fsType, bool ready) {
    mountedEntries.push_back({source, point(mountPoint), fsType});
    volumeList.push_back({point(mountPoint), source, ready});
}

void FakeMountTable::configure(const QString& source, const QString& mountPoint, const QString& fsType) {
    fstab.push_back({source, point(mountPoint), fsType});
}

} // namespace tv
