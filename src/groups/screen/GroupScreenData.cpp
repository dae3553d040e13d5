/*
 * Reads and writes the data behind the group management screen: group names, a group's members,
 * and the group type and update switch kept in the machine's StartUp row. The two list readers
 * return the rows they got together with the first error, so a caller can show a partial list and
 * still report the failure. ReadGroupType and the two store functions find their row through
 * MachineRowName, and must go on sharing it to meet the same row. TextsForGroupType uses no
 * database and turns a group type into the screen's captions and tips.
 */
#include "groups/screen/GroupScreenData.h"
#include "core/HandleError.h"
#include "core/StartUpSettings.h"
#include "core/Translator.h"
#include "groups/GroupCommands.h"

#include <QSet>

namespace tv::groups {

GroupListRead ReadGroupList(db::Connection& c) {
    static const char* const queries[] = {
        "Select GroupName from CustomGroups where GroupName not like '%<Special>%' and GroupName not like "
        "'%<Users>%' order by GroupName",
        "Select Distinct GroupName from GlobalGroups where GroupName not like '<Users>%' order by GroupName"};
    GroupListRead out;
    // Each query gives every name once (a unique index, Distinct): only the second can repeat a name of the
    // first, which is then listed once.
    QSet<QString> customKeys;
    // Custom groups come first and global groups after them, each part sorted by name, so the
    // whole list is not in one alphabetical order.
    for (int q = 0; q < 2; ++q) {
        KeepFirstError(out.firstError, [&] {
            for (db::Recordset rs = c.query(QString::fromLatin1(queries[q])); !rs.eof(); rs.moveNext()) {
                if (rs.isNull(0))
                    continue;
                std::optional<GroupItem> item = GroupListItem(rs.getText(0));
                if (!item)
                    continue;
                if (q == 0) {
                    customKeys.insert(item->key);
                } else if (customKeys.contains(item->key)) {
                    // An error already kept from an earlier row or query wins over the repeated
                    // name. The repeat is skipped either way.
                    if (!out.firstError)
                        out.firstError = KeyNotUniqueError();
                    continue;
                }
                out.items.append(std::move(*item));
            }
        });
    }
    return out;
}

MemberRead ReadGroupMembers(db::Connection& c, const QString& groupKey) {
    MemberRead out;
    KeepFirstError(out.firstError, [&] {
        db::Command cmd(c, QStringLiteral("Select UserName from relation where GroupName = ? order by UserName"));
        cmd.bind(0, TrimTrailingBlanks(groupKey));
        for (db::Recordset rs = cmd.query(); !rs.eof(); rs.moveNext()) {
            if (rs.isNull(0))
                continue;
            const QString name = rs.getText(0);
            // The placeholder row of a custom group created empty.
            if (TrimTrailingBlanks(name) == QLatin1String("Null"))
                continue;
            out.names.append(TrimBlanks(name));
        }
    });
    return out;
}

// Throws when the machine has no StartUp row. The number is returned as stored, without a check
// that it is 0, 1 or 2; SetupInfo leaves that to selectGroupType.
int ReadGroupType(db::Connection& c, const QString& machineName) {
    db::Command cmd(c, QStringLiteral("Select GType from StartUp where MName=?"));
    cmd.bind(0, MachineRowName(machineName));
    db::Recordset rs = cmd.query();
    if (rs.eof())
        throw db::noCurrentRowError();
    return ValueToInt16(rs.value(0));
}

// Only updates: for a machine without a StartUp row nothing is stored and no row is added.
void StoreGroupType(db::Connection& c, const QString& machineName, int groupType) {
    db::Command cmd(c, QStringLiteral("Update StartUp set GType = ") + QString::number(groupType) +
                           QStringLiteral(" where MName=?"));
    cmd.bind(0, MachineRowName(machineName));
    cmd.execute();
}

void StoreGroupSync(db::Connection& c, const QString& machineName, bool updateAtStartUp) {
    db::Command cmd(c, updateAtStartUp ? QStringLiteral("Update StartUp set GroupSync = '1' where MName=?")
                                       : QStringLiteral("Update StartUp set GroupSync = '0' where MName=?"));
    cmd.bind(0, MachineRowName(machineName));
    cmd.execute();
}

std::optional<GroupTypeTexts> TextsForGroupType(int groupType, const QString& language, const MessageTable& messages) {
    // Captions double the ampersand because Qt button text takes a single one as the mark of a
    // shortcut key; tips show their text as it is and have one.
    static const char* const english[3][5] = {
        {"Update Global Groups", "Update Global Groups from Domain", "Rebuild Global Groups",
         "Rebuild all Global Groups from Domain", "Update Global Groups on Startup"},
        {"Update Local Groups", "Update Local Groups from Machine", "Rebuild Local Groups",
         "Rebuild all Local Groups from Machine", "Update Local Groups on Startup"},
        {"Update Global && Local Groups", "Update Global & Local Groups from Domain and Machine",
         "Rebuild Global && Local Groups", "Rebuild all Global & Local Groups from Domain and Machine",
         "Update Global && Local Groups on Startup"}};
    static const char* const typeTexts[3] = {"Global", "Local", "Global and Local"};
    if (groupType < 0 || groupType > 2)
        return std::nullopt;
    const bool inEnglish = language == QLatin1String("English");
    QString t[5];
    // Each type has five consecutive messages in the order of the English table: type 1 uses 150
    // to 154, so its rebuild caption (i = 2) is 145 + 5 + 2 = 152. The type text below stays
    // English in every language.
    for (int i = 0; i < 5; ++i)
        t[i] = inEnglish ? QString::fromLatin1(english[groupType][i]) : messages.value(145 + 5 * groupType + i);
    return GroupTypeTexts{t[0], t[1], t[2], t[3], t[4], QString::fromLatin1(typeTexts[groupType])};
}

} // namespace tv::groups
