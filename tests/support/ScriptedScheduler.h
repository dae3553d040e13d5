#pragma once
// A print scheduler of the test's own on 127.0.0.1 that lists its jobs as a CUPS 2.4 scheduler does (measured):
// Get-Jobs with which-jobs "completed" (the latest completion first, one second's jobs by rising id),
// "not-completed" and "all" (by id), first-job-id as a filter (ignored beside first-index), first-index and limit
// counted after it, job-ids (exactly those jobs, or "does not exist" for the first one it no longer holds, and no
// jobs at all), and only the attributes asked for by name; CUPS-Get-Printers with its queues. The test changes the
// jobs at any moment, also between two answers of one reading (afterAnswer).
#include "support/IppResponder.h"

#include <QString>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tv {

struct ScriptedJob {
    int id = 0;
    int64_t finished = 0;     // time-at-completed, UTC seconds; 0: still open
    const char* user = "ann"; // nullptr: withheld
    std::string name = {};    // empty: "doc-<id>"
    bool garbled = false;     // every answer that holds its name is cut short (those that only name it are not)
    std::string queue = "Laser";
    int state = 0; // 0: 9 when finished, 3 (pending) when open
    static constexpr int64_t kUnset = INT64_MIN;
    int64_t created = kUnset;    // time-at-creation; unset: the finished time (or now for an open job)
    int64_t processing = kUnset; // time-at-processing; unset: as created
    int impressions = 1;
    std::string uuid = {}; // empty: one made of its id and the scheduler's generation
};

class ScriptedScheduler {
public:
    ScriptedScheduler();
    QString server() const { return responder_.server(); }

    void add(const std::vector<ScriptedJob>& jobs);
    // The job finished at `at`: it lists as completed, held before or not.
    void finish(int id, int64_t at);
    // Changes a job it holds, as the test says.
    void update(int id, const std::function<void(ScriptedJob&)>& change);
    // Removes the jobs (a purge, or the finished jobs of a deleted printer).
    void purge(const std::vector<int>& ids);
    void clear();
    // The scheduler lost its history: it holds no job, and its next jobs take ids from 1 again with new uuids.
    void reset();
    int count() const;
    // The uuid the scheduler gives the job of that id now.
    std::string uuidOf(int id) const;

    // Called after each Get-Jobs answer is built (the test may change the jobs there), with that answer's number.
    std::function<void(int answer)> afterAnswer;
    // The wait before an answer to a Get-Jobs that holds so many jobs.
    std::function<int(int jobs)> delayFor;
    std::atomic<int> answerJobs{INT_MAX};  // the most jobs it lists in one answer, whatever the limit asked
    std::atomic<int> brokenFrom{0};        // every answer that holds a job of this id or higher is cut 50 bytes short
    std::atomic<bool> printersFail{false}; // CUPS-Get-Printers answers HTTP 500
    std::atomic<bool> namesMissing{true};  // "Job #N does not exist." names the job; false: "Job does not exist."
    void setQueues(const std::vector<std::string>& queues);
    // The ids the last Get-Jobs answer listed.
    std::vector<int> lastAnswer() const;

    std::atomic<int> getJobs{0};         // Get-Jobs answered
    std::atomic<qint64> jobsAnswered{0}; // jobs listed in them
    int requests() const { return responder_.requests; }
    qint64 bytes() const { return responder_.bytesSent; }
    IppResponder& responder() { return responder_; }

private:
    void answer(ipp_t* request, ipp_t* response);
    std::string uuidLocked(int id) const;

    mutable std::mutex mutex_;
    std::vector<ScriptedJob> jobs_; // by rising id
    int generation_ = 0;
    std::vector<std::string> queues_{"Laser"};
    std::vector<int> lastAnswer_;
    // Declared last: its thread reads the members above.
    IppResponder responder_;
};

} // namespace tv
