#include "core/clsSQL.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"

namespace tv {

void clsSQL::CloseConnection() {
    try {
        db::require(conn_).close();
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("CS:1"), e);
    }
    conn_.reset();
}

void clsSQL::CreateConnection(const QString&, const QString& database, const QString&, const QString&, const QString&,
                              const QString& databaseType) {
    conn_ = std::make_shared<db::Connection>();
    try {
        if (databaseType == QLatin1String("Access"))
            conn_->setDataSource(database.isEmpty() ? DBFolder + QStringLiteral("plog.mdb") : database);
        conn_->open();
    } catch (const db::Error& e) {
        HandleError(QStringLiteral("CS:6"), e);
    }
}

bool clsSQL::SQLCheckTable(const QString& name) {
    return TableExistsOn(name, conn_.get(), QStringLiteral("CS:9"));
}

QString clsSQL::FormatAccessString(const QString& text) {
    QString out;
    // Blanks only, as the name's own trim does; other white space stays.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    const QString t = text.mid(b, e - b);
    out.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case '!':
            out += QChar(0x00E6);
            break;
        case '.':
            out += QChar(0x00BA);
            break;
        case '`':
            out += QChar(0x00AA);
            break;
        case '[':
            out += QChar(0x00C6);
            break;
        case ']':
            out += QChar(0x00AC);
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace tv
