/*
 * Fills a SQLite database with made-up printers, users, groups, prices and print jobs, and
 * supplies the report request and SQL statements that work on them. createDatabase() writes the
 * empty schema, open() connects to it, and fill() inserts the rows in one transaction. A single
 * seeded number stream drives the random choices, so the same options generate the same rows.
 * fill() returns the names, totals and first and last job times, from which EverythingTicked()
 * builds a request covering them all. The statements at the end take their values as bound
 * parameters.
 */
#include "JobGenerator.h"

#include "core/Schema.h"

#include <QFile>
#include <sqlite3.h>
#include <array>
#include <cstdio>
#include <memory>

namespace tv {

namespace {

// splitmix64: small, fast and the same everywhere, so a seed means the same rows on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, so below(20) gives 0 to 19. For n of zero or less it gives 0 and takes no
    // number from the stream.
    int64_t below(int64_t n) { return n <= 0 ? 0 : int64_t(next() % uint64_t(n)); }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
    // including 1. So a p of 0 never hits and a p of 1 always does. A number is drawn in either
    // case.
    bool chance(double p) { return double(next() >> 11) * (1.0 / 9007199254740992.0) < p; }
    template <class T, size_t N> T pick(const std::array<T, N>& a) { return a[size_t(below(int64_t(N)))]; }

private:
    uint64_t s_;
};

// A prepared statement on the connection's handle; failures become the db layer's errors.
class Stmt {
public:
    // On an error sqlite3_prepare_v2 leaves st_ null, so a constructor that throws leaves no
    // statement behind.
    Stmt(sqlite3* db, const char* sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &st_, nullptr)); }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt& text(int i, const QByteArray& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as g.toUtf8() may be
        // gone by the time run() executes.
        check(sqlite3_bind_text(st_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& text(int i, const char* v, int n) {
        // SQLITE_STATIC makes no copy: the caller's buffer must stay alive and unchanged until
        // run() has returned. This spares the job loop a copy for each text.
        check(sqlite3_bind_text(st_, i, v, n, SQLITE_STATIC));
        return *this;
    }
    Stmt& integer(int i, int64_t v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Stmt& real(int i, double v) {
        check(sqlite3_bind_double(st_, i, v));
        return *this;
    }
    Stmt& null(int i) {
        check(sqlite3_bind_null(st_, i));
        return *this;
    }
    void run() {
        // The step's result is kept across the reset, which readies the statement for the next row
        // even after a failure. A reset keeps the bindings, so a parameter that isn't bound again
        // repeats its last value.
        const int rc = sqlite3_step(st_);
        sqlite3_reset(st_);
        if (rc != SQLITE_DONE)
            check(rc);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Pads the number with zeros: "user", 7 and 4 give "user0007", or "O'user0007" when quoted. A
// number longer than the width is not cut.
QString numbered(const char* stem, int i, int width, bool quoted) {
    QString n = QString::number(i).rightJustified(width, QLatin1Char('0'));
    return quoted ? QStringLiteral("O'") + QLatin1String(stem) + n : QLatin1String(stem) + n;
}

} // namespace

void JobGenerator::createDatabase(const QString& path) {
    // The schema reports failure as a text, empty on success; it is turned into an exception here.
    const QString err = schema::WriteTemplate(path, false);
    if (!err.isEmpty())
        throw db::Error(db::E_FAIL, err);
    // The owner may read and write, the group and others only read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

std::unique_ptr<db::Connection> JobGenerator::open(const QString& path) {
    auto c = std::make_unique<db::Connection>();
    c->setDataSource(path);
    c->setMode(db::Mode::ShareDenyNone);
    c->open();
    return c;
}

GeneratedJobs JobGenerator::fill(db::Connection& connection) const {
    GeneratedJobs out;
    // Everything random below draws from this one stream in order. Adding, removing or moving a
    // draw therefore changes the data that follows it, even with the same seed.
    Rng rng(o_.seed);
    sqlite3* h = connection.handle();
    if (!h)
        throw db::noObjectError();

    for (int i = 1; i <= o_.printers; ++i)
        out.printers << numbered("Printer ", i, 2, o_.quotedNames && i % 5 == 0);
    for (int i = 1; i <= o_.users; ++i)
        out.users << numbered("user", i, 4, o_.quotedNames && i % 5 == 0);
    static const char* kPrefixes[] = {"<Global>", "<Local> ", "<Custom>"};
    for (int i = 1; i <= o_.groups; ++i) {
        // The prefixes take turns and are all eight characters wide, hence the space in "<Local>
        // ". Group 4 is "<Global>Group 4", and with quoted names group 5 is "<Local> Group 5'".
        QString name = QLatin1String(kPrefixes[(i - 1) % 3]) + QStringLiteral("Group ") + QString::number(i);
        if (o_.quotedNames && i % 5 == 0)
            name += QLatin1Char('\''); // a key ending in a quote
        out.groups << name;
    }

    db::Transaction tx(connection);
    {
        // The enclosing block finalizes these statements before the transaction is committed.
        Stmt global(h, "INSERT INTO GlobalGroups (GroupName) VALUES (?)");
        Stmt custom(h, "INSERT INTO CustomGroups (GroupName) VALUES (?)");
        Stmt relation(h, "INSERT OR IGNORE INTO Relation (GroupName, UserName) VALUES (?, ?)");
        Stmt customRelation(h, "INSERT OR IGNORE INTO CustomRelation (GroupName, UserName) VALUES (?, ?)");
        // Groups with the local prefix go into GlobalGroups along with the global ones; only
        // custom groups have a table of their own.
        for (const QString& g : out.groups)
            (g.startsWith(QLatin1String("<Custom>")) ? custom : global).text(1, g.toUtf8()).run();
        // Appended after the numbered groups, so their indexes still match. The loop below counts
        // o_.groups only, so this group gets no Relation rows.
        if (o_.everyoneGroup) {
            custom.text(1, QByteArrayLiteral("<Special> Everyone")).run();
            out.groups << QStringLiteral("<Special> Everyone");
        }
        const int realGroups = o_.groups;
        for (int u = 0; u < o_.users && realGroups > 0; ++u) {
            // The first group goes round in turn, so with at least as many users as groups none of
            // the numbered groups stays empty.
            std::vector<int> member{u % realGroups};
            // The added offset runs from 1 to realGroups - 1, so the second group always differs
            // from the first. With 5 groups, user index 7 starts in group 2; a draw of 3 gives (2
            // + 1 + 3) % 5 = 1.
            if (realGroups > 1 && rng.chance(o_.secondGroupShare))
                member.push_back((u % realGroups + 1 + int(rng.below(realGroups - 1))) % realGroups);
            for (int g : member) {
                const QByteArray group = out.groups[g].toUtf8(), user = out.users[u].toUtf8();
                relation.text(1, group).text(2, user).run();
                // A custom group's members are written twice, to Relation like everyone's and to
                // CustomRelation.
                if (out.groups[g].startsWith(QLatin1String("<Custom>")))
                    customRelation.text(1, group).text(2, user).run();
            }
        }

        Stmt cost(h, "INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, PResolution, "
                     "ClrsAvail, POrder) VALUES (?, ?, -1, ?, ?, ?, ?, ?, ?)");
        const int conditions = std::max(1, o_.conditionsPerPrinter);
        for (const QString& p : out.printers) {
            // Drawn once for each printer and stored in ClrsAvail of all its conditions. Of the
            // printers that don't get 0, about 70% get 3 and the rest 2.
            const int64_t mode = rng.chance(o_.colorNotSetUpShare) ? 0 : (rng.chance(0.7) ? 3 : 2);
            for (int k = 1; k <= conditions; ++k) {
                // The condition with the highest POrder gets fixed values instead of drawn ones.
                // With 3 conditions, rows 1 and 2 are drawn and row 3 is fixed; with a single
                // condition, that one is fixed.
                const bool last = k == conditions;
                const int64_t color = (last || mode == 2) ? -9 : rng.pick(std::array<int64_t, 3>{-9, 2, 1});
                // The price is drawn from 0.0100 to 0.5000 in steps of 0.0001. Chained calls run
                // left to right, so price, size, tray and resolution are drawn in that order,
                // after the color.
                cost.text(1, p.toUtf8())
                    .real(2, double(100 + rng.below(4901)) / 10000.0)
                    .integer(3, color)
                    .integer(4, last ? -9 : rng.pick(std::array<int64_t, 3>{-9, 1, 9}))
                    .integer(5, last ? -9 : rng.pick(std::array<int64_t, 4>{-9, 1, 2, 4}))
                    .integer(6, last ? 0 : rng.pick(std::array<int64_t, 3>{0, 90000, 180000}))
                    .integer(7, mode)
                    .integer(8, k)
                    .run();
            }
        }

        // Many jobs: the indexes are built once after the rows, which is several times faster.
        const bool bulk = o_.jobs >= 100000;
        // Leaves out the first statement of the list; the rest are run after the rows, and only
        // for a bulk fill.
        const QStringList jobIndexes = schema::CreatingStatements(QStringLiteral("PrintJobs")).mid(1);
        if (bulk)
            for (const char* index : {"PJ_Printer_Date", "PJ_Date", "PJ_User"})
                connection.execute(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(index));

        // Converted once up front, since the loop picks from these for every job. They also have
        // to outlive the bindings, which point into them.
        std::vector<QByteArray> printers, users, days;
        for (const QString& p : out.printers)
            printers.push_back(p.toUtf8());
        for (const QString& u : out.users)
            users.push_back(u.toUtf8());
        const int dayCount = std::max(1, o_.days);
        for (int d = 0; d < dayCount; ++d)
            days.push_back(o_.firstDay.addDays(d).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());

        Stmt job(h, "INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, "
                    "PagesPrinted, Color, PType, PSource, Res) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        const int64_t span = int64_t(dayCount) * 86400;
        char uid[24], stamp[24], doc[40];
        for (int64_t k = 0; k < o_.jobs && !printers.empty() && !users.empty(); ++k) {
            // Spreads the jobs evenly over the days in rising time order. With 2 days and 4 jobs,
            // k = 3 gives 3 * 172800 / 4 = 129600, which is 12:00:00 on the second day. As k stays
            // below o_.jobs, the result stays below span and the day index within days.
            const int64_t second = k * span / o_.jobs;
            const int64_t tod = second % 86400;
            const int uidLen = std::snprintf(uid, sizeof uid, "%lld", static_cast<long long>(k + 1));
            const int stampLen =
                std::snprintf(stamp, sizeof stamp, "%s %02d:%02d:%02d", days[size_t(second / 86400)].constData(),
                              int(tod / 3600), int(tod / 60 % 60), int(tod % 60));
            const int docLen = std::snprintf(doc, sizeof doc, "Document %lld", static_cast<long long>(rng.below(5000)));
            const QByteArray& user = users[size_t(rng.below(int64_t(users.size())))];
            const QByteArray& printer = printers[size_t(rng.below(int64_t(printers.size())))];
            const int64_t pages = 1 + rng.below(20);
            // Color, PType, PSource and Res, in the order of their columns. The repeated 360000
            // makes that resolution twice as likely as either of the others.
            std::array<std::optional<int64_t>, 4> codes{
                rng.chance(0.3) ? 2 : 1, rng.pick(std::array<int64_t, 4>{1, 9, 5, 8}),
                rng.pick(std::array<int64_t, 4>{1, 2, 4, 7}),
                rng.pick(std::array<int64_t, 4>{90000, 180000, 360000, 360000})};
            // 999 is not among the values drawn for PType above, so it stands for a code the data
            // doesn't otherwise use.
            if (rng.chance(o_.unknownCodeShare))
                codes[1] = 999;
            // Applied last, so it may also blank the 999 just set. It empties one of the four
            // codes at most.
            if (rng.chance(o_.nullCodeShare))
                codes[size_t(rng.below(4))].reset();
            // uid, stamp and doc are bound without a copy and reused for the next job, so run()
            // has to come before they are written again. PTimeStamp counts from a fixed base, not
            // from firstDay, and shares only the offset with the date text.
            job.text(1, uid, uidLen)
                .text(2, stamp, stampLen)
                .text(3, user.constData(), int(user.size()))
                .text(4, printer.constData(), int(printer.size()))
                .integer(5, 1700000000 + second)
                .text(6, doc, docLen)
                .integer(7, pages);
            // The four codes fill parameters 8 to 11; an empty one has to be bound as null, or the
            // previous job's value would stay.
            for (int c = 0; c < 4; ++c) {
                if (codes[size_t(c)])
                    job.integer(8 + c, *codes[size_t(c)]);
                else
                    job.null(8 + c);
            }
            job.run();
            // The jobs run in time order, so the first and last rows give the range. With one job
            // both stamps are the same; with none, neither is set.
            if (k == 0)
                out.firstStamp =
                    QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (k == o_.jobs - 1)
                out.lastStamp =
                    QDateTime::fromString(QString::fromLatin1(stamp), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            ++out.jobs;
            out.pages += pages;
        }
        // Still inside the transaction, so the rows and their indexes are committed together.
        if (bulk)
            for (const QString& index : jobIndexes)
                connection.execute(index);
    }
    tx.commit();
    return out;
}

// Takes its range from the stamps fill() recorded, so the data needs at least one job for the
// range to mean anything.
ReportRequest EverythingTicked(const GeneratedJobs& data) {
    ReportRequest r;
    for (const QString& p : data.printers)
        r.printers << p.trimmed();
    r.allPrinters = true;
    r.groups = data.groups;
    r.range = ReportRangeFromDates(data.firstStamp, data.lastStamp);
    return r;
}

void TickEveryColumnAndTotal(ReportRequest& r) {
    r.columns = {true, true, true, true, true, true};
    r.totals = {true, true, true, true, true};
}

// Binds the end of the range first, which is excluded, then its start, which is included, then the
// printer. Dates are compared as text, so the bound ones need the stored form "yyyy-MM-dd
// HH:mm:ss". A job whose user is in two selected groups is gathered once for each.
QString CustomReportGatheringStatement() {
    // The printer is bound like the dates. PrintJobs drives the join through PJ_Printer_Date, and Relation is
    // reached by its (group, user) index; the lookups are outer joins, so a code without a row still gathers.
    return QStringLiteral(
        "INSERT INTO TempCRTable1 ( UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
        "GroupName, PricePerPage, ATime, OtherInfo, Color, PType, PSource, Res, CDescription, SDescription, "
        "KDescription )"
        " SELECT PrintJobs.UID, PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, "
        "PrintJobs.PTimeStamp, PrintJobs.DocName, PrintJobs.PagesPrinted, Relation.GroupName, 0.05 AS PricePerPage, "
        "'1899-12-30 00:00:00' AS ATime, 'Unknown' AS OtherInfo, PrintJobs.Color, PrintJobs.PType, PrintJobs.PSource, "
        "PrintJobs.Res, ColorKinds.CDescription, PaperSources.SDescription, PaperKinds.KDescription"
        " FROM ((((SelectedGroups INNER JOIN Relation ON SelectedGroups.GroupSelected = Relation.GroupName) INNER "
        "JOIN PrintJobs ON Relation.UserName = PrintJobs.PrintUser) LEFT JOIN ColorKinds ON PrintJobs.Color = "
        "ColorKinds.CorrValue) LEFT JOIN PaperSources ON PrintJobs.PSource = PaperSources.CorrValue) LEFT JOIN "
        "PaperKinds ON PrintJobs.PType = PaperKinds.CorrValue"
        " Where (((PrintJobs.PDateTimeStamp) < ? And (PrintJobs.PDateTimeStamp) >= ? AND PrintJobs.PrinterUsed=?))");
}

// Reads what the gathering statement wrote, so it has to run after it. DISTINCT leaves one row for
// each printer, group and user, inserted by group, then printer, then user.
QString CustomReportNumberingStatement() {
    // Named columns: SQLite fills by position and would refuse three values for four columns.
    return QStringLiteral("INSERT INTO TempCRTable2 (PrinterUsed, GroupName, PrintUser) SELECT DISTINCT PrinterUsed, "
                          "GroupName, PrintUser FROM TempCRTable1 ORDER BY GroupName, PrinterUsed, PrintUser");
}

// Takes the same three parameters in the same order as the gathering statement, but stores the
// bare codes without looking up their descriptions.
QString FillTempGRTableStatement() {
    // The printer is bound like the dates, so a name with a quote is matched as it is.
    return QStringLiteral(
        "Insert into TempGRTable (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
        "GroupSelected, PricePerPage, OtherInfo, Color, PType, PSource, Res) SELECT PrintJobs.UID, "
        "PrintJobs.PDateTimeStamp, PrintJobs.PrintUser, PrintJobs.PrinterUsed, PrintJobs.PTimeStamp, "
        "PrintJobs.DocName, PrintJobs.PagesPrinted, Relation.GroupName AS GroupSelected, 0.05 AS PricePerPage, "
        "'Unknown' AS OtherInfo, PrintJobs.Color, PrintJobs.PType, PrintJobs.PSource, PrintJobs.Res "
        " FROM ((SelectedGroups INNER JOIN Relation ON SelectedGroups.GroupSelected = Relation.GroupName) INNER "
        "JOIN PrintJobs ON Relation.UserName = PrintJobs.PrintUser) "
        " Where ((PrintJobs.PDateTimeStamp) < ? And (PrintJobs.PDateTimeStamp) >= ? AND PrintJobs.PrinterUsed = ?)");
}

} // namespace tv
