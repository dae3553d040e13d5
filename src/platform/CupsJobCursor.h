#pragma once
// Where the reading of a print server's jobs stands between two readings. A job is known by its id, never by its
// place in a listing: the scheduler gives every job the next id, and jobs finish, are cancelled and are purged
// between two requests, so places move while ids stay. A reading asks for the ids it has not listed yet and for
// the jobs it still follows, not for the whole history again. The service keeps the cursor in its row, so a
// reading after a restart goes on from there.
#include "platform/CupsAnswers.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tv {

struct CupsJobCursor {
    static constexpr int64_t kNotYet = INT64_MAX;
    static constexpr int64_t kNoFloor = -1;

    // The lowest id not listed yet: every id below is handed over, gone, or followed. One past 2^31-1 at most.
    int64_t next = 1;
    // Ids from here on were never handed over before this cursor knew of them. Below it, an id the listing meets
    // again (a listing that went back to the first job) may have been handed over already: the caller's mark holds
    // those back, and a gap there names nothing as removed. kNotYet until a listing went through to the end once.
    int64_t newFrom = kNotYet;
    // The caller's mark when the listing below newFrom began: a job of that listing finished at or after it is
    // recorded even when a part of the same listing moved the mark past it. kNoFloor when no such listing is under
    // way.
    int64_t markFloor = kNoFloor;
    // The last jobs listed (ids below next, rising) with a digest of what tells each from any other job: the print
    // server must still hold the newest of them as that job, else it purged it or numbers its ids from 1 again.
    // An unreadable one (passed over, or to be asked for again) is checked by its naming attributes alone.
    struct Anchor {
        int id = 0;
        QString digest;
        bool unreadable = false;
        bool operator==(const Anchor&) const = default;
    };
    std::vector<Anchor> anchors;
    // Ids below next that are not handed over yet (open when last seen, or to be asked for again), rising.
    std::vector<int> follow;
    // Where the next reading takes up the naming of the followed ids: it goes round them, a share a reading.
    int followAt = 0;

    static constexpr size_t kAnchors = 8;
    // More open jobs than a scheduler holds at once: a cursor that follows more is none of ours.
    static constexpr size_t kMostFollowed = 65536;

    bool isFollowed(int id) const;
    void addFollowed(int id);
    void dropFollowed(int id);
    void addAnchor(int id, const QString& digest, bool unreadable = false);

    // One line of text: "next=… again=… floor=… anchors=id:digest,… follow=a-b,c,… at=…".
    QString text() const;
    // The cursor a text gives. False, with why set, when the text is not empty and is no plausible cursor; out is
    // then that of a first reading, as for an empty text. Bounded in time and memory whatever the text.
    static bool parse(const QString& text, CupsJobCursor& out, QString* why = nullptr);
    // The same, a first reading's cursor for anything that is none.
    static CupsJobCursor fromText(const QString& text);
    bool operator==(const CupsJobCursor&) const = default;
};

// What tells the job from any other: its uuid, else its printer and creation time (a scheduler that lost its
// history gives the same ids again).
QString CupsJobIdentity(const CupsJob& job);
// The same as a short digest.
QString CupsJobDigest(const CupsJob& job);

} // namespace tv
