#pragma once
// The multiple-printer report written to a file (output kinds 1 CSV and 2 XML): one pass from the pricing
// straight into the file's writer (the report screen asks for the file and runs the common end). The file appears only
// when every row has been written; a failure leaves the folder as it was.
#include "reports/engine/CustomReportGathering.h"

#include <QByteArray>
#include <QLocale>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace tv {

// The priced rows of TempCRTable1 written to path in one pass (kind 1 CSV, any other XML), under the run's error
// policy. The file replaces path only when every row is in; an XML file is never written over an existing one.
void WritePricedJobFile(CustomReportRun& run, const QString& path, int kind);

// Makes the file an export is written to (tests put a failing one in its place).
extern std::function<std::unique_ptr<QSaveFile>(const QString& path)> MakeExportFile;

// What a column of the job table holds, for the file's conversions.
enum class ExportColumnKind { Text, DateTime, Long, Currency, AutoNumber };
struct ExportColumn {
    QString name;
    ExportColumnKind kind = ExportColumnKind::Text;
    int width = 0; // text columns: the declared width
};
// The columns of TempCRTable1 as the console creates them, in table order.
const std::vector<ExportColumn>& ExportTableColumns();

// A stored date-time ("yyyy-MM-dd HH:mm:ss") in the locale's general form: the short date with a four-digit year,
// then " " and the long time without its zone, except that midnight gives the date alone and a time on the zero
// date (1899-12-30) the time alone. Formats are read once; the texts of the last date are kept.
class ExportDateText {
public:
    explicit ExportDateText(const QLocale& locale);
    // Appends the UTF-8 text; false (nothing appended) when the text is not a stored date-time.
    bool append(QByteArray& out, QByteArrayView stored);
    void append(QByteArray& out, QDate date, QTime time);

private:
    void appendTime(QByteArray& out, QTime time);
    struct Token {
        enum Kind {
            Literal,
            Hour12,
            Hour12Two,
            Hour24,
            Hour24Two,
            Minute,
            MinuteTwo,
            Second,
            SecondTwo,
            AmPmUpper,
            AmPmLower
        };
        Kind kind;
        QByteArray text;
    };
    QLocale locale_;
    QString dateFormat_, timeFormat_;
    std::vector<Token> timeTokens_;
    bool timeFast_ = false; // the time format is made only of the tokens above
    QByteArray am_, pm_, amLower_, pmLower_;
    QDate lastDate_;
    QByteArray lastDateText_;
};

// The CSV file: a header line and one line per row, CR LF after each, UTF-8 without a byte-order mark. Text
// fields have "," turned into ";", control characters other than tab, CR and LF into "?" and trailing blanks
// removed, a leading =, +, -, @, tab or CR guarded by an apostrophe, and are quoted (inner quotes doubled) when
// they hold a quote, CR or LF; a number or date is quoted only when its locale text holds a comma. Null gives an
// empty field.
// Bytes are handed to the file in pieces of about kFlushBytes, so memory stays the same at any number of rows;
// rows held for writing between the reads are bounded by kHeldBytes.
constexpr qsizetype kFlushBytes = 256 * 1024;
constexpr qsizetype kHeldBytes = 16 * 1024 * 1024;

class CsvExportWriter {
public:
    CsvExportWriter(QIODevice& out, const QLocale& locale);
    // The header from the row's columns, leaving out the seven that the file does not carry.
    void begin(const QStringList& columns);
    void write(const CustomReportRow& row);
    // Writes what is still buffered. Every write throws db::Error(57) when the device refuses bytes.
    void end();
    // From here on the rows stay buffered (up to a bound) until writeHeld(): the pass writes them between its
    // reads, so a slow disk does not hold plog.mdb.
    void holdWrites() { flushAt_ = kHeldBytes; }
    void writeHeld();

    // The columns left out of the file.
    static bool leftOut(const QString& column);

private:
    void flushIfFull();
    void appendText(QByteArrayView text);
    void appendNumberText(QByteArrayView text);
    void appendMoney(db::Money m);
    struct Field {
        int index;
        ExportColumnKind kind;
    };
    QIODevice& out_;
    QLocale locale_;
    ExportDateText dates_;
    QByteArray decimal_;
    bool decimalHasComma_ = false;
    std::vector<Field> fields_;
    QByteArray buf_;
    qsizetype flushAt_ = kFlushBytes;
};

// The XML file in the persisted-recordset form: the schema of TempCRTable1 (every column), then per row an
// update with the row as gathered and the columns pricing assigned (PricePerPage when a condition matched,
// OtherInfo unless it could not be built, ATime). Null values are left out; characters XML 1.0 cannot carry
// become "?". UTF-8 without a declaration.
class XmlExportWriter {
public:
    explicit XmlExportWriter(QIODevice& out);
    void begin(const QStringList& columns);
    void write(const CustomReportRow& row);
    void end();
    // As the CSV writer's.
    void holdWrites() { flushAt_ = kHeldBytes; }
    void writeHeld();

private:
    void flushIfFull();
    void attribute(int column, QByteArrayView utf8Value);
    void gatheredValue(const CustomReportRow& row, int i);
    QIODevice& out_;
    std::vector<ExportColumnKind> kinds_;
    std::vector<QByteArray> names_;
    // The rows are written straight as UTF-8: the stream writer's per-attribute path costs twice the whole export.
    QByteArray buf_;
    qsizetype flushAt_ = kFlushBytes;
    bool anyRow_ = false;
};

// Money as the files write it: exact, without trailing zeros ("0.05", "1", "0.0825"), with the given decimal
// separator.
QByteArray ExportMoneyText(db::Money m, QByteArrayView decimal = ".");

} // namespace tv
