#include "reports/kit/ReportStream.h"

#include <algorithm>

namespace tv {

namespace {

// Rows one statement of the totals pass reads: the temporary database locks nothing shared, this only keeps
// each statement short.
constexpr uint32_t kTotalsRange = 1u << 20;
// Positions one statement asks for by number.
constexpr size_t kPositionsPerStatement = 500;

QString totalsNames(const QStringList& totals) {
    QStringList names;
    for (const QString& t : totals) {
        const qsizetype as = t.lastIndexOf(QStringLiteral(" AS "), -1, Qt::CaseInsensitive);
        names << (as < 0 ? t : t.mid(as + 4)).trimmed();
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

SqlReportRows::SqlReportRows(db::Connection& connection, ReportStreamQuery query, std::shared_ptr<const void> owner,
                             int64_t keyRange)
    : c_(connection), owner_(std::move(owner)), q_(std::move(query)), keyRange_(std::max<int64_t>(1, keyRange)) {}

std::pair<int64_t, int64_t> IntegerKeyRange(db::Connection& c, const QString& table, const QString& column) {
    // Two subqueries, each one look-up of the key: min and max in one select read the whole table, holding the
    // shared database for seconds.
    db::Recordset rs =
        c.query(QStringLiteral("SELECT (SELECT min(%1) FROM %2), (SELECT max(%1) FROM %2)").arg(column, table));
    if (rs.eof() || rs.isNull(0))
        return {0, -1};
    return {rs.getInt64(0), rs.getInt64(1)};
}

void SqlReportRows::prepare() {
    // The temporary tables live in a file, so a large report does not grow in memory; a small cache is enough
    // for reading the shared tables once in key order (it also bounds the memory of the sort).
    c_.execute(QStringLiteral("PRAGMA temp_store = FILE"));
    c_.execute(QStringLiteral("PRAGMA cache_size = -2048"));
    c_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.tvReportKeys"));
    c_.execute(QStringLiteral("DROP TABLE IF EXISTS temp.tvReportRows"));

    QStringList keys{q_.group + QStringLiteral(" AS tvGroup")};
    for (qsizetype i = 0; i < q_.order.size(); ++i)
        keys << q_.order[i] + QStringLiteral(" AS tvOrder%1").arg(i);
    keys << q_.key + QStringLiteral(" AS tvKey");
    keys << q_.totals;
    for (const QString& statement : q_.setup)
        c_.execute(statement);
    const QString select = QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                           (q_.keysFrom.isEmpty() ? q_.from : q_.keysFrom);
    c_.execute(QStringLiteral("CREATE TEMP TABLE tvReportKeys AS ") + select + QStringLiteral(" WHERE 0"));

    const auto [low, high] = IntegerKeyRange(c_, q_.keyTable, q_.keyColumn);
    db::Command range(c_, QStringLiteral("INSERT INTO temp.tvReportKeys ") + select + QStringLiteral(" WHERE ") +
                              q_.key + QStringLiteral(" >= ? AND ") + q_.key + QStringLiteral(" < ?"));
    for (int64_t from = low; from <= high; from += keyRange_) {
        range.bind(0, from).bind(1, from > high - keyRange_ ? high + 1 : from + keyRange_);
        range.execute();
    }

    // Numbered in report order within the temporary database, which the sort may take its time over.
    QStringList order{QStringLiteral("tvGroup")};
    for (qsizetype i = 0; i < q_.order.size(); ++i)
        order << QStringLiteral("tvOrder%1").arg(i);
    order << QStringLiteral("tvKey");
    const QString names = totalsNames(q_.totals);
    const QString carried =
        QStringLiteral("tvGroup, tvKey") + (names.isEmpty() ? QString() : QStringLiteral(", ") + names);
    c_.execute(QStringLiteral("CREATE TEMP TABLE tvReportRows (tvRow INTEGER PRIMARY KEY, tvGroup, tvKey") +
               (names.isEmpty() ? QString() : QStringLiteral(", ") + names) + QStringLiteral(")"));
    c_.execute(QStringLiteral("INSERT INTO temp.tvReportRows (") + carried + QStringLiteral(") SELECT ") + carried +
               QStringLiteral(" FROM temp.tvReportKeys ORDER BY ") + order.join(QStringLiteral(", ")));
    c_.execute(QStringLiteral("DROP TABLE temp.tvReportKeys"));
}

void SqlReportRows::readTotals(const Each& each) {
    const QString names = totalsNames(q_.totals);
    db::Command read(c_, QStringLiteral("SELECT tvGroup AS ReportGroup") +
                             (names.isEmpty() ? QString() : QStringLiteral(", ") + names) +
                             QStringLiteral(" FROM temp.tvReportRows WHERE tvRow >= ? AND tvRow < ? ORDER BY tvRow"));
    int64_t last = 0;
    {
        db::Recordset rs = c_.query(QStringLiteral("SELECT max(tvRow) FROM temp.tvReportRows"));
        last = rs.eof() || rs.isNull(0) ? 0 : rs.getInt64(0);
    }
    for (int64_t from = 1; from <= last; from += kTotalsRange) {
        read.bind(0, from).bind(1, from + kTotalsRange);
        db::Recordset rs = read.query();
        each(rs);
    }
}

QString SqlReportRows::rowsSelect() const {
    // The numbered rows lead, so each is found again by its key and its group by number.
    return QStringLiteral("SELECT ") + q_.columns + QStringLiteral(" FROM temp.tvReportRows tvR CROSS JOIN ") +
           q_.from + QStringLiteral(" WHERE ") + q_.key + QStringLiteral(" = tvR.tvKey AND ") + q_.group +
           QStringLiteral(" = tvR.tvGroup AND ");
}

void SqlReportRows::readRowsAt(const std::vector<uint32_t>& rows, const Each& each) {
    // The positions are our own numbers, written into the statement as such.
    for (size_t i = 0; i < rows.size(); i += kPositionsPerStatement) {
        QStringList numbers;
        for (size_t j = i; j < std::min(rows.size(), i + kPositionsPerStatement); ++j)
            numbers << QString::number(qint64(rows[j]) + 1);
        db::Recordset rs = c_.query(rowsSelect() + QStringLiteral("tvR.tvRow IN (") + numbers.join(QLatin1Char(',')) +
                                    QStringLiteral(") ORDER BY tvR.tvRow"));
        each(rs);
    }
}

void SqlReportRows::readRows(uint32_t first, uint32_t count, const Each& each) {
    db::Command read(c_, rowsSelect() + QStringLiteral("tvR.tvRow >= ? AND tvR.tvRow < ? ORDER BY tvR.tvRow"));
    read.bind(0, int64_t(first) + 1).bind(1, int64_t(first) + 1 + count);
    db::Recordset rs = read.query();
    each(rs);
}

} // namespace tv
