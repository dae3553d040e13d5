#pragma once
// The console's settings store: keys under two roots, each value typed as text (REG_SZ) or 32-bit number (REG_DWORD).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace tv {

enum class RegRoot : uint32_t { CurrentUser = 0x80000001u, LocalMachine = 0x80000002u };
enum class RegType : int { None = 0, String = 1, DWord = 4 };

// The status numbers the callers compare with.
constexpr long REG_OK = 0;
constexpr long REG_NOT_FOUND = 2;
constexpr long REG_ACCESS_DENIED = 5;

struct RegValue {
    RegType type = RegType::None;
    QString text;
    uint32_t dword = 0;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Key paths use backslashes ("Software\Tallyvane\Settings"); keys and value names ignore case.
    virtual bool keyExists(RegRoot root, const QString& key) = 0;
    virtual long createKey(RegRoot root, const QString& key) = 0;
    virtual bool writable(RegRoot root) = 0;
    virtual long queryValue(RegRoot root, const QString& key, const QString& name, RegValue& out) = 0;
    virtual long setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) = 0;
    virtual long deleteKey(RegRoot root, const QString& key) = 0; // with its subkeys
};

// One INI-style file per root: machine root /etc/tallyvane/, user root $XDG_CONFIG_HOME/tallyvane/,
// overridden by TALLYVANE_MACHINE_DIR / TALLYVANE_USER_DIR. Writes replace the file atomically; a root that
// cannot be written makes writes return REG_ACCESS_DENIED and log one line.
namespace settingsfile {
struct Document;
}

class FileSettingsStore : public SettingsStore {
public:
    FileSettingsStore(const QString& machineDir, const QString& userDir);
    ~FileSettingsStore() override;
    static QString defaultMachineDir();
    static QString defaultUserDir();

    bool keyExists(RegRoot root, const QString& key) override;
    long createKey(RegRoot root, const QString& key) override;
    bool writable(RegRoot root) override;
    long queryValue(RegRoot root, const QString& key, const QString& name, RegValue& out) override;
    long setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) override;
    long deleteKey(RegRoot root, const QString& key) override;

    QString fileOf(RegRoot root) const;
    // How many times a root's file has been read: once, and again only after it changed.
    int reads() const { return reads_; }

private:
    struct Cached;
    Cached& cacheOf(RegRoot root);
    settingsfile::Document* load(RegRoot root);
    void forget(RegRoot root);
    static QString describe(const QString& key, const QString& name = QString());
    template <class Change> long modify(RegRoot root, const QString& what, Change change);

    QString machineDir_, userDir_;
    std::unique_ptr<Cached> cache_[2]; // machine, user
    int reads_ = 0;
};

} // namespace tv
