#include "printers/ConditionEntry.h"

#include "core/Numbers.h"
#include "core/Translator.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace tv {

namespace {

const QString kCrLf2 = QStringLiteral("\r\n\r\n");

const char* const k367 =
    "This value corresponds to the dpi resolution that a print job printed at.  Many printers support multiple "
    "resolutions such as 180x180, 300x300, or 600x600.  This value will allow you to track costs based on those "
    "resolutions.  The corresponding Price Per Page will kick in when the print job was at or higher than the "
    "resolution listed - assuming all other pricing conditions were met.";
const char* const k368 = "You must put in a numeric value or a dpi formula.";
const char* const k369 = "Examples:   300x300,  300*300  will equal 90,000 dpi";
const char* const k370 = "You can put in either the final value (i.e. 90000) or place in the formula and the final "
                         "value will be calculated for you.";

// A formula split at the first separator: the product of both sides, or Invalid.
ResolutionVerdict formula(const QString& typed, qsizetype at) {
    ResolutionVerdict v;
    const double a = Val(QStringView(typed).left(at).trimmed());
    const double b = Val(QStringView(typed).mid(at + 1).trimmed());
    v.value = RoundToInt32(a * b);
    v.kind = v.value ? ResolutionVerdict::Formula : ResolutionVerdict::Invalid;
    return v;
}

// A number written with the locale's group separators in its whole part ("1,000.50" in English, "1.000,50" in
// German), without them; any other text as it is. Groups count only as the locale writes them: one to three
// digits, not beginning with 0, then groups of three, so that a point that is the decimal sign elsewhere
// ("1.5") keeps its meaning.
QString WithoutGroupSeparators(const QString& typed, const QLocale& locale) {
    const QString group = locale.groupSeparator();
    if (group.isEmpty() || !typed.contains(group))
        return typed;
    const QString decimal = locale.decimalPoint();
    if (decimal == group)
        return typed;
    const QString pattern = QStringLiteral(R"(^\s*([-+]?)([1-9][0-9]{0,2}(?:%1[0-9]{3})+)((?:%2[0-9]*)?)\s*$)")
                                .arg(QRegularExpression::escape(group), QRegularExpression::escape(decimal));
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(typed);
    if (!m.hasMatch())
        return typed;
    return m.captured(1) + m.captured(2).remove(group) + m.captured(3);
}

} // namespace

ResolutionVerdict CheckResolutionEntry(const QString& typed, const QLocale& locale) {
    // The product of a "*" formula is digits alone, so the "x" test after it never applies.
    if (const qsizetype star = typed.indexOf(QLatin1Char('*')); star >= 0)
        return formula(typed, star);
    if (const qsizetype x = typed.indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive); x >= 0)
        return formula(typed, x);

    ResolutionVerdict v;
    if (!IsNumeric(typed, locale))
        return v;
    // "1,500" is the number 1500, not 1 as Val would read it.
    const double value = Val(WithoutGroupSeparators(typed, locale));
    if (value < 2000) {
        // A negative number has no square root: refused.
        if (value < 0)
            return v;
        const std::optional<int32_t> root = RoundToInt32(std::sqrt(value));
        if (!root)
            return v;
        v.kind = ResolutionVerdict::Question;
        v.root = *root;
        v.value = TextToInt32(typed, locale);
        return v;
    }
    v.value = TextToInt32(typed, locale);
    v.kind = v.value ? ResolutionVerdict::Accept : ResolutionVerdict::Invalid;
    return v;
}

std::optional<db::Money> CheckPriceEntry(const QString& typed, const QLocale& locale) {
    int64_t whole = 0;
    const std::optional<db::Money> price = db::Money::parse(WithoutGroupSeparators(typed, locale), locale, &whole);
    if (!price || whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return price;
}

QString LowResolutionQuestion(int32_t root) {
    const QString r = QString::number(root);
    return Translate(365, QStringLiteral("The value place in corresponds to a resolution of approximately ")) + r +
           QStringLiteral(" x ") + r + QLatin1Char(' ') + Translate(366, QStringLiteral("dots.")) + kCrLf2 +
           Translate(367, QLatin1String(k367)) + kCrLf2 + Translate(368, QLatin1String(k368)) + kCrLf2 +
           Translate(369, QLatin1String(k369)) + kCrLf2 + Translate(370, QLatin1String(k370)) + kCrLf2 +
           Translate(371, QStringLiteral("Would you like to keep your value?"));
}

QString LowResolutionTitle() {
    return Translate(372, QStringLiteral("Low Resolution Entry"));
}

QString InvalidResolutionText() {
    return QLatin1String(k367) + kCrLf2 + QLatin1String(k368) + kCrLf2 + QLatin1String(k369) + kCrLf2 +
           QLatin1String(k370);
}

QString InvalidResolutionTitle() {
    return QStringLiteral("Invalid Resolution Entry");
}

} // namespace tv
