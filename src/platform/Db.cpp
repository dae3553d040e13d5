/*
 * Runs SQL on a database file through the sqlite3 C API and turns its result codes into numbered
 * Error exceptions. A Connection keeps its handle, path, lock descriptor and last error in one
 * ConnectionData, which Commands and Recordsets share, so they can outlive the Connection object.
 * SQL text passes through prepareOne; the statement is then either run to its end or handed to a
 * Recordset, which owns it from there and reads rows one step at a time. File and mode must be set
 * before opening, and the lock beside the database is taken before SQLite opens the file.
 */
#include "platform/Db.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::db {

Error::Error(int32_t n, const QString& d, int32_t native)
    : std::runtime_error(d.toStdString()), number(n), description(d), nativeError(native) {}

// Extended SQLite codes carry the primary code in their low byte, so the mask matches the whole
// family of a failure whichever variant was reported.
bool isDamaged(const Error& e) {
    const int primary = e.nativeError & 0xff;
    return e.nativeError != NATIVE_READONLY_FOLDER && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

// The extended code 517 is 2 * 256 + 5, so masking gives 5, SQLITE_BUSY. A refused lock file
// counts as well, because the opening methods report it with SQLITE_BUSY as the native error.
bool isLocked(const Error& e) {
    const int primary = e.nativeError & 0xff;
    return e.nativeError != NATIVE_READONLY_FOLDER && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

Error noObjectError() {
    return Error(E_NOOBJECT, QStringLiteral("Object variable or With block variable not set"));
}

// Only the general SQLITE_ERROR is split further, by the start of its English message, since
// SQLite gives a missing table and a missing column the same code. Other failures become E_FAIL: a
// unique violation, 2067, masks to 19 and keeps 2067 as nativeError.
Error errorFromSqlite(int rc, const QString& message) {
    const int primary = rc & 0xff;
    int32_t number = E_FAIL;
    if (primary == SQLITE_ERROR) {
        if (message.startsWith(QLatin1String("no such table")))
            number = E_NOTABLE;
        else if (message.startsWith(QLatin1String("no such column")))
            number = E_NOCOLUMN;
        else
            number = E_SQL;
    }
    return Error(number, message, rc);
}

static const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";

// Converts to local time first, so a UTC value is stored as the local clock reading. The format
// has no fraction, so milliseconds are dropped.
QString dateTimeToText(const QDateTime& dt) {
    return dt.toLocalTime().toString(QLatin1String(kDateFormat));
}

// Tries the full form first, then picks a shorter one by length: "2024-03-05" becomes midnight of
// that day, and "14:30" becomes 1899-12-30 14:30:00. Text that fits none of them comes back as an
// invalid QDateTime, which callers have to check.
QDateTime dateTimeFromText(const QString& text) {
    QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QLatin1String(kDateFormat));
    if (!dt.isValid() && t.size() == 10)
        dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!dt.isValid() && (t.size() == 8 || t.size() == 5)) {
        QTime tm = QTime::fromString(t, t.size() == 8 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        if (tm.isValid())
            dt = QDateTime(QDate(1899, 12, 30), tm);
    }
    return dt;
}

QString timeToText(const QTime& t) {
    return dateTimeToText(QDateTime(QDate(1899, 12, 30), t));
}

// SQLite's bracket quoting has no escape for a closing bracket, so a name holding one cannot be
// written this way and is refused instead of altered.
QString quoteIdentifier(const QString& name) {
    if (name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('[')))
        throw Error(E_SQL, QStringLiteral("Invalid name: '%1'.").arg(name));
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// Scales to ten-thousandths and rounds a half away from zero, unlike parse, which takes a half to
// the even neighbour. 1.23456 becomes 12345.6 and then 12346 units.
Money Money::fromDouble(double v) {
    return fromUnits(static_cast<int64_t>(std::llround(v * 10000.0)));
}

// A failed conversion gives zero, so the caller needs ok to tell it from a real zero amount.
Money Money::fromString(const QString& s, bool* ok) {
    bool good = false;
    double v = s.trimmed().toDouble(&good);
    if (ok)
        *ok = good;
    return good ? fromDouble(v) : Money();
}

// Collects the integer part as a number and the fraction as text, then rounds from the digits
// themselves. For "1.23455" the first four decimals give 12345 units; the remaining "5" is exactly
// half and 12345 is odd, so the result is 12346 units.
std::optional<Money> Money::parse(QStringView text, const QLocale& locale, int64_t* nearestWhole) {
    const QStringView t = text.trimmed();
    const QString decimal = locale.decimalPoint();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    __int128 whole = 0;
    QString fraction;
    bool inFraction = false;
    int digits = 0;
    // The largest integer part whose ten-thousandths can still fit, 922337203685477. Testing it
    // after each digit also keeps a very long run of digits from overflowing the 128-bit value.
    constexpr __int128 limit = std::numeric_limits<int64_t>::max() / 10000;
    for (; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch >= u'0' && ch <= u'9') {
            ++digits;
            if (inFraction) {
                fraction += ch;
            } else {
                whole = whole * 10 + (ch.unicode() - u'0');
                if (whole > limit)
                    return std::nullopt;
            }
        } else if (!inFraction && (ch == u'.' || (decimal.size() == 1 && ch == decimal[0]))) {
            // A second separator no longer meets the condition above and ends in the refusal
            // below, so "1.2.3" gives nullopt. The point is accepted in every locale, and the
            // locale's own separator only when it is a single character.
            inFraction = true;
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text, a lone sign and a lone separator, while "5." and ".5" both pass because
    // one digit is enough.
    if (digits == 0)
        return std::nullopt;
    // Whether the digits from position `from` on are above, at or below one half of the place before them.
    auto restVersusHalf = [&](qsizetype from) {
        // No digits left means the remainder is zero, which is below half and leaves the value
        // unrounded.
        if (from >= fraction.size())
            return -1;
        // The first digit settles the matter unless it is 5; then a single nonzero digit further
        // on lifts the remainder above half, so "50001" is above and "5000" is exactly half.
        if (fraction[from] != u'5')
            return fraction[from] > u'5' ? 1 : -1;
        for (qsizetype k = from + 1; k < fraction.size(); ++k)
            if (fraction[k] != u'0')
                return 1;
        return 0;
    };
    __int128 units = whole;
    // Missing decimals count as zeros, so "1.5" grows through 15, 150 and 1500 to 15000 units.
    for (qsizetype k = 0; k < 4; ++k)
        units = units * 10 + (k < fraction.size() ? fraction[k].unicode() - u'0' : 0);
    const int rest = restVersusHalf(4);
    if (rest > 0 || (rest == 0 && units % 2 != 0))
        ++units;
    // The earlier limit covers the integer part alone. 922337203685477.5807 is the largest amount
    // that fits, and .5808 is caught here; the same bound holds for negative amounts, as the sign
    // is applied last.
    if (units > std::numeric_limits<int64_t>::max())
        return std::nullopt;
    if (nearestWhole) {
        // Rounds from the typed digits, not from units, because rounding twice could shift the
        // result: "1.49999" becomes 15000 units, which would then go to 2, while its first decimal
        // 4 correctly gives 1. The output is written only when parsing succeeds.
        __int128 w = whole;
        const int half = restVersusHalf(0);
        if (half > 0 || (half == 0 && w % 2 != 0))
            ++w;
        *nearestWhole = int64_t(negative ? -w : w);
    }
    return fromUnits(int64_t(negative ? -units : units));
}

QString Money::toString(int decimals) const {
    return QString::number(toDouble(), 'f', decimals);
}

bool folderWritable(const QString& folder) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(folder);
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // access() grants a superuser writing whatever the permission bits say, so a folder with all
    // write bits cleared has to be turned down before asking it.
    if ((st.st_mode & 0222) == 0)
        return false;
    return ::access(p.constData(), W_OK | X_OK) == 0; // creating a file in it takes both
}

bool fileReadOnly(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    // A path that cannot be examined is reported as not read-only, so false does not prove that
    // the file exists.
    if (::stat(p.constData(), &st) != 0)
        return false;
    if ((st.st_mode & 0222) == 0)
        return true;
    return ::access(p.constData(), W_OK) != 0;
}

// ---------------------------------------------------------------------------------------------------------------

struct ConnectionData {
    sqlite3* db = nullptr;
    QString path; // the database file
    Mode mode = Mode::Unset;
    // Says how the file was opened and has a meaning only while db is set; shut() puts it back to
    // false.
    bool readOnly = false;
    // Holds the lock on the file beside the database for as long as the connection is open. It is
    // -1 when closed, and also after an inspection that opened no lock file.
    int lockFd = -1;
    // fail() replaces the whole content, so it leaves exactly one entry, the latest failure
    // reported through it.
    std::vector<Error> errors;

    ~ConnectionData() { shut(); }

    // Does nothing on a closed connection, so both destructors and reopen() may call it freely.
    // sqlite3_close_v2 accepts statements not yet finalized and frees the handle after the last of
    // them, which lets a Recordset or Command outlive the close. The path and mode are kept for
    // another open().
    void shut() {
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
        if (lockFd >= 0) {
            ::close(lockFd);
            lockFd = -1;
        }
        readOnly = false;
    }

    // Records the error before throwing it, so a caller who catches the exception finds the same
    // error in Connection::errors(). An error that already names a file keeps that name.
    [[noreturn]] void fail(Error e) {
        if (e.file.isEmpty())
            e.file = path;
        errors.clear();
        errors.push_back(e);
        throw e;
    }
    // The handle's message describes its latest failed call, so this must run before another call
    // on the handle. Without a handle, as when a Recordset is stepped after its connection was
    // closed, the general text for the code is used.
    [[noreturn]] void failSqlite(int rc) {
        fail(errorFromSqlite(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc))));
    }
    // The lockFd parameter is the caller's descriptor and hides the member of the same name, which
    // is set only after opening has succeeded.
    sqlite3* openFile(const QString& file, bool ro, bool settle, int& lockFd);
    void requireOpen() {
        if (!db)
            fail(Error(E_CLOSED, QStringLiteral("Operation is not allowed when the object is closed.")));
    }
};

// Only the last suffix is replaced: "data.v1.db" gives "data.v1.ldb" in the same folder.
static QString lockFileOf(const QFileInfo& fi) {
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".ldb");
}

// Opens the file with sqlite3 and reads its schema, which tells a database from any other file. settle sets the
// journal mode and the cache for work. A failure closes lockFd and throws.
sqlite3* ConnectionData::openFile(const QString& file, bool ro, bool settle, int& lockFd) {
    sqlite3* handle = nullptr;
    // URI names are allowed so that another file can be attached read-only ("file:...?mode=ro"); the path of the
    // file itself is always absolute or relative, never "file:", so it is read as a plain name.
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &handle,
                             (ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        // Makes later calls return the detailed codes, which is why the error tests in this file
        // mask down to the low byte.
        sqlite3_extended_result_codes(handle, 1);
        // A call that meets another connection's lock retries for up to five seconds before it
        // gives SQLITE_BUSY.
        sqlite3_busy_timeout(handle, 5000);
        rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        // Setting the journal mode may write to the file, so it is left out for a read-only open
        // and for an inspection.
        if (rc == SQLITE_OK && settle && !ro)
            rc = sqlite3_exec(handle, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        // Reports and imports touch a million rows; a larger page cache keeps their indexes in memory.
        if (rc == SQLITE_OK && settle)
            rc = sqlite3_exec(handle, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        Error e = (rc & 0xff) == SQLITE_NOTADB
                      ? Error(E_FAIL, QStringLiteral("Unrecognized database format '%1'.").arg(file), rc)
                      : errorFromSqlite(rc, QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc)));
        e.number = E_FAIL; // opening failures are all "unspecified error"
        // SQLite can hand back a handle even when opening failed, and it has to be closed too. The
        // message was copied from it above, before it goes.
        if (handle)
            sqlite3_close_v2(handle);
        // The descriptor is not yet in the member, so shut() would not find it; it is closed here,
        // or the lock would stay held after the failure.
        if (lockFd >= 0)
            ::close(lockFd);
        lockFd = -1;
        fail(e);
    }
    return handle;
}

Connection::Connection() : d_(std::make_shared<ConnectionData>()) {}
// Shuts explicitly because Commands and Recordsets may still share the data; otherwise the lock
// would stay held until the last of them was gone.
Connection::~Connection() {
    d_->shut();
}

// The path is fixed while open, since errors are labelled with it and reopen() relies on it.
void Connection::setDataSource(const QString& path) {
    if (d_->db)
        d_->fail(Error(E_FAIL, QStringLiteral("Operation is not allowed when the object is open.")));
    d_->path = path;
}

QString Connection::dataSource() const {
    return d_->path;
}

QString Connection::connectionString() const {
    QString s = QStringLiteral("Provider=SQLite3;Data Source=") + d_->path;
    if (d_->db && d_->readOnly)
        s += QStringLiteral(";Mode=Read;");
    return s;
}

void Connection::setMode(Mode m) {
    if (d_->db)
        d_->fail(Error(E_FAIL, QStringLiteral("Operation is not allowed when the object is open.")));
    d_->mode = m;
}
Mode Connection::mode() const {
    return d_->mode;
}

// Checks the file, then the folder, then takes the lock, and only then lets SQLite open the file.
// The members are filled in last, so a failure at any step leaves the connection closed with its
// path and mode unchanged, ready for another try.
void Connection::open() {
    if (d_->db)
        d_->fail(Error(E_FAIL, QStringLiteral("Operation is not allowed when the object is open.")));
    const QString path = dataSource();
    if (path.isEmpty())
        d_->fail(Error(E_FAIL, QStringLiteral("No data source was given.")));
    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        d_->fail(Error(E_FAIL, QStringLiteral("Could not find file '%1'.").arg(path)));
    // The lock file must be creatable beside the database, as every user of the file shares it.
    if (!folderWritable(fi.absolutePath()))
        d_->fail(Error(E_FAIL,
                       QStringLiteral("The database engine cannot open the file '%1'.  It is already "
                                      "opened exclusively by another user, or you need permission to view its data.")
                           .arg(path),
                       NATIVE_READONLY_FOLDER));

    const QString lockPath = lockFileOf(fi);
    // The wide permission bits, narrowed by the process's umask, let other users open the same
    // lock file. O_CLOEXEC keeps a program started from this one from inheriting the descriptor
    // and with it the lock.
    int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        d_->fail(Error(E_FAIL, QStringLiteral("Could not create the lock file '%1'.").arg(lockPath)));
    // Any mode but ShareExclusive takes a shared lock, so such connections coexist while an
    // exclusive one excludes them all. LOCK_NB makes a refusal immediate. Each open has its own
    // descriptor, so two connections in one process exclude each other as well.
    const int how = (d_->mode == Mode::ShareExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd, how) != 0) {
        ::close(fd);
        d_->fail(Error(E_FAIL, QStringLiteral("Could not use '%1'; file already in use.").arg(path), SQLITE_BUSY));
    }

    // fd goes by reference, and openFile closes it when it throws, so no cleanup is needed here.
    sqlite3* db = d_->openFile(path, fileReadOnly(path), true, fd);
    d_->db = db;
    d_->lockFd = fd;
    // Asks SQLite instead of trusting the flag passed in, because an open for writing falls back
    // to read-only when the system denies writing.
    d_->readOnly = sqlite3_db_readonly(db, "main") == 1;
}

// Unlike open(), this needs no writable folder and leaves the stored mode alone.
void Connection::openToInspect(const QString& path) {
    if (d_->db)
        d_->fail(Error(E_FAIL, QStringLiteral("Operation is not allowed when the object is open.")));
    // Set before the checks so that a failure names this file. It stays set afterwards, so a later
    // open() without arguments uses it.
    d_->path = path;
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists() || !fi.isFile())
        d_->fail(Error(E_FAIL, QStringLiteral("Could not find file '%1'.").arg(path)));
    // An existing lock file is taken shared, so a holder of the exclusive lock refuses the look; a missing one
    // means nobody holds the file, and it is not created.
    int fd = ::open(QFile::encodeName(lockFileOf(fi)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        d_->fail(Error(E_FAIL, QStringLiteral("Could not use '%1'; file already in use.").arg(path), SQLITE_BUSY));
    }
    sqlite3* db = d_->openFile(path, true, false, fd);
    d_->db = db;
    d_->lockFd = fd;
    d_->readOnly = true;
}

void Connection::open(const QString& path, Mode mode) {
    setDataSource(path);
    setMode(mode);
    open();
}

void Connection::close() {
    if (!d_->db)
        d_->fail(Error(E_CLOSED, QStringLiteral("Operation is not allowed when the object is closed.")));
    d_->shut();
}

bool Connection::isOpen() const {
    return d_->db != nullptr;
}
State Connection::state() const {
    return d_->db ? State::Open : State::Closed;
}
bool Connection::isReadOnly() const {
    return d_->db && d_->readOnly;
}

// Tests for an open handle first, so it also works on a closed connection, where close() would
// throw. Commands notice the new handle and prepare their statements again.
void Connection::reopen() {
    if (d_->db)
        d_->shut();
    open();
}

// Turns SQL text into one statement, which the caller must finalize, or throws. The tail points
// into utf8, so that buffer has to live until the tail has been examined.
static sqlite3_stmt* prepareOne(ConnectionData& d, const QString& sql) {
    d.requireOpen();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(d.db, utf8.constData(), int(utf8.size()), &st, &tail);
    if (rc != SQLITE_OK)
        d.failSqlite(rc);
    // One statement per call; anything after it is refused rather than run.
    if (tail) {
        QByteArray rest(tail);
        // A single semicolon left over is tolerated, so "SELECT 1;;" passes, while "SELECT 1;
        // SELECT 2" is refused. The statement is finalized first because fail() does not return.
        if (!rest.trimmed().isEmpty() && rest.trimmed() != ";") {
            sqlite3_finalize(st);
            d.fail(Error(E_SQL, QStringLiteral("Characters found after end of SQL statement.")));
        }
    }
    if (!st) // empty text
        d.fail(Error(E_SQL, QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', "
                                           "'SELECT', or 'UPDATE'.")));
    return st;
}

// Leaves the statement with its owner: it is never finalized here, and after success it is not
// reset either.
static void runToEnd(ConnectionData& d, sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // Ends the failed run so that the statement can be used again or finalized; the handle
        // still has the error text for failSqlite.
        sqlite3_reset(st);
        d.failSqlite(rc);
    }
}

void Connection::execute(const QString& sql) {
    // Finalized however the run ends.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(prepareOne(*d_, sql), sqlite3_finalize);
    runToEnd(*d_, st.get());
}

Recordset Connection::query(const QString& sql) {
    sqlite3_stmt* st = prepareOne(*d_, sql);
    // Ownership passes with this call, as the Recordset constructor finalizes the statement even
    // when its first step fails.
    return Recordset(d_, st);
}

int Connection::changes() const {
    return d_->db ? sqlite3_changes(d_->db) : 0;
}
int64_t Connection::lastInsertRowId() const {
    return d_->db ? sqlite3_last_insert_rowid(d_->db) : 0;
}
std::vector<Error>& Connection::errors() {
    return d_->errors;
}
// IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
// through the work.
void Connection::beginTransaction() {
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}
void Connection::commit() {
    execute(QStringLiteral("COMMIT"));
}
// SQLite ends a transaction by itself after some errors, such as a full disk, and a ROLLBACK would
// then fail, so it is sent only while one is active.
void Connection::rollback() {
    if (inTransaction())
        execute(QStringLiteral("ROLLBACK"));
}
bool Connection::inTransaction() const {
    return d_->db && !sqlite3_get_autocommit(d_->db);
}
sqlite3* Connection::handle() const {
    return d_->db;
}

Connection& require(const std::shared_ptr<Connection>& c) {
    if (!c)
        throw noObjectError();
    return *c;
}

// Keeps a reference, so the Connection must outlive this object. If the begin throws, the
// destructor does not run and nothing is rolled back.
Transaction::Transaction(Connection& c) : c_(c) {
    c_.beginTransaction();
}
Transaction::~Transaction() {
    if (!done_) {
        try {
            c_.rollback();
        } catch (const std::exception&) {
            // A destructor lets nothing out; a failed rollback leaves the journal to undo the work.
        }
    }
}
void Transaction::commit() {
    c_.commit();
    // Reached only when the commit did not throw; after a failed commit the destructor still rolls
    // back.
    done_ = true;
}

// ---------------------------------------------------------------------------------------------------------------

static Error closedError() {
    return Error(E_CLOSED, QStringLiteral("Operation is not allowed when the object is closed."));
}
Error noCurrentRowError() {
    return Error(E_NOCURRENTROW, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                                "Requested operation requires a current record."));
}
static Error noSuchItem() {
    return Error(
        E_NOITEM,
        QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

Recordset::Recordset() = default;

// Steps once straight away, so eof() is already right when the caller receives the object and an
// empty result starts at EOF.
Recordset::Recordset(std::shared_ptr<ConnectionData> c, sqlite3_stmt* st) : conn_(std::move(c)), st_(st) {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) {
        eof_ = false;
    } else if (rc == SQLITE_DONE) {
        eof_ = true;
    } else {
        sqlite3_reset(st_);
        const Error e = errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(conn_->db)));
        // A constructor that throws gets no destructor call, so the statement is finalized here,
        // after its error message has been copied.
        sqlite3_finalize(st_);
        st_ = nullptr;
        conn_->fail(e);
    }
}

Recordset::~Recordset() {
    close();
}

// The source is left closed and at EOF; if it kept the pointer, both objects would finalize the
// same statement.
Recordset::Recordset(Recordset&& o) noexcept
    : conn_(std::move(o.conn_)), st_(o.st_), eof_(o.eof_), names_(std::move(o.names_)) {
    o.st_ = nullptr;
    o.eof_ = true;
}

Recordset& Recordset::operator=(Recordset&& o) noexcept {
    if (this != &o) {
        close();
        conn_ = std::move(o.conn_);
        st_ = o.st_;
        eof_ = o.eof_;
        names_ = std::move(o.names_);
        o.st_ = nullptr;
        o.eof_ = true;
    }
    return *this;
}

bool Recordset::isOpen() const {
    return st_ != nullptr;
}
bool Recordset::eof() const {
    return eof_;
}

void Recordset::close() {
    if (st_) {
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
    eof_ = true;
    names_.clear();
}

void Recordset::moveNext() {
    if (!st_)
        throw closedError();
    if (eof_)
        throw noCurrentRowError();
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return;
    // Set for a failed step as well as for the normal end, so no column can be read after an
    // error.
    eof_ = true;
    if (rc != SQLITE_DONE) {
        sqlite3_reset(st_);
        conn_->failSqlite(rc);
    }
}

int Recordset::fieldCount() const {
    return st_ ? sqlite3_column_count(st_) : 0;
}

QString Recordset::fieldName(int i) const {
    if (!st_ || i < 0 || i >= fieldCount())
        throw noSuchItem();
    return QString::fromUtf8(sqlite3_column_name(st_, i));
}

// Reads the column names once and searches the copy without regard to case. When two columns share
// a name, the first one wins.
int Recordset::fieldIndex(const QString& name) const {
    if (names_.empty() && st_) {
        const int n = fieldCount();
        names_.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            names_.push_back(QString::fromUtf8(sqlite3_column_name(st_, i)));
    }
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Runs before checkRow in the reads by name, so on a closed recordset these throw E_NOITEM, while
// reads by position throw E_CLOSED.
int Recordset::index(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0)
        throw noSuchItem();
    return i;
}

void Recordset::checkRow(int i) const {
    if (!st_)
        throw closedError();
    if (eof_)
        throw noCurrentRowError();
    if (i < 0 || i >= sqlite3_column_count(st_))
        throw noSuchItem();
}

QVariant Recordset::value(int i) const {
    checkRow(i);
    // SQLite types each value, not each column, so one column can give different variants from row
    // to row. The type is asked before reading, because a read may convert the value.
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st_, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)), sqlite3_column_bytes(st_, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)),
                                          sqlite3_column_bytes(st_, i)));
    }
}

QVariant Recordset::value(const QString& name) const {
    return value(index(name));
}

bool Recordset::isNull(int i) const {
    checkRow(i);
    return sqlite3_column_type(st_, i) == SQLITE_NULL;
}

static Error nullUse() {
    return Error(E_NULLUSE, QStringLiteral("Invalid use of Null"));
}
static Error overflow() {
    return Error(E_OVERFLOW, QStringLiteral("Overflow"));
}

// Half to even, as the default rounding mode does and as the console's number conversions round.
static int64_t roundToInt64(double v) {
    // The comparison is negated so that NaN, which fails every comparison, also ends in overflow.
    // The bound lies a little below 2^63, about 9.223e18, so the cast below stays within range.
    if (!(std::fabs(v) < 9.2e18))
        throw overflow();
    return static_cast<int64_t>(std::nearbyint(v));
}

// Integers are returned exactly as stored, while other values pass through a double: the text
// "12.5" is read as 12.5 and rounds to the even 12.
int64_t Recordset::getInt64(int i) const {
    checkRow(i);
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_NULL:
        throw nullUse();
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st_, i);
    case SQLITE_FLOAT:
        return roundToInt64(sqlite3_column_double(st_, i));
    default:
        return roundToInt64(getDouble(i));
    }
}

// Rounding comes before the range check: 2147483647.4 becomes 2147483647 and fits, while
// 2147483647.5 goes to the even 2147483648 and overflows.
int32_t Recordset::getInt32(int i) const {
    const int64_t v = getInt64(i);
    if (v < INT32_MIN || v > INT32_MAX)
        throw overflow();
    return static_cast<int32_t>(v);
}

double Recordset::getDouble(int i) const {
    checkRow(i);
    const int t = sqlite3_column_type(st_, i);
    if (t == SQLITE_NULL)
        throw nullUse();
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_column_double(st_, i);
    bool ok = false;
    const double v = getText(i).trimmed().toDouble(&ok);
    if (!ok)
        throw Error(13, QStringLiteral("Type mismatch"));
    return v;
}

// Reals are written with 15 significant digits, which hides binary noise: 0.30000000000000004
// reads as "0.3". A whole real gives "5", where SQLite's own conversion would give "5.0".
QString Recordset::getText(int i) const {
    checkRow(i);
    const int t = sqlite3_column_type(st_, i);
    if (t == SQLITE_NULL)
        throw nullUse();
    if (t == SQLITE_FLOAT)
        return QString::number(sqlite3_column_double(st_, i), 'g', 15);
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st_, i)), sqlite3_column_bytes(st_, i));
}

// The view points into memory owned by the statement, so closing the recordset ends it just as a
// move does. Unlike getText, Null does not throw here.
QByteArrayView Recordset::textBytes(int i) const {
    checkRow(i);
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? QByteArrayView(t, sqlite3_column_bytes(st_, i)) : QByteArrayView();
}

QDateTime Recordset::getDateTime(int i) const {
    const QString t = getText(i);
    QDateTime dt = dateTimeFromText(t);
    if (!dt.isValid())
        throw Error(13, QStringLiteral("Type mismatch"));
    return dt;
}

// ---------------------------------------------------------------------------------------------------------------

Command::Command(Connection& c) : conn_(c.data()) {}
Command::Command(Connection& c, const QString& text) : conn_(c.data()), text_(text) {}

Command::~Command() {
    if (st_)
        sqlite3_finalize(st_);
}

// The same text keeps the prepared statement. Parameters survive a change of text and are bound to
// the new statement unless cleared.
void Command::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    if (st_) {
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
}

void Command::clearParameters() {
    params_.clear();
}

// Positions may be filled in any order: setting position 2 of an empty list makes three entries,
// and the first two stay invalid, which prepare() binds as Null.
static void setParam(std::vector<QVariant>& p, int pos, QVariant v) {
    if (pos < 0)
        throw Error(E_NOITEM, QStringLiteral("Parameter position out of range."));
    if (size_t(pos) >= p.size())
        p.resize(size_t(pos) + 1);
    p[size_t(pos)] = std::move(v);
}

Command& Command::bind(int pos, std::nullptr_t) {
    setParam(params_, pos, QVariant());
    return *this;
}
Command& Command::bind(int pos, int64_t v) {
    setParam(params_, pos, QVariant(qint64(v)));
    return *this;
}
Command& Command::bind(int pos, double v) {
    setParam(params_, pos, QVariant(v));
    return *this;
}
Command& Command::bind(int pos, const QString& v) {
    setParam(params_, pos, QVariant(v));
    return *this;
}
Command& Command::bind(int pos, const QDateTime& v) {
    // An invalid date is stored as Null, not as empty text.
    setParam(params_, pos, v.isValid() ? QVariant(dateTimeToText(v)) : QVariant());
    return *this;
}
Command& Command::bind(int pos, const QDate& v) {
    setParam(params_, pos, v.isValid() ? QVariant(dateTimeToText(QDateTime(v, QTime(0, 0)))) : QVariant());
    return *this;
}
Command& Command::bind(int pos, Money v) {
    setParam(params_, pos, QVariant(v.toDouble()));
    return *this;
}
// Dates are sent to their own overloads to get the stored text form. True is stored as -1, so SQL
// that compares such a column with 1 will not match it.
Command& Command::bind(int pos, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return bind(pos, v.toDateTime());
    case QMetaType::QDate:
        return bind(pos, v.toDate());
    case QMetaType::Bool:
        return bind(pos, int64_t(v.toBool() ? -1 : 0));
    default:
        setParam(params_, pos, v);
        return *this;
    }
}

// Brings the statement to a fresh start and binds the parameters. Surplus parameters are ignored,
// and placeholders beyond the list are Null.
void Command::prepare() {
    // A statement prepared on an earlier handle of the connection cannot be reused.
    if (st_ && sqlite3_db_handle(st_) != conn_->db) {
        // The old handle cannot be freed while this statement exists, so a new handle never has
        // the same address and the comparison is reliable. After a close the handle is null, so
        // the statement is dropped and prepareOne reports the closed connection.
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
    if (!st_)
        st_ = prepareOne(*conn_, text_);
    else {
        conn_->requireOpen();
        // SQLite refuses to bind to a statement that is in the middle of a run, so the reset comes
        // before any binding. A reset keeps the old values, hence the separate clearing.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    const int n = sqlite3_bind_parameter_count(st_);
    for (int i = 0; i < n && size_t(i) < params_.size(); ++i) {
        const QVariant& v = params_[size_t(i)];
        int rc;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            // SQLite numbers its parameters from 1, the list here from 0.
            rc = sqlite3_bind_null(st_, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(st_, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st_, i + 1, v.toDouble());
            break;
        default: {
            const QByteArray b = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because b is gone
            // at the end of this block. A null QString arrives here as empty text, not as Null.
            rc = sqlite3_bind_text(st_, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            conn_->failSqlite(rc);
    }
}

void Command::execute() {
    prepare();
    runToEnd(*conn_, st_);
    // SQLite counts only INSERT, UPDATE and DELETE, so after another kind of statement this still
    // holds the count of the last such change on the connection.
    rowsAffected_ = sqlite3_changes(conn_->db);
    // Ends the run so that the kept statement holds nothing open between executes; runToEnd has
    // already done this when it throws.
    sqlite3_reset(st_);
}

// Looks no further than the first row, then resets the statement so that it does not hold a read
// open between lookups.
bool Command::hasRows() {
    prepare();
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(st_);
        conn_->failSqlite(rc);
    }
    sqlite3_reset(st_);
    return rc == SQLITE_ROW;
}

Recordset Command::query() {
    prepare();
    // The recordset takes the statement; the next execute prepares a new one.
    sqlite3_stmt* st = st_;
    // Given up before the Recordset is built: its constructor finalizes the statement on failure,
    // and this object would otherwise finalize it a second time. The parameters stay, so the query
    // can be repeated.
    st_ = nullptr;
    return Recordset(conn_, st);
}

} // namespace tv::db
