#pragma once
// Mounted file systems and the ones /etc/fstab names. The console asks them where a folder really lies: whether
// it is on a network file system, where a "//server/share" is mounted, and whether a folder lies under a mount
// point that is configured but not mounted (a folder made there would land on the disk beneath the share).
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tv {

struct MountEntry {
    QString source;     // "//server/share", "/dev/sda1", "server:/export"
    QString mountPoint; // absolute, without a trailing "/" (except "/" itself)
    QString fsType;     // "cifs", "ext4", "fuse.sshfs"
};

// A volume as the drive list offers it.
struct Volume {
    QString mountPoint;
    QString name; // the device or share, shown beside the mount point
    bool ready = true;
};

class MountTable {
public:
    virtual ~MountTable() = default;
    // What is mounted now, in mount order (a later mount on the same point hides an earlier one).
    virtual std::vector<MountEntry> mounted() = 0;
    // What /etc/fstab names, mounted or not.
    virtual std::vector<MountEntry> configured() = 0;
    // The volumes an operator chooses among (no pseudo file systems).
    virtual std::vector<Volume> volumes() = 0;
};

class LinuxMountTable : public MountTable {
public:
    explicit LinuxMountTable(QString mountInfoFile = QStringLiteral("/proc/self/mountinfo"),
                             QString fstabFile = QStringLiteral("/etc/fstab"));
    std::vector<MountEntry> mounted() override;
    std::vector<MountEntry> configured() override;
    std::vector<Volume> volumes() override;

private:
    QString mountInfoFile_, fstabFile_;
};

// The two file formats. Octal escapes of mount points and sources ("\040" for a blank) are decoded.
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);
std::vector<MountEntry> ParseFstab(const QByteArray& text);

// cifs, nfs, fuse.sshfs and the other file systems whose locks depend on a server.
bool IsNetworkFileSystem(const QString& fsType);

// "//server/share/rest": the share ("//server/share") and the rest ("rest", may be empty). False for any other
// form; a backslash counts as a slash.
struct NetworkPath {
    QString share;
    QString rest;
};
bool SplitNetworkPath(const QString& path, NetworkPath& out);

// The path with every symbolic link of its existing part resolved and "." and ".." removed; the part that
// does not exist yet is kept as written. No trailing "/" except for "/".
QString ResolvedPath(const QString& path);

// Where the share is mounted (a CIFS mount whose source is the share, letter case ignored), "" when nowhere.
QString MountPointOfShare(MountTable& mounts, const QString& share);
// The mounted file system holding the path (its longest mount point), nullopt when none does.
std::optional<MountEntry> MountOf(MountTable& mounts, const QString& path);
// The mount point of /etc/fstab at or above the path that is not mounted now, "" when there is none.
QString UnmountedMountPointAbove(MountTable& mounts, const QString& path);

// Why a missing database folder must not be made, "" when it may: a network path, or a folder under a mount
// point that is not mounted (the platform's mount table is asked; without one only the network path counts).
QString FolderCreationRefusal(const QString& folder);

} // namespace tv
