/*
 * Turns recordset rows that arrive in report order into a tree of groups with sums, and answers
 * value lookups on it. ColumnReader converts a row into 64-bit cells, and Builder compares them
 * with the last group of each level, opens new groups where a key changes and adds to the sums. A
 * level keeps its groups in flat arrays, where a group's children and rows end at the point the
 * next group's begin. fill keeps the rows in memory; stream keeps only groups and totals and reads
 * the rows back later through readWindow, a window at a time.
 */
#include "reports/kit/ReportData.h"

#include "core/Translator.h"
#include "reports/kit/ReportDesign.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tv {

namespace {

constexpr int64_t kNull = std::numeric_limits<int64_t>::min(); // a Null cell (Real cells hold a NaN instead)
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1899-12-30 of a civil date (proleptic Gregorian).
int64_t daysFromBase(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, so a leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to get the 400-year era
    // below them.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1899-12-30: era 4, yoe 299, doy 304 and doe 109511 give 584388 + 109511 - 719468
    // = -25569, and adding 25569 makes it day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569; // 1970-01-01 is day 25569
}

const QDate kBaseDate(1899, 12, 30);

db::Error typeMismatch(const QString& column) {
    return db::Error(13, QStringLiteral("Type mismatch (field %1).").arg(column));
}
db::Error overflowIn(const QString& column) {
    return db::Error(db::E_OVERFLOW, QStringLiteral("Overflow (field %1).").arg(column));
}

// A Real cell holds the bits of the double, so every type fits the same int64_t arrays. memcpy
// moves the bits without breaking the aliasing rules.
double cellReal(int64_t c) {
    double d;
    std::memcpy(&d, &c, sizeof d);
    return d;
}
int64_t realCell(double d) {
    int64_t c;
    std::memcpy(&c, &d, sizeof c);
    return c;
}
// Real cells must be tested for NaN and not against kNull, whose bit pattern is that of the valid
// number -0.0.
bool cellIsNull(ReportValueType t, int64_t c) {
    return t == ReportValueType::Real ? std::isnan(cellReal(c)) : c == kNull;
}

// Texts of every row and group, UTF-8, in 2 MiB blocks; a cell packs block, offset and length.
class TextArena {
public:
    // Offset and length take 21 bits each and the block number the bits above them, so a packed
    // cell is never negative and cannot be mistaken for kNull.
    static constexpr int kBits = 21;
    static constexpr size_t kBlock = size_t(1) << kBits;

    int64_t add(QByteArrayView v) {
        const size_t n = size_t(v.size());
        // The length has to fit in 21 bits, so the longest text is 2097151 bytes.
        if (n >= kBlock)
            return kNull; // the caller reports it
        // A text is never split over two blocks; the unused tail of the old block is given up so
        // that view can return one contiguous range. Blocks are allocated separately, so earlier
        // views stay valid while the arena grows.
        if (blocks_.empty() || used_ + n > kBlock) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            used_ = 0;
        }
        if (n)
            std::memcpy(blocks_.back().get() + used_, v.data(), n);
        // Block 0, offset 5 and length 3 pack to 5 * 2097152 + 3 = 10485763. An empty text gets a
        // cell of length 0 and so stays distinct from Null.
        const int64_t cell = (int64_t(blocks_.size() - 1) << (2 * kBits)) | (int64_t(used_) << kBits) | int64_t(n);
        used_ += n;
        return cell;
    }
    QByteArrayView view(int64_t cell) const {
        const size_t block = size_t(cell >> (2 * kBits));
        const size_t off = size_t((cell >> kBits) & (kBlock - 1));
        const size_t len = size_t(cell & (kBlock - 1));
        return QByteArrayView(blocks_[block].get() + off, qsizetype(len));
    }
    // Empty again, keeping one block for the next window of rows.
    void clear() {
        if (blocks_.size() > 1)
            blocks_.resize(1);
        // Cells and views handed out before this point are void: the next add overwrites their
        // bytes.
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
};

// Rows of a fixed number of cells in blocks, so a growing table never copies itself.
class RowCells {
public:
    // The upper bits of a row number give the block and the lower 16 the place in it: row 70000 is
    // place 4464 of block 1.
    static constexpr int kShift = 16;
    static constexpr uint32_t kRows = 1u << kShift;

    // Drops the rows along with the blocks, because their size depends on the stride.
    void setStride(int s) {
        blocks_.clear();
        count_ = 0;
        stride_ = s;
    }
    int stride() const { return stride_; }
    // Counts a row and returns its cells for the caller to fill. With a stride of 0 it only counts
    // and returns null, which is how Builder numbers rows it does not keep. The caller must set
    // each cell, since a block reused after clear still holds old values.
    int64_t* append() {
        const uint32_t slot = count_ & (kRows - 1);
        const size_t block = count_ >> kShift;
        if (slot == 0 && stride_ > 0 && (count_ >> kShift) >= blocks_.size())
            blocks_.push_back(std::make_unique<int64_t[]>(size_t(kRows) * size_t(stride_)));
        ++count_;
        return stride_ > 0 ? blocks_[block].get() + size_t(slot) * size_t(stride_) : nullptr;
    }
    const int64_t* row(uint32_t r) const { return blocks_[r >> kShift].get() + size_t(r & (kRows - 1)) * stride_; }
    uint32_t count() const { return count_; }
    void clear() {
        if (blocks_.size() > 1)
            blocks_.resize(1);
        count_ = 0;
    }

private:
    std::vector<std::unique_ptr<int64_t[]>> blocks_;
    uint32_t count_ = 0;
    int stride_ = 0;
};

// Ignores case for ASCII letters only: "ABC" equals "abc", while the UTF-8 bytes of other letters
// must match exactly. This folding keeps the length, so texts of different sizes can be turned
// down at once. With binary set, case counts too.
bool sameText(QByteArrayView a, QByteArrayView b, bool binary) {
    if (a.size() != b.size())
        return false;
    if (binary)
        return std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y)
            continue;
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Accepts just "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", a date alone meaning midnight. On false,
// seconds is left untouched and ColumnReader::read tries the general parser instead.
bool ParseReportDateTime(QByteArrayView t, int64_t& seconds) {
    auto digits = [&](int pos, int n, int& out) {
        int v = 0;
        for (int i = pos; i < pos + n; ++i) {
            const char c = t[i];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        out = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    // Must come first: the checks below index fixed positions without testing the size.
    if (t.size() != 19 && t.size() != 10)
        return false;
    if (!digits(0, 4, y) || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' || !digits(8, 2, d))
        return false;
    if (t.size() == 19 &&
        (t[10] != ' ' || !digits(11, 2, h) || t[13] != ':' || !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s)))
        return false;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    // 1900-01-01 06:00:00 is day 2, so 2 * 86400 + 21600 = 194400. The time is added forwards for
    // days before the base too: 1899-12-29 18:00:00 is -86400 + 64800 = -21600.
    seconds = daysFromBase(y, unsigned(mo), unsigned(d)) * kSecondsPerDay + h * 3600 + mi * 60 + s;
    return true;
}

// A Null keeps its column's type. The other makers start from this value and then clear the null
// flag.
ReportValue ReportValue::nullOf(ReportValueType t) {
    ReportValue v;
    v.type = t;
    return v;
}
ReportValue ReportValue::ofInt(int64_t x) {
    ReportValue v = nullOf(ReportValueType::Int);
    v.null = false;
    v.number = x;
    return v;
}
ReportValue ReportValue::ofMoney(db::Money m) {
    ReportValue v = nullOf(ReportValueType::Money);
    v.null = false;
    v.number = m.units();
    return v;
}
ReportValue ReportValue::ofReal(double x) {
    ReportValue v = nullOf(ReportValueType::Real);
    v.null = false;
    v.real = x;
    return v;
}
ReportValue ReportValue::ofText(const QString& s) {
    ReportValue v = nullOf(ReportValueType::Text);
    v.null = false;
    v.text = s;
    return v;
}
ReportValue ReportValue::ofDateTime(const QDateTime& dt) {
    ReportValue v = nullOf(ReportValueType::DateTime);
    if (!dt.isValid())
        return v;
    v.null = false;
    // Date and time are taken as they read, with no time zone conversion, and fractions of a
    // second are cut off.
    v.number = kBaseDate.daysTo(dt.date()) * kSecondsPerDay + dt.time().msecsSinceStartOfDay() / 1000;
    return v;
}
QDateTime ReportValue::dateTime() const {
    if (null || type != ReportValueType::DateTime)
        return QDateTime();
    // Rounds down for negative numbers as well, so that secs stays within 0 to 86399. For -21600,
    // days is -(107999 / 86400) = -1 and secs is 64800, which is 18:00 on 1899-12-29.
    const int64_t days = number >= 0 ? number / kSecondsPerDay : -((-number + kSecondsPerDay - 1) / kSecondsPerDay);
    const int64_t secs = number - days * kSecondsPerDay;
    return QDateTime(kBaseDate.addDays(days), QTime::fromMSecsSinceStartOfDay(int(secs * 1000)));
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// Describes one cell of a row or group; its place in the vector is the cell's index. A slot either
// copies a column (column >= 0) or adds one up (sumOf >= 0).
struct Slot {
    QString name;
    ReportValueType type;
    int column;     // index into ReportDataSpec::columns; -1 for a sum
    int sumOf = -1; // for a sum: the column it adds
    bool binary = false;
};

// The groups of one level as parallel arrays indexed by group. cells holds fields.size() values
// per group, so the fields must be complete before the first group is opened.
struct LevelStore {
    std::vector<Slot> fields; // keys first, then kept values, then sums
    int keyCount = 0;
    std::vector<int64_t> cells;
    std::vector<uint32_t> childBegin, rowBegin, parent;
    uint32_t count() const { return uint32_t(parent.size()); }
    const int64_t* cellsOf(uint32_t i) const { return cells.data() + size_t(i) * fields.size(); }
};

// Names match without regard to case and the first match wins; -1 tells the caller that there is
// none.
int findSlot(const std::vector<Slot>& fields, const QString& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace

namespace {

int specColumn(const ReportDataSpec& spec, const QString& name) {
    for (size_t i = 0; i < spec.columns.size(); ++i)
        if (spec.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    throw ReportNoItem(QStringLiteral("field"), name);
}

// Sums are added as integers directly in the cells with an overflow check; the bits of a Real cell
// cannot be added that way.
bool isSummable(ReportValueType t) {
    return t == ReportValueType::Int || t == ReportValueType::Money;
}

// The spec's columns as one recordset has them, and the current row's values: numbers and dates in cells,
// texts as views into the recordset's row.
struct ColumnReader {
    explicit ColumnReader(const ReportDataSpec& s)
        : spec(s), used(s.columns.size(), false), source(s.columns.size(), -1), times(s.columns.size(), -1),
          cur(s.columns.size(), kNull), curText(s.columns.size()) {}

    // Where each column comes from, checked before any row is read: every column, or the used ones only.
    void bind(const db::Recordset& rs, bool everyColumn) {
        for (size_t i = 0; i < spec.columns.size(); ++i) {
            // feed checks all columns, so a wrong name in the spec fails before any row is read.
            // The counting pass and the row windows check only what they use, as their recordsets
            // need not carry the rest.
            if (!everyColumn && !used[i])
                continue;
            const ReportColumn& c = spec.columns[i];
            const QString from = c.from.isEmpty() ? c.name : c.from;
            source[i] = rs.fieldIndex(from);
            if (source[i] < 0)
                throw ReportNoItem(QStringLiteral("field"), from);
            // times names a second field that multiplies the column's value, so the column has to
            // be a number.
            if (!c.times.isEmpty()) {
                if (c.type != ReportValueType::Int && c.type != ReportValueType::Money &&
                    c.type != ReportValueType::Real)
                    throw typeMismatch(c.name);
                times[i] = rs.fieldIndex(c.times);
                if (times[i] < 0)
                    throw ReportNoItem(QStringLiteral("field"), c.times);
            }
        }
    }

    void read(const db::Recordset& rs) {
        for (size_t i = 0; i < spec.columns.size(); ++i) {
            if (!used[i])
                continue;
            const ReportColumn& c = spec.columns[i];
            const int col = source[i];
            if (c.type == ReportValueType::Text) {
                // This view points into the recordset's current row and must be copied before
                // moveNext. A view with a null data pointer is what storeText and sameKey take for
                // Null.
                curText[i] = rs.textBytes(col);
                continue;
            }
            // A Null in either factor makes the product Null, so sums pass it over.
            if (rs.isNull(col) || (times[i] >= 0 && rs.isNull(times[i]))) {
                cur[i] = c.type == ReportValueType::Real ? realCell(std::nan("")) : kNull;
                continue;
            }
            switch (c.type) {
            case ReportValueType::Int: {
                int64_t v = rs.getInt64(col);
                if (times[i] >= 0 && __builtin_mul_overflow(v, rs.getInt64(times[i]), &v))
                    throw overflowIn(c.name);
                cur[i] = v;
                break;
            }
            case ReportValueType::Money: {
                const double x = rs.getDouble(col) * 10000.0;
                // Written as a negated comparison so that NaN fails too; it also keeps llround
                // within the range of int64_t.
                if (!(std::fabs(x) < 9.2e18))
                    throw overflowIn(c.name);
                // Money is held in ten-thousandths, and rounding removes the binary error of the
                // double: 19.99 becomes 199900, and with a multiplier of 3 the cell is 599700.
                int64_t v = std::llround(x);
                if (times[i] >= 0 && __builtin_mul_overflow(v, rs.getInt64(times[i]), &v))
                    throw overflowIn(c.name);
                cur[i] = v;
                break;
            }
            case ReportValueType::Real: {
                double v = rs.getDouble(col);
                if (times[i] >= 0)
                    v *= double(rs.getInt64(times[i]));
                cur[i] = realCell(v);
                break;
            }
            case ReportValueType::DateTime: {
                int64_t secs = 0;
                const QByteArrayView t = rs.textBytes(col);
                // The fixed forms are tried first, without building a QString. Either way the cell
                // holds seconds from 1899-12-30, so key comparison does not depend on how the text
                // was written.
                if (!ParseReportDateTime(t, secs)) {
                    const QDateTime dt = db::dateTimeFromText(QString::fromUtf8(t.data(), t.size()));
                    if (!dt.isValid())
                        throw typeMismatch(c.name);
                    secs = ReportValue::ofDateTime(dt).number;
                }
                cur[i] = secs;
                break;
            }
            case ReportValueType::Text:
                break;
            }
        }
    }

    // Held by reference, so the spec must outlive the reader.
    const ReportDataSpec& spec;
    std::vector<bool> used;
    std::vector<int> source, times;
    std::vector<int64_t> cur;
    std::vector<QByteArrayView> curText;
};

// Rows a streamed tree reads at a time: more than a page holds, few enough to stay small.
constexpr uint32_t kRowWindow = 512;

} // namespace

struct ReportData::Impl {
    ReportDataSpec spec;
    std::vector<LevelStore> levels; // [0] is the root
    std::vector<Slot> rowSlots;
    RowCells rows;     // every row, or for a streamed tree the window from windowFirst on
    TextArena text;    // the groups' texts
    // Kept apart from the groups' texts because readWindow empties it with each new window, while
    // the group cells stay valid as long as the tree.
    TextArena rowText; // the rows' texts
    std::shared_ptr<ReportRowSource> source;
    uint32_t streamedRows = 0;
    uint32_t windowFirst = 0;

    // The arena must be the one the cell was stored in, text for groups and rowText for rows,
    // since a cell holds only a position.
    ReportValue value(const Slot& s, int64_t c, const TextArena& arena) const {
        if (cellIsNull(s.type, c))
            return ReportValue::nullOf(s.type);
        switch (s.type) {
        case ReportValueType::Int:
            return ReportValue::ofInt(c);
        case ReportValueType::Money:
            return ReportValue::ofMoney(db::Money::fromUnits(c));
        case ReportValueType::Real:
            return ReportValue::ofReal(cellReal(c));
        case ReportValueType::DateTime: {
            ReportValue v = ReportValue::nullOf(ReportValueType::DateTime);
            v.null = false;
            v.number = c;
            return v;
        }
        case ReportValueType::Text: {
            const QByteArrayView b = arena.view(c);
            return ReportValue::ofText(QString::fromUtf8(b.data(), b.size()));
        }
        }
        return ReportValue();
    }

    // For a streamed tree rows.count() is only the size of the window held.
    uint32_t rowCount() const { return source ? streamedRows : rows.count(); }

    // The cells of a row, reading its window first when the tree is streamed and the row is not held.
    const int64_t* rowCells(uint32_t row) {
        if (!source)
            return rows.row(row);
        if (row >= streamedRows)
            throw ReportNoItem(QStringLiteral("row"), QString::number(row));
        // The first test also keeps the unsigned subtraction from wrapping. A new window starts at
        // the row asked for: row 1000 loads rows 1000 to 1511, and going back to 999 loads again.
        // Cells returned earlier do not survive a reload.
        if (row < windowFirst || row - windowFirst >= rows.count())
            readWindow(row);
        return rows.row(row - windowFirst);
    }

    void readWindow(uint32_t first);

    // The control break: groups opened and summed, rows kept, from the recordsets fed in report order.
    struct Builder;
};

struct ReportData::Impl::Builder {
    // Lays out each level's slots as keys, kept values and sums, and marks the columns the reader
    // has to read. sameKey and the summing loops depend on that order. With keepRows false, rows
    // are only counted.
    Builder(Impl& impl, const ReportDataSpec& spec, bool keepRows) : d(impl), reader(spec) {
        d.spec = spec;
        nLevels = spec.levels.size();
        d.levels.resize(nLevels + 1);
        for (size_t l = 0; l < nLevels; ++l) {
            const ReportLevel& lv = spec.levels[l];
            LevelStore& store = d.levels[l + 1];
            auto addColumnSlot = [&](const QString& name) {
                const int col = specColumn(spec, name);
                reader.used[size_t(col)] = true;
                // A kept value that is already a key, or a name given twice, gets no second slot.
                if (findSlot(store.fields, spec.columns[size_t(col)].name) < 0)
                    store.fields.push_back({spec.columns[size_t(col)].name, spec.columns[size_t(col)].type, col, -1,
                                            spec.columns[size_t(col)].binary});
            };
            for (const QString& k : lv.keys)
                addColumnSlot(k);
            // Counted from the slots rather than from lv.keys, because repeated names were
            // dropped.
            store.keyCount = int(store.fields.size());
            for (const QString& k : lv.carry)
                addColumnSlot(k);
            for (const ReportSum& s : lv.sums) {
                const int col = specColumn(spec, s.of);
                if (!isSummable(spec.columns[size_t(col)].type))
                    throw typeMismatch(s.of);
                reader.used[size_t(col)] = true;
                store.fields.push_back({s.name, spec.columns[size_t(col)].type, -1, col, false});
            }
        }
        for (const QString& f : spec.rowFields) {
            const int col = specColumn(spec, f);
            if (keepRows)
                reader.used[size_t(col)] = true;
            // The slots are made even when rows are not kept: rowSlot answers from them and
            // readWindow takes its columns from them.
            if (findSlot(d.rowSlots, spec.columns[size_t(col)].name) < 0)
                d.rowSlots.push_back({spec.columns[size_t(col)].name, spec.columns[size_t(col)].type, col, -1, false});
        }
        d.rows.setStride(keepRows ? int(d.rowSlots.size()) : 0);
    }

    int64_t storeText(TextArena& arena, size_t col) {
        const QByteArrayView t = reader.curText[col];
        if (t.data() == nullptr)
            return kNull;
        // Null was dealt with above, so kNull here can only mean that the text is too long for the
        // arena.
        const int64_t cell = arena.add(t);
        if (cell == kNull)
            throw overflowIn(d.spec.columns[col].name);
        return cell;
    }

    // Compares the reader's current row with a group's keys. Two Nulls count as equal, so
    // neighbouring rows with a Null key share one group.
    bool sameKey(const LevelStore& store, uint32_t node) const {
        const int64_t* cells = store.cellsOf(node);
        for (int k = 0; k < store.keyCount; ++k) {
            const Slot& s = store.fields[size_t(k)];
            const size_t col = size_t(s.column);
            if (s.type == ReportValueType::Text) {
                const bool rowNull = reader.curText[col].data() == nullptr;
                if (rowNull != (cells[k] == kNull))
                    return false;
                if (!rowNull && !sameText(reader.curText[col], d.text.view(cells[k]), s.binary))
                    return false;
            } else if (s.type == ReportValueType::Real) {
                // Compared as numbers rather than bits, so 0.0 equals -0.0 and two NaNs match
                // whatever their bits.
                const double a = cellReal(reader.cur[col]), b = cellReal(cells[k]);
                if (!(a == b || (std::isnan(a) && std::isnan(b))))
                    return false;
            } else if (reader.cur[col] != cells[k]) {
                return false;
            }
        }
        return true;
    }

    // Opens a group from the current row. Its parent is the last group of the level above, so
    // levels must be opened from the outside in, and before the row is appended, so that rowBegin
    // is this row's own number.
    void openNode(size_t level) {
        LevelStore& store = d.levels[level];
        const LevelStore& up = d.levels[level - 1];
        store.parent.push_back(up.count() - 1);
        // The next group opened one level down will get this index and be the first child.
        store.childBegin.push_back(level < nLevels ? d.levels[level + 1].count() : 0);
        store.rowBegin.push_back(d.rows.count());
        for (const Slot& s : store.fields) {
            // Sums start at 0, so a group with only Null values shows 0 and not Null.
            if (s.column < 0)
                store.cells.push_back(0);
            else if (s.type == ReportValueType::Text)
                store.cells.push_back(storeText(d.text, size_t(s.column)));
            else
                store.cells.push_back(reader.cur[size_t(s.column)]);
        }
    }

    // Keys are compared with the last group only, so rows must come sorted: keys A, A, B, A make
    // three groups. The open groups live in d.levels, so a further call goes on where the last
    // recordset ended.
    void feed(db::Recordset& rs) {
        reader.bind(rs, true);
        while (!rs.eof()) {
            reader.read(rs);
            // The first level whose key changed closes it and every level inside it.
            size_t changed = nLevels + 1;
            for (size_t l = 1; l <= nLevels; ++l) {
                const LevelStore& store = d.levels[l];
                if (store.count() == 0 || !sameKey(store, store.count() - 1)) {
                    changed = l;
                    break;
                }
            }
            // A change on an outer level opens the inner ones too, even if their own keys are the
            // same as before. Without a change the loop does not run.
            for (size_t l = changed; l <= nLevels; ++l)
                openNode(l);
            for (size_t l = 1; l <= nLevels; ++l) {
                LevelStore& store = d.levels[l];
                // Taken anew for each row, because opening a group can move the cells in memory.
                int64_t* cells = store.cells.data() + size_t(store.count() - 1) * store.fields.size();
                for (size_t s = size_t(store.keyCount); s < store.fields.size(); ++s) {
                    const Slot& slot = store.fields[s];
                    if (slot.sumOf < 0)
                        continue;
                    const int64_t v = reader.cur[size_t(slot.sumOf)];
                    if (v != kNull && __builtin_add_overflow(cells[s], v, &cells[s]))
                        throw overflowIn(slot.name);
                }
            }
            // Null means that no cells are kept, but the row has been counted all the same.
            if (int64_t* out = d.rows.append()) {
                for (size_t s = 0; s < d.rowSlots.size(); ++s) {
                    const size_t col = size_t(d.rowSlots[s].column);
                    out[s] = d.rowSlots[s].type == ReportValueType::Text ? storeText(d.rowText, col) : reader.cur[col];
                }
            }
            rs.moveNext();
        }
    }

    Impl& d;
    ColumnReader reader;
    size_t nLevels = 0;
};

// Replaces the window with up to kRowWindow rows from first on. Only the columns of the row slots
// are read; groups and sums are not touched.
void ReportData::Impl::readWindow(uint32_t first) {
    // The inner min keeps the unsigned subtraction from wrapping. With 1000 rows and first 900,
    // count is 100.
    const uint32_t count = std::min(kRowWindow, streamedRows - std::min(first, streamedRows));
    rows.clear();
    rowText.clear();
    windowFirst = first;
    ColumnReader reader(spec);
    for (const Slot& s : rowSlots)
        reader.used[size_t(s.column)] = true;
    source->readRows(first, count, [&](db::Recordset& rs) {
        reader.bind(rs, false);
        // The count limits the window as a whole, even if the source hands over its rows in
        // several recordsets.
        for (; !rs.eof() && rows.count() < count; rs.moveNext()) {
            reader.read(rs);
            int64_t* out = rows.append();
            for (size_t s = 0; s < rowSlots.size(); ++s) {
                const size_t col = size_t(rowSlots[s].column);
                if (rowSlots[s].type != ReportValueType::Text) {
                    out[s] = reader.cur[col];
                    continue;
                }
                const QByteArrayView t = reader.curText[col];
                out[s] = t.data() == nullptr ? kNull : rowText.add(t);
                if (t.data() != nullptr && out[s] == kNull)
                    throw overflowIn(spec.columns[col].name);
            }
        }
    });
    if (rows.count() < count) {
        // Emptied so that the next access reads again and does not take a partial window for a
        // full one.
        rows.clear();
        throw db::Error(db::E_FAIL, Translate(927, QStringLiteral("The report's rows are no longer in the database: "
                                                                  "another report may have emptied the work tables.  "
                                                                  "Close this report and make it again.")));
    }
}

// Even an empty tree has level 0 with one root, which begins at child 0 and row 0. Groups of level
// 1 find their parent there.
ReportData::ReportData() : d_(std::make_unique<Impl>()) {
    d_->levels.resize(1);
    d_->levels[0].childBegin.push_back(0);
    d_->levels[0].rowBegin.push_back(0);
    d_->levels[0].parent.push_back(0);
}
// Defined here because unique_ptr needs the complete Impl to destroy it.
ReportData::~ReportData() = default;
// A ReportNode points at the ReportData object itself, so nodes taken before a move do not follow
// the data to its new place.
ReportData::ReportData(ReportData&&) noexcept = default;
ReportData& ReportData::operator=(ReportData&&) noexcept = default;

const ReportDataSpec& ReportData::spec() const {
    return d_->spec;
}
int ReportData::levelCount() const {
    return int(d_->levels.size()) - 1;
}
uint32_t ReportData::rowCount() const {
    return d_->rowCount();
}
bool ReportData::streamed() const {
    return d_->source != nullptr;
}
uint32_t ReportData::nodeCount(int level) const {
    return level >= 0 && level < int(d_->levels.size()) ? d_->levels[size_t(level)].count() : 0;
}

int ReportData::rowSlot(const QString& field) const {
    return findSlot(d_->rowSlots, field);
}
int ReportData::nodeSlot(int level, const QString& field) const {
    if (level < 0 || level >= int(d_->levels.size()))
        return -1;
    return findSlot(d_->levels[size_t(level)].fields, field);
}
ReportValue ReportData::rowValueAt(uint32_t row, int slot) const {
    // Although const, this can load another window of a streamed tree, so two threads must not
    // read the same tree at once. The slot must come from rowSlot; it is not checked.
    const int64_t* cells = d_->rowCells(row);
    return d_->value(d_->rowSlots[size_t(slot)], cells[slot], d_->rowText);
}
ReportValue ReportData::nodeValueAt(int level, uint32_t index, int slot) const {
    const LevelStore& l = d_->levels[size_t(level)];
    return d_->value(l.fields[size_t(slot)], l.cellsOf(index)[slot], d_->text);
}
ReportValue ReportData::rowValue(uint32_t row, const QString& field) const {
    const int s = rowSlot(field);
    if (s < 0)
        throw ReportNoItem(QStringLiteral("field"), field);
    return rowValueAt(row, s);
}
ReportNode ReportData::groupOfRow(uint32_t row) const {
    const int deepest = levelCount();
    if (deepest == 0)
        return root();
    const std::vector<uint32_t>& begins = d_->levels[size_t(deepest)].rowBegin;
    // The last group whose first row is at or before the row; groups without rows share a first row with the
    // next one, so take the last of equals.
    const auto it = std::upper_bound(begins.begin(), begins.end(), row);
    // With first rows 0, 3, 3, 7, row 5 gives upper_bound index 3 and so group 2; the empty group
    // 1 is passed over. The first group begins at row 0, so an existing row has a group at or
    // before it.
    return node(deepest, uint32_t(it - begins.begin()) - 1);
}

uint32_t ReportNode::childCount() const {
    if (!d_ || level_ >= d_->levelCount())
        return 0;
    const LevelStore& l = d_->d_->levels[size_t(level_)];
    // The last group of a level has no successor, so its children run to the end of the next
    // level. With childBegin 0, 2, 5 and 6 groups below, the counts are 2, 3 and 1.
    const uint32_t end = index_ + 1 < l.count() ? l.childBegin[index_ + 1] : d_->nodeCount(level_ + 1);
    return end - l.childBegin[index_];
}
ReportNode ReportNode::child(uint32_t i) const {
    return ReportNode(d_, level_ + 1, d_->d_->levels[size_t(level_)].childBegin[index_] + i);
}
ReportNode ReportNode::parent() const {
    // The root is its own parent, so a loop going upwards has to stop on the level.
    if (level_ == 0)
        return *this;
    return ReportNode(d_, level_ - 1, d_->d_->levels[size_t(level_)].parent[index_]);
}
uint32_t ReportNode::firstRow() const {
    return d_->d_->levels[size_t(level_)].rowBegin[index_];
}
uint32_t ReportNode::rowCount() const {
    const LevelStore& l = d_->d_->levels[size_t(level_)];
    // Works on any level, as a group's rows are contiguous. The last group runs to the row count
    // of the whole tree, which for a streamed tree is the counted total.
    const uint32_t end = index_ + 1 < l.count() ? l.rowBegin[index_ + 1] : d_->rowCount();
    return end - l.rowBegin[index_];
}
ReportValue ReportNode::value(const QString& field) const {
    const int s = d_->nodeSlot(level_, field);
    if (s < 0)
        throw ReportNoItem(QStringLiteral("field"), field);
    return d_->nodeValueAt(level_, index_, s);
}

// ---------------------------------------------------------------------------------------------------------------

ReportData ReportData::fill(db::Connection& connection, const QString& sql, const ReportDataSpec& spec) {
    // The query must order its rows by the keys of the levels, from the outermost in.
    db::Recordset rs = connection.query(sql);
    return fill(rs, spec);
}

ReportData ReportData::fill(db::Recordset& rs, const ReportDataSpec& spec) {
    ReportData data;
    Impl::Builder builder(*data.d_, spec, true);
    builder.feed(rs);
    return data;
}

// Builds the tree without holding its rows. One pass counts the rows and totals of each deepest
// group, the first row of each group then supplies the keys, and the totals are added up through
// the parents. The rows themselves are read when rowCells asks for them.
ReportData ReportData::stream(std::shared_ptr<ReportRowSource> source, const ReportDataSpec& spec) {
    ReportData data;
    Impl& d = *data.d_;
    Impl::Builder builder(d, spec, false);
    const size_t nCols = spec.columns.size(), nLevels = spec.levels.size();

    // The counting pass: per deepest group its rows and the totals of the columns any level sums, numbers only.
    ColumnReader totals(spec);
    std::vector<size_t> summed;
    for (const ReportLevel& lv : spec.levels)
        for (const ReportSum& s : lv.sums) {
            const size_t col = size_t(specColumn(spec, s.of));
            // A column summed on several levels is listed once; otherwise its values would be
            // added twice to the same total.
            if (!totals.used[col]) {
                totals.used[col] = true;
                summed.push_back(col);
            }
        }
    source->prepare();
    std::vector<uint32_t> firstRows;  // of each group
    std::vector<int64_t> groupTotals; // nCols per group; only the summed columns are set
    uint64_t rowCount = 0;
    int64_t lastGroup = 0;
    source->readTotals([&](db::Recordset& rs) {
        totals.bind(rs, false);
        const int groupCol = rs.fieldIndex(QStringLiteral("ReportGroup"));
        if (groupCol < 0)
            throw ReportNoItem(QStringLiteral("field"), QStringLiteral("ReportGroup"));
        for (; !rs.eof(); rs.moveNext()) {
            // A change in ReportGroup marks the start of a deepest group, so each group's rows
            // must stand together. Null is mapped to one value and forms a group like any other.
            const int64_t group = rs.isNull(groupCol) ? kNull : rs.getInt64(groupCol);
            // The empty test is needed because the first group's number may equal the initial 0 of
            // lastGroup.
            if (firstRows.empty() || group != lastGroup) {
                firstRows.push_back(uint32_t(rowCount));
                groupTotals.resize(groupTotals.size() + nCols, 0);
                lastGroup = group;
            }
            totals.read(rs);
            int64_t* sums = groupTotals.data() + groupTotals.size() - nCols;
            for (size_t col : summed) {
                const int64_t v = totals.cur[col];
                if (v != kNull && __builtin_add_overflow(sums[col], v, &sums[col]))
                    throw overflowIn(spec.columns[col].name);
            }
            // Counted in 64 bits so that passing the 32-bit limit is noticed; row numbers are
            // stored as uint32_t throughout the tree.
            if (++rowCount > std::numeric_limits<uint32_t>::max())
                throw overflowIn(QStringLiteral("rows"));
        }
    });
    d.streamedRows = uint32_t(rowCount);
    const size_t groups = firstRows.size();

    if (nLevels > 0 && groups > 0) {
        // The groups' keys and kept values are those of their first rows.
        source->readRowsAt(firstRows, [&](db::Recordset& rs) { builder.feed(rs); });
        // Each first row must have opened exactly one deepest group. Below, total g is booked on
        // group g, so a missing row or two neighbours with equal keys would shift the totals.
        if (d.levels[nLevels].count() != groups)
            throw ReportNoItem(QStringLiteral("group"), spec.levels.back().name);
        // Rows and sums from the counting pass in place of the first rows'.
        for (size_t l = 1; l <= nLevels; ++l) {
            LevelStore& store = d.levels[l];
            // feed has already added each group's first row to the sums, and the totals contain
            // that row again.
            for (size_t s = size_t(store.keyCount); s < store.fields.size(); ++s)
                if (store.fields[s].sumOf >= 0)
                    for (uint32_t i = 0; i < store.count(); ++i)
                        store.cells[size_t(i) * store.fields.size() + s] = 0;
        }
        LevelStore& deepest = d.levels[nLevels];
        for (uint32_t g = 0; g < groups; ++g) {
            // feed saw one row per group and numbered them 0, 1, 2; for groups of 3, 4 and 2 rows
            // the true first rows are 0, 3 and 7.
            deepest.rowBegin[g] = firstRows[g];
            const int64_t* sums = groupTotals.data() + size_t(g) * nCols;
            uint32_t node = g;
            for (size_t l = nLevels; l >= 1; --l) {
                LevelStore& store = d.levels[l];
                int64_t* cells = store.cells.data() + size_t(node) * store.fields.size();
                for (size_t s = size_t(store.keyCount); s < store.fields.size(); ++s) {
                    const Slot& slot = store.fields[s];
                    if (slot.sumOf >= 0 && __builtin_add_overflow(cells[s], sums[slot.sumOf], &cells[s]))
                        throw overflowIn(slot.name);
                }
                // Climbs to the enclosing group, so that a deepest group's totals go once into
                // each level above it.
                node = store.parent[node];
            }
        }
        // Goes from the inside out, since each level takes its first rows from the corrected level
        // below. Every group has a child here, because openNode runs down to the deepest level.
        // With a single level the loop does not run.
        for (size_t l = nLevels - 1; l >= 1; --l) {
            LevelStore& store = d.levels[l];
            for (uint32_t i = 0; i < store.count(); ++i)
                store.rowBegin[i] = d.levels[l + 1].rowBegin[store.childBegin[i]];
        }
    }
    // The rows' window, empty until a row is drawn.
    d.rows.clear();
    // Builder ran with a stride of 0; from here on the rows need room for their cells.
    d.rows.setStride(int(d.rowSlots.size()));
    // Once set, rowCount and rowCells switch to the streamed way. The window is empty, so the
    // first row asked for triggers a read.
    d.source = std::move(source);
    d.windowFirst = 0;
    return data;
}

// Lists the fields of the detail text boxes in design order, each once with its first spelling;
// case is ignored, as in the slot lookup. Hidden bands and controls are included, because Paginate
// binds those as well and throws for a field it cannot find.
QStringList DetailFields(const ReportDesign& design) {
    QStringList out;
    for (const ReportBand& b : design.bands) {
        if (b.Kind != BandKind::Detail)
            continue;
        for (const ReportControl& c : b.controls)
            if (c.Kind == ReportControlKind::TextBox && !c.DataField.isEmpty() &&
                !out.contains(c.DataField, Qt::CaseInsensitive))
                out << c.DataField;
    }
    return out;
}

} // namespace tv
