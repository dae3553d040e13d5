#include "platform/SettingsStore.h"
#include "platform/Db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QDebug>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <cerrno>
#include <cctype>

namespace tv {

namespace {

const QString kFileName = QStringLiteral("registry.ini");

// --- permissions --------------------------------------------------------------------------------------------

// A missing folder is writable when the nearest folder that exists above it is (it is created on first write).
bool dirCreatableOrWritable(const QString& dir) {
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    for (;;) {
        QFileInfo fi(d);
        if (fi.exists())
            return fi.isDir() && db::folderWritable(d);
        const QString up = fi.absolutePath();
        if (up == d)
            return false;
        d = up;
    }
}

// A missing file is created; an existing one must be a plain file that can be written.
bool fileWritable(const QString& path) {
    if (!QFileInfo::exists(path))
        return true;
    return QFileInfo(path).isFile() && !db::fileReadOnly(path);
}

// --- the file format ----------------------------------------------------------------------------------------
//
//   [Software\Tallyvane\Settings]
//   FirstRun=sz:0
//   MaxSize=dword:2097152
//
// A section is a key path, a value's name comes before the first '='. Values and names escape backslashes and
// control characters (\\ \n \r \t \xHHHH), key names escape with %HHHH, so every text round-trips. Reading is
// lenient with a hand-edited file: an unknown escape stays as written. Lines this reader does not understand
// (comments, other value types) are kept as they are when the file is rewritten.

QString hex4(QChar c) {
    return QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

QString escapeText(const QString& s, const QString& special) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f || special.contains(c))
            out += QStringLiteral("\\x") + hex4(c);
        else
            out += c;
    }
    return out;
}

bool isHex4(QStringView s) {
    if (s.size() != 4)
        return false;
    for (QChar c : s)
        if (!isxdigit(c.toLatin1()))
            return false;
    return true;
}

QString unescapeText(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QChar n = i + 1 < s.size() ? s[i + 1] : QChar();
        if (c != QLatin1Char('\\') || n.isNull()) {
            out += c;
            continue;
        }
        if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('x') && isHex4(s.mid(i + 2, 4))) {
            out += QChar(char16_t(s.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 4;
        } else {
            out += c; // not an escape of ours: keep the backslash
            continue;
        }
        ++i;
    }
    return out;
}

// Key names cannot hold a backslash (it separates them); anything that would end the section line is escaped.
QString escapeKeyName(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('%') || c == QLatin1Char('[') ||
            c == QLatin1Char(']'))
            out += QLatin1Char('%') + hex4(c);
        else
            out += c;
    }
    return out;
}

QString unescapeKeyName(QStringView s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('%') && isHex4(s.mid(i + 1, 4))) {
            out += QChar(char16_t(s.mid(i + 1, 4).toUInt(nullptr, 16)));
            i += 4;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Key paths compare without case and without empty components ("A\\B\" is "A\B").
QStringList splitKey(const QString& key) {
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}
QString foldKey(const QString& key) {
    return splitKey(key).join(QLatin1Char('\\')).toCaseFolded();
}
bool isSameOrBelow(const QString& folded, const QString& ancestorFolded) {
    return folded == ancestorFolded || folded.startsWith(ancestorFolded + QLatin1Char('\\'));
}

struct Entry {
    QString name;
    RegValue value;     // type None: a value type this reader does not know, rewritten from raw
    QString raw;        // the line as read
    bool isRaw = false; // a comment or a line that is not a value
};

struct Section {
    QString path; // as first written
    std::deque<Entry> entries;
};

struct Document {
    QStringList preamble; // lines before the first section
    std::deque<Section> sections;

    Section* find(const QString& key) {
        const QString f = foldKey(key);
        for (auto& s : sections)
            if (foldKey(s.path) == f)
                return &s;
        return nullptr;
    }
    Section& section(const QString& key) {
        if (Section* s = find(key))
            return *s;
        sections.push_back(Section{splitKey(key).join(QLatin1Char('\\')), {}});
        return sections.back();
    }
    // A key exists when it has a section or any key below it has one.
    bool exists(const QString& key) {
        const QString f = foldKey(key);
        if (f.isEmpty())
            return true;
        for (auto& s : sections)
            if (isSameOrBelow(foldKey(s.path), f))
                return true;
        return false;
    }
    // Creates the key and every key above it, as the registry does.
    Section& ensure(const QString& key) {
        const QStringList parts = splitKey(key);
        for (qsizetype n = 1; n < parts.size(); ++n)
            section(parts.mid(0, n).join(QLatin1Char('\\')));
        return section(key);
    }
};

Entry* findValue(Section& s, const QString& name) {
    const QString f = name.toCaseFolded();
    for (auto& e : s.entries)
        if (!e.isRaw && e.name.toCaseFolded() == f)
            return &e;
    return nullptr;
}

bool parseValue(QStringView rest, RegValue& v) {
    // Blanks before the type are allowed; the text after "sz:" is kept exactly.
    qsizetype start = 0;
    while (start < rest.size() && (rest[start] == QLatin1Char(' ') || rest[start] == QLatin1Char('\t')))
        ++start;
    const QStringView body = rest.mid(start);
    if (body.startsWith(QLatin1String("sz:"), Qt::CaseInsensitive)) {
        v.type = RegType::String;
        v.text = unescapeText(body.mid(3));
        return true;
    }
    if (body.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QStringView n = body.mid(6).trimmed();
        bool ok = false;
        const qulonglong x = n.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? n.mid(2).toULongLong(&ok, 16)
                                                                                    : n.toULongLong(&ok, 10);
        if (!ok || x > 0xFFFFFFFFull)
            return false;
        v.type = RegType::DWord;
        v.dword = uint32_t(x);
        return true;
    }
    return false;
}

Document parse(const QByteArray& data) {
    Document doc;
    Section* cur = nullptr;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            QStringList parts;
            for (const QString& p : splitKey(t.mid(1, t.size() - 2)))
                parts << unescapeKeyName(p);
            cur = &doc.section(parts.join(QLatin1Char('\\')));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment = t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
        if (!cur) {
            doc.preamble << line;
        } else if (comment || eq < 0) {
            cur->entries.push_back(Entry{QString(), {}, line, true});
        } else {
            Entry e{unescapeText(QStringView(line).left(eq).trimmed()), {}, line, false};
            if (!parseValue(QStringView(line).mid(eq + 1), e.value))
                e.value = RegValue{};
            if (Entry* old = findValue(*cur, e.name)) {
                old->value = e.value; // a repeated name: the later line holds
                old->raw = e.raw;
            } else {
                cur->entries.push_back(e);
            }
        }
    }
    return doc;
}

QString valueName(const QString& name) {
    // '=' ends the name; a leading ';', '#' or '[' and blanks at either end would read back as something else.
    QString out = escapeText(name, QStringLiteral("="));
    if (!out.isEmpty() && QStringLiteral(" ;#[").contains(out.front()))
        out = QStringLiteral("\\x") + hex4(out.front()) + out.mid(1);
    if (out.endsWith(QLatin1Char(' ')))
        out = out.left(out.size() - 1) + QStringLiteral("\\x0020");
    return out;
}

QByteArray serialize(const Document& doc) {
    QString out;
    for (const auto& l : doc.preamble)
        out += l + QLatin1Char('\n');
    for (const auto& s : doc.sections) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        QStringList parts;
        for (const QString& p : splitKey(s.path))
            parts << escapeKeyName(p);
        out += QLatin1Char('[') + parts.join(QLatin1Char('\\')) + QStringLiteral("]\n");
        for (const auto& e : s.entries) {
            if (e.isRaw || e.value.type == RegType::None)
                out += e.raw;
            else if (e.value.type == RegType::String)
                out += valueName(e.name) + QStringLiteral("=sz:") + escapeText(e.value.text, QString());
            else
                out += valueName(e.name) + QStringLiteral("=dword:") + QString::number(e.value.dword);
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

QString withSlash(QString dir) {
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Holds an exclusive lock on the root folder while a change is read, made and written, so two programs writing
// the same root do not lose each other's changes.
class DirLock {
public:
    explicit DirLock(const QString& dir) {
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~DirLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_ = -1;
};

const char* rootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? "machine" : "user";
}

} // namespace

FileSettingsStore::FileSettingsStore(const QString& machineDir, const QString& userDir)
    : machineDir_(withSlash(machineDir)), userDir_(withSlash(userDir)) {}

QString FileSettingsStore::defaultMachineDir() {
    const QString env = qEnvironmentVariable("TALLYVANE_MACHINE_DIR");
    return withSlash(env.isEmpty() ? QStringLiteral("/etc/tallyvane") : env);
}

QString FileSettingsStore::defaultUserDir() {
    const QString env = qEnvironmentVariable("TALLYVANE_USER_DIR");
    if (!env.isEmpty())
        return withSlash(env);
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) // relative values are to be ignored
        base = QDir::homePath() + QStringLiteral("/.config");
    return withSlash(base) + QStringLiteral("tallyvane/");
}

QString FileSettingsStore::fileOf(RegRoot root) const {
    return (root == RegRoot::LocalMachine ? machineDir_ : userDir_) + kFileName;
}

namespace {

// Reads a root's file. False when it exists but cannot be read: then it must not be replaced either.
bool load(const QString& file, Document& doc) {
    QFile f(file);
    if (!f.exists()) {
        doc = Document{};
        return true;
    }
    if (!f.open(QIODevice::ReadOnly))
        return false;
    doc = parse(f.readAll());
    return true;
}

} // namespace

bool FileSettingsStore::writable(RegRoot root) {
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    if (!QFileInfo::exists(dir))
        return dirCreatableOrWritable(dir);
    return db::folderWritable(dir) && fileWritable(fileOf(root));
}

bool FileSettingsStore::keyExists(RegRoot root, const QString& key) {
    Document doc;
    if (!load(fileOf(root), doc))
        return false;
    return doc.exists(key);
}

long FileSettingsStore::queryValue(RegRoot root, const QString& key, const QString& name, RegValue& out) {
    Document doc;
    if (!load(fileOf(root), doc))
        return REG_ACCESS_DENIED;
    Section* s = doc.find(key);
    if (!s)
        return REG_NOT_FOUND;
    Entry* e = findValue(*s, name);
    if (!e)
        return REG_NOT_FOUND;
    out = e->value;
    return REG_OK;
}

namespace {

// Reads, changes and atomically replaces a root's file. The change returns a status; the file is written only
// when it returns REG_OK and says it changed something.
template <class Change>
long modify(const QString& dir, const QString& file, RegRoot root, bool canWrite, const QString& what, Change change) {
    auto deny = [&](const QString& why) {
        qWarning().noquote() << QStringLiteral("Tallyvane: cannot change the %1 settings (%2) in %3: %4")
                                    .arg(QLatin1String(rootName(root)), what, file, why);
        return REG_ACCESS_DENIED;
    };
    if (!canWrite)
        return deny(QStringLiteral("the folder or file is read-only"));
    if (!QDir().mkpath(dir))
        return deny(QStringLiteral("the folder cannot be created"));
    DirLock lock(dir);
    Document doc;
    if (!load(file, doc))
        return deny(QStringLiteral("the file cannot be read"));
    bool changed = false;
    const long status = change(doc, changed);
    if (status != REG_OK || !changed)
        return status;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return deny(f.errorString());
    const QByteArray data = serialize(doc);
    if (f.write(data) != data.size() || !f.commit())
        return deny(f.errorString());
    return REG_OK;
}

QString describe(const QString& key, const QString& name = QString()) {
    return name.isNull() ? key : key + QStringLiteral(" / ") + name;
}

} // namespace

long FileSettingsStore::createKey(RegRoot root, const QString& key) {
    {
        Document doc;
        if (load(fileOf(root), doc) && doc.exists(key))
            return REG_OK; // opening an existing key needs no write
    }
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    return modify(dir, fileOf(root), root, writable(root), describe(key), [&](Document& doc, bool& changed) {
        if (splitKey(key).isEmpty())
            return REG_OK;
        if (!doc.find(key)) {
            doc.ensure(key);
            changed = true;
        }
        return REG_OK;
    });
}

long FileSettingsStore::setValue(RegRoot root, const QString& key, const QString& name, const RegValue& value) {
    if (value.type != RegType::String && value.type != RegType::DWord)
        return 87; // the registry's "invalid parameter": only the two value types are stored
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    return modify(dir, fileOf(root), root, writable(root), describe(key, name), [&](Document& doc, bool& changed) {
        // Writing through a key path creates the key, so a caller never needs a separate step.
        Section& s = doc.ensure(key);
        if (Entry* e = findValue(s, name)) {
            e->value = value; // the name keeps the spelling it was first written with
        } else {
            s.entries.push_back(Entry{name, value, QString(), false});
        }
        changed = true;
        return REG_OK;
    });
}

long FileSettingsStore::deleteKey(RegRoot root, const QString& key) {
    const QString f = foldKey(key);
    if (f.isEmpty())
        return REG_ACCESS_DENIED; // the root itself cannot be deleted
    {
        Document doc;
        if (load(fileOf(root), doc) && !doc.exists(key))
            return REG_NOT_FOUND;
    }
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    return modify(dir, fileOf(root), root, writable(root), describe(key), [&](Document& doc, bool& changed) {
        if (!doc.exists(key))
            return REG_NOT_FOUND;
        std::erase_if(doc.sections, [&](const Section& s) { return isSameOrBelow(foldKey(s.path), f); });
        changed = true;
        return REG_OK;
    });
}

} // namespace tv
