#pragma once
// Where the reading of a print server's jobs stands between two readings. A job is known by its id, never by its
// place in a listing: the scheduler gives every job the next id, and jobs finish, are cancelled and are purged
// between two requests, so places move while ids stay. A reading asks for the ids it has not listed yet and for
// the jobs it still follows, not for the whole history again. The service keeps the cursor in its row, so a
// reading after a restart goes on from there.
#include "platform/CupsAnswers.h"

#include <QString>
#include <climits>
#include <vector>

namespace tv {

struct CupsJobCursor {
    // The lowest id not listed yet: every id below is handed over, gone, or followed.
    int next = 1;
    // Ids below this that are not followed may have been handed over before the cursor knew of them (a first
    // reading, or one that began again from the first job): the caller's mark holds those back. INT_MAX until a
    // reading went through to the end of the list once.
    int againBelow = INT_MAX;
    // The last jobs listed whole (ids below next, rising) with a digest of what tells each from any other job: the
    // print server must still hold the newest of them as that job, else it lost its history and counts its ids
    // from 1 again.
    struct Anchor {
        int id = 0;
        QString digest;
        bool operator==(const Anchor&) const = default;
    };
    std::vector<Anchor> anchors;
    // Ids below next that are not handed over yet (open when last seen, or to be asked for again), rising.
    std::vector<int> follow;

    static constexpr size_t kAnchors = 8;

    bool isFollowed(int id) const;
    void addFollowed(int id);
    void dropFollowed(int id);
    void addAnchor(int id, const QString& digest);

    // One line of text: "next=… again=… anchors=id:digest,… follow=a-b,c,…".
    QString text() const;
    // The cursor a text gives; that of a first reading when the text is empty or no cursor's.
    static CupsJobCursor fromText(const QString& text);
    bool operator==(const CupsJobCursor&) const = default;
};

// What tells the job from any other, as a short digest: its uuid, else its printer and creation time (a scheduler
// that lost its history gives the same ids again).
QString CupsJobDigest(const CupsJob& job);

} // namespace tv
