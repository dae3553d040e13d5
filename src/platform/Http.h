#pragma once
// Sending the error reports: fire-and-forget GET requests over Qt's network access.
#include "platform/System.h"

#include <QNetworkReply>
#include <QPointer>

#include <vector>

class QNetworkAccessManager;

namespace tv {

class QtHttpClient : public HttpClient {
public:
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
