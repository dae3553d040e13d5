#pragma once
// Sending the error reports: fire-and-forget GET requests over Qt's network access. The answers are read
// away unseen, a small part at most.
#include "platform/System.h"

#include <QNetworkReply>
#include <QPointer>

#include <vector>

class QNetworkAccessManager;

namespace tv {

class QtHttpClient : public HttpClient {
public:
    // What is read of an answer before the request counts as done, and the redirects followed.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    static constexpr int kMaxRedirects = 5;

    QtHttpClient();
    ~QtHttpClient() override;
    bool usable() override { return true; }
    void get(const QUrl& url) override;
    bool busy() override;

private:
    QNetworkAccessManager* manager();
    QPointer<QNetworkAccessManager> manager_;
    std::vector<QPointer<QNetworkReply>> replies_;
};

} // namespace tv
