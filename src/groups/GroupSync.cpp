/*
 * Reads the machine's local groups and the domain's global groups into memory through classNetAPI,
 * then replaces the synchronised rows of the group tables with them. SyncGroups goes on to the
 * database only when the GroupArray filled by BuildGroupArray is neither abandoned nor carries a
 * failing status. The writes run under one Rewrite object, whose destructor undoes them unless
 * commit ran. The order of the SQL steps matters: old rows go out, enumerated rows come in,
 * CustomRelation is thinned against them, and what is left there is copied back into Relation.
 */
#include "groups/GroupSync.h"
#include "core/Database.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "groups/GroupCommands.h"
#include "groups/classNetAPI.h"
#include "platform/Platform.h"

#include <QSet>
#include <stdexcept>

namespace tv::groups {

namespace {

const QString kTitle = QStringLiteral("Tallyvane");
// The three prefixes are 8 characters long, the blank in two of them included, so a stored name of
// 50 characters keeps 42 of the group's own name.
const QString kLocalPrefix = QStringLiteral("<Local> ");
const QString kGlobalPrefix = QStringLiteral("<Global>");
const QString kUsersPrefix = QStringLiteral("<Users> ");
const QString kLineBreaks = QStringLiteral("\r\n\r\n");

constexpr int kNameWidth = 50;      // GroupName and UserName are Char(50)
// 8 characters of prefix and 41 of the name make 49, which fits the column. Users whose names
// agree in the first 41 characters share one group.
constexpr int kUserGroupWidth = 41; // of a user's name after "<Users> "

QString cut(const QString& s, int n) {
    return CutToWidth(s, n);
}

// Enumerates one kind of group with its members into rows. Returns the first failing status.
long EnumerateKind(classNetAPI& api, bool local, const QString& server, std::vector<GroupRow>& rows) {
    // Entry 0 of the lists that classNetAPI fills is a blank, so both loops below start at 1. A
    // group list ends with its last name, and with no groups it holds only entry 0.
    QStringList list;
    long status = local ? api.fnLocalGroupEnum(server, list) : api.fnGlobalGroupEnum(server, list);
    if (status != netstatus::Success)
        return status;
    // A kind with no groups is an empty result for that kind alone.
    for (qsizetype i = 1; i < list.size(); ++i) {
        QStringList members;
        status = local ? api.fnLocalGroupUsersEnum(server, list.at(i), members)
                       : api.fnGlobalGroupUsersEnum(server, list.at(i), members);
        if (status != netstatus::Success)
            return status;
        GroupRow row;
        row.name = (local ? kLocalPrefix : kGlobalPrefix) + list.at(i);
        // A member list keeps a blank entry after its last name, so the blanks are skipped here;
        // otherwise each group would gain an empty member.
        for (qsizetype j = 1; j < members.size(); ++j)
            if (!members.at(j).isEmpty())
                row.members << members.at(j);
        rows.push_back(std::move(row));
    }
    return netstatus::Success;
}

// Turns the status into a sentence for the operator; a status without a text of its own is shown
// as its number, for example "(1234)".
void ShowEnumerationFailure(long status) {
    QString reason;
    switch (status) {
    case netstatus::LogonFailure:
        reason = Translate(304, QStringLiteral("Your logon does not have access to the Global Groups. Please make "
                                               "sure you are logged on to the domain."));
        break;
    case netstatus::RpcServerUnavailable:
        reason = Translate(305, QStringLiteral("The RPC Server was unavailable."));
        break;
    case netstatus::NotEnoughMemory:
        reason = Translate(896, QStringLiteral("The directory file is larger than 64 MiB and was not read."));
        break;
    case netstatus::AccessDenied:
        reason = Translate(306, QStringLiteral("Access was denied.  Please make sure you are logged on with enough "
                                               "authority to view Global Groups."));
        break;
    default:
        reason = QStringLiteral("(") + QString::number(status) + QStringLiteral(")");
        break;
    }
    prompts().message(Translate(303, QStringLiteral("Global Groups cannot be obtained.")) + QLatin1Char(' ') + reason,
                      Buttons::Ok, Icon::None, kTitle);
}

// Groups whose names hold a NUL character, which no stored name can hold: one message names them all.
void ShowPassedOverGroups(const QStringList& names) {
    if (names.isEmpty())
        return;
    QStringList shown;
    // Taken by value because replace changes the string in place, and the caller's list is const.
    for (QString name : names)
        shown << name.replace(QChar(u'\0'), QStringLiteral("\\0")); // the NUL written as C writes it
    prompts().message(Translate(895, QStringLiteral("These groups were passed over, as their names hold a NUL "
                                                    "character:")) +
                          QStringLiteral("\r\n") + shown.join(QStringLiteral("\r\n")),
                      Buttons::Ok, Icon::None, kTitle);
}

// The 42 characters in the text are the column's 50 less the 8 of the prefix. fullName is the
// uncut name with its prefix, storedName the 50 characters that both groups now share.
void ShowCombinedGroup(const QString& fullName, const QString& storedName) {
    prompts().message(Translate(307, QStringLiteral("The Group:")) + fullName + kLineBreaks +
                          Translate(308, QStringLiteral("Was reduced to 42 characters and combined with:")) +
                          QStringLiteral("  ") + storedName + kLineBreaks +
                          Translate(309, QStringLiteral("This only occurs with groups larger than 42 characters with "
                                                        "other groups that have the same first 42 characters in "
                                                        "their name.")),
                      Buttons::Ok, Icon::None,
                      kTitle + QLatin1Char(' ') +
                          Translate(310, QStringLiteral("found two large groups names with the first 42 characters "
                                                        "of each identical")));
}

// The rewrite's transaction; inside a caller's transaction it is a savepoint of its own.
class Rewrite {
public:
    // Whether a transaction is already running is asked before one is started here, as the answer
    // decides how commit and rollback end it.
    explicit Rewrite(db::Connection& c) : c_(c), nested_(c.inTransaction()) {
        if (nested_)
            c_.execute(QStringLiteral("SAVEPOINT SyncGroups"));
        else
            c_.beginTransaction();
        // Set only after the start succeeded, so that rollback acts only on something that was
        // really opened.
        open_ = true;
    }
    // This is the undo path for every exception in SyncGroups; after a commit, open_ is false and
    // the call does nothing.
    ~Rewrite() { rollback(); }
    void commit() {
        // If this statement throws, open_ is still true and the destructor rolls the rewrite back.
        c_.execute(nested_ ? QStringLiteral("RELEASE SyncGroups") : QStringLiteral("COMMIT"));
        open_ = false;
    }
    void rollback() {
        if (!open_)
            return;
        // Cleared before the statements run, so a rollback that fails is not tried a second time.
        open_ = false;
        try {
            if (nested_) {
                // ROLLBACK TO undoes the changes but leaves the savepoint itself in place; the
                // RELEASE after it takes it away, and the caller's transaction goes on as it was.
                c_.execute(QStringLiteral("ROLLBACK TO SyncGroups"));
                c_.execute(QStringLiteral("RELEASE SyncGroups"));
            } else {
                c_.rollback();
            }
        } catch (const db::Error&) {
            // SQLite may have ended the transaction itself; nothing of ours is left to undo then.
        }
    }

private:
    db::Connection& c_;
    bool nested_;
    // True from a successful start until a commit or the first rollback attempt.
    bool open_ = false;
};

} // namespace

void BuildGroupArray(GroupArray& groups, const Session& session, const QString& pdcName) {
    Trace t(QStringLiteral("PDS:6"));
    // Clears whatever the caller's array held, so an early return leaves no rows of an earlier
    // run.
    groups = GroupArray{};
    // One object serves both kinds: its directory session spans all the calls below, and its list
    // of passed-over names collects from both.
    classNetAPI api;

    // A row without a group type, or none at all, takes the type of a new row: both kinds.
    int groupType = 2;
    // The closed-connection error is thrown inside the block so that it takes the same path as a
    // failing query: read becomes false and the array is abandoned.
    const bool read = t.run([&] {
        if (!session.main || !session.main->isOpen())
            throw db::Error(db::E_CLOSED, QStringLiteral("Operation is not allowed when the object is closed."));
        db::Recordset rs = session.main->query(QStringLiteral("Select GType from StartUp where MName='") +
                                               session.machineKey + QStringLiteral("'"));
        if (!rs.eof() && !rs.isNull(0))
            groupType = rs.value(0).toInt();
    });
    if (!read) {
        groups.abandoned = true;
        return;
    }

    // A copy, because GetServerType takes the name by non-const reference and the session is
    // const.
    QString machine = session.machineName;
    QString serverType;
    // Other failing statuses do not stop here: serverType then stays empty, and the machine counts
    // as no controller.
    if (api.GetServerType(machine, serverType) == netstatus::ServerNotStarted) {
        prompts().message(Translate(311, QStringLiteral("Unable to determine machine type and cannot sync Groups.")),
                          Buttons::Ok, Icon::None, kTitle);
        return;
    }

    // Each kind is gathered apart and moved into groups.rows only after both succeeded. When the
    // global enumeration fails, the local groups already read are dropped with these vectors.
    std::vector<GroupRow> local, global;
    // Local groups are not read on a controller. With GType 1 such a machine yields no rows at
    // all, with GType 2 only the global ones.
    const bool controller = serverType == QLatin1String("PDC") || serverType == QLatin1String("BDC");
    if ((groupType == 1 || groupType == 2) && !controller) {
        groups.status = EnumerateKind(api, true, session.machineName, local);
        if (groups.status != netstatus::Success)
            return;
    }
    if ((groupType == 0 || groupType == 2) && !pdcName.isEmpty()) {
        groups.status = EnumerateKind(api, false, pdcName, global);
        if (groups.status != netstatus::Success)
            return;
    }
    groups.passedOver = api.passedOver();
    groups.rows = std::move(local);
    groups.rows.insert(groups.rows.end(), std::make_move_iterator(global.begin()),
                       std::make_move_iterator(global.end()));
    t.set(QStringLiteral("PDS:6.120"));
}

void SyncGroups(db::Connection& connection, const Session& session, const QString& pdcName, SyncMode mode) {
    Trace t(QStringLiteral("PDS:5"));
    GroupArray groups;
    BuildGroupArray(groups, session, pdcName);
    if (groups.abandoned)
        return;

    // Every member found gets a group of its own, except machine accounts (names ending in "$").
    QStringList users;
    // Exact comparison of the trimmed names, so a user who belongs to ten groups is taken once.
    // Machine accounts are entered too, which spares them a second look.
    QSet<QString> seen;
    for (const GroupRow& row : groups.rows)
        for (const QString& member : row.members) {
            const QString name = member.trimmed();
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            if (!name.endsWith(QLatin1Char('$')))
                users << name;
        }

    t.set(QStringLiteral("PDS:5.10"));
    // Tested before the transaction begins, so a failed enumeration leaves the tables as they
    // were. The rows are empty in that case, and the loop above collected nobody.
    if (groups.status != netstatus::Success) {
        ShowEnumerationFailure(groups.status);
        return;
    }

    t.set(QStringLiteral("PDS:5.15"));
    // The flags follow the rows found, not GType. A kind that was asked for but returned no groups
    // keeps its old rows, since every delete and restore of that kind depends on its flag.
    bool globalFlag = false, localFlag = false;
    for (const GroupRow& row : groups.rows) {
        globalFlag = globalFlag || row.name.startsWith(kGlobalPrefix);
        localFlag = localFlag || row.name.startsWith(QStringLiteral("<Local>"));
    }

    t.set(QStringLiteral("PDS:5.20"));
    // Groups that were combined with another by the cut; told once the rewrite has been kept.
    std::vector<std::pair<QString, QString>> combined;
    try {
        // Declared before the prepared commands, so when an exception leaves this block they are
        // destroyed first and the rollback runs after them.
        Rewrite rewrite(connection);

        auto exec = [&](const QString& tag, const QString& sql) {
            // The tag is set before the statement runs, so that HandleError reports the step that
            // failed.
            t.set(tag);
            connection.execute(sql);
        };
        // Each insert is prepared once for all its rows. A row that a unique index refuses is passed over; any
        // other failure ends the rewrite.
        db::Command addGroup(connection, QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"));
        db::Command addMember(connection, QStringLiteral("Insert into relation (GroupName,UserName) Values (?,?)"));
        // Returns false when the row was refused as a duplicate. SQLite undoes only the refused
        // statement, so the transaction can go on with the next row.
        auto insert = [&](const QString& tag, db::Command& c) {
            t.set(tag);
            try {
                c.execute();
                return true;
            } catch (const db::Error& e) {
                if (!IsUniqueRefusal(e))
                    throw;
                return false;
            }
        };

        // Must come before the deletes below: the subquery finds the synchronised groups through
        // GlobalGroups, and once their rows are gone it would match nothing.
        if (mode == SyncMode::Rebuild) {
            // Hand-made memberships of the synchronised groups of the kinds that are rewritten now.
            const QString handMade = QStringLiteral("Delete from CustomRelation where GroupName in (select GroupName "
                                                    "from GlobalGroups where GroupName Like ");
            if (globalFlag)
                exec(QStringLiteral("PDS:5.20"), handMade + QStringLiteral("'<Global>%')"));
            if (localFlag)
                exec(QStringLiteral("PDS:5.32"), handMade + QStringLiteral("'<Local>%')"));
        }
        if (globalFlag) {
            exec(QStringLiteral("PDS:5.20"), QStringLiteral("Delete from Relation WHERE GroupName Like '<Global>%'"));
            exec(QStringLiteral("PDS:5.20"),
                 QStringLiteral("Delete from GlobalGroups WHERE GroupName Like '<Global>%'"));
        }
        if (localFlag) {
            exec(QStringLiteral("PDS:5.32"), QStringLiteral("Delete from Relation WHERE GroupName Like '<Local>%'"));
            exec(QStringLiteral("PDS:5.35"),
                 QStringLiteral("Delete from GlobalGroups WHERE GroupName Like '<Local>%'"));
        }
        // No flag guards these two deletes, because the "<Users>" groups are drawn from the
        // members of both kinds and are built anew as a whole.
        exec(QStringLiteral("PDS:5.38"), QStringLiteral("Delete from Relation WHERE GroupName Like '<Users>%'"));
        exec(QStringLiteral("PDS:5.41"), QStringLiteral("Delete from GlobalGroups WHERE GroupName Like '<Users>%'"));

        for (const GroupRow& row : groups.rows) {
            // A global group name of 45 characters makes 53 with its prefix and loses its last 3
            // here.
            const QString stored = cut(row.name, kNameWidth);
            addGroup.bind(0, stored);
            // A refusal means an earlier row already took the same 50 characters. The members are
            // still added under that name, so the two groups merge, and the pair is kept for the
            // message at the end.
            if (!insert(QStringLiteral("PDS:5.47"), addGroup))
                combined.emplace_back(row.name, stored);
            // Bound once for the whole member loop, which changes only the second value.
            addMember.bind(0, stored);
            for (const QString& member : row.members) {
                const QString user = cut(member.trimmed(), kNameWidth);
                if (user.isEmpty())
                    continue;
                addMember.bind(1, user);
                // The result is not needed: a user found in both of two merged groups is refused
                // the second time, and one row is enough.
                insert(QStringLiteral("PDS:5.51"), addMember);
            }
        }

        t.set(QStringLiteral("PDS:5.61"));
        for (const QString& name : users) {
            const QString user = cut(name, kNameWidth);
            // The group name takes 41 characters of the user, while the member row keeps up to 50,
            // so users who share a group are still told apart as its members.
            const QString group = kUsersPrefix + cut(user, kUserGroupWidth);
            addGroup.bind(0, group);
            // A refusal is ignored, since the group may stand already for another user with the
            // same first 41 characters. Passing the current tag leaves it unchanged.
            insert(t.tag(), addGroup);
            addMember.bind(0, group).bind(1, user);
            insert(QStringLiteral("PDS:5.65"), addMember);
            t.set(QStringLiteral("PDS:5.67"));
        }

        // Must run before the thinning of CustomRelation below. With both kinds found, that delete
        // has no filter by kind, and a custom membership still in Relation would match its own
        // CustomRelation row and erase it. The restore further down brings these rows back.
        exec(QStringLiteral("PDS:5.71"), QStringLiteral("Delete from relation where GroupName like '<Custom>%'"));

        // Hand-made memberships that the enumeration now supplies itself are no longer hand-made.
        const QString alsoListed = QStringLiteral(
            "Delete from CustomRelation where exists (select * from Relation where "
            "CustomRelation.GroupName=Relation.GroupName AND CustomRelation.UserName = Relation.UserName)");
        // The filter by kind protects the kind that was not rewritten. Its hand-made memberships
        // are still in Relation from before, so without the filter each would match itself and be
        // lost from CustomRelation.
        if (globalFlag && localFlag)
            exec(QStringLiteral("PDS:5.73"), alsoListed);
        else if (globalFlag)
            exec(QStringLiteral("PDS:5.81"),
                 alsoListed + QStringLiteral(" and CustomRelation.GroupName Like '<Global>%'"));
        else if (localFlag)
            exec(QStringLiteral("PDS:5.86"),
                 alsoListed + QStringLiteral(" and CustomRelation.GroupName Like '<Local>%'"));

        // The other hand-made memberships go back; a kind that was not synchronised kept its rows.
        const QString restore = QStringLiteral("INSERT into Relation (GroupName,UserName) select GroupName,UserName "
                                               "from CustomRelation WHERE GroupName Like ");
        // These copies come after the thinning: run earlier, they would put every hand-made row
        // into Relation, where the thinning would take it for an enumerated one. They use exec, so
        // a duplicate here is not passed over but ends the rewrite.
        exec(QStringLiteral("PDS:5.91"), restore + QStringLiteral("'<Custom>%'"));
        if (globalFlag)
            exec(QStringLiteral("PDS:5.93"), restore + QStringLiteral("'<Global>%'"));
        if (localFlag)
            exec(QStringLiteral("PDS:5.97"), restore + QStringLiteral("'<Local>%'"));

        // Deleting first and inserting after leaves exactly one row for this group, whether or not
        // it was there before. The two deletes that follow clear its stored members from both
        // tables.
        exec(QStringLiteral("PDS:5.101"),
             QStringLiteral("Delete from CustomGroups where GroupName ='<Special> Everyone'"));
        exec(QStringLiteral("PDS:5.104"),
             QStringLiteral("INSERT into CustomGroups (GroupName) Values ('<Special> Everyone')"));
        exec(QStringLiteral("PDS:5.106"),
             QStringLiteral("Delete from CustomRelation where GroupName ='<Special> Everyone'"));
        exec(QStringLiteral("PDS:5.108"), QStringLiteral("Delete from Relation where GroupName ='<Special> Everyone'"));

        t.set(QStringLiteral("PDS:5.111"));
        rewrite.commit();
    } catch (const db::Error& e) {
        // The rewrite has been rolled back as the exception left its scope: the tables are as they were.
        HandleError(t.tag(), e);
        return;
    } catch (const std::exception& e) {
        // Catches what is not a db::Error, which the handler above has already taken; the
        // destructor of rewrite has undone the writes here as well.
        HandleError(t.tag(), errInfo(e));
        return;
    }

    // Reached only after the commit, so the operator's answer is awaited with the rewrite's own
    // transaction or savepoint already closed.
    ShowPassedOverGroups(groups.passedOver);
    for (const auto& [fullName, stored] : combined)
        ShowCombinedGroup(fullName, stored);
    t.set(QStringLiteral("PDS:5E"));
}

} // namespace tv::groups
