#pragma once
// A print server of the test's own: a CUPS scheduler with its configuration, socket, spool, state and logs in a
// folder of the test, and two small backends: "pagetest:/N" reports N pages per copy as a printer would
// ("pagetest:/totalN" a page total of N), "nocount:/" swallows the data and reports nothing. The scheduler is stopped
// when the object goes.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tv {

class PrivateCups {
public:
    explicit PrivateCups(QString folder); // a folder of its own, ending in '/'
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts the scheduler and waits (a few seconds at most) until it answers; false with the reason.
    bool start(QString& why);
    void stop();
    // Kills the scheduler (-9, as a crash or a power cut would) and starts it again on the same folders.
    bool killAndStart(QString& why);
    // The socket to give as CUPS_SERVER.
    QString server() const { return folder_ + QStringLiteral("cups.sock"); }

    // Adds an enabled raw queue with the device uri; false with lpadmin's words.
    bool addQueue(const QString& name, const QString& deviceUri, QString& why);
    // Prints data through lp as user; returns the job id, 0 when lp refused (why then says why).
    int print(const QString& queue, const QByteArray& data, const QString& user, const QStringList& options,
              QString& why);
    // Prints a finished job again from the history (lp -i ID -H restart); false with lp's words.
    bool reprint(const QString& queue, int id, QString& why);
    // Waits until every job of the server has finished; false after ms.
    bool waitIdle(int ms = 10000);
    // Cancels a subscription, as an administrator would; false with the scheduler's words.
    bool cancelSubscription(int id, QString& why);
    // Another client's subscription to the whole server (job-completed reports when jobEvents); its id, 0 when
    // refused (why then says why).
    int subscribe(const QByteArray& userData, bool jobEvents, QString& why);
    // The lines of the scheduler's page log.
    QStringList pageLog() const;

private:
    QProcessEnvironment environment() const;
    bool run(const QString& program, const QStringList& args, const QByteArray& input, QString& output);

    QString folder_;
    QProcess cupsd_;
    int printed_ = 0;
};

} // namespace tv
