// Pictures of the group screen as an operator meets it, for looking at them under a display (xvfb-run): the
// instruction pop-up beside the main window, drag-and-drop mode after users were dropped on a custom group, and
// check-box mode with ticks gathered across groups (one by the mouse, one by Space), and the one-line question and
// the pick list over the main window, in English, German and Portuguese, with the main window at its designed size.
// Saves them to the folder given.
#include "support/FakeAccountDirectory.h"
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "groups/screen/Groups.h"
#include "groups/screen/frmGrpUsers.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpInstr.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <cstdio>

using namespace tv;

namespace {

QString g_out;
QString g_db;

void settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void save(const QPixmap& p, const QString& name) {
    const QString file = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    p.save(file);
    std::printf("%s: %dx%d\n", qPrintable(file), p.width(), p.height());
}

void exec(const QString& sql, const QStringList& values = {}) {
    db::Command cmd(*MainConnection, sql);
    for (int i = 0; i < values.size(); ++i)
        cmd.bind(i, values[i]);
    cmd.execute();
}

void clickGroup(frmGrpUsers& s, const QString& key) {
    s.lvGroups->selectionModel()->setCurrentIndex(s.GroupItems().index(s.GroupItems().rowOfKey(key)),
                                                  QItemSelectionModel::ClearAndSelect);
}

void dropOn(QWidget* target, QPoint at, const QMimeData* data) {
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    settle(100);
}

void shoot(const QString& language) {
    const QString l = language.left(2).toLower();
    // Unloading the main window at the end of a round closes the database.
    if (!MainConnection || !MainConnection->isOpen()) {
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->open(g_db, db::Mode::ShareDenyNone);
    }
    exec(QStringLiteral("Update StartUp set GMPopUp = 1"));
    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.move(420, 330);
    main.show();
    main.mnuModifyGroups->trigger();
    frmGrpUsers& s = Forms::get<frmGrpUsers>();
    settle(500);
    save(QGuiApplication::primaryScreen()->grabWindow(0), l + QStringLiteral("_popup_screen"));
    save(Forms::get<frmPopUpInstr>().grab(), l + QStringLiteral("_popup"));
    Forms::get<frmPopUpInstr>().hide();

    // Drag mode: two members of Domain Users dropped on the custom group, as Qt delivers a drop.
    clickGroup(s, QStringLiteral("<Global>Domain Users"));
    s.lvUsers->clearSelection();
    for (int r : {1, 2})
        s.lvUsers->selectionModel()->select(s.UserItems().index(r), QItemSelectionModel::Select);
    std::unique_ptr<QMimeData> users(s.UserItems().mimeData(s.lvUsers->selectionModel()->selectedIndexes()));
    settle(100);
    save(main.grab(), l + QStringLiteral("_drag_before"));
    const QString target = QStringLiteral("<Custom>Sales Team");
    dropOn(s.lvGroups->viewport(),
           s.lvGroups->visualRect(s.GroupItems().index(s.GroupItems().rowOfKey(target))).center(), users.get());
    save(main.grab(), l + QStringLiteral("_drag_after"));

    // Check-box mode: a tick in Domain Users, another in Accounting.
    s.optCopyEditMode[1]->click();
    clickGroup(s, QStringLiteral("<Global>Domain Users"));
    s.MouseClickFlag = true;
    s.lvUsers_ItemClick(0);
    clickGroup(s, QStringLiteral("<Global>Accounting"));
    s.lvUsers->setFocus();
    s.lvUsers->setCurrentIndex(s.UserItems().index(1));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(s.lvUsers, &space);
    settle(100);
    save(main.grab(), l + QStringLiteral("_checkbox"));

    // The two input pop-ups over the main window, as Create Group and Add to Group show them (shown here without
    // their modal loop): the question with a name typed, and the pick list with a group highlighted.
    frmOneLiner& question = Forms::get<frmOneLiner>();
    question.setWindowTitle(Translate(288, QStringLiteral("Create Custom Group")));
    setCaption(question.lblInstructions, Translate(290, QStringLiteral("Group Name:")));
    setCaption(question.cbSubmit, Translate(289, QStringLiteral("Create Group")));
    question.FitInstructions();
    question.txtUserData->setText(QStringLiteral("Print Room"));
    question.show();
    settle(300);
    save(QGuiApplication::primaryScreen()->grabWindow(0), l + QStringLiteral("_oneliner_screen"));
    save(question.grab(), l + QStringLiteral("_oneliner"));
    Forms::unload(question);
    frmAddCheckedGroup& pick = Forms::get<frmAddCheckedGroup>();
    pick.SelectPosition(2);
    pick.show();
    settle(300);
    save(QGuiApplication::primaryScreen()->grabWindow(0), l + QStringLiteral("_pick_screen"));
    save(pick.grab(), l + QStringLiteral("_pick"));
    pick.hide();

    for (Form* f : Forms::loadedForms())
        Forms::unload(*f);
    settle(100);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    TestEnv env;
    env.prompts().failOnUnexpected = false;
    env.checkPromptsUsed = false;
    auto accounts = std::make_unique<FakeAccountDirectory>();
    platform().accounts = std::move(accounts);
    RegisterGroups();
    env.installDatabases();
    MachineName = QStringLiteral("PRINTSRV");
    PDCName = QStringLiteral("\\\\DC1");
    g_db = env.dbFolder() + QStringLiteral("plog.mdb");
    MainConnection = std::make_shared<db::Connection>();
    MainConnection->open(g_db, db::Mode::ShareDenyNone);
    exec(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('PRINTSRV', 2, '0', "
                        "'5.72', 1)"));
    exec(QStringLiteral("Insert into CustomGroups (GroupName) Values ('<Custom>Sales Team')"));
    exec(QStringLiteral("Insert into Relation (GroupName, UserName) Values ('<Custom>Sales Team', 'Null')"));
    const std::pair<const char*, QStringList> groups[] = {
        {"<Global>Domain Users", {"alice", "bob", "carol", "dave", "erin"}},
        {"<Global>Accounting", {"carol", "frank"}},
        {"<Local> Print Operators", {"pat"}}};
    for (const auto& [g, members] : groups) {
        exec(QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"), {QLatin1String(g)});
        for (const QString& m : members)
            exec(QStringLiteral("Insert into Relation (GroupName, UserName) Values (?, ?)"), {QLatin1String(g), m});
    }
    shoot(QStringLiteral("English"));
    LanguageName = QStringLiteral("German");
    if (!LoadTranslation(LanguageName))
        return 1;
    TranslationActive = true;
    shoot(QStringLiteral("German"));
    LanguageName = QStringLiteral("Portuguese");
    if (!LoadTranslation(LanguageName))
        return 1;
    shoot(QStringLiteral("Portuguese"));
    MainConnection.reset();
    return 0;
}
