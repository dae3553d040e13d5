#pragma once
// The group screen's commands: the screen on a real plog.mdb, the one-line pop-up and the pick list answered in
// place of the operator, and helpers that click a group and tick a member as the operator would.
#include "GroupScreenFixture.h"
#include "windows/frmOneLiner.h"
#include "startup/frmPopUpInstr.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>

namespace tv::grouptest {

class GroupCommandsTest : public GroupScreenTest {
protected:
    // The one-line pop-up answers with the text, or is abandoned (nullopt).
    static void answerOneLiner(std::optional<QString> text) {
        ScriptedModals::installed().answer<frmOneLiner>([text](frmOneLiner& f) {
            if (!text) {
                f.cmdExitPopUp_Click();
                return;
            }
            f.txtUserData->setText(*text);
            f.cbSubmit_Click();
        });
    }
    static void noOneLiner() {
        ScriptedModals::installed().forget<frmOneLiner>(); // the one-line pop-up must not open
    }
    // The pick list answers with the group of that key, or is left by its exit button (empty key).
    static void answerPickList(const QString& key) {
        ScriptedModals::installed().answer<frmAddCheckedGroup>([key](frmAddCheckedGroup& p) {
            if (key.isEmpty()) {
                p.cmdExitPopUp_Click();
                return;
            }
            p.SelectPosition(p.Entries().rowOfKey(key) + 1);
            p.cbSubmit_Click();
        });
    }

    // The operator clicks a group: its row becomes the current one.
    static void clickGroup(frmGrpUsers& s, const QString& key) {
        const int row = s.GroupItems().rowOfKey(key);
        ASSERT_GE(row, 0) << key.toStdString();
        s.lvGroups->selectionModel()->setCurrentIndex(s.GroupItems().index(row), QItemSelectionModel::ClearAndSelect);
    }
    // The operator clicks a member of the list shown.
    static void clickUser(frmGrpUsers& s, const QString& name) {
        const int row = int(s.UserItems().names().indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        s.MouseClickFlag = true;
        s.lvUsers_ItemClick(row);
    }
    // Highlights members in drag mode.
    static void highlightUsers(frmGrpUsers& s, const QStringList& names) {
        s.lvUsers->clearSelection();
        for (const QString& n : names) {
            const int row = int(s.UserItems().names().indexOf(n));
            ASSERT_GE(row, 0) << n.toStdString();
            s.lvUsers->selectionModel()->select(s.UserItems().index(row), QItemSelectionModel::Select);
        }
    }
    static QStringList checkedUsers(const frmGrpUsers& s) {
        QStringList out;
        for (int r = 0; r < s.UserItems().rowCount(); ++r)
            if (s.UserItems().isChecked(r))
                out << s.UserItems().names().at(r) + (s.UserItems().isBold(r) ? "" : " (not bold)");
        return out;
    }

    // Members of a group in each table, sorted.
    QStringList members(const QString& table, const QString& group) {
        QStringList out;
        db::Command cmd(db(), QStringLiteral("select UserName from %1 where GroupName = ?").arg(table));
        cmd.bind(0, group);
        for (db::Recordset rs = cmd.query(); !rs.eof(); rs.moveNext())
            out << rs.getText(0);
        return sorted(out);
    }
    // Handed-made member: one row in each membership table.
    void addHandMade(const QString& group, const QString& user) {
        bindExec(QStringLiteral("Insert into CustomRelation (GroupName, UserName) Values (?, ?)"), {group, user});
        bindExec(QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, ?)"), {group, user});
    }

    int reports(const QString& tag) {
        return int(env.eventLog().texts().join(QLatin1Char('\n')).count(QStringLiteral("ErrorCode:") + tag + ":"));
    }
    QStringList promptTexts() {
        QStringList out;
        for (const PromptRecord& r : env.prompts().records())
            out << r.title + QStringLiteral(": ") + r.text;
        return out;
    }
};

} // namespace tv::grouptest
