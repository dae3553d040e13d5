/*
 * Lets tests load the group form against a database and read back its lists, bold rows and stored
 * settings as short texts. Group rows, PDCName, the language and the group type have to be set
 * before the first call of screen(), because the form reads them while it loads. Much of this
 * state is process-wide, so whatever a test changes there is put back in TearDown. ModelCheck
 * stands beside the fixture and catches model errors during refills through a process-wide message
 * handler.
 */
#pragma once
// The group screen's tests: the group fixture with this server's StartUp row, group rows written by hand, and
// every window unloaded after each test.
#include "GroupsFixture.h"
#include "windows/Forms.h"
#include "core/Translator.h"
#include "groups/screen/UserListModel.h"
#include "windows/GroupModels.h"
#include "windows/frmAddCheckedGroup.h"
#include "groups/screen/frmGrpUsers.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QLoggingCategory>

namespace tv::grouptest {

// Collects the failures that QAbstractItemModelTester reports as warnings.
class ModelCheck {
public:
    // The failure list is static because a Qt message handler is a plain function without an
    // object, so entries left by an earlier ModelCheck have to go first.
    ModelCheck() {
        failures().clear();
        previous_ = qInstallMessageHandler(&ModelCheck::handler);
    }
    // This body runs before testers_ is destroyed, so the testers end their life under the
    // previous handler.
    ~ModelCheck() { qInstallMessageHandler(previous_); }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

    void watch(QAbstractItemModel* m) {
        testers_.push_back(
            std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    static QStringList& failures() {
        static QStringList f;
        return f;
    }

private:
    // While installed, it drops all messages outside the model tester's category, and debug output
    // too; a null category is read as an empty one.
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (type != QtDebugMsg && QLatin1String(ctx.category ? ctx.category : "").contains(QLatin1String("modeltest")))
            failures() << msg;
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

class GroupScreenTest : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        setGroupType(2);
        PDCName.clear();
    }

    void TearDown() override {
        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
        // No event loop runs here, so objects given to deleteLater() stay alive until their
        // DeferredDelete event is sent by hand; without this, widgets would outlast the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LanguageName = QStringLiteral("English");
        TranslationActive = false;
        TranslationEntries.clear();
        TranslatedMessages.clear();
        SyncGroupsAtStartUp = false;
        PDCName.clear();
        GroupsTest::TearDown();
    }

    frmGrpUsers& screen() { return Forms::get<frmGrpUsers>(); }
    frmAddCheckedGroup& pickList() { return Forms::get<frmAddCheckedGroup>(); }

    void bindExec(const QString& sql, const QStringList& values) {
        db::Command cmd(db(), sql);
        for (int i = 0; i < values.size(); ++i)
            cmd.bind(i, values[i]);
        cmd.execute();
    }
    // A group row with its members in Relation; the table by the kind of name.
    void addGroup(const QString& stored, const QStringList& members = {}) {
        // The prefix <Spe is enough for <Special>; names with <Global>, <Local>, <Users> or <CG>
        // all go to GlobalGroups.
        const bool custom = stored.startsWith(QLatin1String("<Custom>")) || stored.startsWith(QLatin1String("<Spe"));
        bindExec(custom ? QStringLiteral("Insert into CustomGroups (GroupName) Values (?)")
                        : QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"),
                 {stored});
        for (const QString& m : members)
            bindExec(QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, ?)"), {stored, m});
    }

    // A list's items as "text|picture|key", and which rows are bold.
    static QStringList listed(const groups::GroupListModel& m) {
        QStringList out;
        for (const groups::GroupItem& i : m.items())
            out << i.text + QLatin1Char('|') + QString::number(i.picture) + QLatin1Char('|') + i.key;
        return out;
    }
    static std::vector<int> boldRows(const groups::GroupListModel& m) {
        std::vector<int> out;
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.isBold(r))
                out.push_back(r);
        return out;
    }

    void loadLanguage(const QString& language) {
        LanguageName = language;
        // A failed ASSERT leaves just this helper, so the test itself runs on, with
        // TranslationActive not switched on.
        ASSERT_TRUE(LoadTranslation(language));
        TranslationActive = true;
    }

    QString stored(const QString& column) {
        const QStringList r = rows(QStringLiteral("select ") + column + QStringLiteral(" from StartUp where MName='") +
                                   MachineKey() + QStringLiteral("'"));
        // The marker tells a missing row from a row whose column is empty.
        return r.isEmpty() ? QStringLiteral("<no row>") : r.first();
    }
};

} // namespace tv::grouptest
