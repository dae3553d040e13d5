/*
 * Writes the rows of a custom report to a CSV or an XML file while the pricing pass hands them
 * over one at a time. WritePricedJobFile checks the target, opens a QSaveFile and gives
 * PriceCustomReportRows two callbacks: one passes a row to the chosen writer, the other has it
 * write out its buffer. Both writers need begin, then write per row, then end, because begin fixes
 * the column list that write indexes. Column types come from one table, looked up by exact name.
 * The target changes at the final commit, so a failed pass leaves an existing file as it was.
 */
#include "reports/engine/PricedJobExport.h"

#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/kit/ReportFormats.h"

#include <QFileInfo>
#include <QIODevice>
#include <charconv>
#include <cstring>
#include <cstring>

namespace tv {

// A variable rather than a function, so the kind of file object can be swapped at run time. A
// replacement must return an object, as the export opens it straight away.
std::function<std::unique_ptr<QSaveFile>(const QString& path)> MakeExportFile = [](const QString& path) {
    return std::make_unique<QSaveFile>(path);
};

namespace {

// Error numbers of the file operations, as the console's file statements raise them.
constexpr int32_t kFileAccessError = 75; // Path/File access error
// Thrown when a write comes up short or the final commit fails.
constexpr int32_t kDeviceError = 57;     // Device I/O error
// Reported for an XML target that is already there; a CSV export replaces its target instead.
constexpr int32_t kFileExists = 58;      // File already exists

// Hands the whole buffer to the device in one call and then empties it. An empty buffer makes no
// call at all.
void writeOut(QIODevice& out, QByteArray& buf) {
    if (buf.isEmpty())
        return;
    // Both an error (-1) and a short count fail this comparison. The throw comes before the clear,
    // so the buffer still holds its bytes then.
    if (out.write(buf) != buf.size())
        throw db::Error(kDeviceError, QStringLiteral("Device I/O error: ") + out.errorString());
    buf.clear();
}

void appendInt(QByteArray& out, int64_t v) {
    char digits[24];
    // The longest int64_t takes 20 characters with its sign, so 24 suffice. to_chars writes no
    // terminator; the length comes from the end pointer.
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr - digits);
}

// Needs v from 0 to 99, which the parts of a valid time and the 12-hour value satisfy: 7 gives
// "07", 42 gives "42".
void appendTwo(QByteArray& out, int v) {
    out.append(char('0' + v / 10));
    out.append(char('0' + v % 10));
}

// Reads exactly n digits; the caller makes sure that they lie within s. Signs and blanks are
// refused too, so a result is never negative by itself and -1 can stand for "no number". "2024"
// builds up as 2, 20, 202, 2024.
int digitsAt(QByteArrayView s, qsizetype at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[at + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "yyyy-MM-dd HH:mm:ss" as the files store date-times.
bool parseStored(QByteArrayView s, QDate& date, QTime& time) {
    // The length is tested first, which makes the fixed positions used here and below valid to
    // read.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return false;
    const int y = digitsAt(s, 0, 4), mo = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    const int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), se = digitsAt(s, 17, 2);
    // Digits alone are not enough: "2023-02-30 10:00:00" has the right shape but is no date. The
    // outputs are assigned after all the tests, so a refused text leaves them untouched.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0 || !QDate::isValid(y, mo, d) ||
        !QTime::isValid(h, mi, se))
        return false;
    date = QDate(y, mo, d);
    time = QTime(h, mi, se);
    return true;
}

// Day zero of OLE Automation dates. A date-time on this day stands for a time of day alone: the
// CSV writes it without a date, and the XML writes a priced ATime on it.
const QDate kZeroDate(1899, 12, 30);

// A plain number that is not an integer (a real in a whole-number column): its shortest exact text.
QByteArray plainNumber(double v, QByteArrayView decimal) {
    // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 comes out as
    // "0.3".
    QByteArray t = QByteArray::number(v, 'g', 15);
    // Exponent forms are rewritten with six decimals, then trimmed below: 1e-05 becomes "0.000010"
    // and ends as "0.00001". A value too small for six decimals ends as zero.
    if (t.contains('e') || t.contains('E'))
        t = QByteArray::number(v, 'f', 6);
    if (t.contains('.') && !t.contains('e')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    // The decimal mark is exchanged last because the trimming above looks for ".". With "," as the
    // mark, 2.5 becomes "2,5".
    const qsizetype dot = t.indexOf('.');
    if (dot >= 0)
        t.replace(dot, 1, decimal.toByteArray());
    return t;
}

// XML 1.0 carries tab, CR, LF and the characters from U+0020 on, except surrogates out of pairs and FFFE/FFFF.
QString xmlSafe(const QString& s) {
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
               (c >= 0x10000 && c <= 0x10FFFF);
    };
    // Most of the work is avoided for ordinary text: without control characters and without code
    // units from U+D800 up, the string is returned unchanged. A tab or a line break also leads to
    // the slower loop, which then keeps it.
    bool clean = true;
    for (qsizetype i = 0; i < s.size() && clean; ++i) {
        const char16_t u = s[i].unicode();
        if (u >= 0x20 && u < 0xD800)
            continue;
        clean = false;
    }
    if (clean)
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Both halves of a pair are copied together and the index steps over the second, which
        // would otherwise be taken for a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += c;
            out += s[++i];
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            out += c;
        } else {
            // One "?" per refused code unit, so the text keeps its length.
            out += QLatin1Char('?');
        }
    }
    return out;
}

// Namespace names of the XML form in which ADO saves a recordset. XML compares them as exact
// strings, so a change of case or punctuation would make them different namespaces.
const QString kNsS = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kNsDt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kNsRs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString kNsZ = QStringLiteral("#RowsetSchema");

// Compares names exactly, case included. The pointer leads into the static table and stays valid;
// nullptr means an unknown column, which both writers treat as text.
const ExportColumn* columnNamed(const QString& name) {
    for (const ExportColumn& c : ExportTableColumns())
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

// The order counts: it is the column order of an export without rows, where no row can supply the
// names. The number is the maxLength given in the XML schema and is used for text columns alone;
// the other kinds carry 0.
const std::vector<ExportColumn>& ExportTableColumns() {
    using K = ExportColumnKind;
    static const std::vector<ExportColumn> columns = {
        {QStringLiteral("UID"), K::Text, 15},
        {QStringLiteral("PDateTimeStamp"), K::DateTime, 0},
        {QStringLiteral("PrintUser"), K::Text, 50},
        {QStringLiteral("PrinterUsed"), K::Text, 50},
        {QStringLiteral("PTimeStamp"), K::Long, 0},
        {QStringLiteral("DocName"), K::Text, 150},
        {QStringLiteral("PagesPrinted"), K::Long, 0},
        {QStringLiteral("GroupName"), K::Text, 50},
        {QStringLiteral("PricePerPage"), K::Currency, 0},
        {QStringLiteral("OtherInfo"), K::Text, 50},
        {QStringLiteral("Color"), K::Long, 0},
        {QStringLiteral("PType"), K::Long, 0},
        {QStringLiteral("PSource"), K::Long, 0},
        {QStringLiteral("Res"), K::Long, 0},
        {QStringLiteral("ATime"), K::DateTime, 0},
        {QStringLiteral("CDescription"), K::Text, 50},
        {QStringLiteral("SDescription"), K::Text, 50},
        {QStringLiteral("KDescription"), K::Text, 50},
        {QStringLiteral("UniqueID"), K::AutoNumber, 0},
    };
    return columns;
}

// Formats an amount kept in ten-thousandths, without group separators and with no more decimals
// than needed: 12500 units give "1.25", -500 give "-0.05", 30000 give "3".
QByteArray ExportMoneyText(db::Money m, QByteArrayView decimal) {
    QByteArray out;
    int64_t units = m.units();
    // Negated as an unsigned number, because the lowest int64_t has no positive counterpart and
    // negating it as signed would overflow.
    uint64_t magnitude = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    if (units < 0)
        out.append('-');
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, magnitude / 10000);
    out.append(digits, r.ptr - digits);
    int frac = int(magnitude % 10000);
    if (frac != 0) {
        out.append(decimal.data(), decimal.size());
        // The fraction is laid out with its leading zeros first: 500 becomes "0500", then "05"
        // once the trailing zeros are dropped.
        char f[4] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10),
                     char('0' + frac % 10)};
        int n = 4;
        // Needs no lower bound: frac is not 0 here, so at least one of the four digits stops the
        // loop.
        while (f[n - 1] == '0')
            --n;
        out.append(f, n);
    }
    return out;
}

// ---- dates -------------------------------------------------------------------------------------------------------

ExportDateText::ExportDateText(const QLocale& locale)
    : locale_(locale), dateFormat_(ShortDateFormat(locale)), timeFormat_(LongTimeFormat(locale)) {
    // The token of the time format decides the case of the marker, not the locale's own spelling,
    // so both cases are prepared here once instead of for every row.
    am_ = locale.amText().toUpper().toUtf8();
    pm_ = locale.pmText().toUpper().toUtf8();
    amLower_ = locale.amText().toLower().toUtf8();
    pmLower_ = locale.pmText().toLower().toUtf8();
    // The long time format read into tokens once; any letter beyond these leaves it to the locale.
    timeFast_ = true;
    bool twelve = false;
    const QString& f = timeFormat_;
    // Each pass takes one token from the format; n is the length of the run of equal characters at
    // i. "h:mm:ss AP" gives Hour12, ":", MinuteTwo, ":", SecondTwo, " " and AmPmUpper, so 15:04:09
    // is written as 3:04:09 with the PM text. When a pass gives up, the tokens gathered so far
    // stay unused, as appendTime then asks the locale.
    for (qsizetype i = 0; i < f.size() && timeFast_;) {
        const QChar c = f[i];
        qsizetype n = 1;
        while (i + n < f.size() && f[i + n] == c)
            ++n;
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes in a row stand for one.
            QString lit;
            qsizetype j = i + 1;
            // Two quotes outside a quoted part are a literal quote, not an empty text.
            if (j < f.size() && f[j] == QLatin1Char('\'')) {
                timeTokens_.push_back({Token::Literal, "'"});
                i += 2;
                continue;
            }
            while (j < f.size()) {
                if (f[j] == QLatin1Char('\'')) {
                    // A doubled quote inside the quoted part adds one quote and does not end it.
                    if (j + 1 < f.size() && f[j + 1] == QLatin1Char('\'')) {
                        lit += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                lit += f[j++];
            }
            timeTokens_.push_back({Token::Literal, lit.toUtf8()});
            // Steps over the closing quote. If the quote was left open, j is the end of the format
            // and the outer loop ends.
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('h') || c == QLatin1Char('H') || c == QLatin1Char('m') || c == QLatin1Char('s')) {
            // Runs such as "hhh" have no token here and are left to the locale.
            if (n > 2) {
                timeFast_ = false;
                break;
            }
            Token::Kind k = Token::Literal;
            switch (c.unicode()) {
            case 'h':
                k = n == 1 ? Token::Hour12 : Token::Hour12Two;
                break;
            case 'H':
                k = n == 1 ? Token::Hour24 : Token::Hour24Two;
                break;
            case 'm':
                k = n == 1 ? Token::Minute : Token::MinuteTwo;
                break;
            default:
                k = n == 1 ? Token::Second : Token::SecondTwo;
                break;
            }
            timeTokens_.push_back({k, {}});
            i += n;
            continue;
        }
        if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // The marker is "AP" or "ap", or a single letter. A mixed pair such as "Ap" counts as
            // an unknown letter and leaves the format to the locale.
            const bool two =
                i + 1 < f.size() && f[i + 1] == (c == QLatin1Char('A') ? QLatin1Char('P') : QLatin1Char('p'));
            if (i + 1 < f.size() && f[i + 1].isLetter() && !two) {
                timeFast_ = false;
                break;
            }
            timeTokens_.push_back({c == QLatin1Char('A') ? Token::AmPmUpper : Token::AmPmLower, {}});
            // Remembered until the loop is over, because the marker usually stands after the hour
            // it affects.
            twelve = true;
            i += two ? 2 : 1;
            continue;
        }
        // Any other letter, for example "z" or "t", may have a meaning that these tokens cannot
        // express.
        if (c.isLetter()) {
            timeFast_ = false;
            break;
        }
        // Separators are taken one character at a time, so a run of blanks becomes as many tokens.
        timeTokens_.push_back({Token::Literal, QString(c).toUtf8()});
        ++i;
    }
    // With AM/PM the "h" tokens count 1 to 12; without, "h" is the 24-hour clock.
    if (!twelve)
        for (Token& t : timeTokens_) {
            if (t.kind == Token::Hour12)
                t.kind = Token::Hour24;
            else if (t.kind == Token::Hour12Two)
                t.kind = Token::Hour24Two;
        }
}

// Writes from the prepared tokens, or through the slower locale call when the constructor met
// something it has no token for.
void ExportDateText::appendTime(QByteArray& out, QTime time) {
    if (!timeFast_) {
        out.append(locale_.toString(time, timeFormat_).toUtf8());
        return;
    }
    const int h = time.hour(), m = time.minute(), s = time.second();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    for (const Token& t : timeTokens_) {
        switch (t.kind) {
        case Token::Literal:
            out.append(t.text);
            break;
        case Token::Hour12:
            appendInt(out, h12);
            break;
        case Token::Hour12Two:
            appendTwo(out, h12);
            break;
        case Token::Hour24:
            appendInt(out, h);
            break;
        case Token::Hour24Two:
            appendTwo(out, h);
            break;
        case Token::Minute:
            appendInt(out, m);
            break;
        case Token::MinuteTwo:
            appendTwo(out, m);
            break;
        case Token::Second:
            appendInt(out, s);
            break;
        case Token::SecondTwo:
            appendTwo(out, s);
            break;
        case Token::AmPmUpper:
            // Noon is PM and midnight AM: h is 12 for the one and 0 for the other.
            out.append(h < 12 ? am_ : pm_);
            break;
        case Token::AmPmLower:
            out.append(h < 12 ? amLower_ : pmLower_);
            break;
        }
    }
}

// On day zero the time is written alone, midnight included. On other days the date comes first and
// a midnight time is dropped, so a stamp without a time of day shows as a plain date.
void ExportDateText::append(QByteArray& out, QDate date, QTime time) {
    if (date == kZeroDate) {
        appendTime(out, time);
        return;
    }
    // Keeps the text of the last date, since neighbouring rows often share a day and locale
    // formatting is the costly part. This makes the object stateful: the text and its date have to
    // change together.
    if (date != lastDate_) {
        lastDate_ = date;
        lastDateText_ = locale_.toString(date, dateFormat_).toUtf8();
    }
    out.append(lastDateText_);
    if (time != QTime(0, 0)) {
        out.append(' ');
        appendTime(out, time);
    }
}

// Parses before it appends anything, so on false the buffer is as it was and the caller can write
// the stored text itself.
bool ExportDateText::append(QByteArray& out, QByteArrayView stored) {
    QDate date;
    QTime time;
    if (!parseStored(stored, date, time))
        return false;
    append(out, date, time);
    return true;
}

// ---- CSV ---------------------------------------------------------------------------------------------------------

bool CsvExportWriter::leftOut(const QString& column) {
    static const QStringList seven = {QStringLiteral("UID"),   QStringLiteral("PTimeStamp"), QStringLiteral("Color"),
                                      QStringLiteral("PType"), QStringLiteral("PSource"),    QStringLiteral("UniqueID"),
                                      QStringLiteral("ATime")};
    return seven.contains(column); // exact, case included
}

CsvExportWriter::CsvExportWriter(QIODevice& out, const QLocale& locale)
    : out_(out), locale_(locale), dates_(locale), decimal_(locale.decimalPoint().toUtf8()) {
    // Worked out once, so that appendMoney can skip the comma search: an amount holds only digits,
    // a minus and this mark.
    decimalHasComma_ = decimal_.contains(',');
    // Some room beyond the flush size, because a row is appended whole before the size is tested.
    buf_.reserve(kFlushBytes + 4096);
}

// Builds the header and the list of fields that write walks for each row. It has to run first:
// without it fields_ is empty and rows have no columns.
void CsvExportWriter::begin(const QStringList& columns) {
    fields_.clear();
    QByteArray header;
    for (int i = 0; i < columns.size(); ++i) {
        if (leftOut(columns[i]))
            continue;
        const ExportColumn* known = columnNamed(columns[i]);
        // The index is the position in the full row, not in the file, so the columns left out do
        // not shift the later ones.
        fields_.push_back({i, known ? known->kind : ExportColumnKind::Text});
        if (!header.isEmpty())
            header.append(',');
        header.append(columns[i].toUtf8());
    }
    buf_.append(header);
    buf_.append("\r\n", 2);
}

// Works in two passes, since the opening quote must be written before the text that calls for it.
// Unchanged stretches are copied whole and single characters replaced between them: A, "B" becomes
// "A; ""B""".
void CsvExportWriter::appendText(QByteArrayView text) {
    // Trailing blanks go; the rest of the text is written as it stands but for "," (the field separator).
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    const char* p = text.data();
    bool quote = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        // A comma is not looked for here: it is replaced by ";" below and needs no quotes.
        if (c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (quote)
        buf_.append('"');
    // A spreadsheet would read these as the start of a formula.
    if (n > 0 && (p[0] == '=' || p[0] == '+' || p[0] == '-' || p[0] == '@' || p[0] == '\t' || p[0] == '\r'))
        buf_.append('\'');
    // Start of the stretch that has been checked but not copied yet.
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        // Control characters but tab, CR and LF become "?", as in the XML file: a NUL would end the field for many
        // readers.
        const bool control = uchar(c) < 0x20 && c != '\t' && c != '\r' && c != '\n';
        // Control characters are tested as unsigned bytes, so the bytes of multi-byte UTF-8
        // characters count as ordinary text and are copied as they are.
        if (c != ',' && !(quote && c == '"') && !control)
            continue;
        buf_.append(p + from, i - from);
        buf_.append(c == ',' ? ";" : control ? "?" : "\"\"");
        from = i + 1;
    }
    // Copies what follows the last replacement, which is the whole text if nothing was replaced.
    buf_.append(p + from, n - from);
    if (quote)
        buf_.append('"');
}

void CsvExportWriter::appendNumberText(QByteArrayView text) {
    // A number or date keeps its locale text; one that holds a comma is quoted rather than changed.
    if (text.contains(',')) {
        buf_.append('"');
        buf_.append(text.data(), text.size());
        buf_.append('"');
    } else {
        buf_.append(text.data(), text.size());
    }
}

// Goes round appendText, so a negative amount keeps its leading minus without an apostrophe. With
// a decimal comma, 12500 units come out as "1,25" in quotes.
void CsvExportWriter::appendMoney(db::Money m) {
    const QByteArray t = ExportMoneyText(m, decimal_);
    if (decimalHasComma_)
        appendNumberText(t);
    else
        buf_.append(t);
}

// Price, other information and a valid time of day come from the row's own members, as pricing
// left them; the other fields come from the gathered data. A missing value writes nothing, but its
// comma stays, so later fields keep their columns.
void CsvExportWriter::write(const CustomReportRow& row) {
    bool first = true;
    for (const Field& f : fields_) {
        if (!first)
            buf_.append(',');
        // A flag rather than a look at the buffer: an empty first field must still be followed by
        // a comma.
        first = false;
        const int i = f.index;
        if (i == row.iPricePerPage) {
            appendMoney(row.pricePerPage);
            continue;
        }
        // A Null here leaves the field empty and does not fall back to the gathered value.
        if (i == row.iOtherInfo) {
            if (row.otherInfo.isValid())
                appendText(row.otherInfoText());
            continue;
        }
        // Without a valid time of day the row falls through to the gathered value below.
        if (i == row.iATime && row.aTime.isValid()) {
            QByteArray t;
            // Day zero makes the formatter write the time alone.
            dates_.append(t, kZeroDate, row.aTime);
            appendNumberText(t);
            continue;
        }
        if (row.gatheredIsNull(i))
            continue;
        switch (f.kind) {
        case ExportColumnKind::Text:
            appendText(row.gatheredText(i));
            break;
        case ExportColumnKind::DateTime: {
            const QByteArrayView stored = row.gatheredText(i);
            // Marks where this field starts, so that the comma search below does not find the
            // separators before it.
            const qsizetype at = buf_.size();
            // A stamp that cannot be parsed added nothing to the buffer and is written as ordinary
            // text.
            if (!dates_.append(buf_, stored)) {
                appendText(stored);
            } else if (buf_.indexOf(',', at) >= 0) {
                // The date is already in the buffer without quotes. It is copied out before the
                // buffer is cut back, then written again in quotes.
                const QByteArray t = buf_.mid(at);
                buf_.truncate(at);
                appendNumberText(t);
            }
            break;
        }
        default: {
            // The type of the value decides before the column's kind, as a whole-number column may
            // hold a real or even a text. Reals in a currency column go through Money and so have
            // at most four decimals.
            const QVariant v = row.gathered(i);
            if (v.typeId() == QMetaType::LongLong) {
                appendInt(buf_, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                if (f.kind == ExportColumnKind::Currency)
                    appendMoney(db::Money::fromDouble(v.toDouble()));
                else
                    appendNumberText(plainNumber(v.toDouble(), decimal_));
            } else {
                appendText(v.toString().toUtf8());
            }
            break;
        }
        }
    }
    buf_.append("\r\n", 2);
    flushIfFull();
}

// Called after a complete row, so the buffer can pass the limit by up to one row and a write ends
// at a row boundary.
void CsvExportWriter::flushIfFull() {
    if (buf_.size() >= flushAt_)
        writeOut(out_, buf_);
}

// Writes whatever has gathered, whatever the limit; the pricing pass reaches it through the second
// callback.
void CsvExportWriter::writeHeld() {
    writeOut(out_, buf_);
}

void CsvExportWriter::end() {
    writeOut(out_, buf_);
}

// ---- XML ---------------------------------------------------------------------------------------------------------

XmlExportWriter::XmlExportWriter(QIODevice& out) : out_(out) {
    buf_.reserve(kFlushBytes + 4096);
}

// Builds the schema with a stream writer into a string of its own. The root element is
// deliberately still open at the end: write and end add the data section and the closing tag as
// plain text, so their tabs and line breaks have to fit the layout made here.
void XmlExportWriter::begin(const QStringList& columns) {
    using K = ExportColumnKind;
    names_.clear();
    kinds_.clear();
    anyRow_ = false;
    QString text_;
    QXmlStreamWriter xml_(&text_);
    xml_.setAutoFormatting(true);
    // A negative indent means tabs, one per level, which the hand-written rows continue.
    xml_.setAutoFormattingIndent(-1);
    xml_.writeStartElement(QStringLiteral("xml"));
    // Declared before their first use, so that the writer takes these prefixes for the elements
    // and attributes below instead of making up its own.
    xml_.writeNamespace(kNsS, QStringLiteral("s"));
    xml_.writeNamespace(kNsDt, QStringLiteral("dt"));
    xml_.writeNamespace(kNsRs, QStringLiteral("rs"));
    xml_.writeNamespace(kNsZ, QStringLiteral("z"));
    xml_.writeStartElement(kNsS, QStringLiteral("Schema"));
    xml_.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    xml_.writeStartElement(kNsS, QStringLiteral("ElementType"));
    xml_.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    xml_.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    xml_.writeAttribute(kNsRs, QStringLiteral("updatable"), QStringLiteral("true"));
    for (int i = 0; i < columns.size(); ++i) {
        const ExportColumn* known = columnNamed(columns[i]);
        const K kind = known ? known->kind : K::Text;
        // Kept in step with names_: the same index finds kind, name and row column, which
        // attribute and gatheredValue depend on.
        kinds_.push_back(kind);
        names_.push_back(columns[i].toUtf8());
        xml_.writeStartElement(kNsS, QStringLiteral("AttributeType"));
        xml_.writeAttribute(QStringLiteral("name"), columns[i]);
        // Ordinals in the schema start at 1, while the index starts at 0.
        xml_.writeAttribute(kNsRs, QStringLiteral("number"), QString::number(i + 1));
        if (kind != K::AutoNumber)
            xml_.writeAttribute(kNsRs, QStringLiteral("nullable"), QStringLiteral("true"));
        if (known) {
            xml_.writeAttribute(kNsRs, QStringLiteral("basetable"), QStringLiteral("TempCRTable1"));
            xml_.writeAttribute(kNsRs, QStringLiteral("basecolumn"), columns[i]);
        }
        if (kind == K::AutoNumber) {
            xml_.writeAttribute(kNsRs, QStringLiteral("keycolumn"), QStringLiteral("true"));
            xml_.writeAttribute(kNsRs, QStringLiteral("autoincrement"), QStringLiteral("true"));
        }
        // An empty element takes attributes until the next element starts or ends, so those
        // written in the switch belong to the datatype, not to the AttributeType around it.
        xml_.writeEmptyElement(kNsS, QStringLiteral("datatype"));
        switch (kind) {
        case K::Text:
            xml_.writeAttribute(kNsDt, QStringLiteral("type"), QStringLiteral("string"));
            if (known && known->width > 0)
                xml_.writeAttribute(kNsDt, QStringLiteral("maxLength"), QString::number(known->width));
            break;
        case K::DateTime:
            xml_.writeAttribute(kNsDt, QStringLiteral("type"), QStringLiteral("dateTime"));
            xml_.writeAttribute(kNsRs, QStringLiteral("dbtype"), QStringLiteral("variantdate"));
            xml_.writeAttribute(kNsDt, QStringLiteral("maxLength"), QStringLiteral("16"));
            xml_.writeAttribute(kNsRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
            break;
        case K::Currency:
            xml_.writeAttribute(kNsDt, QStringLiteral("type"), QStringLiteral("i8"));
            xml_.writeAttribute(kNsRs, QStringLiteral("dbtype"), QStringLiteral("currency"));
            xml_.writeAttribute(kNsDt, QStringLiteral("maxLength"), QStringLiteral("8"));
            xml_.writeAttribute(kNsRs, QStringLiteral("precision"), QStringLiteral("19"));
            xml_.writeAttribute(kNsRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
            break;
        case K::Long:
        case K::AutoNumber:
            xml_.writeAttribute(kNsDt, QStringLiteral("type"), QStringLiteral("int"));
            xml_.writeAttribute(kNsDt, QStringLiteral("maxLength"), QStringLiteral("4"));
            xml_.writeAttribute(kNsRs, QStringLiteral("precision"), QStringLiteral("10"));
            xml_.writeAttribute(kNsRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
            if (kind == K::AutoNumber)
                xml_.writeAttribute(kNsRs, QStringLiteral("maybenull"), QStringLiteral("false"));
            break;
        }
        xml_.writeEndElement(); // s:AttributeType
    }
    xml_.writeEmptyElement(kNsS, QStringLiteral("extends"));
    // The prefix is part of the value here, which the stream writer does not check; it must match
    // the "rs" declared above.
    xml_.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    xml_.writeEndElement(); // s:ElementType
    xml_.writeEndElement(); // s:Schema
    // The auto-formatting starts the document with a line break of its own.
    if (text_.startsWith(QLatin1Char('\n')))
        text_.remove(0, 1);
    buf_ += text_.toUtf8();
}

namespace {

// An attribute value of plain ASCII, escaped as the stream writer escapes attribute values; characters XML 1.0
// cannot carry become "?".
void appendEscapedAscii(QByteArray& buf, QByteArrayView s) {
    // Start of the stretch not copied yet, as in the CSV text: unchanged bytes are appended in
    // blocks.
    qsizetype run = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char* rep = nullptr;
        switch (c) {
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '&':
            rep = "&amp;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\t':
            // Tab and line breaks are written as character references because an XML parser turns
            // plain ones in an attribute value into blanks.
            rep = "&#9;";
            break;
        case '\n':
            rep = "&#10;";
            break;
        case '\r':
            rep = "&#13;";
            break;
        default:
            // Continues the outer loop and leaves the byte in the current stretch. Bytes from 0x80
            // up pass as well, which attribute needs when it hands over UTF-8 text.
            if (uchar(c) >= 0x20)
                continue;
            rep = "?";
        }
        buf.append(s.data() + run, i - run);
        buf.append(rep);
        run = i + 1;
    }
    buf.append(s.data() + run, s.size() - run);
}

bool isAscii(QByteArrayView s) {
    for (const char c : s)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// Adds one name and value to the element being written, so it must be called between the start of
// a z:row and its closing "/>". The column number indexes the list that begin filled.
void XmlExportWriter::attribute(int column, QByteArrayView utf8Value) {
    buf_ += ' ';
    buf_ += names_[size_t(column)];
    buf_ += "=\"";
    if (isAscii(utf8Value)) {
        appendEscapedAscii(buf_, utf8Value);
    } else {
        // Not plain ASCII: decoded as the gathered text is (a bad sequence becomes U+FFFD), then made XML-safe;
        // what is left to escape is ASCII.
        appendEscapedAscii(buf_, xmlSafe(QString::fromUtf8(utf8Value)).toUtf8());
    }
    buf_ += '"';
}

// Expects a value that is not Null; write skips those, since a missing attribute is how the file
// shows a Null.
void XmlExportWriter::gatheredValue(const CustomReportRow& row, int i) {
    using K = ExportColumnKind;
    switch (kinds_[size_t(i)]) {
    case K::Text:
        attribute(i, row.gatheredText(i));
        return;
    case K::DateTime: {
        const QByteArrayView stored = row.gatheredText(i);
        QDate d;
        QTime t;
        if (parseStored(stored, d, t)) {
            // The stored text already has the ISO layout but for the blank: "2024-03-05 14:07:09"
            // becomes "2024-03-05T14:07:09". The array has no terminator, so the length goes along
            // with it.
            char iso[19];
            std::memcpy(iso, stored.data(), 19);
            iso[10] = 'T';
            attribute(i, QByteArrayView(iso, 19));
            return;
        }
        // A stamp that cannot be parsed is written as it is stored rather than dropped.
        attribute(i, stored);
        return;
    }
    default: {
        // As in the CSV, the type of the value is looked at before the column's kind. The decimal
        // mark of a plain real is a point whatever the locale.
        const QVariant v = row.gathered(i);
        if (v.typeId() == QMetaType::LongLong)
            attribute(i, QByteArray::number(v.toLongLong()));
        else if (v.typeId() == QMetaType::Double)
            attribute(i, kinds_[size_t(i)] == K::Currency ? ExportMoneyText(db::Money::fromDouble(v.toDouble()))
                                                          : plainNumber(v.toDouble(), "."));
        else
            attribute(i, v.toString().toUtf8());
        return;
    }
    }
}

// Each row becomes an update: the original part holds the values as gathered, the second z:row
// just those that pricing set.
void XmlExportWriter::write(const CustomReportRow& row) {
    // The data section is opened by the first row. The flag tells end whether there is a section
    // to close or an empty one to write.
    if (!anyRow_) {
        buf_ += "\n\t<rs:data>";
        anyRow_ = true;
    }
    buf_ += "\n\t\t<rs:update>\n\t\t\t<rs:original>\n\t\t\t\t<z:row";
    for (int i = 0; i < int(kinds_.size()); ++i)
        if (!row.gatheredIsNull(i))
            gatheredValue(row, i);
    buf_ += "/>\n\t\t\t</rs:original>\n\t\t\t<z:row";
    // The columns pricing assigned, in column order.
    for (int i = 0; i < int(kinds_.size()); ++i) {
        // A price that no pricing step set stays in the original part alone.
        if (i == row.iPricePerPage && row.priced) {
            attribute(i, ExportMoneyText(row.pricePerPage));
        } else if (i == row.iOtherInfo && row.otherInfoAssigned && row.otherInfo.isValid()) {
            attribute(i, row.otherInfoText());
        } else if (i == row.iATime && row.aTime.isValid()) {
            // A time of day needs a date in this format, so it is put on day zero: 08:15:00
            // becomes "1899-12-30T08:15:00".
            attribute(i, QByteArray("1899-12-30T") + row.aTime.toString(QStringLiteral("HH:mm:ss")).toLatin1());
        }
    }
    buf_ += "/>\n\t\t</rs:update>";
    flushIfFull();
}

void XmlExportWriter::flushIfFull() {
    if (buf_.size() >= flushAt_)
        writeOut(out_, buf_);
}

void XmlExportWriter::writeHeld() {
    writeOut(out_, buf_);
}

// Completes the document that begin left open, with or without rows, so it has to be the last
// call.
void XmlExportWriter::end() {
    buf_ += anyRow_ ? "\n\t</rs:data>\n</xml>\n" : "\n\t<rs:data/>\n</xml>\n";
    writeOut(out_, buf_);
}

// ---- the export step ---------------------------------------------------------------------------------------------

void WritePricedJobFile(CustomReportRun& run, const QString& path, int kind) {
    ReportTrace& t = run.trace;
    // Any kind other than CSV is written as XML.
    const bool csv = kind == CustomReportCsv;
    const QString creating = csv ? QStringLiteral("FGR:22.850") : QStringLiteral("FGR:22.1000");
    // Set ahead of the checks, which report through the same trace and then return without a file.
    t.set(creating);

    const QFileInfo target(path);
    if (!csv && target.exists()) {
        // The recordset's XML save does not replace a file.
        t.report(db::Error(kFileExists, QStringLiteral("File already exists")));
        return;
    }
    // A folder or file with every write bit cleared is read-only, also for root (as the database layer holds).
    if (!db::folderWritable(target.absolutePath()) || (target.exists() && db::fileReadOnly(path))) {
        t.report(db::Error(kFileAccessError, QStringLiteral("Path/File access error: ") + path));
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so
    // readers of the path do not see a half-written export.
    std::unique_ptr<QSaveFile> file = MakeExportFile(path);
    if (!file->open(QIODevice::WriteOnly)) {
        t.report(db::Error(kFileAccessError, QStringLiteral("Path/File access error: ") + file->errorString()));
        return;
    }

    // Exactly one of the two is filled. Both refer to the file object declared before them, which
    // therefore outlives them.
    std::optional<CsvExportWriter> csvWriter;
    std::optional<XmlExportWriter> xmlWriter;
    if (csv) {
        csvWriter.emplace(*file, QLocale());
        csvWriter->holdWrites();
    } else {
        xmlWriter.emplace(*file);
        xmlWriter->holdWrites();
    }
    // The header waits for the first row, because the column names come from the row itself. The
    // flag also shows afterwards whether there was a row at all.
    bool begun = false;
    const auto begin = [&](const QStringList& columns) {
        begun = true;
        if (csv) {
            t.set(QStringLiteral("FGR:22.875"));
            csvWriter->begin(columns);
            t.set(QStringLiteral("FGR:22.900"));
        } else {
            t.set(QStringLiteral("FGR:22.1000"));
            xmlWriter->begin(columns);
        }
    };

    // The pass drives the writing. The callbacks use local variables by reference, so they may run
    // during this call but must not be kept beyond it.
    const bool allRows = PriceCustomReportRows(
        run,
        [&](const CustomReportRow& row) {
            if (!begun) {
                QStringList columns;
                for (int i = 0; i < row.columnCount(); ++i)
                    columns << row.columnName(i);
                begin(columns);
            }
            if (csv)
                csvWriter->write(row);
            else
                xmlWriter->write(row);
        },
        [&] {
            if (csv)
                csvWriter->writeHeld();
            else
                xmlWriter->writeHeld();
        });
    if (!allRows) {
        // Reported once by the pass; the temporary file goes, an existing file stays as it was.
        file->cancelWriting();
        return;
    }
    // The last writes and the commit throw on failure, so they run under the trace. If one throws
    // before the commit succeeds, the file object discards its temporary file when it is
    // destroyed.
    t.run([&] {
        // No row came, so the columns are taken from the table: the CSV then holds its header line
        // and the XML its schema with an empty data section.
        if (!begun) {
            QStringList columns;
            for (const ExportColumn& c : ExportTableColumns())
                columns << c.name;
            begin(columns);
        }
        // Set again because begin moves the label to its own steps.
        t.set(csv ? QStringLiteral("FGR:22.950") : QStringLiteral("FGR:22.1000"));
        if (csv)
            csvWriter->end();
        else
            xmlWriter->end();
        // Has to follow end, which writes the last buffered bytes. The commit also fails if an
        // earlier write to the file went wrong.
        if (!file->commit())
            throw db::Error(kDeviceError, QStringLiteral("Device I/O error: ") + file->errorString());
    });
}

} // namespace tv
