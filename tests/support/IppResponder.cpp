/*
 * Runs a one-thread HTTP server that lets tests script how a print server answers or fails. The
 * constructor opens the socket and starts run(), which accepts a connection, hands it to serve()
 * and closes it, so each connection carries one request. serve() reads the request, meets any
 * failure still to come, calls the test's callback, and sends the answer after the delay. Tests
 * steer it from their own thread through the atomic members.
 */
#include "support/IppResponder.h"
#include "support/IppBytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

namespace {

// Waits up to 5 s for more bytes. A timeout, an error and a closed connection all give false, on
// which serve() drops the request uncounted.
bool readMore(int c, QByteArray& buf) {
    char chunk[4096];
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
        return false;
    const ssize_t n = recv(c, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buf.append(chunk, n);
    return true;
}

// Takes one from a counter of failures still to come; false when none is left.
bool takeOne(std::atomic<int>& count) {
    // A failed exchange reloads n, so the loop checks the current value again and the counter
    // can't drop below zero, even if a test sets it meanwhile.
    int n = count.load();
    while (n > 0)
        if (count.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a departed
// client into an error instead of a SIGPIPE that would end the test process.
void sendAll(int c, const QByteArray& b) {
    for (qsizetype done = 0; done < b.size();) {
        const ssize_t n = send(c, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

// Wraps the simpler callback in one that ignores the request, so serve() has a single kind to
// call.
IppResponder::IppResponder(Fill fill)
    : IppResponder(Answer([fill = std::move(fill)](ipp_t*, ipp_t* response) { fill(response); })) {}

IppResponder::IppResponder(Answer answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one; getsockname() then reads
    // back which.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    // Started last, because run() uses the listening socket from its first turn.
    thread_ = std::thread([this] { run(); });
}

IppResponder::~IppResponder() {
    // Must precede the join: run() ends only when it sees the flag, which it checks between polls
    // of 50 ms.
    stop_ = true;
    thread_.join();
    close(fd_);
}

QString IppResponder::server() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void IppResponder::run() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) {
            serve(c);
            close(c);
        }
    }
}

bool IppResponder::delay(int c) {
    const auto started = std::chrono::steady_clock::now();
    // delayMs is read anew on each turn, so lowering it ends a wait already under way. With 0 the
    // loop is skipped.
    while (!stop_ && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(delayMs.load())) {
        // A client that gave up has closed its end: the socket reads as ended.
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char byte;
            // MSG_PEEK leaves the byte in the socket, so the check for a closed end consumes
            // nothing.
            if (recv(c, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    return !stop_;
}

void IppResponder::stall(int c) {
    const auto started = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(kStallMs)) {
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        // Whatever more the client sends is read and dropped; an end read means it gave up.
        char chunk[512];
        if (recv(c, chunk, sizeof chunk, MSG_DONTWAIT) <= 0)
            return;
    }
}

void IppResponder::serve(int c) {
    QByteArray buf;
    qsizetype headerEnd;
    while ((headerEnd = buf.indexOf("\r\n\r\n")) < 0)
        if (!readMore(c, buf))
            return;
    const QByteArray headers = buf.left(headerEnd).toLower();
    // Reads don't stop at the end of the headers, so the buffer may already hold the start of the
    // body.
    QByteArray body = buf.mid(headerEnd + 4);
    // Such a client holds its body back until it gets this go-ahead.
    if (headers.contains("expect: 100-continue"))
        sendAll(c, "HTTP/1.1 100 Continue\r\n\r\n");
    if (headers.contains("transfer-encoding: chunked")) {
        QByteArray decoded;
        for (;;) {
            qsizetype eol;
            while ((eol = body.indexOf("\r\n")) < 0)
                if (!readMore(c, body))
                    return;
            const int size = body.left(eol).toInt(nullptr, 16);
            // A chunk is its hex size, CRLF, the data and CRLF. For "5\r\nhello\r\n", eol is 1 and
            // 1 + 2 + 5 + 2 = 10 bytes are needed; "hello" is kept and all 10 are removed. The
            // chunk of size 0 ends the body.
            while (body.size() < eol + 2 + size + 2)
                if (!readMore(c, body))
                    return;
            decoded += body.mid(eol + 2, size);
            body.remove(0, eol + 2 + size + 2);
            if (size == 0)
                break;
        }
        body = decoded;
    } else {
        const qsizetype at = headers.indexOf("content-length:");
        const int length = at < 0 ? 0 : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        while (body.size() < length)
            if (!readMore(c, body))
                return;
    }
    struct Cursor {
        QByteArray* data;
        qsizetype pos = 0;
    } in{&body};
    ipp_t* request = ippNew();
    ippReadIO(
        &in,
        [](void* ctx, ipp_uchar_t* out, size_t n) -> ssize_t {
            auto* cur = static_cast<Cursor*>(ctx);
            const size_t left = size_t(cur->data->size() - cur->pos);
            n = std::min(n, left);
            memcpy(out, cur->data->constData() + cur->pos, n);
            cur->pos += qsizetype(n);
            return ssize_t(n);
        },
        1, nullptr, request);
    // Counted before any failure is chosen, so failedAt can hold this request's own number.
    ++requests;
    if (takeOne(hangUps)) {
        failedAt = requests.load();
        ippDelete(request);
        return;
    }
    if (takeOne(serverErrors)) {
        failedAt = requests.load();
        ippDelete(request);
        if (delay(c))
            sendAll(c, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (takeOne(stalls)) {
        failedAt = requests.load();
        ippDelete(request);
        stall(c);
        return;
    }
    // Set only for requests that got past the three failures above; the others leave the previous
    // values standing.
    operation = ippGetOperation(request);
    if (ipp_attribute_t* w = ippFindAttribute(request, "which-jobs", IPP_TAG_KEYWORD))
        whichJobs = ippGetString(w, 0, nullptr);
    ipp_t* response = ippNewResponse(request);
    answer_(request, response);
    ippDelete(request);
    QByteArray out = TakeIppBytes(response);
    // exchange() reads and clears the flag in one step, so it spoils one answer only.
    if (serverError.exchange(false)) {
        if (delay(c))
            sendAll(c, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (garble.exchange(false))
        out.chop(out.size() / 3);
    out.chop(std::min<qsizetype>(cut.exchange(0), out.size()));
    if (!delay(c)) {
        ++abandoned;
        return;
    }
    // The length is taken after garble and cut have shortened the message: 300 bytes garbled
    // become 200, announced as 200.
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
        QByteArray::number(out.size()) + "\r\n\r\n";
    if (takeOne(hangUpsMidAnswer)) {
        failedAt = requests.load();
        // The length announced is the whole answer's: the client sees the connection end before it.
        const QByteArray part = out.left(out.size() / 2);
        bytesSent += part.size();
        sendAll(c, head + part);
        return;
    }
    // Added before sending, so a client that has its answer already finds it in the total.
    bytesSent += out.size();
    sendAll(c, head + out);
}

void RequestedPlaces(ipp_t* request, int& first, int& limit, int noLimit) {
    // The defaults go in first and are replaced only by an integer attribute that is present. A
    // request with first-index 51 and limit 50 gives 51 and 50.
    first = 1;
    limit = noLimit;
    if (ipp_attribute_t* a = ippFindAttribute(request, "first-index", IPP_TAG_INTEGER))
        first = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(request, "limit", IPP_TAG_INTEGER))
        limit = ippGetInteger(a, 0);
}

} // namespace tv
