#pragma once
// A mount table in memory, so tests can have network shares, unmounted /etc/fstab mount points and volumes
// that are not ready on ordinary temporary folders, without root.
#include "platform/MountTable.h"

namespace tv {

class FakeMountTable : public MountTable {
public:
    // "/" mounted as ext4 and offered as a ready volume; nothing in /etc/fstab.
    FakeMountTable();

    std::vector<MountEntry> mounted() override { return mountedEntries; }
    std::vector<MountEntry> configured() override { return fstab; }
    std::vector<Volume> volumes() override { return volumeList; }

    // A mounted file system (also offered as a volume).
    void mount(const QString& source, const QString& mountPoint, const QString& fsType, bool ready = true);
    // A line of /etc/fstab.
    void configure(const QString& source, const QString& mountPoint, const QString& fsType);

    std::vector<MountEntry> mountedEntries;
    std::vector<MountEntry> fstab;
    std::vector<Volume> volumeList;
};

} // namespace tv
