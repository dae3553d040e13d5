#pragma once
// The console's database layer on the sqlite3 C API: connections that open a file with a share mode (a lock file
// beside it), commands with typed positional parameters, forward-only recordsets, and errors carrying the numbers
// the console branches on.
#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tv::db {

// Error numbers as signed 32-bit values, as the console prints and compares them.
constexpr int32_t E_NOTABLE = static_cast<int32_t>(0x80040E37);  // no such table
constexpr int32_t E_NOCOLUMN = static_cast<int32_t>(0x80040E10); // no such column
constexpr int32_t E_SQL = static_cast<int32_t>(0x80040E14);      // any other SQL error
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);     // constraint, busy, open, corrupt, read-only...
constexpr int32_t NATIVE_READONLY_FOLDER = static_cast<int32_t>(0xFC00FC00);
constexpr int32_t E_NOCURRENTROW = 3021;
constexpr int32_t E_NULLUSE = 94;
constexpr int32_t E_OVERFLOW = 6;
constexpr int32_t E_NOOBJECT = 91;
constexpr int32_t E_CLOSED = 3704;
constexpr int32_t E_NOITEM = 3265;

class Error : public std::runtime_error {
public:
    Error(int32_t number, const QString& description, int32_t nativeError = 0);
    int32_t number;
    QString description;
    int32_t nativeError;
    QString file; // the database file of the connection that failed, when there was one
};

// Whether the error says that the file is damaged or is no database at all (SQLite's corrupt and not-a-database
// outcomes, wherever they surface).
bool isDamaged(const Error& e);
// Whether the error says that another connection holds the database (busy or locked after the timeout, or the
// lock file refused).
bool isLocked(const Error& e);

// Error 91, for an object (a connection, a platform service) that was never made.
Error noObjectError();
// Error 3021, reading a row where there is none.
Error noCurrentRowError();

// Maps a sqlite3 result code and message to the console's numbers.
Error errorFromSqlite(int rc, const QString& message);

// Date and time as the files store them: "yyyy-MM-dd HH:mm:ss", local time; a time alone sits on 1899-12-30.
QString dateTimeToText(const QDateTime& dt);
QDateTime dateTimeFromText(const QString& text); // invalid when the text is not a stored date
QString timeToText(const QTime& t);

// "[name]" for a table or column name; a "]" inside is refused (it could end the bracket early).
QString quoteIdentifier(const QString& name);

// Currency: ten-thousandths in an int64; stored as REAL.
class Money {
public:
    Money() = default;
    static Money fromUnits(int64_t units) {
        Money m;
        m.units_ = units;
        return m;
    }
    static Money fromDouble(double v);
    static Money fromString(const QString& s, bool* ok = nullptr);
    // An amount as the operator types it, read exactly (no double on the way): blanks around it, an optional
    // sign, digits with at most one decimal separator (the point or the locale's), brought to the four decimals
    // kept, a half to the even neighbour. nullopt for anything else, or beyond the type's range. nearestWhole,
    // when given, receives the exact amount brought to a whole number (a half to the even neighbour).
    static std::optional<Money> parse(QStringView text, const QLocale& locale, int64_t* nearestWhole = nullptr);
    int64_t units() const { return units_; }
    double toDouble() const { return double(units_) / 10000.0; }
    QString toString(int decimals = 2) const;
    Money operator*(int64_t n) const { return fromUnits(units_ * n); }
    Money operator+(Money o) const { return fromUnits(units_ + o.units_); }
    Money& operator+=(Money o) {
        units_ += o.units_;
        return *this;
    }
    auto operator<=>(const Money&) const = default;

private:
    int64_t units_ = 0;
};

class Recordset;
class Command;

enum class Mode : int { Unset = 0, ShareExclusive = 12, ShareDenyNone = 16 };
enum class State : int { Closed = 0, Open = 1 };

struct ConnectionData; // shared with the recordsets and commands of a connection

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The database file. The path is kept as it is; nothing is parsed out of a connection string.
    void setDataSource(const QString& path);
    QString dataSource() const;
    // "Provider=SQLite3;Data Source=<path>", as the console shows it; when open read-only it carries "Mode=Read;".
    QString connectionString() const;

    void setMode(Mode m);
    Mode mode() const;

    void open(); // the file and mode set before; throws Error; never creates a missing file
    // Sets the file and the mode, then opens. The two stay set when the open fails, so open() can try again.
    void open(const QString& path, Mode mode);
    // Opens the file read-only to look at it, leaving nothing behind: an existing lock file is taken shared (a
    // holder of the exclusive lock refuses the look, with the native error SQLITE_BUSY), a missing one is not
    // made, and nothing is written.
    void openToInspect(const QString& path);
    void close(); // throws Error(E_CLOSED) when already closed
    bool isOpen() const;
    State state() const;
    bool isReadOnly() const;

    // Same string and mode, opened again.
    void reopen();

    // Runs one statement and discards any rows.
    void execute(const QString& sql);
    // Runs one statement; the recordset is positioned on its first row (or EOF).
    Recordset query(const QString& sql);
    int changes() const;
    int64_t lastInsertRowId() const;

    // The errors of the last failing operation, first entry first; they stay until the next failure replaces them
    // or the caller clears them.
    std::vector<Error>& errors();

    void beginTransaction(); // BEGIN IMMEDIATE
    void commit();
    void rollback();
    bool inTransaction() const;

    sqlite3* handle() const;
    std::shared_ptr<ConnectionData> data() const { return d_; }

private:
    std::shared_ptr<ConnectionData> d_;
};

// The connection behind a shared pointer; noObjectError() when there is none.
Connection& require(const std::shared_ptr<Connection>& c);

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

struct StatementHolder;

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

    bool isOpen() const;
    bool eof() const;
    void moveNext(); // throws Error(E_NOCURRENTROW) at EOF
    void close();

    int fieldCount() const;
    QString fieldName(int i) const;
    int fieldIndex(const QString& name) const; // -1 when absent (names compared without case)

    // Values of the current row. Throws E_NOCURRENTROW at EOF, E_NOITEM for an unknown field.
    QVariant value(int i) const; // Null is an invalid QVariant; integers qint64; reals double; text QString
    QVariant value(const QString& name) const;
    bool isNull(int i) const;
    bool isNull(const QString& name) const { return isNull(index(name)); }
    // Typed reads; Null raises E_NULLUSE as assigning Null to a typed variable does.
    int64_t getInt64(int i) const;
    int32_t getInt32(int i) const; // E_OVERFLOW when it does not fit
    double getDouble(int i) const;
    QString getText(int i) const;
    QDateTime getDateTime(int i) const;
    // The value as UTF-8 bytes without a copy, valid until the next move (empty for Null): for readers that
    // keep many rows compactly.
    QByteArrayView textBytes(int i) const;
    int64_t getInt64(const QString& n) const { return getInt64(index(n)); }
    int32_t getInt32(const QString& n) const { return getInt32(index(n)); }
    double getDouble(const QString& n) const { return getDouble(index(n)); }
    QString getText(const QString& n) const { return getText(index(n)); }
    QDateTime getDateTime(const QString& n) const { return getDateTime(index(n)); }

private:
    friend class Connection;
    friend class Command;
    // Takes the statement and finalizes it when closed.
    Recordset(std::shared_ptr<ConnectionData> c, sqlite3_stmt* st);
    int index(const QString& name) const;
    void checkRow(int i) const;
    std::shared_ptr<ConnectionData> conn_;
    sqlite3_stmt* st_ = nullptr;
    bool eof_ = true;
    mutable std::vector<QString> names_; // column names, read once: rows are often read by name in a loop
};

// A statement with positional "?" parameters. The prepared statement is kept while the text stays the same,
// so a loop of executes costs one prepare.
class Command {
public:
    explicit Command(Connection& c);
    Command(Connection& c, const QString& text);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void setText(const QString& text);
    QString text() const { return text_; }

    // Parameters by position (0-based), replacing any set before.
    void clearParameters();
    Command& bind(int pos, std::nullptr_t);
    Command& bind(int pos, int64_t v);
    Command& bind(int pos, int v) { return bind(pos, int64_t(v)); }
    Command& bind(int pos, double v);
    Command& bind(int pos, const QString& v);
    Command& bind(int pos, const char* v) { return bind(pos, QString::fromUtf8(v)); }
    Command& bind(int pos, const QDateTime& v);
    Command& bind(int pos, const QDate& v);
    Command& bind(int pos, Money v);
    Command& bind(int pos, const QVariant& v);

    void execute(); // discards rows
    Recordset query();
    // Whether the query gives at least one row. Unlike query(), it keeps the statement prepared, for a lookup
    // repeated many times.
    bool hasRows();
    int rowsAffected() const { return rowsAffected_; }

private:
    void prepare();
    std::shared_ptr<ConnectionData> conn_;
    QString text_;
    std::vector<QVariant> params_;
    sqlite3_stmt* st_ = nullptr;
    int rowsAffected_ = 0;
};

// Whether a folder can be written: missing write permission, or a folder whose write bits are all cleared
// (the read-only attribute, which holds for every user).
bool folderWritable(const QString& folder);
// Whether a file carries the read-only attribute (no write bit at all) or cannot be written by this user.
bool fileReadOnly(const QString& path);

} // namespace tv::db
