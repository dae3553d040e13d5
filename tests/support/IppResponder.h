#pragma once
// A small print server on 127.0.0.1 for the tests: it answers each IPP request over HTTP with the response the
// test builds (with libcups), one connection at a time, and can be made slow or made to fail.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cups/ipp.h>
#include <functional>
#include <thread>

namespace tv {

class IppResponder {
public:
    using Fill = std::function<void(ipp_t* response)>;
    using Answer = std::function<void(ipp_t* request, ipp_t* response)>;
    explicit IppResponder(Fill fill);
    explicit IppResponder(Answer answer);
    ~IppResponder();
    IppResponder(const IppResponder&) = delete;
    IppResponder& operator=(const IppResponder&) = delete;

    int port() const { return port_; }
    // The server as a CupsServer names it.
    QString server() const;

    // Each answer waits this long before it is sent; the wait ends early when the client goes away or the delay is
    // set lower meanwhile.
    std::atomic<int> delayMs{0};
    std::atomic<int> requests{0};  // requests read
    std::atomic<int> abandoned{0}; // requests whose client went away before the answer
    // Set by the answer's own callback: that answer is sent cut short, so it is no well-formed IPP message.
    std::atomic<bool> garble{false};
    // Set by the answer's own callback: that answer is sent this many bytes short, under an HTTP length that
    // matches what is sent (a whole HTTP answer whose IPP message is cut short).
    std::atomic<int> cut{0};
    // Set by the answer's own callback: that answer is an HTTP 500 without an IPP message.
    std::atomic<bool> serverError{false};
    // Failing answers: each counts the next requests it meets (any operation), and a request meets one of them at
    // most, in this order. The first three never reach the answer's callback; a hang-up mid-answer does (what the
    // request changes is changed), and its answer is lost on the way.
    // Requests still to be met by closing the connection without an answer.
    std::atomic<int> hangUps{0};
    // ... by an HTTP 500 without an IPP message.
    std::atomic<int> serverErrors{0};
    // ... by no answer until the client gives up (closes its end), or 10 s at most; then the connection closes.
    std::atomic<int> stalls{0};
    // ... by the HTTP head and about half of the answer's body, then the connection closes.
    std::atomic<int> hangUpsMidAnswer{0};
    std::atomic<int> failedAt{0};     // the number (requests) of the last request that met one of them
    std::atomic<qint64> bytesSent{0}; // the IPP messages sent, in bytes
    // The last request's operation and which-jobs (read them once the request is answered).
    int operation = 0;
    QByteArray whichJobs;

private:
    void run();
    void serve(int c);
    // Waits out the delay; false when the client left meanwhile or the responder is going.
    bool delay(int c);
    // Waits without answering until the client leaves, the responder is going, or kStallMs passed.
    void stall(int c);
    static constexpr int kStallMs = 10000;

    Answer answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The places a Get-Jobs asks for: its first-index (1 when absent) and its limit (noLimit when absent).
void RequestedPlaces(ipp_t* request, int& first, int& limit, int noLimit);

} // namespace tv
