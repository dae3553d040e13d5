#pragma once
// The requests of one reading of a print server's jobs (private to CupsJobs.cpp and its parts): each within the
// reading's bound, each Get-Jobs answer read into jobs and checked against what was asked.
#include "platform/CupsJobs.h"
#include "platform/IppMessage.h"

#include <functional>

namespace tv {

class CupsServer::Requests {
public:
    // more: set when the reading ran out of requests.
    Requests(CupsServer& server, bool& more) : s_(server), more_(more) {}

    // One Get-Jobs and what came of it.
    struct Answer {
        enum Outcome { Jobs, TooBig, Undecodable, NotFound, Failed } outcome = Failed;
        std::vector<CupsJob> jobs;
        QString why;     // TooBig, Undecodable: what was wrong with the answer
        int missing = 0; // NotFound: the id the server no longer holds, when it says which
        qint64 bytes = 0;
        double seconds = 0;
    };
    struct Query {
        int firstJobId = 0, limit = 0;
        const std::vector<int>* ids = nullptr;
        const std::vector<const char*>* attributes = &CupsJobAttributes();
    };

    Answer ask(const Query& q);
    // A request other than Get-Jobs, within the reading's bound; false, with the error set, unless it brought an
    // answer that can be decoded (whatever its status).
    bool call(const std::function<ipp_t*()>& make, CupsExchange& x, IppMessage& answer);
    // The jobs listed from first on, at most limit, by their naming attributes; the job listed first from first on
    // (none when nothing is listed there any more); whether nothing is listed from that id on, shown by an empty
    // answer.
    bool names(int first, int limit, Answer& a);
    bool nameAt(int first, CupsJob& named, bool& none);
    bool nothingFrom(int64_t id, bool& none);
    // A page of whole records from first on.
    bool page(int first, int& limit, Answer& a);
    // Whether an answer of count jobs, asked for limit, may be taken for the end of the list (it records what the
    // server put in one answer).
    bool endOfList(int count, int limit);
    // A listing must hold ids from first on, rising, and no more than the limit; jobs asked for by id exactly those.
    bool ascending(const std::vector<CupsJob>& jobs, int first, int limit);
    static bool asAsked(const std::vector<CupsJob>& jobs, const std::vector<int>& ids);
    // The reading ends with the error: interrupted, the server's answers broken, or listed otherwise than asked.
    bool stopped();
    bool broken(const QString& cause);
    bool notAsAsked(const QString& what);
    int count() const { return count_; }

private:
    bool spend();

    CupsServer& s_;
    bool& more_;
    CupsJobReader reader_;
    int count_ = 0;
};

} // namespace tv
