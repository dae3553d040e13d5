#include "core/clsReg.h"

#include "core/HandleError.h"
#include "platform/Platform.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <map>

namespace tv {

namespace {

constexpr long REG_INVALID_HANDLE = 6;
constexpr long REG_INVALID_PARAMETER = 87;
constexpr qsizetype kStringBufferBytes = 2048;

struct OpenKey {
    RegRoot root;
    QString path;
    bool writable;
};

std::map<RegKey, OpenKey>& openKeys() {
    static std::map<RegKey, OpenKey> keys;
    return keys;
}

RegKey addKey(OpenKey k) {
    static RegKey next = 0;
    do {
        next = next == std::numeric_limits<RegKey>::max() ? 1 : next + 1;
    } while (openKeys().count(next));
    openKeys().emplace(next, std::move(k));
    return next;
}

const OpenKey* findKey(RegKey h) {
    auto it = openKeys().find(h);
    return it == openKeys().end() ? nullptr : &it->second;
}

// An error as the console's runtime raises it; reported through HandleError with the operation's tag.
struct RegFailure {
    ErrInfo info;
};

SettingsStore& store() {
    SettingsStore* s = platform().settings.get();
    if (!s)
        throw RegFailure{{91, QStringLiteral("Object variable or With block variable not set"), 0}};
    return *s;
}

// Runs one step of an operation; an unexpected failure is reported with the tag and the operation goes on.
template <class F> void step(const char* tag, F&& f) {
    try {
        f();
    } catch (const RegFailure& e) {
        HandleError(QString::fromLatin1(tag), e.info);
    } catch (const std::exception& e) {
        HandleError(QString::fromLatin1(tag), errInfo(e));
    }
}

long writeThrough(const OpenKey& k, const QString& name, const RegValue& v) {
    if (!k.writable) {
        qWarning().noquote()
            << QStringLiteral("Tallyvane: %1 was opened read-only; %2 was not written").arg(k.path, name);
        return REG_ACCESS_DENIED;
    }
    return store().setValue(k.root, k.path, name, v);
}

// The text of a value as its conversion to a string gives it.
QString toText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

[[noreturn]] void typeMismatch() {
    throw RegFailure{{13, QStringLiteral("Type mismatch"), 0}};
}
[[noreturn]] void overflow() {
    throw RegFailure{{6, QStringLiteral("Overflow"), 0}};
}

int32_t fromDouble(double d) {
    if (!std::isfinite(d))
        overflow();
    const double r = std::nearbyint(d); // halves to the even neighbour
    if (r < -2147483648.0 || r > 2147483647.0)
        overflow();
    return int32_t(r);
}

// The value converted to a 32-bit integer as the console's conversion does it: numbers round half to even,
// texts may be decimal or "&H" hexadecimal, anything else is a type mismatch.
int32_t toLong(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::Int:
        return v.toInt();
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong x = v.toLongLong(&ok);
        if (!ok || (v.typeId() == QMetaType::ULongLong && v.toULongLong() > 2147483647ull) || x < INT32_MIN ||
            x > INT32_MAX)
            overflow();
        return int32_t(x);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        if (s.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
            bool ok = false;
            const qulonglong x = s.mid(2).toULongLong(&ok, 16);
            if (!ok)
                typeMismatch();
            if (x > 0xFFFFFFFFull)
                overflow();
            return int32_t(uint32_t(x)); // up to 8 digits, as a signed 32-bit pattern
        }
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok)
            typeMismatch();
        return fromDouble(d);
    }
    default:
        typeMismatch();
    }
}

} // namespace

void clsReg::UpdateRegStringValue(RegKey hKey, const QString& valueName, const QString& text) {
    step("CR:1", [&] {
        const OpenKey* k = findKey(hKey);
        if (!k)
            return; // a closed handle is refused; nobody looks at the status
        writeThrough(*k, valueName, RegValue{RegType::String, text, 0});
    });
}

QString clsReg::QueryRegStringValue(RegKey hKey, const QString& valueName) {
    QString result;
    step("CR:2", [&] {
        const OpenKey* k = findKey(hKey);
        if (!k)
            return;
        RegValue v;
        if (store().queryValue(k->root, k->path, valueName, v) != REG_OK)
            return;
        // The value's type is not examined: a number comes back as its four bytes up to the first null.
        QString text;
        qsizetype bytes = 0;
        if (v.type == RegType::String) {
            text = v.text;
            bytes = v.text.toUtf8().size() + 1;
        } else if (v.type == RegType::DWord) {
            for (int i = 0; i < 4; ++i)
                text += QChar(char16_t((v.dword >> (8 * i)) & 0xFF));
            bytes = 4;
        }
        if (bytes < 1 || bytes >= kStringBufferBytes)
            return;
        const qsizetype nul = text.indexOf(QChar(0));
        result = nul < 0 ? text : text.left(nul);
    });
    return result;
}

void clsReg::OpenCreateRegistryKey(RegRoot root, const QString& keyPath, RegKey& hKey) {
    step("CR:5", [&] {
        SettingsStore& s = store();
        if (s.keyExists(root, keyPath)) {
            // Open with all access; where that is refused, for reading only. Writes through a read-only key
            // fail without a word, as the callers expect.
            hKey = addKey(OpenKey{root, keyPath, s.writable(root)});
            return;
        }
        hKey = s.createKey(root, keyPath) == REG_OK ? addKey(OpenKey{root, keyPath, true}) : 0;
    });
}

void clsReg::CloseRegKey(RegKey hKey) {
    step("CR:6", [&] { openKeys().erase(hKey); });
}

long clsReg::QueryValueEx(RegKey hKey, const QString& valueName, QVariant& value) {
    const OpenKey* k = findKey(hKey);
    SettingsStore* s = platform().settings.get();
    if (!k || !s)
        return REG_INVALID_HANDLE;
    RegValue v;
    const long status = s->queryValue(k->root, k->path, valueName, v);
    if (status != REG_OK)
        return status;
    switch (v.type) {
    case RegType::String:
        value = v.text;
        return REG_OK;
    case RegType::DWord:
        value = int(int32_t(v.dword));
        return REG_OK;
    case RegType::None:
        break;
    }
    return -1;
}

long clsReg::SetValueEx(RegKey hKey, const QString& valueName, long type, const QVariant& value) {
    if (type != REG_SZ && type != REG_DWORD)
        return REG_OK;
    // A value that cannot be converted is reported and nothing is written; the caller is told it failed rather
    // than getting the success status of a write that never happened.
    long status = REG_INVALID_PARAMETER;
    step("CR:7", [&] {
        const OpenKey* k = findKey(hKey);
        if (!k) {
            status = REG_INVALID_HANDLE;
            return;
        }
        const RegValue v = type == REG_SZ ? RegValue{RegType::String, toText(value), 0}
                                          : RegValue{RegType::DWord, QString(), uint32_t(toLong(value))};
        status = writeThrough(*k, valueName, v);
    });
    return status;
}

} // namespace tv
