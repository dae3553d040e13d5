#include "reports/engine/JobPricing.h"

#include "core/HandleError.h"
#include "core/ReusableCode.h"
#include "printers/PriceList.h"
#include "reports/engine/CustomReportGathering.h"

#include <cmath>
#include <cstdio>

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

QString ZeroDateText(QTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "1899-12-30 %02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf);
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

CustomReportRow::CustomReportRow(const db::Recordset& rs) : rs_(rs) {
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
    return rs_.value(i);
}

bool CustomReportRow::gatheredIsNull(int i) const {
    return rs_.isNull(i);
}

QByteArrayView CustomReportRow::gatheredText(int i) const {
    return rs_.textBytes(i);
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

std::optional<int64_t> optInt(const db::Recordset& rs, int i) {
    if (i < 0 || rs.isNull(i))
        return std::nullopt;
    return rs.getInt64(i);
}

std::optional<QString> optText(const db::Recordset& rs, int i) {
    if (i < 0 || rs.isNull(i))
        return std::nullopt;
    return rs.getText(i);
}

int requireColumn(const db::Recordset& rs, const char* name) {
    const int i = rs.fieldIndex(QString::fromLatin1(name));
    if (i < 0)
        throw db::Error(db::E_NOITEM, QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                     "requested name or ordinal."));
    return i;
}

} // namespace

void ForEachPricedCustomReportRow(CustomReportRun& run, const CustomReportRowSink& sink) {
    ReportTrace& t = run.trace;
    const CustomReportGathering& g = run.gathering;
    t.set(QStringLiteral("FGR:22.80"));
    db::Recordset rs = run.connection.query(QStringLiteral("Select * from TempCRTable1 order by UniqueID"));
    CustomReportRow row(rs);
    const int iStamp = requireColumn(rs, "PDateTimeStamp");
    const int iPrinter = requireColumn(rs, "PrinterUsed");
    const int iColor = requireColumn(rs, "Color");
    const int iType = requireColumn(rs, "PType");
    const int iSource = requireColumn(rs, "PSource");
    const int iRes = requireColumn(rs, "Res");
    const int iC = requireColumn(rs, "CDescription");
    const int iS = requireColumn(rs, "SDescription");
    const int iK = requireColumn(rs, "KDescription");
    requireColumn(rs, "PricePerPage");
    requireColumn(rs, "OtherInfo");
    requireColumn(rs, "UniqueID");

    const int selection = g.PricingSelection;
    const bool needC = (selection == 0 || selection == 1) && !g.ColorTrackingMissing;
    const bool needK = selection == 0 || selection == 3;
    const bool needS = selection == 0 || selection == 2;

    t.set(QStringLiteral("FGR:22.90"));
    // Rows come printer by printer: the last printer's conditions are kept for the next row.
    QString lastPrinter;
    bool haveLast = false;
    const PriceList::Conditions* conditions = nullptr;
    for (; !rs.eof(); rs.moveNext()) {
        row.uniqueId = rs.getInt64(row.iUniqueID);
        row.aTime = rs.isNull(iStamp) ? QTime() : TimeOfDayOfStamp(rs.getText(iStamp));

        if (rs.isNull(iPrinter)) {
            conditions = nullptr;
            haveLast = false;
        } else {
            QString printer = rs.getText(iPrinter);
            if (!haveLast || printer != lastPrinter) {
                conditions = g.priceList.conditionsOf(printer);
                lastPrinter = std::move(printer);
                haveLast = true;
            }
        }
        const JobCodes codes{optInt(rs, iColor), optInt(rs, iType), optInt(rs, iSource), optInt(rs, iRes)};
        const PriceCondition* match = PriceList::firstMatch(conditions, codes);
        row.priced = match != nullptr;
        if (match)
            row.pricePerPage = *match->price;
        else
            row.pricePerPage = rs.isNull(row.iPricePerPage) ? DefaultPricePerPage()
                                                            : db::Money::fromDouble(rs.getDouble(row.iPricePerPage));
        const bool blackAndWhiteOnly =
            conditions && !conditions->empty() && conditions->front().clrsAvail == ColorModeBlackAndWhite;

        // The additional information ignores its own failures: OtherInfo then keeps its value.
        try {
            OtherInfoInputs in;
            in.pricingSelection = selection;
            in.colorTrackingMissing = g.ColorTrackingMissing;
            in.blackAndWhiteOnly = blackAndWhiteOnly;
            if (needC && !blackAndWhiteOnly)
                in.cDescription = optText(rs, iC);
            if (needK)
                in.kDescription = optText(rs, iK);
            if (needS)
                in.sDescription = optText(rs, iS);
            if (selection == 0 || selection == 4)
                in.res = codes.res;
            const std::optional<QVariant> text = OtherInfoText(in);
            row.otherInfo = text ? *text : rs.value(row.iOtherInfo);
            row.otherInfoAssigned = text.has_value();
        } catch (...) {
            row.otherInfo = rs.value(row.iOtherInfo);
            row.otherInfoAssigned = false;
        }
        sink(row);
    }
}

bool PriceCustomReportRows(CustomReportRun& run, const CustomReportRowSink& sink) {
    return run.trace.run([&] { ForEachPricedCustomReportRow(run, sink); });
}

void PriceAndWriteBackCustomReport(CustomReportRun& run) {
    db::Connection& c = run.connection;
    std::optional<db::Error> failure;
    try {
        run.trace.set(QStringLiteral("FGR:22.80"));
        db::Transaction tx(c);
        {
            db::Command update(c, QStringLiteral("Update TempCRTable1 set PricePerPage=?, ATime=?, OtherInfo=? where "
                                                 "UniqueID=?"));
            ForEachPricedCustomReportRow(run, [&](const CustomReportRow& row) {
                update.bind(0, row.pricePerPage);
                if (row.aTime.isValid())
                    update.bind(1, ZeroDateText(row.aTime));
                else
                    update.bind(1, row.gathered(row.iATime));
                update.bind(2, row.otherInfo);
                update.bind(3, row.uniqueId);
                update.execute();
            });
        }
        tx.commit();
    } catch (const db::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = db::Error(5, QString::fromUtf8(e.what()));
    }
    // The transaction is over (committed or rolled back) before anything is shown.
    if (failure)
        run.trace.report(*failure);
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
        const bool own = !connection.inTransaction();
        if (own)
            connection.beginTransaction();
        try {
            db::Recordset rs = connection.query(QStringLiteral("Select rowid, PrinterUsed, Color, PType, PSource, Res "
                                                               "from ") +
                                                db::quoteIdentifier(table));
            db::Command update(connection, QStringLiteral("Update ") + db::quoteIdentifier(table) +
                                               QStringLiteral(" set PricePerPage=? where rowid=?"));
            QString lastPrinter;
            bool haveLast = false;
            const PriceList::Conditions* conditions = nullptr;
            for (; !rs.eof(); rs.moveNext()) {
                if (rs.isNull(1)) {
                    conditions = nullptr;
                    haveLast = false;
                } else {
                    QString printer = rs.getText(1);
                    if (!haveLast || printer != lastPrinter) {
                        conditions = prices.conditionsOf(printer);
                        lastPrinter = std::move(printer);
                        haveLast = true;
                    }
                }
                const JobCodes codes{optInt(rs, 2), optInt(rs, 3), optInt(rs, 4), optInt(rs, 5)};
                if (const PriceCondition* match = PriceList::firstMatch(conditions, codes)) {
                    update.bind(0, *match->price).bind(1, rs.getInt64(0));
                    update.execute();
                }
            }
        } catch (const db::Error& e) {
            failure = e;
        }
        // The rows priced before a failure stay priced.
        if (own) {
            try {
                connection.commit();
            } catch (const db::Error& e) {
                try {
                    connection.rollback();
                } catch (...) {
                }
                if (!failure)
                    failure = e;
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
