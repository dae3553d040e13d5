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

#include <QHash>
#include <QSet>
#include <deque>
#include <vector>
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

} // namespace

namespace settingsfile {

// A line as read is kept as its bytes: only a value that is written is set down anew, so everything else (a
// value that is not UTF-8, a comment, a type this reader does not know) stays exactly as it was.
struct Entry {
    QString name;
    RegValue value;     // type None: a value type this reader does not know, rewritten from raw
    QByteArray raw;     // the line as read; empty for a value written since
    bool isRaw = false; // a comment or a line that is not a value
};

struct Section {
    QString path;       // as first written
    QByteArray rawHead; // the section line as read
    std::vector<Entry> entries;
    QHash<QString, qsizetype> byName; // folded value name -> entry
};

struct Document {
    std::vector<QByteArray> preamble; // lines before the first section
    std::deque<Section> sections;
    QHash<QString, qsizetype> byPath; // folded key -> section
    QSet<QString> keys;               // every folded key with a section and every key above one

    void indexKey(const QString& folded) {
        QString k = folded;
        while (!k.isEmpty() && !keys.contains(k)) {
            keys.insert(k);
            const qsizetype cut = k.lastIndexOf(QLatin1Char('\\'));
            k = cut < 0 ? QString() : k.left(cut);
        }
    }
    void reindex() {
        byPath.clear();
        keys.clear();
        for (qsizetype i = 0; i < qsizetype(sections.size()); ++i) {
            const QString f = foldKey(sections[size_t(i)].path);
            byPath.insert(f, i);
            indexKey(f);
        }
    }
    Section* find(const QString& key) {
        const auto it = byPath.constFind(foldKey(key));
        return it == byPath.constEnd() ? nullptr : &sections[size_t(*it)];
    }
    Section& section(const QString& key, const QByteArray& rawHead = QByteArray()) {
        if (Section* s = find(key))
            return *s;
        const QString path = splitKey(key).join(QLatin1Char('\\'));
        sections.push_back(Section{path, rawHead, {}, {}});
        const QString f = foldKey(path);
        byPath.insert(f, qsizetype(sections.size()) - 1);
        indexKey(f);
        return sections.back();
    }
    // A key exists when it has a section or any key below it has one.
    bool exists(const QString& key) {
        const QString f = foldKey(key);
        return f.isEmpty() || keys.contains(f);
    }
    // Creates the key and every key above it: a key never stands without its parents.
    Section& ensure(const QString& key) {
        const QStringList parts = splitKey(key);
        for (qsizetype n = 1; n < parts.size(); ++n)
            section(parts.mid(0, n).join(QLatin1Char('\\')));
        return section(key);
    }
};

} // namespace settingsfile

namespace {

using settingsfile::Document;
using settingsfile::Entry;
using settingsfile::Section;

Entry* findValue(Section& s, const QString& name) {
    const auto it = s.byName.constFind(name.toCaseFolded());
    return it == s.byName.constEnd() ? nullptr : &s.entries[size_t(*it)];
}

void addValue(Section& s, Entry e) {
    s.byName.insert(e.name.toCaseFolded(), qsizetype(s.entries.size()));
    s.entries.push_back(std::move(e));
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

// One pass over the file: each line is looked up in the maps, never searched for among the earlier ones.
Document parse(const QByteArray& data) {
    Document doc;
    Section* cur = nullptr;
    qsizetype from = 0;
    while (from <= data.size()) {
        qsizetype nl = data.indexOf('\n', from);
        if (nl < 0)
            nl = data.size();
        QByteArray bytes = data.mid(from, nl - from);
        from = nl + 1;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            QStringList parts;
            for (const QString& p : splitKey(t.mid(1, t.size() - 2)))
                parts << unescapeKeyName(p);
            cur = &doc.section(parts.join(QLatin1Char('\\')), bytes);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const bool comment = t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
        if (!cur) {
            doc.preamble.push_back(bytes);
        } else if (comment || eq < 0) {
            cur->entries.push_back(Entry{QString(), {}, bytes, true});
        } else {
            Entry e{unescapeText(QStringView(line).left(eq).trimmed()), {}, bytes, false};
            if (!parseValue(QStringView(line).mid(eq + 1), e.value))
                e.value = RegValue{};
            if (Entry* old = findValue(*cur, e.name)) {
                old->value = e.value; // a repeated name: the later line holds
                old->raw = e.raw;
            } else {
                addValue(*cur, std::move(e));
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
    QByteArray out;
    for (const auto& l : doc.preamble)
        out += l + '\n';
    for (const auto& s : doc.sections) {
        if (!out.isEmpty())
            out += '\n';
        if (!s.rawHead.isEmpty()) {
            out += s.rawHead;
        } else {
            QStringList parts;
            for (const QString& p : splitKey(s.path))
                parts << escapeKeyName(p);
            out += (QLatin1Char('[') + parts.join(QLatin1Char('\\')) + QLatin1Char(']')).toUtf8();
        }
        out += '\n';
        for (const auto& e : s.entries) {
            if (e.isRaw || !e.raw.isEmpty() || e.value.type == RegType::None)
                out += e.raw;
            else if (e.value.type == RegType::String)
                out += (valueName(e.name) + QStringLiteral("=sz:") + escapeText(e.value.text, QString())).toUtf8();
            else
                out += (valueName(e.name) + QStringLiteral("=dword:") + QString::number(e.value.dword)).toUtf8();
            out += '\n';
        }
    }
    return out;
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

// A root's file as last read, and what identified it then: it is read again only when one of these changed.
struct FileSettingsStore::Cached {
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    Document doc;
};

FileSettingsStore::FileSettingsStore(const QString& machineDir, const QString& userDir)
    : machineDir_(withSlash(machineDir)),
      userDir_(withSlash(userDir)), cache_{std::make_unique<Cached>(), std::make_unique<Cached>()} {}

FileSettingsStore::~FileSettingsStore() = default;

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

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FileSettingsStore::Cached& FileSettingsStore::cacheOf(RegRoot root) {
    return *cache_[root == RegRoot::LocalMachine ? 0 : 1];
}

// The root's document, read again only when the file changed since (another program, or a hand, wrote it).
// nullptr when the file exists but cannot be read: then it must not be replaced either.
settingsfile::Document* FileSettingsStore::load(RegRoot root) {
    Cached& c = cacheOf(root);
    const QString file = fileOf(root);
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return nullptr;
        if (!(c.valid && !c.exists)) {
            c = Cached{};
            c.valid = true;
        }
        return &c.doc;
    }
    if (c.valid && c.exists && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
        sameTime(c.mtime, st.st_mtim) && sameTime(c.ctime, st.st_ctim))
        return &c.doc;
    c.valid = false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    // Identified by the open file, so a replacement between the look and the read is found on the next call.
    struct stat opened {};
    if (::fstat(f.handle(), &opened) != 0)
        return nullptr;
    c.doc = parse(f.readAll());
    ++reads_;
    c.valid = true;
    c.exists = true;
    c.dev = opened.st_dev;
    c.ino = opened.st_ino;
    c.size = opened.st_size;
    c.mtime = opened.st_mtim;
    c.ctime = opened.st_ctim;
    return &c.doc;
}

void FileSettingsStore::forget(RegRoot root) {
    cacheOf(root).valid = false;
}

bool FileSettingsStore::writable(RegRoot root) {
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    if (!QFileInfo::exists(dir))
        return dirCreatableOrWritable(dir);
    return db::folderWritable(dir) && fileWritable(fileOf(root));
}

bool FileSettingsStore::keyExists(RegRoot root, const QString& key) {
    Document* doc = load(root);
    return doc && doc->exists(key);
}

long FileSettingsStore::queryValue(RegRoot root, const QString& key, const QString& name, RegValue& out) {
    Document* doc = load(root);
    if (!doc)
        return REG_ACCESS_DENIED;
    Section* s = doc->find(key);
    if (!s)
        return REG_NOT_FOUND;
    Entry* e = findValue(*s, name);
    if (!e)
        return REG_NOT_FOUND;
    out = e->value;
    return REG_OK;
}

QString FileSettingsStore::describe(const QString& key, const QString& name) {
    return name.isNull() ? key : key + QStringLiteral(" / ") + name;
}

// Reads, changes and atomically replaces a root's file. The change returns a status; the file is written only
// when it returns REG_OK and says it changed something. The change works on the document in memory; when the
// file is not written in the end, that document is read again next time.
template <class Change> long FileSettingsStore::modify(RegRoot root, const QString& what, Change change) {
    const QString dir = root == RegRoot::LocalMachine ? machineDir_ : userDir_;
    const QString file = fileOf(root);
    auto deny = [&](const QString& why) {
        qWarning().noquote() << QStringLiteral("Tallyvane: cannot change the %1 settings (%2) in %3: %4")
                                    .arg(QLatin1String(rootName(root)), what, file, why);
        return REG_ACCESS_DENIED;
    };
    if (!writable(root))
        return deny(QStringLiteral("the folder or file is read-only"));
    if (!QDir().mkpath(dir))
        return deny(QStringLiteral("the folder cannot be created"));
    DirLock lock(dir);
    Document* doc = load(root);
    if (!doc)
        return deny(QStringLiteral("the file cannot be read"));
    bool changed = false;
    const long status = change(*doc, changed);
    if (status != REG_OK || !changed)
        return status;
    forget(root);
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return deny(f.errorString());
    const QByteArray data = serialize(*doc);
    if (f.write(data) != data.size() || !f.commit())
        return deny(f.errorString());
    // What was written is what is held: the file's new identity is taken, not the file read again.
    Cached& c = cacheOf(root);
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && st.st_size == off_t(data.size())) {
        c.valid = true;
        c.exists = true;
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.size = st.st_size;
        c.mtime = st.st_mtim;
        c.ctime = st.st_ctim;
    }
    return REG_OK;
}

long FileSettingsStore::createKey(RegRoot root, const QString& key) {
    if (Document* doc = load(root); doc && doc->exists(key))
        return REG_OK; // opening an existing key needs no write
    return modify(root, describe(key), [&](Document& doc, bool& changed) {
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
        return 87; // "invalid parameter": only the two value types are stored
    return modify(root, describe(key, name), [&](Document& doc, bool& changed) {
        // Writing through a key path creates the key, so a caller never needs a separate step.
        Section& s = doc.ensure(key);
        if (Entry* e = findValue(s, name)) {
            e->value = value; // the name keeps the spelling it was first written with
            e->raw.clear();   // and only this line is set down anew
        } else {
            addValue(s, Entry{name, value, QByteArray(), false});
        }
        changed = true;
        return REG_OK;
    });
}

long FileSettingsStore::deleteKey(RegRoot root, const QString& key) {
    const QString f = foldKey(key);
    if (f.isEmpty())
        return REG_ACCESS_DENIED; // the root itself cannot be deleted
    if (Document* doc = load(root); doc && !doc->exists(key))
        return REG_NOT_FOUND;
    return modify(root, describe(key), [&](Document& doc, bool& changed) {
        if (!doc.exists(key))
            return REG_NOT_FOUND;
        std::erase_if(doc.sections, [&](const Section& s) { return isSameOrBelow(foldKey(s.path), f); });
        doc.reindex();
        changed = true;
        return REG_OK;
    });
}

} // namespace tv
