#include "platform/CupsTransport.h"
#include "platform/IppMessage.h"

#include <QUrl>
#include <chrono>
#include <cups/cups.h>
#include <memory>

namespace tv {

namespace {

// The wait for one request: the print server must send something at least every readSeconds, and the caller may
// end the wait at any moment. libcups asks it each time a short wait passed without a byte.
struct Waiting {
    const std::function<bool()>& interrupt;
    double readSeconds, answerSeconds, connectSeconds;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), lastByte = started;
    bool timedOut = false, wholeAnswer = false, interrupted = false;

    bool keepWaiting() {
        if (interrupt && interrupt()) {
            interrupted = true;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        // A server that sends a byte now and then is bounded as well, by the answer as a whole.
        wholeAnswer = now - started >= std::chrono::duration<double>(answerSeconds);
        if (wholeAnswer || now - lastByte >= std::chrono::duration<double>(readSeconds)) {
            timedOut = true;
            return false;
        }
        return true;
    }
    void progressed() { lastByte = std::chrono::steady_clock::now(); }
    // A request that failed while a stop was wanted was ended by it (a signal breaks a wait before it is asked).
    void failed() {
        if (!interrupted && interrupt && interrupt())
            interrupted = true;
    }
    // Why a request failed, when the wait ended it; else otherwise.
    QString why(const QString& name, const QString& otherwise) const {
        if (interrupted)
            return QStringLiteral("the request to the print server %1 was interrupted").arg(name);
        if (timedOut && wholeAnswer)
            return QStringLiteral("the print server %1 did not finish its answer within %2 seconds (timed out)")
                .arg(name, QString::number(answerSeconds));
        if (timedOut)
            return QStringLiteral("the print server %1 did not answer within %2 seconds (timed out)")
                .arg(name, QString::number(readSeconds));
        return otherwise;
    }
};

bool receive(const QString& server, const QString& name, const std::function<ipp_t*()>& make, Waiting& waiting,
             qint64 limit, QByteArray& body, bool& oversized, QString& error);

// How often libcups hands a silent wait back to us.
constexpr double kWaitSlice = 0.2;

int onWait(http_t*, void* waiting) {
    return static_cast<Waiting*>(waiting)->keepWaiting() ? 1 : 0;
}

// A connection whose every wait goes through waiting; nullptr when the server cannot be reached in time.
http_t* connectTo(const QString& server, Waiting& waiting) {
    QByteArray host = server.trimmed().toUtf8();
    int port = ippPort();
    if (host.isEmpty()) {
        host = cupsServer();
    } else if (!host.startsWith('/')) {
        const QUrl url(QStringLiteral("ipp://") + QString::fromUtf8(host));
        if (url.port() > 0) {
            port = url.port();
            host = url.host().toUtf8();
        }
    }
    http_t* http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                int(waiting.connectSeconds * 1000), nullptr);
    if (http)
        httpSetTimeout(http, kWaitSlice, onWait, &waiting);
    return http;
}

QString notAnswering(const QString& name) {
    return QStringLiteral("the print server %1 does not answer").arg(name);
}

QString hungUp(const QString& name) {
    return QStringLiteral("the print server %1 closed the connection without an answer").arg(name);
}

} // namespace

QString CupsTransport::name() const {
    if (!server_.trimmed().isEmpty())
        return server_.trimmed();
    // The environment's server, with the port it names (a local socket has none).
    const QString host = QString::fromUtf8(cupsServer());
    return host.startsWith(QLatin1Char('/')) ? host : QStringLiteral("%1:%2").arg(host).arg(ippPort());
}

ipp_t* CupsTransport::ask(ipp_t* request, CupsExchange& out) const {
    out = CupsExchange();
    const QString name = this->name();
    QString& error = out.error;
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds, limits_.connectSeconds};
    const QString& server = server_;
    http_t* http = connectTo(server, waiting);
    if (!http) {
        ippDelete(request);
        waiting.failed();
        error = waiting.why(name, notAnswering(name));
        out.interrupted = waiting.interrupted;
        out.timedOut = waiting.timedOut;
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http, request, "/");
    // No HTTP status at all: the connection ended before an answer (libcups then reports errno's last text).
    const bool noAnswer = !response && httpGetStatus(http) == HTTP_STATUS_ERROR;
    httpClose(http);
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        waiting.failed();
        error = waiting.why(name, noAnswer ? hungUp(name)
                                           : QStringLiteral("the print server %1 refused the request: %2")
                                                 .arg(name, QString::fromUtf8(cupsLastErrorString())));
        out.interrupted = waiting.interrupted;
        out.timedOut = waiting.timedOut;
        ippDelete(response);
        return nullptr;
    }
    return response;
}

bool CupsTransport::send(const std::function<ipp_t*()>& make, CupsExchange& out) const {
    out = CupsExchange();
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds, limits_.connectSeconds};
    const bool ok = receive(server_, name(), make, waiting, limits_.answerBytes, out.body, out.oversized, out.error);
    out.interrupted = waiting.interrupted;
    out.timedOut = waiting.timedOut;
    return ok;
}

namespace {

bool receive(const QString& server, const QString& name, const std::function<ipp_t*()>& make, Waiting& waiting,
             qint64 limit, QByteArray& body, bool& oversized, QString& error) {
    body.clear();
    oversized = false;
    http_t* http = connectTo(server, waiting);
    if (!http) {
        waiting.failed();
        error = waiting.why(name, notAnswering(name));
        return false;
    }
    const std::unique_ptr<http_t, void (*)(http_t*)> closer(http, httpClose);
    http_status_t status = HTTP_STATUS_ERROR;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> request(make(), ippDelete);
        waiting.progressed();
        status = cupsSendRequest(http, request.get(), "/", ippLength(request.get()));
        while (status == HTTP_STATUS_CONTINUE)
            status = httpUpdate(http);
        if (status != HTTP_STATUS_UNAUTHORIZED || attempt > 0)
            break;
        httpFlush(http);
        if (cupsDoAuthentication(http, "POST", "/") != 0 ||
            httpReconnect2(http, int(waiting.readSeconds * 1000), nullptr) != 0)
            break;
    }
    if (status != HTTP_STATUS_OK) {
        waiting.failed();
        // A connection whose wait ended is not read any further: flushing would wait again.
        if (!waiting.timedOut && !waiting.interrupted && status != HTTP_STATUS_ERROR)
            httpFlush(http);
        error = waiting.why(name, status == HTTP_STATUS_ERROR
                                      ? hungUp(name)
                                      : QStringLiteral("the print server %1 refused the request: %2")
                                            .arg(name, QString::fromUtf8(httpStatus(status))));
        return false;
    }
    auto tooLong = [&] {
        oversized = true;
        body.clear();
        error = QStringLiteral("the print server %1 sent an answer of more than %2 bytes; it was refused")
                    .arg(name)
                    .arg(limit);
        return false;
    };
    // A length the server announces is refused before anything of it is read.
    const char* announced = httpGetField(http, HTTP_FIELD_CONTENT_LENGTH);
    const qint64 length = announced && *announced ? QByteArray(announced).trimmed().toLongLong() : -1;
    if (length > limit)
        return tooLong();
    char buffer[65536];
    ssize_t n = 0;
    while ((n = httpRead2(http, buffer, sizeof buffer)) > 0) {
        if (body.size() + n > limit)
            return tooLong();
        body.append(buffer, qsizetype(n));
        waiting.progressed();
        // A server that trickles never lets a wait pass silently: the bounds are checked between the pieces too.
        if (!waiting.keepWaiting())
            break;
    }
    // An answer shorter than announced broke off: the connection's fault, not the jobs'.
    if (n < 0 || waiting.interrupted || waiting.timedOut || (length >= 0 && body.size() < length)) {
        body.clear();
        waiting.failed();
        error = waiting.why(name, QStringLiteral("the print server %1's answer broke off").arg(name));
        return false;
    }
    error.clear();
    return true;
}

} // namespace

QString CupsStatusMessage(const IppMessage& answer) {
    for (const IppGroup& g : answer.groups())
        if (g.tag == ipptag::OperationGroup)
            if (const IppAttribute* a = answer.find(g, "status-message")) {
                const std::string_view t = answer.firstValue(*a).text();
                return QString::fromUtf8(t.data(), qsizetype(t.size()));
            }
    return QString();
}

bool CupsAnswerSucceeded(const IppMessage& answer, const QString& name, QString& error) {
    if (answer.code() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return true;
    QString why = CupsStatusMessage(answer);
    if (why.isEmpty())
        why = QString::fromUtf8(ippErrorString(ipp_status_t(answer.code())));
    error = name.isEmpty() ? QStringLiteral("the print server refused the request: %1").arg(why)
                           : QStringLiteral("the print server %1 refused the request: %2").arg(name, why);
    return false;
}

} // namespace tv
