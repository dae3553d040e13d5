#pragma once
// Requests to a print server over IPP. Its answers are outside input: a request is bounded in time and its answer
// in size, and the caller can end it at any moment (a stop of the service).
#include <QByteArray>
#include <QString>
#include <cups/ipp.h>
#include <functional>

namespace tv {

class IppMessage;

// How long a request may wait for a print server, and how much of an answer it takes.
struct CupsLimits {
    double connectSeconds = 5;     // to reach the server at all
    double readSeconds = 30;       // a request ends as timed out when nothing came for this long (a busy server
                                   // may take a while before its answer begins)
    double answerSeconds = 120;    // or when its answer took this long as a whole
    qint64 answerBytes = 16 << 20; // a longer answer is refused whole
    int pageJobs = 500;            // the most jobs asked for in one answer
    // The most requests one reading of the jobs makes, whatever the server answers: a reading that would need more
    // ends with the jobs it read, and the next one goes on from there.
    static constexpr int kRequests = 40;
};

// What one request came to.
struct CupsExchange {
    QByteArray body; // the answer's IPP message as it came
    QString error;   // why it failed
    bool oversized = false, timedOut = false, interrupted = false;
};

// A print server: "" is the one the environment names (CUPS_SERVER, else this machine's scheduler), "host",
// "host:port", or the path of a local socket.
class CupsTransport {
public:
    CupsTransport(QString server, CupsLimits limits) : server_(std::move(server)), limits_(limits) {}
    QString server() const { return server_; }
    // The server as it is asked: its given name, else the one the environment names.
    QString name() const;
    const CupsLimits& limits() const { return limits_; }
    // Asked while a request waits (a few times a second); true ends the request at once.
    void setInterruption(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
    const std::function<bool()>& interruption() const { return interrupt_; }

    // Sends the request that make() builds and takes its answer's bytes as they came; false with out saying why.
    // An answer longer than CupsLimits::answerBytes is refused without keeping more of it. The request goes again
    // once when the server asks for a login that libcups can give.
    bool send(const std::function<ipp_t*()>& make, CupsExchange& out) const;
    // Sends the request (taking it) and gives libcups's reading of the answer, or nullptr with out saying why.
    ipp_t* ask(ipp_t* request, CupsExchange& out) const;

private:
    QString server_;
    CupsLimits limits_;
    std::function<bool()> interrupt_;
};

// The answer's own status: false, with error set, unless it succeeded.
bool CupsAnswerSucceeded(const IppMessage& answer, const QString& name, QString& error);
// The status-message an answer carries; empty when none.
QString CupsStatusMessage(const IppMessage& answer);

} // namespace tv
