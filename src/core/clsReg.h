#pragma once
// The registry helper the console's screens use: open or create a key, read and write its text and 32-bit
// values, close it. Keys live in the platform's settings store.
#include "platform/SettingsStore.h"

#include <QString>
#include <QVariant>
#include <cstdint>

namespace tv {

constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;
constexpr long REG_SZ = 1;
constexpr long REG_DWORD = 4;

// A key handle; 0 is no key.
using RegKey = int32_t;

// Stateless: every instance shares the table of open keys, so a handle from one instance works in another.
class clsReg {
public:
    // Writes a REG_SZ value. A key that could only be opened for reading ignores the write.
    void UpdateRegStringValue(RegKey hKey, const QString& valueName, const QString& text);
    // A REG_SZ value's text up to its first null; "" when absent, empty, or 2048 bytes or more with its null.
    QString QueryRegStringValue(RegKey hKey, const QString& valueName);
    // Opens the key for writing, else for reading when this user may not write the root, else creates it.
    // hKey is 0 when the key could be neither opened nor created.
    void OpenCreateRegistryKey(RegRoot root, const QString& keyPath, RegKey& hKey);
    void CloseRegKey(RegKey hKey);
    // The value as text (REG_SZ) or int (REG_DWORD). A failure leaves value unchanged and returns the status:
    // the store's, 6 for a handle that is not open, -1 for another value type.
    long QueryValueEx(RegKey hKey, const QString& valueName, QVariant& value);
    // Writes value as REG_SZ (type 1) or REG_DWORD (type 4) and returns the status; other types write nothing
    // and return 0.
    long SetValueEx(RegKey hKey, const QString& valueName, long type, const QVariant& value);
};

} // namespace tv
