#include "printers/ConditionEntry.h"

#include "core/Numbers.h"
#include "core/Translator.h"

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
    const double value = Val(typed);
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
    const std::optional<db::Money> price = db::Money::parse(typed, locale, &whole);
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
