#include "platform/Http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace tv {

QtHttpClient::QtHttpClient() = default;

QtHttpClient::~QtHttpClient() {
    delete manager_.data();
}

QNetworkAccessManager* QtHttpClient::manager() {
    // Made on first use, as a child of the application: the application may be gone before the platform
    // object is, and then it has already taken the manager with it.
    if (!manager_)
        manager_ = new QNetworkAccessManager(QCoreApplication::instance());
    return manager_;
}

void QtHttpClient::get(const QUrl& url) {
    QNetworkRequest request(url);
    // A report that cannot reach its server must not keep a request open for the rest of the run.
    request.setTransferTimeout(30000);
    // A few redirects at most, and never from https to http: the report would leave in clear text.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = manager()->get(request);
    // The answer is not looked at: it is read away as it comes, and a server that sends more than a small
    // answer (or never stops) has had the report; the request ends there.
    reply->setReadBufferSize(kMaxReplyBytes);
    auto received = std::make_shared<qint64>(0);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received] {
        *received += reply->skip(reply->bytesAvailable());
        if (*received > kMaxReplyBytes && reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    replies_.emplace_back(reply);
}

bool QtHttpClient::busy() {
    std::erase_if(replies_, [](const QPointer<QNetworkReply>& r) { return !r || r->isFinished(); });
    return !replies_.empty();
}

} // namespace tv
