#include "Monitor.h"
#include "core/Schema.h"
#include "platform/Paths.h"

#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <span>
#include <chrono>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace tv::monitor {

namespace {

// Columns of Services that the service itself looks after (a table made with the console's short statement
// lacks them).
const std::pair<const char*, const char*> kServiceColumns[] = {
    {"Shutdown", "integer"}, {"RefreshPrinters", "int"}, {"Compress", "text"},   {"CTime", "text"},
    {"CFreq", "Number"},     {"CBu", "Number"},          {"JobMark", "integer"}, {"JobCursor", "text"}};

constexpr int kRetrieveNow = 4;
constexpr int kDaily = 1 | 2;
constexpr int kManual = 64;
constexpr int kCollect = 8 | 32;
constexpr int kUnsetRefresh = 13; // a Null RefreshPrinters, read as the console reads it
constexpr int kNameChars = 50;    // PrintCost.PrinterName
constexpr int kCompressAttempts = 3;
constexpr int64_t kDefaultBytesPerPage = 65748; // a StartUp row's BPPADefault when it has none

bool isOne(const QVariant& v) {
    return v.isValid() && !v.isNull() && v.toDouble() == 1.0;
}

} // namespace

int CompressionIntervalDays(const QVariant& freq) {
    constexpr double kMaxDays = 2000; // the most the maintenance screen accepts
    if (!freq.isValid() || freq.isNull())
        return 1;
    bool ok = false;
    double days = 0;
    if (freq.typeId() == QMetaType::QString) {
        // Digits only: words such as "nan" or "inf", which a number conversion would accept, are no frequency.
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        const QString text = freq.toString().trimmed();
        if (number.match(text).hasMatch())
            days = text.toDouble(&ok);
    } else {
        days = freq.toDouble(&ok);
    }
    if (!ok || std::isnan(days))
        return 1;
    // Clamped before the conversion, which is undefined outside int's range; a frequency below one day would
    // never move the date on, so it counts as one.
    return int(std::clamp(std::floor(days), 1.0, kMaxDays));
}

bool CupsQueueSpooler::enumPrinters(QStringList& names) {
    names.clear();
    std::vector<CupsQueue> queues;
    if (!server_.queues(queues))
        return false;
    for (const CupsQueue& q : queues)
        names << q.name;
    return true;
}

bool FilePrinterSpooler::enumPrinters(QStringList& names) {
    names.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        failure_ = QStringLiteral("the printers file %1 cannot be read: %2").arg(path_, f.errorString());
        return false;
    }
    failure_.clear();
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return true;
}

Monitor::Monitor(Options options, PrinterSpooler& spooler, Log log, std::function<bool()> stopRequested,
                 CupsServer* server)
    : o_(std::move(options)), spooler_(spooler), log_(std::move(log)), stopRequested_(std::move(stopRequested)),
      server_(server) {
    o_.dbFolder = DatabaseFolder(o_.dbFolder);
    key_ = o_.machine.left(99);
    if (server_) {
        server_->setInterruption([this] { return interruptWanted(); });
        server_->takeReprints(QStringLiteral("spoolward ") + key_, QStringLiteral("spoolward "));
        JobIntake::Hooks hooks;
        hooks.log = log_;
        hooks.writeMark = [this](int64_t mark) { writeJobMark(mark); };
        hooks.writeCursor = [this](const QString& cursor) { writeJobCursor(cursor); };
        hooks.stopWanted = [this] { return interruptWanted(); };
        hooks.retrievePrinters = [this] { return retrievePrinters() && !interrupted_; };
        intake_ = std::make_unique<JobIntake>(*server_, std::move(hooks));
    }
}

Monitor::~Monitor() {
    if (server_)
        server_->setInterruption({});
    release();
    closeStat();
}

template <class F> bool Monitor::attempt(const QString& what, F&& f) {
    try {
        f();
        lastErrors_.remove(what);
        return true;
    } catch (const db::Error& e) {
        const QString text = what + QStringLiteral(": ") + e.description;
        // A fault that persists (a missing folder, a lock held elsewhere) is logged once, not every second.
        if (lastErrors_.value(what) != text)
            log_(Level::Error, text);
        lastErrors_.insert(what, text);
    }
    return false;
}

bool Monitor::wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    while (!stopRequested_()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
    return false;
}

bool Monitor::interruptWanted() {
    if (interrupted_ || stopRequested_())
        return interrupted_ = true;
    if (o_.silent || !stat_ || !stat_->isOpen())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextStopLook_)
        return false;
    nextStopLook_ = now + std::chrono::milliseconds(500);
    try {
        db::Command c(*stat_, QStringLiteral("Select StopPending, StopAck from Services where MName = ?"));
        c.bind(0, key_);
        db::Recordset rs = c.query();
        if (!rs.eof() && isOne(rs.value(0)) && !isOne(rs.value(1)))
            interrupted_ = true;
    } catch (const db::Error&) {
        // A row that cannot be read now is read again at the next look, which reports what is wrong.
    }
    return interrupted_;
}

int Monitor::run() {
    log_(Level::Info, QStringLiteral("Starting for %1 on the database folder %2")
                          .arg(key_, o_.dbFolder.isEmpty() ? QStringLiteral("(none)") : o_.dbFolder));
    if (o_.dbFolder.isEmpty())
        log_(Level::Error, QStringLiteral("No database folder is set; waiting for the service to be restarted."));
    // The row shows "initializing" before the service counts as running, so a console never reads the
    // completion of an earlier run as this one's.
    if (!o_.dbFolder.isEmpty() && openStat()) {
        ensureRow();
        setShutdown(1);
        closeStat();
    }
    writeReady();
    while (!stopRequested_()) {
        if (!started_)
            started_ = startSequence();
        else
            cycle();
        closeStat();
        if (!wait(o_.poll))
            break;
    }
    release();
    closeStat();
    removeReady();
    log_(Level::Info, QStringLiteral("Stopped."));
    return 0;
}

bool Monitor::openStat() {
    if (stat_ && stat_->isOpen())
        return true;
    if (o_.dbFolder.isEmpty())
        return false;
    stat_ = std::make_unique<db::Connection>();
    if (!attempt(QStringLiteral("Opening stat.mdb"),
                 [&] { stat_->open(o_.dbFolder + QStringLiteral("stat.mdb"), db::Mode::Unset); }))
        return false;
    if (!tableChecked_)
        ensureServicesTable();
    return true;
}

void Monitor::closeStat() {
    if (stat_ && stat_->isOpen())
        stat_->close();
    stat_.reset();
}

void Monitor::ensureServicesTable() {
    tableChecked_ = attempt(QStringLiteral("Checking the Services table"), [&] {
        QSet<QString> columns;
        db::Recordset rs = stat_->query(QStringLiteral("PRAGMA table_info(Services)"));
        for (; !rs.eof(); rs.moveNext())
            columns.insert(rs.getText(QStringLiteral("name")).toLower());
        if (columns.isEmpty()) {
            stat_->execute(schema::TableDDL(QStringLiteral("Services")));
            log_(Level::Info, QStringLiteral("Created the Services table."));
            return;
        }
        for (const auto& [name, type] : kServiceColumns)
            if (!columns.contains(QString::fromLatin1(name).toLower()))
                stat_->execute(QStringLiteral("ALTER TABLE Services ADD COLUMN %1 %2")
                                   .arg(QString::fromLatin1(name), QString::fromLatin1(type)));
    });
}

void Monitor::ensureRow() {
    attempt(QStringLiteral("Adding this server's Services row"), [&] {
        db::Command c(*stat_, QStringLiteral("Insert or ignore into Services (MName, StartPending, StartAck, "
                                             "StopPending, StopAck) Values (?, 1, 0, 0, 0)"));
        c.bind(0, key_);
        c.execute();
        if (c.rowsAffected() > 0)
            log_(Level::Info, QStringLiteral("Added the Services row of %1.").arg(key_));
    });
}

void Monitor::setShutdown(int value) {
    attempt(QStringLiteral("Writing the start progress"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set Shutdown = ? where MName = ?"));
        c.bind(0, value).bind(1, key_);
        c.execute();
    });
}

bool Monitor::readRow(Row& row) {
    row = Row();
    bool found = false;
    const bool ok = attempt(QStringLiteral("Reading this server's Services row"), [&] {
        db::Command c(*stat_, QStringLiteral("Select StartPending, StartAck, StopPending, StopAck, RefreshPrinters, "
                                             "Compress, CFreq, CBu, JobMark, JobCursor from Services where MName = ?"));
        c.bind(0, key_);
        db::Recordset rs = c.query();
        if (rs.eof())
            return;
        found = true;
        row.startRequested = isOne(rs.value(0)) && !isOne(rs.value(1));
        row.stopRequested = isOne(rs.value(2)) && !isOne(rs.value(3));
        row.flags = rs.isNull(4) ? kUnsetRefresh : int(rs.getInt64(4));
        row.compress = rs.value(5);
        row.freq = rs.value(6);
        row.backup = rs.value(7);
        row.jobMark = rs.isNull(8) ? 0 : std::max<int64_t>(0, rs.getInt64(8));
        row.jobCursor = rs.isNull(9) ? QString() : rs.getText(9);
    });
    if (ok && !found)
        ensureRow(); // somebody removed it; read again at the next look
    return ok && found;
}

bool Monitor::acknowledge(const QString& column) {
    return attempt(QStringLiteral("Acknowledging a request"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set %1 = 1 where MName = ?").arg(column));
        c.bind(0, key_);
        c.execute();
    });
}

bool Monitor::startSequence() {
    if (!openStat())
        return false;
    ensureRow();
    setShutdown(1);
    Row row;
    // A stop request still open when the process starts was left by a console that then stopped the service
    // (it always does); the new process holds nothing yet, so it can say so truthfully and go on to work.
    if (readRow(row) && row.stopRequested && !o_.silent && acknowledge(QStringLiteral("StopAck")))
        log_(Level::Info, QStringLiteral("Answered a stop request left from before the start."));
    closeStat();
    if (!wait(o_.startDelay))
        return false;

    takeUp();
    if (!openStat())
        return false;
    setShutdown(0);
    // Starting is taking the databases up: an open start request (a new row has one) is answered by it.
    if (readRow(row) && row.startRequested && plog_ && !o_.silent && acknowledge(QStringLiteral("StartAck")))
        log_(Level::Info, QStringLiteral("Took up the databases at the start."));
    closeStat();
    // Retrieval once a day and at every start, unless printers are added by hand.
    nextDaily_ = QDateTime::currentDateTime();
    // The first-run work (the printers in PrintCost) is done before the start counts as complete: the console
    // reads PrintCost right after.
    if ((row.flags & kDaily) && !(row.flags & kManual) && plog_) {
        if (retrievePrinters() && (row.flags & kRetrieveNow) && openStat())
            clearRetrievalRequest();
        nextDaily_ = QDateTime::currentDateTime().addDays(1);
    }
    if (!wait(o_.startDelay))
        return false;

    if (!openStat())
        return false;
    setShutdown(-1);
    log_(Level::Info, QStringLiteral("Start sequence complete."));
    return true;
}

void Monitor::cycle() {
    Row row;
    interrupted_ = false;
    if (!openStat() || !readRow(row))
        return;
    if (!o_.silent) {
        // Both requests open at once: the stop came first (the console never clears a pending column), so the
        // service releases, then takes up again.
        if (row.stopRequested) {
            if (!wait(o_.ackDelay))
                return;
            release();
            wanted_ = false;
            if (acknowledge(QStringLiteral("StopAck")))
                log_(Level::Info, QStringLiteral("Released the databases at the console's request."));
        }
        if (row.startRequested) {
            // A service that holds its databases has nothing to do but say so.
            if (!plog_ && !wait(o_.ackDelay))
                return;
            wanted_ = true;
            // Acknowledged only once the databases are held again; until then the request stays open.
            if (takeUp() && acknowledge(QStringLiteral("StartAck")))
                log_(Level::Info, QStringLiteral("Took up the databases at the console's request."));
        }
    }
    if (wanted_ && !plog_)
        takeUp();
    if (!plog_)
        return;

    const QDateTime now = QDateTime::currentDateTime();
    if ((row.flags & kRetrieveNow) && (row.flags & kManual)) {
        // Printers are added by hand: the request only says that PrintCost changed.
        addBytesPerPageRows();
        loadPrinters(false);
        clearRetrievalRequest();
    } else if (row.flags & kRetrieveNow) {
        // A retrieval that could not be done leaves the request standing, to be tried at the next look.
        if (retrievePrinters())
            clearRetrievalRequest();
    } else if ((row.flags & kDaily) && !(row.flags & kManual) && now >= nextDaily_) {
        retrievePrinters();
        nextDaily_ = now.addDays(1);
    }
    if (server_ && !interrupted_ && (!nextJobs_.isValid() || now >= nextJobs_)) {
        recordJobs(row);
        nextJobs_ = QDateTime::currentDateTime().addMSecs(qint64(o_.jobInterval * 1000));
    }
    // A stop that came while the print server was being asked is answered at the next look, before anything else.
    if (interrupted_)
        return;
    compressIfDue(row.compress, row.freq, row.backup);
}

bool Monitor::takeUp() {
    if (plog_)
        return true;
    auto c = std::make_unique<db::Connection>();
    if (!attempt(QStringLiteral("Opening plog.mdb"),
                 [&] { c->open(o_.dbFolder + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone); }))
        return false;
    plog_ = std::move(c);
    log_(Level::Info, QStringLiteral("Holding plog.mdb."));
    ensureServiceTables();
    loadPrinters(true);
    // The jobs finished meanwhile are read at the next look.
    nextJobs_ = QDateTime();
    return true;
}

void Monitor::release() {
    if (!plog_)
        return;
    recorder_.reset();
    if (plog_->isOpen())
        plog_->close();
    plog_.reset();
    log_(Level::Info, QStringLiteral("Released plog.mdb."));
}

void Monitor::ensureServiceTables() {
    for (const char* table : {"PrintCost", "BPPA", "PrintJobs", "ColorKinds", "PaperKinds", "PaperSources"}) {
        const QString name = QString::fromLatin1(table);
        attempt(QStringLiteral("Creating the %1 table").arg(name), [&] {
            db::Command find(*plog_, QStringLiteral("Select count(*) from sqlite_master where type = 'table' and "
                                                    "name = ? COLLATE NOCASE"));
            find.bind(0, name);
            {
                db::Recordset rs = find.query();
                if (rs.getInt64(0) > 0)
                    return;
            }
            db::Transaction tx(*plog_);
            for (const QString& statement : schema::CreatingStatements(name))
                plog_->execute(statement);
            tx.commit();
            log_(Level::Info, QStringLiteral("Created the %1 table.").arg(name));
        });
    }
}

void Monitor::loadPrinters(bool settingsToo) {
    if (!plog_)
        return;
    if (!recorder_)
        recorder_ = std::make_unique<JobRecorder>(*plog_);
    attempt(QStringLiteral("Reading the printers"), [&] { recorder_->loadPrinters(key_, settingsToo); });
    if (server_) {
        std::vector<CupsQueue> queues;
        if (server_->queues(queues))
            recorder_->setQueues(queues);
    }
}

void Monitor::writeJobCursor(const QString& cursor) {
    attempt(QStringLiteral("Writing the job cursor"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set JobCursor = ? where MName = ?"));
        c.bind(0, cursor).bind(1, key_);
        c.execute();
    });
}

void Monitor::writeJobMark(int64_t mark) {
    attempt(QStringLiteral("Writing the job mark"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set JobMark = ? where MName = ?"));
        c.bind(0, mark).bind(1, key_);
        c.execute();
    });
}

void Monitor::recordJobs(const Row& row) {
    if (!server_ || !plog_ || !recorder_)
        return;
    intake_->run(*recorder_, row.jobMark, row.jobCursor, (row.flags & kCollect) && !(row.flags & kManual));
}

bool Monitor::retrievePrinters() {
    QStringList names;
    const QString listing = QStringLiteral("Listing the printers");
    if (!spooler_.enumPrinters(names)) {
        if (interrupted_)
            return false;
        const QString why = spooler_.failure();
        const QString text = why.isEmpty()
                                 ? QStringLiteral("The printers could not be listed; the retrieval is tried again.")
                                 : QStringLiteral("The printers could not be listed (%1); the retrieval is tried "
                                                  "again.")
                                       .arg(why);
        // Logged once while it keeps failing, as the other persistent faults are.
        if (lastErrors_.value(listing) != text)
            log_(Level::Error, text);
        lastErrors_.insert(listing, text);
        return false;
    }
    // The end of a failure the log told of, once.
    if (lastErrors_.contains(listing))
        log_(Level::Info, QStringLiteral("The printers can be listed again."));
    lastErrors_.remove(listing);
    int added = 0;
    const bool ok = attempt(QStringLiteral("Adding printers"), [&] {
        int count = 0;
        db::Transaction tx(*plog_);
        db::Command find(*plog_, QStringLiteral("Select count(*) from PrintCost where trim(PrinterName) = ? "
                                                "COLLATE NOCASE"));
        db::Command add(*plog_, QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, "
                                               "PColor, PSize, PTray, PResolution, ClrsAvail, POrder) values (?, "
                                               "0.05, -1, -9, -9, -9, 0, 0, 1)"));
        for (const QString& raw : names) {
            const QString name = raw.left(kNameChars).trimmed();
            if (name.isEmpty())
                continue;
            find.bind(0, name);
            bool known = false;
            {
                db::Recordset rs = find.query();
                known = rs.getInt64(0) > 0;
            }
            if (known)
                continue;
            add.bind(0, name);
            add.execute();
            ++count;
        }
        tx.commit();
        added = count;
    });
    if (ok)
        log_(Level::Info,
             QStringLiteral("Printer retrieval: %1 printer(s) listed, %2 added.").arg(names.size()).arg(added));
    addBytesPerPageRows();
    loadPrinters(false);
    return ok;
}

void Monitor::addBytesPerPageRows() {
    // Every printer of PrintCost gets its BPPA row, the ones just found and the ones added by hand alike, with
    // this server's default; existing rows keep their figure.
    attempt(QStringLiteral("Adding bytes-per-page rows"), [&] {
        db::Transaction tx(*plog_);
        int64_t perPage = kDefaultBytesPerPage;
        {
            db::Command q(*plog_, QStringLiteral("Select BPPADefault from StartUp where MName = ?"));
            q.bind(0, key_);
            db::Recordset rs = q.query();
            if (!rs.eof() && !rs.isNull(0))
                perPage = rs.getInt64(0);
        }
        db::Command add(*plog_, QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) select "
                                               "min(p.PrinterName), ? from PrintCost p where not exists (select 1 "
                                               "from BPPA b where trim(b.PrinterName) = trim(p.PrinterName) COLLATE "
                                               "NOCASE) group by trim(p.PrinterName) COLLATE NOCASE"));
        add.bind(0, perPage);
        add.execute();
        tx.commit();
        if (add.rowsAffected() > 0)
            log_(Level::Info,
                 QStringLiteral("Bytes per page: %1 printer(s) given %2.").arg(add.rowsAffected()).arg(perPage));
    });
}

void Monitor::clearRetrievalRequest() {
    attempt(QStringLiteral("Clearing the retrieval request"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set RefreshPrinters = coalesce(RefreshPrinters, 13) & "
                                             "~4 where MName = ?"));
        c.bind(0, key_);
        c.execute();
    });
}

void Monitor::compressIfDue(const QVariant& compressAt, const QVariant& freq, const QVariant& backup) {
    if (!compressAt.isValid() || compressAt.isNull()) {
        // No schedule yet: nightly at 03:00 with a backup, as the maintenance screen shows it. Only the date is
        // the service's to write; the time, frequency and backup switch stay the console's.
        QDateTime next(QDate::currentDate(), QTime(3, 0));
        if (next <= QDateTime::currentDateTime())
            next = next.addDays(1);
        if (attempt(QStringLiteral("Writing the next compression date"), [&] {
                db::Command c(*stat_, QStringLiteral("Update Services set Compress = ? where MName = ? and Compress "
                                                     "is null"));
                c.bind(0, next).bind(1, key_);
                c.execute();
            }))
            log_(Level::Info, QStringLiteral("No compression schedule was set; the next compression: %1")
                                  .arg(db::dateTimeToText(next)));
        return;
    }
    const QDateTime due = db::dateTimeFromText(compressAt.toString());
    const QDateTime now = QDateTime::currentDateTime();
    if (!due.isValid() || due > now)
        return;
    if (nextCompressTry_.isValid() && now < nextCompressTry_)
        return;

    // Without a backup switch the default holds: with a backup.
    const bool withBackup = !backup.isValid() || backup.isNull() || isOne(backup);
    if (!compress(withBackup) && ++compressFailures_ < kCompressAttempts) {
        nextCompressTry_ = now.addMSecs(qint64(o_.retryDelay * 1000));
        log_(Level::Warning, QStringLiteral("Compression failed; trying again later."));
        return;
    }
    if (compressFailures_ >= kCompressAttempts)
        log_(Level::Error,
             QStringLiteral("Compression failed %1 times; moved to its next date.").arg(kCompressAttempts));
    compressFailures_ = 0;
    nextCompressTry_ = QDateTime();

    // The next date comes after now even when the service was down for several periods.
    const int days = CompressionIntervalDays(freq);
    QDateTime next = due;
    while (next <= now)
        next = next.addDays(days);
    attempt(QStringLiteral("Writing the next compression date"), [&] {
        db::Command c(*stat_, QStringLiteral("Update Services set Compress = ? where MName = ?"));
        c.bind(0, next).bind(1, key_);
        c.execute();
    });
    log_(Level::Info, QStringLiteral("Next compression: %1").arg(db::dateTimeToText(next)));
}

bool Monitor::compress(bool backup) {
    const QString copy = o_.dbFolder + QStringLiteral("plog.mdb-BU");
    if (backup) {
        // The copy is made beside it and put in place only when complete, so an earlier backup survives a
        // failed one.
        const QString part = copy + QStringLiteral(".part");
        // The copy and whatever SQLite kept beside it while writing it.
        auto removePart = [&] {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(part + QLatin1String(suffix));
        };
        removePart();
        const bool made = attempt(QStringLiteral("Backing up plog.mdb"), [&] {
            db::Command c(*plog_, QStringLiteral("VACUUM INTO ?"));
            c.bind(0, part);
            c.execute();
        });
        if (!made || (QFile::exists(copy) && !QFile::remove(copy)) || !QFile::rename(part, copy)) {
            removePart();
            log_(Level::Error,
                 QStringLiteral("The backup %1 could not be written; plog.mdb was not compressed.").arg(copy));
            return false;
        }
        log_(Level::Info, QStringLiteral("Backed up plog.mdb to %1.").arg(copy));
    }
    if (!attempt(QStringLiteral("Compressing plog.mdb"), [&] { plog_->execute(QStringLiteral("VACUUM")); }))
        return false;
    log_(Level::Info, QStringLiteral("Compressed plog.mdb."));
    return true;
}

void Monitor::writeReady() {
    if (o_.readyFile.isEmpty())
        return;
    QSaveFile f(o_.readyFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray::number(qint64(::getpid())) + "\n");
        if (f.commit())
            return;
    }
    log_(Level::Error, QStringLiteral("Could not write %1.").arg(o_.readyFile));
}

void Monitor::removeReady() {
    if (o_.readyFile.isEmpty())
        return;
    QFile f(o_.readyFile);
    // Only our own: a newer copy of the service may have written it meanwhile.
    if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toLongLong() == ::getpid()) {
        f.close();
        QFile::remove(o_.readyFile);
    }
}

} // namespace tv::monitor
