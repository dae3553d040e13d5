#pragma once
// The checks a new database location passes before anything else of a move happens: its form, its length and
// characters, that its first folder or its share is there, and that the folder is one Tallyvane can use. A
// location is an absolute folder ending in "/"; "//server/share/rest" names a folder of a mounted CIFS share.
#include <QString>
#include <functional>

namespace tv {

struct LocationPathInput {
    QString typed;         // the text of the path field
    QString currentFolder; // the database folder in use, ending in "/"
    // Writes the field: a "/" appended, the current folder back after a refusal, a share as its mount point.
    std::function<void(const QString&)> setPath;
};

struct LocationPathResult {
    enum class Outcome {
        Proceed,    // folder holds the checked location
        Unchanged,  // the current folder again, under any spelling: nothing to do, nothing said
        Refused,    // a message said why (or the operator declined to make the folder)
        AccessError // the location could not be read: messages 189 and 190 were shown
    };
    Outcome outcome = Outcome::Refused;
    QString folder;        // the absolute local folder, ending in "/"
    QString networkFsType; // the network file system the folder lies on, "" for a local one
};

// The checks in the order the console makes them; every refusal is shown before it returns. A missing folder
// is made level by level once the operator agrees. Nothing outside the new folder is touched.
LocationPathResult CheckLocationPath(const LocationPathInput& input);

// The same folder as far as the file system can tell (device and inode), whatever the spelling.
bool SameFolder(const QString& a, const QString& b);

} // namespace tv
