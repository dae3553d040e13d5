#include "core/StartUpSettings.h"
#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "core/Trace.h"
#include "platform/Db.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace tv {

namespace {

constexpr int32_t E_TYPEMISMATCH = 13;

[[noreturn]] void nullUse() {
    throw db::Error(db::E_NULLUSE, QStringLiteral("Invalid use of Null"));
}
[[noreturn]] void typeMismatch() {
    throw db::Error(E_TYPEMISMATCH, QStringLiteral("Type mismatch"));
}
[[noreturn]] void overflow() {
    throw db::Error(db::E_OVERFLOW, QStringLiteral("Overflow"));
}

// A stored value as a number: numbers as they are, texts when they read as a decimal number.
double numberOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        nullUse();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return v.toDouble();
    default:
        break;
    }
    const QString text = v.toString().trimmed();
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        typeMismatch();
    return d;
}

int64_t roundedInRange(const QVariant& v, int64_t lo, int64_t hi) {
    const double d = numberOf(v);
    if (!std::isfinite(d))
        overflow();
    const double r = RoundHalfEven(d);
    if (r < double(lo) || r > double(hi))
        overflow();
    return static_cast<int64_t>(r);
}

} // namespace

double RoundHalfEven(double v) {
    const double lower = std::floor(v);
    const double frac = v - lower;
    if (frac > 0.5)
        return lower + 1;
    if (frac < 0.5)
        return lower;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

bool ValueToBoolean(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        nullUse();
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return numberOf(v) != 0;
}

int16_t ValueToInt16(const QVariant& v) {
    return static_cast<int16_t>(
        roundedInRange(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t ValueToInt32(const QVariant& v) {
    return static_cast<int32_t>(
        roundedInRange(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void LoadStartUpSettings() {
    Trace t(QStringLiteral("PDS:9"));
    db::Recordset rs;
    bool haveRow = false;
    t.run([&] {
        if (!MainConnection)
            throw db::noObjectError();
        rs = MainConnection->query(QStringLiteral("Select * from StartUp where MName='") + MachineKey() +
                                   QStringLiteral("'"));
        // Without this server's row every value is unreadable: say so once and keep the settings. When the row
        // could not be written because another program held the database, that has been said already.
        if (rs.eof() && StartUpRowWriteLocked())
            return;
        if (rs.eof())
            throw db::Error(db::E_NOCURRENTROW,
                            QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                           "Requested operation requires a current record."));
        haveRow = true;
    });
    if (haveRow) {
        // A table of an older layout lacks columns: every column the console reads or writes is named in one
        // report, rather than one report per column here (eleven of which end the program) and "no such column"
        // on later screens. The missing ones are added with the values a new row gets, so every later statement
        // finds them and the settings keep their defaults.
        struct Column {
            const char* name;
            const char* type;
            const char* value;
        };
        static const Column kColumns[] = {
            {"GroupSync", "char(1)", "'0'"},      {"PrinterSync", "char(1)", "'0'"}, {"StopPending", "char(1)", "'0'"},
            {"BPPADefault", "Number", "65748"},   {"BPPASwitch", "Number", "1"},     {"SDateType", "Number", "0"},
            {"SDateNum", "Number", "0"},          {"EDateNum", "Number", "0"},       {"GType", "Number", "2"},
            {"Welcome", "Number", "1"},           {"GMPopUp", "Number", "1"},        {"ErrNev", "Number", "0"},
            {"BKColor", "char(10)", "'12632256'"}};
        QStringList missing;
        for (const Column& c : kColumns)
            if (rs.fieldIndex(QString::fromLatin1(c.name)) < 0)
                missing << QString::fromLatin1(c.name);
        if (!missing.isEmpty()) {
            HandleError(t.tag(), ErrInfo{db::E_NOITEM, MissingStartUpColumnsText(missing), 0});
            for (const Column& c : kColumns) {
                if (!missing.contains(QString::fromLatin1(c.name)))
                    continue;
                try {
                    MainConnection->execute(
                        QStringLiteral("Alter table StartUp add column %1 %2 default %3")
                            .arg(QLatin1String(c.name), QLatin1String(c.type), QLatin1String(c.value)));
                } catch (const db::Error&) {
                    // A database that cannot take it (read-only, locked) keeps its layout; the report said so.
                    MainConnection->errors().clear();
                }
            }
        }
        auto read = [&](const char* name, auto assign) {
            const QString column = QString::fromLatin1(name);
            if (!missing.contains(column))
                t.run([&] { assign(rs.value(column)); });
        };
        read("GroupSync", [](const QVariant& v) { SyncGroupsAtStartUp = ValueToBoolean(v); });
        read("PrinterSync", [](const QVariant& v) { PrinterSyncFlag = ValueToBoolean(v); });
        read("BPPADefault", [](const QVariant& v) { DefaultBytesPerPage = ValueToInt32(v); });
        read("BPPASwitch", [](const QVariant& v) { BytesPerPageSwitch = ValueToInt16(v); });
        read("SDateType", [](const QVariant& v) { DefaultDateType = ValueToInt16(v); });
        read("SDateNum", [](const QVariant& v) { DefaultStartDaysAgo = ValueToInt16(v); });
        read("EDateNum", [](const QVariant& v) { DefaultEndDaysAgo = ValueToInt16(v); });
        read("ErrNev", [](const QVariant& v) { NeverSendErrors = ValueToBoolean(v); });
        read("BKColor", [](const QVariant& v) { BackgroundColor = ValueToInt32(v); });
    }
    RefreshPrintersFlags = GetRefreshPrinters();
    rs.close();
}

void SaveGroupSyncSetting(db::Connection& connection, const QString& machineKey, bool on) {
    connection.execute((on ? QStringLiteral("Update StartUp set GroupSync = '1' where MName='")
                           : QStringLiteral("Update StartUp set GroupSync = '0'where MName='")) +
                       machineKey + QStringLiteral("'"));
}

void SaveBackgroundColor(db::Connection& connection, const QString& machineKey, int32_t colour) {
    connection.execute(QStringLiteral("Update Startup Set BKColor = '") + QString::number(colour) +
                       QStringLiteral("' where MName='") + machineKey + QStringLiteral("'"));
}

QString MissingStartUpColumnsText(const QStringList& columns) {
    return Translate(892, QStringLiteral("The StartUp table of this database is of an older layout: it lacks the "
                                         "columns %1. Their settings keep their default values."))
        .arg(columns.join(QStringLiteral(", ")));
}

void SaveDefaultDateRange(db::Connection& connection, const QString& machineName, int type, int startDaysAgo,
                          int endDaysAgo) {
    const QString key = machineName.left(99);
    db::Command(connection, QStringLiteral("Update StartUp set SDateType = ? where MName = ?"))
        .bind(0, type)
        .bind(1, key)
        .execute();
    if (type != 6)
        return;
    db::Command(connection, QStringLiteral("Update StartUp set SDateNum = ?, EDateNum = ? where MName = ?"))
        .bind(0, startDaysAgo)
        .bind(1, endDaysAgo)
        .bind(2, key)
        .execute();
}

int32_t GetRefreshPrinters() {
    // stat.mdb did not open and the operator has been told: the closed connection has nothing more to say.
    if (StatDatabaseFailureReported())
        return 39;
    try {
        if (!StatConnection)
            throw db::noObjectError();
        // The first row stands for all servers; rowid makes "first" the same every time.
        db::Recordset rs = StatConnection->query(QStringLiteral("Select RefreshPrinters from Services order by rowid"));
        if (rs.eof())
            return 13;
        if (rs.isNull(0)) {
            rs.close();
            StatConnection->execute(QStringLiteral("Update Services Set RefreshPrinters =13"));
            return 9;
        }
        return ValueToInt32(rs.value(0));
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("PDS:20"), e);
    } catch (const std::exception& e) {
        HandleError(QStringLiteral("PDS:20"), errInfo(e));
    }
    return 39;
}

} // namespace tv
