/*
 * Turns a report value into display text. The design's format is parsed into a grouping flag and a
 * decimal count, and a numeric value becomes a whole number of ten-thousandths that is rounded in
 * integer arithmetic and written with the locale's symbols. When the format does not parse or the
 * value cannot be converted, the text comes from a general form chosen by the value's type. The
 * functions share no state.
 */
#include "reports/kit/ReportFormats.h"

#include "core/ReusableCode.h"

#include <cmath>

namespace tv {

namespace {

// The other fields count only when valid is true: a parse that stops halfway can leave them set.
struct NumberFormat {
    bool valid = false;
    bool grouped = false;
    int decimals = 0;
};

// Only digit placeholders, grouping and one decimal point: "#,##0", "#,##0.00", "0.0".
NumberFormat parseNumberFormat(const QString& f) {
    NumberFormat nf;
    if (f.isEmpty())
        return nf;
    bool point = false, digit = false;
    for (const QChar c : f) {
        // '#' and '0' count alike, so "0.0#" gives two decimals, as "#,##0.00" does.
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            digit = true;
            if (point)
                ++nf.decimals;
        } else if (c == QLatin1Char(',') && !point) {
            nf.grouped = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            // A second point, a comma after the point or any other character leaves valid false,
            // which sends the value to the general form.
            return nf;
        }
    }
    nf.valid = digit;
    return nf;
}

// The value in ten-thousandths, or false for a value that is not a number.
bool toUnits(const ReportValue& v, __int128& units) {
    switch (v.type) {
    case ReportValueType::Int:
        // Widened before the multiplication, as a large 64-bit integer times 10000 does not fit in
        // 64 bits.
        units = __int128(v.number) * 10000;
        return true;
    case ReportValueType::Money:
        units = v.number;
        return true;
    case ReportValueType::Real:
        // llround returns a 64-bit integer at least on common platforms, so magnitudes from 9e14
        // up are refused along with NaN and infinity.
        if (!std::isfinite(v.real) || std::fabs(v.real) >= 9e18 / 10000)
            return false;
        units = std::llround(v.real * 10000.0); // the nearest ten-thousandth, as the currency type holds it
        return true;
    default:
        return false;
    }
}

// The do-while runs once for 0, giving "0" instead of an empty text.
QString digitsText(unsigned __int128 n) {
    QString s;
    do {
        s.prepend(QChar(u'0' + int(n % 10)));
        n /= 10;
    } while (n);
    return s;
}

// units (ten-thousandths) rounded to decimals (0 to 4), halves away from zero, in the locale's symbols.
QString numberText(__int128 units, int decimals, bool grouped, const QLocale& locale) {
    decimals = std::min(decimals, 4);
    __int128 div = 1;
    // div is the weight of the last decimal kept. For 2.675 at two decimals, units is 26750 and
    // div 100: q is 267 with 50 left over, and 50 * 2 >= 100 lifts it to 268.
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    const bool negative = units < 0;
    unsigned __int128 mag = negative ? (unsigned __int128)(-units) : (unsigned __int128)units;
    unsigned __int128 q = mag / (unsigned __int128)div;
    if ((mag % (unsigned __int128)div) * 2 >= (unsigned __int128)div)
        ++q;
    unsigned __int128 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const unsigned __int128 whole = q / scale, frac = q % scale;
    QString intText = digitsText(whole);
    if (grouped) {
        const QString sep = locale.groupSeparator();
        // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and
        // then 1,234,567.
        for (qsizetype i = intText.size() - 3; i > 0; i -= 3)
            intText.insert(i, sep);
    }
    QString s;
    // Tested after rounding, so -0.004 at two decimals prints as 0.00 without a sign.
    if (negative && q != 0)
        s = locale.negativeSign();
    s += intText;
    // The padding restores leading zeros: 1.05 has frac 5, which must print as 05.
    if (decimals > 0)
        s += locale.decimalPoint() + digitsText(frac).rightJustified(decimals, QLatin1Char('0'));
    return s;
}

QString generalText(const ReportValue& v, const QLocale& locale) {
    switch (v.type) {
    case ReportValueType::Int:
        return numberText(__int128(v.number) * 10000, 0, false, locale);
    case ReportValueType::Money: {
        // Currency shows what it holds, without trailing zeros.
        int decimals = 4;
        int64_t u = v.number;
        // 12500 (1.25) loses two zeros and keeps two decimals; 0 stops at no decimals and prints
        // as 0.
        while (decimals > 0 && u % 10 == 0) {
            u /= 10;
            --decimals;
        }
        return numberText(v.number, decimals, false, locale);
    }
    case ReportValueType::Real: {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(v.real, 'g', 15);
    }
    case ReportValueType::Text:
        return v.text;
    case ReportValueType::DateTime: {
        const QDateTime dt = v.dateTime();
        const bool zeroDate = dt.date() == QDate(1899, 12, 30);
        const bool midnight = dt.time() == QTime(0, 0);
        const QString time = locale.toString(dt.time(), LongTimeFormat(locale));
        // Tested before midnight, so a value of 1899-12-30 00:00 shows its time.
        if (zeroDate)
            return time;
        const QString date = locale.toString(dt.date(), ShortDateFormat(locale));
        return midnight ? date : date + QLatin1Char(' ') + time;
    }
    }
    return QString();
}

} // namespace

QString LongTimeFormat(const QLocale& locale) {
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : f) {
        // A 't' inside quotes is literal text of the locale and stays; the quotes are copied too,
        // so the result is still a valid format.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    // Removes the parentheses left empty where the zone stood in them, then the spare spaces.
    out.replace(QStringLiteral("()"), QString());
    return out.simplified();
}

QString FormatReportValue(const ReportValue& value, const QString& format, const QLocale& locale) {
    if (value.null)
        return QString();
    const NumberFormat nf = parseNumberFormat(format);
    __int128 units = 0;
    if (nf.valid && toUnits(value, units))
        return numberText(units, nf.decimals, nf.grouped, locale);
    return generalText(value, locale);
}

} // namespace tv
