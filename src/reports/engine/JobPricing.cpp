#include "reports/engine/JobPricing.h"

#include "core/HandleError.h"
#include "core/ReusableCode.h"
#include "printers/PriceList.h"
#include "reports/engine/CustomReportGathering.h"

#include <QHash>
#include <QScopeGuard>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <string>

namespace tv {

// ---- the pieces of a priced row ------------------------------------------------------------------------------

namespace {

int twoDigits(QStringView s, qsizetype at) {
    const QChar a = s[at], b = s[at + 1];
    if (!a.isDigit() || !b.isDigit())
        return -1;
    return (a.unicode() - '0') * 10 + (b.unicode() - '0');
}

} // namespace

QTime TimeOfDayOfStamp(QStringView stamp) {
    // The stored form, read directly: this runs once per job.
    if (stamp.size() >= 19 && stamp[4] == QLatin1Char('-') && stamp[10] == QLatin1Char(' ') &&
        stamp[13] == QLatin1Char(':') && stamp[16] == QLatin1Char(':')) {
        const int century = twoDigits(stamp, 0), year = twoDigits(stamp, 2), month = twoDigits(stamp, 5),
                  day = twoDigits(stamp, 8);
        const QTime t(twoDigits(stamp, 11), twoDigits(stamp, 14), twoDigits(stamp, 17));
        if (t.isValid() && century >= 0 && year >= 0 && stamp[7] == QLatin1Char('-') &&
            QDate::isValid(century * 100 + year, month, day))
            return t;
    }
    const QDateTime dt = db::dateTimeFromText(stamp.toString());
    if (!dt.isValid())
        return QTime();
    const QTime t = dt.time();
    return QTime(t.hour(), t.minute(), t.second());
}

std::optional<int64_t> ResolutionNumber(int64_t res) {
    if (res < 0)
        return std::nullopt;
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(res)));
    while (r > 0 && r * r > res)
        --r;
    while ((r + 1) * (r + 1) <= res)
        ++r;
    return r;
}

std::optional<QVariant> OtherInfoText(const OtherInfoInputs& in) {
    const auto desc = [](const std::optional<QString>& d) { return d ? QVariant(*d) : QVariant(); };
    switch (in.pricingSelection) {
    case 0: {
        QString text;
        if (in.colorTrackingMissing)
            text = QStringLiteral("?\?\?-");
        else if (in.blackAndWhiteOnly)
            text = QStringLiteral("B&W-");
        else if (in.cDescription)
            text = in.cDescription->left(3) + QLatin1Char('-');
        else
            return std::nullopt;
        if (!in.kDescription || !in.sDescription || !in.res)
            return std::nullopt;
        const std::optional<int64_t> r = ResolutionNumber(*in.res);
        if (!r)
            return std::nullopt;
        return QVariant(text + in.kDescription->left(3) + QLatin1Char('-') + in.sDescription->left(3) +
                        QLatin1Char('-') + QString::number(*r));
    }
    case 1:
        if (in.colorTrackingMissing)
            return QVariant(QStringLiteral("Not Setup"));
        if (in.blackAndWhiteOnly)
            return QVariant(QStringLiteral("B&W"));
        return desc(in.cDescription);
    case 2:
        return desc(in.sDescription);
    case 3:
        return desc(in.kDescription);
    case 4: {
        if (!in.res)
            return std::nullopt;
        const std::optional<int64_t> r = ResolutionNumber(*in.res);
        if (!r)
            return std::nullopt;
        return QVariant(QString::number(*r) + QStringLiteral(" dpi"));
    }
    case 5:
        return QVariant(QString(QLatin1String("")));
    default:
        return std::nullopt;
    }
}

// ---- the custom report's pass ----------------------------------------------------------------------------------

CustomReportRow::CustomReportRow(const db::Recordset& rs) : rs_(&rs) {
    const int n = rs.fieldCount();
    names_.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        names_.push_back(rs.fieldName(i));
    iPricePerPage = columnIndex(QStringLiteral("PricePerPage"));
    iATime = columnIndex(QStringLiteral("ATime"));
    iOtherInfo = columnIndex(QStringLiteral("OtherInfo"));
    iUniqueID = columnIndex(QStringLiteral("UniqueID"));
}

int CustomReportRow::columnIndex(const QString& name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant CustomReportRow::gathered(int i) const {
    return rs_->value(i);
}

bool CustomReportRow::gatheredIsNull(int i) const {
    return rs_->isNull(i);
}

QByteArrayView CustomReportRow::gatheredText(int i) const {
    return rs_->textBytes(i);
}

QVariant CustomReportRow::value(int i) const {
    if (i == iPricePerPage)
        return QVariant(pricePerPage.toDouble());
    if (i == iATime && aTime.isValid())
        return QVariant(QDateTime(QDate(1899, 12, 30), aTime));
    if (i == iOtherInfo)
        return otherInfo;
    return gathered(i);
}

namespace {

// The cells of one gathered row, read as the job set reads them (typed reads raise Null use and type mismatch).
class RowCells {
public:
    virtual ~RowCells() = default;
    virtual bool isNull(int i) const = 0;
    virtual int64_t getInt64(int i) const = 0;
    virtual double getDouble(int i) const = 0;
    virtual QString getText(int i) const = 0;
    // A cell of a text column (whose values are stored as text) as UTF-8 without a copy; getText decodes the same
    // bytes. Not for number columns: reading a number as text would change the cell.
    virtual QByteArrayView textOfTextColumn(int i) const = 0;
};

class RecordsetCells final : public RowCells {
public:
    explicit RecordsetCells(const db::Recordset& rs) : rs_(rs) {}
    bool isNull(int i) const override { return rs_.isNull(i); }
    int64_t getInt64(int i) const override { return rs_.getInt64(i); }
    double getDouble(int i) const override { return rs_.getDouble(i); }
    QString getText(int i) const override { return rs_.getText(i); }
    QByteArrayView textOfTextColumn(int i) const override { return rs_.textBytes(i); }

private:
    const db::Recordset& rs_;
};

db::Error typeMismatch() {
    return db::Error(13, QStringLiteral("Type mismatch"));
}

// The arguments of the write-back's SQL function, read by the recordset's rules.
class ValueCells final : public RowCells {
public:
    explicit ValueCells(sqlite3_value** v) : v_(v) {}
    bool isNull(int i) const override { return sqlite3_value_type(v_[i]) == SQLITE_NULL; }
    int64_t getInt64(int i) const override {
        switch (sqlite3_value_type(v_[i])) {
        case SQLITE_NULL:
            throw db::Error(94, QStringLiteral("Invalid use of Null"));
        case SQLITE_INTEGER:
            return sqlite3_value_int64(v_[i]);
        default: {
            const double d = getDouble(i);
            if (!(std::fabs(d) < 9.2e18))
                throw db::Error(6, QStringLiteral("Overflow"));
            return static_cast<int64_t>(std::nearbyint(d));
        }
        }
    }
    double getDouble(int i) const override {
        const int t = sqlite3_value_type(v_[i]);
        if (t == SQLITE_NULL)
            throw db::Error(94, QStringLiteral("Invalid use of Null"));
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
            return sqlite3_value_double(v_[i]);
        bool ok = false;
        const double d = getText(i).trimmed().toDouble(&ok);
        if (!ok)
            throw typeMismatch();
        return d;
    }
    QString getText(int i) const override {
        const int t = sqlite3_value_type(v_[i]);
        if (t == SQLITE_NULL)
            throw db::Error(94, QStringLiteral("Invalid use of Null"));
        if (t == SQLITE_FLOAT)
            return QString::number(sqlite3_value_double(v_[i]), 'g', 15);
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v_[i])), sqlite3_value_bytes(v_[i]));
    }
    QByteArrayView textOfTextColumn(int i) const override {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v_[i]));
        return t ? QByteArrayView(t, sqlite3_value_bytes(v_[i])) : QByteArrayView();
    }

private:
    sqlite3_value** v_;
};

// Where the pricing inputs stand among the cells.
struct PricingColumns {
    int stamp, printer, color, type, source, res, c, s, k, price;
};

// The pricing step both passes share: the job's printer's conditions, looked up again only when the printer
// changes from one job to the next (the jobs come by printer), and the first of them that matches the job's
// codes.
class JobPriceMatcher {
public:
    explicit JobPriceMatcher(const PriceList& prices) : prices_(prices) {}

    // The first matching condition of the row's job, nullptr when none matches. The printer is compared as
    // stored, so its text is only made when it changes. Throws what reading the codes throws (Null use, type
    // mismatch); the printer's conditions are known by then.
    const PriceCondition* match(const RowCells& cells, const PricingColumns& col) {
        current_ = nullptr;
        if (cells.isNull(col.printer)) {
            haveLast_ = false;
        } else {
            const QByteArrayView printer = cells.textOfTextColumn(col.printer);
            if (!haveLast_ || printer != QByteArrayView(lastPrinter_)) {
                lastConditions_ = prices_.conditionsOf(QString::fromUtf8(printer));
                lastPrinter_ = printer.toByteArray();
                haveLast_ = true;
            }
            current_ = lastConditions_;
        }
        const JobCodes codes{code(cells, col.color), code(cells, col.type), code(cells, col.source),
                             code(cells, col.res)};
        return PriceList::firstMatch(current_, codes);
    }

    // The conditions of the last matched job's printer; nullptr for a Null printer or one without conditions.
    const PriceList::Conditions* conditions() const { return current_; }

    static std::optional<int64_t> code(const RowCells& c, int i) {
        if (i < 0 || c.isNull(i))
            return std::nullopt;
        return c.getInt64(i);
    }

private:
    const PriceList& prices_;
    QByteArray lastPrinter_;
    bool haveLast_ = false;
    const PriceList::Conditions* lastConditions_ = nullptr;
    const PriceList::Conditions* current_ = nullptr;
};

// A failure of one row's step, reported once the database is free again.
struct RowFailure {
    QString tag;
    db::Error error;
};

// Stage 2 for one row at a time: its time of day, its price and its additional information, each step under its
// own tag. A failing step is noted with its tag and the row goes on with its next step (the additional
// information ignores its failures).
class RowPricer {
public:
    RowPricer(const CustomReportGathering& g, const PricingColumns& col)
        : g_(g), col_(col), matcher_(g.priceList), selection_(g.PricingSelection),
          needC_((selection_ == 0 || selection_ == 1) && !g.ColorTrackingMissing),
          needK_(selection_ == 0 || selection_ == 3), needS_(selection_ == 0 || selection_ == 2) {}

    // The tag current after the last step (the walk's tag before the first row).
    const QString& tag() const { return tag_; }

    // Prices one row; otherInfo is nullopt when the text was not assigned.
    void price(const RowCells& cells, CustomReportRow& row, std::optional<QVariant>& otherInfo,
               std::vector<RowFailure>& failures) {
        tag_ = QStringLiteral("FGR:22.90");
        try {
            row.aTime = cells.isNull(col_.stamp) ? QTime() : timeOfDay(cells.textOfTextColumn(col_.stamp));
        } catch (const db::Error& e) {
            row.aTime = QTime();
            failures.push_back({tag_, e});
        }

        tag_ = QStringLiteral("FGR:22.115");
        bool blackAndWhiteOnly = false;

        tag_ = QStringLiteral("FGR:22.120");
        row.priced = false;
        try {
            if (const PriceCondition* match = matcher_.match(cells, col_)) {
                row.pricePerPage = *match->price;
                row.priced = true;
            }
        } catch (const db::Error& e) {
            failures.push_back({tag_, e});
        }
        const PriceList::Conditions* conditions = matcher_.conditions();
        blackAndWhiteOnly =
            conditions && !conditions->empty() && conditions->front().clrsAvail == ColorModeBlackAndWhite;
        if (!row.priced) {
            try {
                row.pricePerPage = cells.isNull(col_.price) ? DefaultPricePerPage()
                                                            : db::Money::fromDouble(cells.getDouble(col_.price));
            } catch (const db::Error&) {
                row.pricePerPage = DefaultPricePerPage();
            }
        }

        // The additional information ignores its own failures: OtherInfo then keeps its value.
        tag_ = QStringLiteral("FGR:22.185");
        otherInfo.reset();
        otherInfoUtf8_.clear();
        try {
            // The text depends on a few descriptions and codes that repeat from job to job: it is made once for
            // each combination, kept by the inputs as stored.
            const bool needC = needC_ && !blackAndWhiteOnly;
            const bool needRes = selection_ == 0 || selection_ == 4;
            const std::optional<int64_t> res = needRes ? JobPriceMatcher::code(cells, col_.res) : std::nullopt;
            key_.clear();
            key_.append(blackAndWhiteOnly ? 'b' : 'c');
            for (const auto& [need, column] : {std::pair{needC, col_.c}, {needK_, col_.k}, {needS_, col_.s}}) {
                if (!need)
                    continue;
                if (column < 0 || cells.isNull(column)) {
                    key_.append('\0');
                } else {
                    const QByteArrayView text = cells.textOfTextColumn(column);
                    const qint64 size = text.size();
                    key_.append('\1').append(reinterpret_cast<const char*>(&size), sizeof size).append(text);
                }
            }
            if (res)
                key_.append('\1').append(reinterpret_cast<const char*>(&*res), sizeof *res);
            auto it = otherInfoTexts_.constFind(key_);
            if (it == otherInfoTexts_.constEnd()) {
                OtherInfoInputs in;
                in.pricingSelection = selection_;
                in.colorTrackingMissing = g_.ColorTrackingMissing;
                in.blackAndWhiteOnly = blackAndWhiteOnly;
                if (needC)
                    in.cDescription = optText(cells, col_.c);
                if (needK_)
                    in.kDescription = optText(cells, col_.k);
                if (needS_)
                    in.sDescription = optText(cells, col_.s);
                in.res = res;
                // Kept small: the combinations of a site are few, and memory must not grow with the jobs.
                if (otherInfoTexts_.size() >= 4096)
                    otherInfoTexts_.clear();
                OtherInfoMade made;
                made.text = OtherInfoText(in);
                if (made.text && made.text->isValid())
                    made.utf8 = made.text->toString().toUtf8();
                it = otherInfoTexts_.insert(key_, made);
            }
            otherInfo = it->text;
            otherInfoUtf8_ = it->utf8;
        } catch (const std::exception&) {
            otherInfo.reset();
            otherInfoUtf8_.clear();
        }
    }

    // The UTF-8 of the text the last row's otherInfo holds (when it holds a text).
    const QByteArray& otherInfoUtf8() const { return otherInfoUtf8_; }

private:
    static std::optional<QString> optText(const RowCells& c, int i) {
        if (i < 0 || c.isNull(i))
            return std::nullopt;
        return c.getText(i);
    }

    // The stored form read directly (this runs once per job); anything else as TimeOfDayOfStamp reads it.
    static QTime timeOfDay(QByteArrayView s) {
        const auto two = [&](qsizetype at) {
            const char a = s[at], b = s[at + 1];
            return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
        };
        if (s.size() >= 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
            const int century = two(0), year = two(2), month = two(5), day = two(8);
            const QTime t(two(11), two(14), two(17));
            if (t.isValid() && century >= 0 && year >= 0 && QDate::isValid(century * 100 + year, month, day))
                return t;
        }
        return TimeOfDayOfStamp(QString::fromUtf8(s));
    }

    struct OtherInfoMade {
        std::optional<QVariant> text;
        QByteArray utf8;
    };

    const CustomReportGathering& g_;
    const PricingColumns col_;
    JobPriceMatcher matcher_;
    const int selection_;
    const bool needC_, needK_, needS_;
    QString tag_ = QStringLiteral("FGR:22.90");
    QByteArray key_;
    QHash<QByteArray, OtherInfoMade> otherInfoTexts_;
    QByteArray otherInfoUtf8_;
};

// The failures of the rows of one chunk, reported in row order under their tags; the trace keeps its tag (the
// export's own while it writes).
void reportRowFailures(ReportTrace& t, std::vector<RowFailure>& failures) {
    if (failures.empty())
        return;
    const QString current = t.tag();
    for (const RowFailure& f : failures) {
        t.set(f.tag);
        t.report(f.error);
    }
    failures.clear();
    t.set(current);
}

int requireColumn(const db::Recordset& rs, const char* name) {
    const int i = rs.fieldIndex(QString::fromLatin1(name));
    if (i < 0)
        throw db::Error(db::E_NOITEM, QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                     "requested name or ordinal."));
    return i;
}

} // namespace

void ForEachPricedCustomReportRow(CustomReportRun& run, const CustomReportRowSink& sink,
                                  const std::function<void()>& betweenReads) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;
    t.set(QStringLiteral("FGR:22.80"));
    // Read in chunks by UniqueID, each statement finalized before the next: no read of plog.mdb stays open
    // for long, and the failures of a chunk's rows are shown after it.
    db::Command chunk(c, QStringLiteral("Select * from TempCRTable1 where UniqueID > ? order by UniqueID limit ?"));
    // A chunk's read stays open while its rows go to the sink, so the sink's time counts toward its size.
    ChunkPacer pace;
    int64_t asked = pace.rows();
    chunk.bind(0, std::numeric_limits<int64_t>::min()).bind(1, asked);
    db::Recordset rs = chunk.query();
    CustomReportRow row(rs);
    const PricingColumns col{requireColumn(rs, "PDateTimeStamp"), requireColumn(rs, "PrinterUsed"),
                             requireColumn(rs, "Color"),          requireColumn(rs, "PType"),
                             requireColumn(rs, "PSource"),        requireColumn(rs, "Res"),
                             requireColumn(rs, "CDescription"),   requireColumn(rs, "SDescription"),
                             requireColumn(rs, "KDescription"),   requireColumn(rs, "PricePerPage")};
    requireColumn(rs, "OtherInfo");
    requireColumn(rs, "UniqueID");

    t.set(QStringLiteral("FGR:22.90"));
    RowPricer pricer(run.gathering, col);
    std::vector<RowFailure> failures;
    std::optional<QVariant> otherInfo;
    for (;;) {
        int64_t rowsRead = 0, lastId = 0;
        bool cut = false;
        {
            const RecordsetCells cells(rs);
            for (; !rs.eof(); rs.moveNext()) {
                ++rowsRead;
                row.uniqueId = lastId = rs.getInt64(row.iUniqueID);
                pricer.price(cells, row, otherInfo, failures);
                row.otherInfoAssigned = otherInfo.has_value();
                row.otherInfo = otherInfo ? *otherInfo : rs.value(row.iOtherInfo);
                row.otherInfoUtf8 = otherInfo ? pricer.otherInfoUtf8() : QByteArray();
                row.otherInfoUtf8Valid = otherInfo && otherInfo->isValid();
                sink(row);
                // The read's lock is held while the sink works; a sink held up by the disk must not hold the
                // monitoring service up with it. The next chunk goes on after this row.
                if (pace.overran()) {
                    cut = true;
                    break;
                }
            }
        }
        rs.close();
        pace.finished(rowsRead);
        reportRowFailures(t, failures);
        if (betweenReads)
            betweenReads();
        if (!cut && rowsRead < asked)
            break;
        asked = pace.rows();
        chunk.bind(0, lastId).bind(1, asked);
        pace.start();
        rs = chunk.query();
        row.setRecordset(rs);
    }
}

bool PriceCustomReportRows(CustomReportRun& run, const CustomReportRowSink& sink,
                           const std::function<void()>& betweenReads) {
    return run.trace.run([&] { ForEachPricedCustomReportRow(run, sink, betweenReads); });
}

namespace {

// The write-back prices inside one UPDATE per batch: the statement calls this function for each of the three
// columns it sets; the first call of a row prices it, the others read the result.
struct WriteBackState {
    RowPricer pricer;
    std::vector<RowFailure> failures;
    CustomReportRow row;
    std::optional<QVariant> otherInfo;
    int64_t rowId = 0;
    bool haveRow = false;
    CustomReportCombinations combinations;
    std::string key;
};

// Arguments: which column (0 PricePerPage, 1 ATime, 2 OtherInfo), UniqueID, then the pricing inputs in the order
// of PricingColumns (from PDateTimeStamp to PricePerPage), then the gathered ATime and OtherInfo, then GroupName
// and PrintUser (with PrinterUsed, the row's user block).
constexpr int kWriteBackArguments = 16;

// A value as the numbering's DISTINCT tells it apart: its kind, then its bytes (a number's own eight).
void appendKey(std::string& key, sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    key += char(type);
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        key.append(reinterpret_cast<const char*>(&i), sizeof i);
    } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        key.append(reinterpret_cast<const char*>(&d), sizeof d);
    } else if (type != SQLITE_NULL) {
        const char* bytes = type == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(v))
                                                : reinterpret_cast<const char*>(sqlite3_value_text(v));
        const uint32_t n = uint32_t(sqlite3_value_bytes(v));
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        if (bytes)
            key.append(bytes, n);
    }
}

// Binds the value that appendKey wrote at pos of the key; returns the position after it.
size_t bindKeyValue(sqlite3_stmt* st, int parameter, const std::string& key, size_t pos) {
    const int type = key[pos++];
    if (type == SQLITE_INTEGER) {
        sqlite3_int64 i;
        std::memcpy(&i, key.data() + pos, sizeof i);
        sqlite3_bind_int64(st, parameter, i);
        return pos + sizeof i;
    }
    if (type == SQLITE_FLOAT) {
        double d;
        std::memcpy(&d, key.data() + pos, sizeof d);
        sqlite3_bind_double(st, parameter, d);
        return pos + sizeof d;
    }
    if (type == SQLITE_NULL) {
        sqlite3_bind_null(st, parameter);
        return pos;
    }
    uint32_t n;
    std::memcpy(&n, key.data() + pos, sizeof n);
    pos += sizeof n;
    if (type == SQLITE_BLOB)
        sqlite3_bind_blob(st, parameter, key.data() + pos, int(n), SQLITE_STATIC);
    else
        sqlite3_bind_text(st, parameter, key.data() + pos, int(n), SQLITE_STATIC);
    return pos + n;
}

// The row's (group, printer, user), kept once as stored.
void noteCombination(WriteBackState& w, sqlite3_value* group, sqlite3_value* printer, sqlite3_value* user) {
    w.key.clear();
    for (sqlite3_value* v : {group, printer, user})
        appendKey(w.key, v);
    if (w.combinations.keys.insert(w.key).second)
        w.combinations.rows.push_back(w.key);
}

// The write-back in progress. The function stays registered on the connection after the write-back (taking it
// away fails while another statement of the connection is active); outside one it refuses to run.
WriteBackState* activeWriteBack = nullptr;

void writeBackValue(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    WriteBackState* w = activeWriteBack;
    try {
        if (!w || argc != kWriteBackArguments)
            throw db::Error(5, QStringLiteral("Invalid procedure call or argument"));
        const int64_t id = sqlite3_value_int64(argv[1]);
        if (!w->haveRow || w->rowId != id) {
            const ValueCells cells(argv + 2);
            w->pricer.price(cells, w->row, w->otherInfo, w->failures);
            noteCombination(*w, argv[14], argv[3], argv[15]);
            w->rowId = id;
            w->haveRow = true;
        }
        switch (sqlite3_value_int(argv[0])) {
        case 0:
            sqlite3_result_double(ctx, w->row.pricePerPage.toDouble());
            return;
        case 1:
            if (w->row.aTime.isValid()) {
                char text[32];
                const int n = std::snprintf(text, sizeof text, "1899-12-30 %02d:%02d:%02d", w->row.aTime.hour(),
                                            w->row.aTime.minute(), w->row.aTime.second());
                sqlite3_result_text(ctx, text, n, SQLITE_TRANSIENT);
            } else {
                sqlite3_result_value(ctx, argv[12]);
            }
            return;
        default:
            if (!w->otherInfo) {
                sqlite3_result_value(ctx, argv[13]);
            } else if (!w->otherInfo->isValid()) {
                sqlite3_result_null(ctx);
            } else {
                const QByteArray& text = w->pricer.otherInfoUtf8();
                sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            return;
        }
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

const char* const kWriteBackFunction = "tv_custom_report_priced";

QString writeBackStatement() {
    const QString args = QStringLiteral("UniqueID, PDateTimeStamp, PrinterUsed, Color, PType, PSource, Res, "
                                        "CDescription, SDescription, KDescription, PricePerPage, ATime, OtherInfo, "
                                        "GroupName, PrintUser");
    const QString f = QString::fromLatin1(kWriteBackFunction);
    return QStringLiteral("Update TempCRTable1 set PricePerPage=%1(0, %2), ATime=%1(1, %2), OtherInfo=%1(2, %2) "
                          "where UniqueID > ? and UniqueID <= ?")
        .arg(f, args);
}

} // namespace

bool PriceAndWriteBackCustomReport(CustomReportRun& run) {
    ReportTrace& t = run.trace;
    db::Connection& c = run.connection;
    // Cells of the function's inputs, counted from its third argument.
    const PricingColumns col{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    WriteBackState w{RowPricer(run.gathering, col), {}, {}, {}, 0, false, {}, {}};
    run.combinations.reset();
    sqlite3* handle = c.handle();
    activeWriteBack = &w;
    const auto done = qScopeGuard([] { activeWriteBack = nullptr; });

    std::optional<db::Error> failure;
    int64_t first = 0, last = 0;
    t.set(QStringLiteral("FGR:22.80"));
    try {
        if (!handle)
            throw db::Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
        // Two subqueries: each is one seek, where min and max in one select read the whole table.
        db::Recordset rs = c.query(QStringLiteral("Select (select min(UniqueID) from TempCRTable1), (select "
                                                  "max(UniqueID) from TempCRTable1)"));
        if (!rs.isNull(0)) {
            first = rs.getInt64(0);
            last = rs.getInt64(1);
        }
    } catch (const db::Error& e) {
        failure = e;
    }
    if (failure) {
        t.report(*failure);
        // A missing table is passed over, as everywhere in the run: the next steps find nothing either.
        return failure->number == db::E_NOTABLE;
    }
    // Registered again on every run, as the connection may be new; when it is there already and the connection
    // busy, the registration is refused and the one in place serves.
    sqlite3_create_function_v2(handle, kWriteBackFunction, kWriteBackArguments, SQLITE_UTF8, nullptr, writeBackValue,
                               nullptr, nullptr, nullptr);

    // Batches by UniqueID, each committed by itself: a write held for the whole table would lock the monitoring
    // service out. A failure ends the write-back; the rows are then not shown, so a half-priced table is never
    // seen.
    t.set(QStringLiteral("FGR:22.90"));
    try {
        db::Command update(c, writeBackStatement());
        ChunkPacer pace;
        for (int64_t from = first - 1; from < last;) {
            const int64_t to = last - from > pace.rows() ? from + pace.rows() : last;
            {
                pace.start();
                db::Transaction tx(c);
                update.bind(0, from).bind(1, to);
                update.execute();
                tx.commit();
                pace.finished();
            }
            from = to;
            LetTheServiceIn();
            // Shown now that the batch has released the database.
            reportRowFailures(t, w.failures);
        }
    } catch (const db::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = db::Error(5, QString::fromUtf8(e.what()));
    }
    if (failure) {
        // The batch is rolled back before anything is shown; its rows' own failures did not happen.
        w.failures.clear();
        t.set(w.pricer.tag());
        t.report(*failure);
        return false;
    }
    // Every row has been through the function: the numbering takes its user blocks from here.
    run.combinations = std::move(w.combinations);
    return true;
}

void InsertCustomReportCombinations(db::Connection& c, const CustomReportCombinations& known, const QString& table) {
    sqlite3* handle = c.handle();
    if (!handle)
        throw db::Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (?, ?, ?)")).toUtf8();
    if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        throw db::errorFromSqlite(sqlite3_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)));
    const auto done = qScopeGuard([st] { sqlite3_finalize(st); });
    for (const std::string& key : known.rows) {
        size_t pos = 0;
        for (int parameter = 1; parameter <= 3; ++parameter)
            pos = bindKeyValue(st, parameter, key, pos);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw db::errorFromSqlite(rc, QString::fromUtf8(sqlite3_errmsg(handle)));
    }
}

// ---- ApplyPrintCostPrices ----------------------------------------------------------------------------------------

void ApplyPrintCostPrices(db::Connection& connection, const QString& table) {
    std::optional<db::Error> failure;
    try {
        // The name goes into the statement's text, so only the job tables are accepted.
        if (table.compare(QStringLiteral("TempGRTable"), Qt::CaseInsensitive) != 0 &&
            table.compare(QStringLiteral("TempCRTable1"), Qt::CaseInsensitive) != 0)
            throw db::Error(
                db::E_NOTABLE,
                QStringLiteral("The database engine cannot find the input table or query '%1'.").arg(table));
        const PriceList prices = PriceList::load(connection);
        // Read in chunks by rowid and written in one committed batch per chunk, as the maintenance delete works:
        // neither a read nor a write holds plog.mdb for long. Inside a caller's transaction nothing is committed.
        const bool own = !connection.inTransaction();
        db::Command read(connection, QStringLiteral("Select rowid, PrinterUsed, Color, PType, PSource, Res from ") +
                                         db::quoteIdentifier(table) +
                                         QStringLiteral(" where rowid > ? order by rowid limit ?"));
        db::Command update(connection, QStringLiteral("Update ") + db::quoteIdentifier(table) +
                                           QStringLiteral(" set PricePerPage=? where rowid=?"));
        JobPriceMatcher matcher(prices);
        // The columns of the read: rowid, then the printer and the codes.
        const PricingColumns col{-1, 1, 2, 3, 4, 5, -1, -1, -1, -1};
        int64_t lastRow = std::numeric_limits<int64_t>::min();
        std::vector<std::pair<int64_t, db::Money>> priced;
        ChunkPacer pace;
        for (bool more = true; more && !failure;) {
            priced.clear();
            int64_t rows = 0;
            const int64_t asked = pace.rows();
            pace.start();
            try {
                read.bind(0, lastRow).bind(1, asked);
                db::Recordset rs = read.query();
                const RecordsetCells cells(rs);
                for (; !rs.eof(); rs.moveNext()) {
                    ++rows;
                    lastRow = rs.getInt64(0);
                    if (const PriceCondition* match = matcher.match(cells, col))
                        priced.emplace_back(lastRow, *match->price);
                }
            } catch (const db::Error& e) {
                // The rows of the chunk read before the failure are still written.
                failure = e;
            }
            more = rows == asked;
            if (priced.empty()) {
                pace.finished();
                continue;
            }
            if (own)
                connection.beginTransaction();
            try {
                for (const auto& [row, price] : priced) {
                    update.bind(0, price).bind(1, row);
                    update.execute();
                }
            } catch (const db::Error& e) {
                if (!failure)
                    failure = e;
            }
            // The rows priced before a failure stay priced.
            if (own) {
                try {
                    connection.commit();
                } catch (const db::Error& e) {
                    try {
                        connection.rollback();
                    } catch (const db::Error&) {
                    }
                    if (!failure)
                        failure = e;
                }
                pace.finished();
                LetTheServiceIn();
            }
        }
    } catch (const db::Error& e) {
        failure = e;
    }
    if (failure)
        HandleError(QStringLiteral("FGR:33"), *failure);
    Pause(0.5f);
}

} // namespace tv
