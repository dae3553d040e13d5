#include "core/Numbers.h"

#include <cmath>
#include <limits>

namespace tv {

std::optional<int32_t> RoundToInt32(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    double r = std::floor(v);
    const double rest = v - r;
    // With r the floor, 2.5 leaves rest 0.5 over an even 2 and stays 2, while 3.5 goes up to 4. It
    // holds below zero too: -2.5 has floor -3, fmod gives -1, and the result is -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    // The range is tested after rounding, since rounding can cross it: 2147483647.5 becomes
    // 2147483648 and is refused.
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(r);
}

double LeadingNumber(QStringView text, NumberReading reading) {
    const bool val = reading == NumberReading::Val;
    QByteArray n;
    qsizetype i = 0;
    auto skip = [&] {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || (val && text[i] == u'\n')))
            ++i;
    };
    auto digits = [&] {
        int count = 0;
        // Blanks are skipped before and after each digit, so "1 2 3" reads as 123.
        for (skip(); i < text.size() && text[i] >= u'0' && text[i] <= u'9'; skip()) {
            n += char(text[i].unicode());
            ++i;
            ++count;
        }
        return count;
    };
    skip();
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        n += char(text[i].unicode());
        ++i;
    }
    int mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        n += '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    // An exponent counts only with digits after it ("1E" is 1).
    auto exponentMark = [&](QChar c) { return c == u'e' || c == u'E' || (val && (c == u'd' || c == u'D')); };
    if (i < text.size() && exponentMark(text[i])) {
        const qsizetype at = i;
        const qsizetype kept = n.size();
        ++i;
        skip();
        QByteArray e = "e";
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
            e += char(text[i].unicode());
            ++i;
        }
        n += e;
        if (digits() == 0) {
            n.truncate(kept);
            i = at;
        }
    }
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (ok)
        return v;
    // Only an exponent beyond a double's range gets here.
    if (!val)
        return 0;
    return n.startsWith('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

double Val(QStringView text) {
    return LeadingNumber(text, NumberReading::Val);
}

std::optional<double> NumericValue(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QByteArray n;
    qsizetype i = 0;
    // An empty separator must not match: every text starts with it, and the loop below would then
    // add 0 to i and never end.
    auto at = [&](const QString& s) { return !s.isEmpty() && QStringView(t).mid(i).startsWith(s); };
    if (at(locale.negativeSign()) || (i < t.size() && t[i] == u'-')) {
        n += '-';
        i += at(locale.negativeSign()) ? locale.negativeSign().size() : 1;
    } else if (at(locale.positiveSign()) || (i < t.size() && t[i] == u'+')) {
        i += at(locale.positiveSign()) ? locale.positiveSign().size() : 1;
    }
    int mantissa = 0;
    bool fraction = false;
    // With "," for groups and "." for decimals, "1,234.5" leaves "1234.5" in the buffer. The size
    // of a group is not checked, so "1,2" gives 12.
    while (i < t.size()) {
        if (t[i] >= u'0' && t[i] <= u'9') {
            n += char(t[i].unicode());
            ++i;
            ++mantissa;
        } else if (!fraction && mantissa > 0 && at(group)) {
            i += group.size(); // group separators stand in the whole part only
        } else if (!fraction && at(decimal)) {
            n += '.';
            i += decimal.size();
            fraction = true;
        } else {
            break;
        }
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        n += 'e';
        ++i;
        if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
            n += char(t[i++].unicode());
        int exponent = 0;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++exponent)
            n += char(t[i].unicode());
        // Unlike in LeadingNumber, a bare "1E" makes the text not numeric.
        if (exponent == 0)
            return std::nullopt;
    }
    // Anything left over, such as the unit in "12 pt", refuses the text.
    if (i != t.size())
        return std::nullopt;
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool IsNumeric(const QString& text, const QLocale& locale) {
    return NumericValue(text, locale).has_value();
}

std::optional<int32_t> TextToInt32(const QString& text, const QLocale& locale) {
    const std::optional<double> v = NumericValue(text, locale);
    return v ? RoundToInt32(*v) : std::nullopt;
}

} // namespace tv
