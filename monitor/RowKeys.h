#pragma once
// How PrintJobs rows are dated and keyed. A row's UID is 15 hex digits: a job's first printing has the job's own key;
// a later printing shares the job's first 9 digits, so that a job's printings are found together, and is told apart
// by the rest. Rows written under an earlier scheme keep being recognised: no stored key ever changes meaning.
#include "platform/CupsAnswers.h"

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

namespace tv::monitor {

// The key a job is known by in PrintJobs.UID: the first 15 hex digits of its uuid, upper case; without a uuid,
// those of a digest of its printer, id and creation time.
QString JobUid(const CupsJob& job);
// The key of a later printing of that job (a reprint) read from the job's record, finished at localSeconds: the
// job's first 9 digits, then 6 of a digest of the job and the time. salt picks another when two printings of one
// job would share one.
QString PrintingUid(const QString& jobUid, int64_t localSeconds, int salt = 0);
// The key of a later printing taken from the print server's report numbered sequence: the job's first 9 digits, 3
// of a digest of the job and the time, and the report's number in the last 3 (modulo kReportDigitsRange), so that
// two printings that end in one second are two rows and the same report read twice is one.
QString ReportPrintingUid(const QString& jobUid, int64_t localSeconds, int sequence, int salt = 0);

// Local date and time text ("yyyy-MM-dd HH:mm:ss") and local seconds since 1970 of a UTC instant.
struct LocalStamp {
    QString text;
    int64_t seconds = 0;
};
LocalStamp LocalStampOf(int64_t utcSeconds);

namespace keys {

constexpr int kJobDigits = 9;
// How many keys a job's later printing may try before it takes one another printing of the job holds.
constexpr int kSalts = 8;
// The report numbers the last 3 digits of a report printing's key tell apart.
constexpr int kReportDigitsRange = 4096;

// The date text of local seconds, in 19 characters (years 0 to 9999).
constexpr int kStampChars = 19;
using Stamp = std::array<char, kStampChars>;
Stamp stampOf(int64_t localSeconds);
// Midnight of the local day that holds localSeconds, moved by whole days.
Stamp dayOf(int64_t localSeconds, int moveDays);
inline std::string_view view(const Stamp& s) {
    return std::string_view(s.data(), s.size());
}
// Local seconds of a UTC instant.
int64_t localSeconds(int64_t utc);
// The local seconds a stored date text stands for; false when it is no such text.
bool secondsOfStamp(std::string_view text, int64_t& localSeconds);

// A UID's 15 characters and the number they spell (15 hex digits fit in 60 bits).
struct Uid {
    std::array<char, 15> text{};
    uint64_t key = 0;
};
Uid jobUid(const CupsJob& job);
Uid recordPrintingUid(const Uid& job, std::string_view stamp, int salt);
Uid reportPrintingUid(const Uid& job, std::string_view stamp, int salt, int sequence);
// The number of a stored UID; false when it is not 15 hex digits (no job's UID then).
bool uidKey(const unsigned char* text, int bytes, uint64_t& key);
// The job digits of a key, which all of a job's printings share.
inline uint64_t jobPart(uint64_t key) {
    return key >> (4 * (15 - kJobDigits));
}

// What a stored row whose UID shares a job's first digits is to that job: the job's own row, a later printing
// read from its record or taken from a report (dated stamp), or another job's row.
enum class RowKind { Job, Record, Report, Other };
RowKind kindOf(const Uid& job, uint64_t rowKey, std::string_view stamp);
// Of a report printing's key, the report's number modulo kReportDigitsRange.
inline int reportDigits(uint64_t key) {
    return int(key & (kReportDigitsRange - 1));
}

} // namespace keys

} // namespace tv::monitor
