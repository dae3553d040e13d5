// Pictures of the printer windows, in each language given (English and German when none is), for a person to look
// at: the colour-mode set-up with a row scrolled into view; the page-count screen with its switch on and off, the
// message that refuses text typed into a cell and the cell showing its figure again, and the printer screen with
// two printers open and, after a refresh, with a selected line that was out of sight at the top, in the main
// window at its designed size; the merge list and the add-by-hand pop-up over it; the price-condition editor with the
// colour mode unset, the low-resolution question as the real message box asks it, the size list opened by its button
// and put away by Esc, a click on another cell's text, and a condition while it is added and once it is there.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/printer_shots OUTPUT-FOLDER [LANGUAGE...]
#include "support/ShotSupport.h"
#include "support/TestEnv.h"
#include "support/TestForms.h"
#include "support/TestRows.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"
#include "printers/screen/BytesPerPageModel.h"
#include "printers/screen/ConditionDelegates.h"
#include "printers/screen/PriceConditionModel.h"
#include "printers/screen/RegisterPrinters.h"
#include "printers/screen/frmColorSetups.h"
#include "printers/screen/frmPageCountManagement.h"
#include "printers/screen/frmPrinterManagement.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"
#include "startup/frmMainMenu.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <utility>

using namespace tv;

namespace {

using Model = PriceConditionModel;
using Editor = frmPrinterManagement_EditPrinter;

db::Connection& plog() {
    return *MainConnection;
}

// Both databases as the console opens them, in a world of their own; false when they do not open.
bool openDatabases(TestEnv& env) {
    env.checkPromptsUsed = false;
    env.prompts().failOnUnexpected = false;
    if (!env.installDatabases())
        return false;
    DBFolder = env.dbFolder();
    MachineName = QStringLiteral("PRINTSRV");
    OpenDatabase();
    if (!MainConnection || !MainConnection->isOpen() || !StatConnection || !StatConnection->isOpen())
        return false;
    // Another server shares the database.
    StatConnection->execute(QStringLiteral("Insert into Services (MName, RefreshPrinters) values ('OTHER', 1)"));
    StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=1"));
    return true;
}

// Twelve printers without a colour mode, three with their own bytes per page; the dialog with the first two
// printers decided and the list scrolled, then the page-count screen with the switch on and off.
void colorSetupsAndPageCount(const ShotProgram& shot, TestEnv&, const QString& language) {
    for (int i = 1; i <= 12; ++i)
        for (int order : {1, 2})
            WriteCondition(plog(), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), order, -9, -9, -9, 0, 0.05,
                           0);
    for (int i = 0; i < 3; ++i) {
        db::Command c(plog(), QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values (?, ?)"));
        c.bind(0, QStringLiteral("P%1").arg(i + 1, 2, 10, QLatin1Char('0'))).bind(1, 65748 * (i + 1));
        c.execute();
    }
    plog().execute(
        QStringLiteral("Insert or ignore into StartUp (MName, BPPADefault, BPPASwitch) values ('PRINTSRV', 65748, 1)"));

    frmColorSetups& d = Forms::get<frmColorSetups>();
    d.show();
    d.opSColor[0]->click();
    d.opSBlackandWhite[1]->click();
    d.VScroll1->setValue(2);
    ShotProgram::settle(100);
    shot.saveAndTell(d, language + QStringLiteral("-colorsetups"));
    d.SettingsUpdated = true;
    Forms::unload<frmColorSetups>();

    DefaultBytesPerPage = 65748;
    for (int on : {1, 0}) {
        BytesPerPageSwitch = int16_t(on);
        frmMainMenu& menu = Forms::get<frmMainMenu>();
        menu.move(40, 40);
        menu.show();
        menu.mnuApproximations->trigger();
        ShotProgram::settle(150);
        shot.saveAndTell(menu, language + (on ? QStringLiteral("-pagecount-on") : QStringLiteral("-pagecount-off")));
        frmPageCountManagement& s = Forms::get<frmPageCountManagement>();
        if (on) {
            // Text that is not a number, typed into P02's cell, is refused as the real message box says; the cell
            // shows its figure again.
            std::unique_ptr<Prompts> scripted = std::exchange(platform().prompts, std::make_unique<QtPrompts>());
            QTimer::singleShot(300, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    shot.saveAndTell(*box, language + QStringLiteral("-pagecount-refused"));
                    box->button(QMessageBox::Ok)->click();
                }
            });
            const QModelIndex cell = s.adodc_PrintCost->index(1, 1);
            s.DGPrintCost->setCurrentIndex(cell);
            s.DGPrintCost->edit(cell);
            if (auto* e = s.DGPrintCost->viewport()->findChild<QLineEdit*>()) {
                QTest::keyClicks(e, QStringLiteral("lots"));
                QTest::keyClick(e, Qt::Key_Return);
            }
            ShotProgram::settle(600);
            platform().prompts = std::move(scripted);
            shot.saveAndTell(menu, language + QStringLiteral("-pagecount-text"));
        }
        s.ChangesMade = false;
        CloseEveryFormKeepingTheDatabases();
    }
}

// Four printers, two of them open, then the merge list and the add-by-hand pop-up as their buttons show them.
void printerScreen(const ShotProgram& shot, TestEnv& env, const QString& language) {
    WriteCondition(plog(), QStringLiteral("Laser 2"), 1, 2, -9, -9, 0, 0.25);
    WriteCondition(plog(), QStringLiteral("Laser 2"), 2, -9, 9, 4, 90000, 0.1);
    WriteCondition(plog(), QStringLiteral("Laser 2"), 3);
    WriteCondition(plog(), QStringLiteral("O'Brien's"), 1, -9, -9, -9, 0, 1.5, 2, 0);
    WriteCondition(plog(), QStringLiteral("Plotter"), 1, -9, 8);
    WriteCondition(plog(), QStringLiteral("Plotter"), 2);
    WriteCondition(plog(), QStringLiteral("Reception"), 1);
    RefreshPrintersFlags = 11;
    frmMainMenu& menu = Forms::get<frmMainMenu>();
    menu.move(40, 40);
    menu.show();
    menu.mnuPrinterManagement->trigger();
    ShotProgram::settle(200);
    frmPrinterManagement& s = Forms::get<frmPrinterManagement>();
    s.SetRowExpanded(1, true);            // Laser 2
    s.SetRowExpanded(s.Rows() - 2, true); // Plotter
    s.SetRow(3);
    ShotProgram::settle(100);
    shot.saveAndTell(menu, language + QStringLiteral("-printers"));

    env.modals().expect<frmAddCheckedGroup>([&](frmAddCheckedGroup& f) {
        f.show();
        f.SelectPosition(2);
        ShotProgram::settle(150);
        shot.saveAndTell(f, language + QStringLiteral("-mergelist"));
        f.cmdExitPopUp_Click();
    });
    s.SetRow(1);
    s.cmdMigratePrinter_Click();

    s.optCollectPrinters[2]->click();
    ShotProgram::settle(100);
    shot.saveAndTell(menu, language + QStringLiteral("-printers-byhand"));
    env.modals().expect<frmOneLiner>([&](frmOneLiner& f) {
        f.show();
        f.txtUserData->setText(QStringLiteral("\\\\SERVER\\Colour Laser 3"));
        ShotProgram::settle(150);
        shot.saveAndTell(f, language + QStringLiteral("-addbyhand"));
        f.cmdExitPopUp_Click();
    });
    s.cmdRetrieveNewPrinters_Click();
    s.optCollectPrinters[0]->click();

    // Forty printers more; a line selected further down than the grid shows, the grid scrolled to its top: the
    // refresh brings the selected line to the top.
    for (int i = 1; i <= 40; ++i)
        WriteCondition(plog(), QStringLiteral("Printer %1").arg(i, 2, 10, QLatin1Char('0')), 1);
    s.RefreshPrinterGrid(false);
    s.SetRow(30);
    s.MSHFlexGrid1->scrollToTop();
    s.RefreshPrinterGrid(true);
    ShotProgram::settle(150);
    shot.saveAndTell(menu, language + QStringLiteral("-printers-scrolled"));
    CloseEveryFormKeepingTheDatabases();
}

// Types into a cell through the grid's own editing and presses Enter.
void type(Editor& f, int row, int column, const QString& text) {
    const QModelIndex i = f.adodc_PrintCost->index(row, column);
    f.DGPrintCost->setCurrentIndex(i);
    f.DGPrintCost->edit(i);
    if (auto* e = f.DGPrintCost->viewport()->findChild<QLineEdit*>()) {
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // The commit is queued by the grid; the closed editor goes, and what the commit queued runs.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Three conditions of one printer, the colour mode not set, through the editor's own ways of working.
void conditionEditor(const ShotProgram& shot, TestEnv& env, const QString& language) {
    WriteCondition(plog(), QStringLiteral("Laser"), 1, 2, -9, -9, 0, 0.25, 0);
    WriteCondition(plog(), QStringLiteral("Laser"), 2, -9, 9, 4, 90000, 0.10, 0);
    WriteCondition(plog(), QStringLiteral("Laser"), 3, -9, -9, -9, 0, 0.0825, 0);
    Editor& f = Forms::get<Editor>();
    f.OpenPrinterPreferences(QStringLiteral("Laser"));
    f.show();
    f.activateWindow();
    ShotProgram::settle(200);
    shot.saveAndTell(f, language + QStringLiteral("-editor-unset"));

    // The low-resolution question as the real message box shows it, answered No.
    std::unique_ptr<Prompts> scripted = std::exchange(platform().prompts, std::make_unique<QtPrompts>());
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shot.saveAndTell(*box, language + QStringLiteral("-question"));
            box->button(QMessageBox::No)->click();
        }
    });
    type(f, 0, Model::ColResolution, QStringLiteral("1500"));
    platform().prompts = std::move(scripted);

    // A price with a group separator; then the size list opened by its button, as the mouse does it, and a click
    // on another cell's text, which selects its row and puts the source list away.
    type(f, 2, Model::ColPrice, QStringLiteral("1,000"));
    const auto press = [&](int row, int column, bool onButton) {
        QStyleOptionViewItem o;
        o.initFrom(f.DGPrintCost);
        o.rect = f.DGPrintCost->visualRect(f.adodc_PrintCost->index(row, column));
        o.widget = f.DGPrintCost;
        QTest::mouseClick(f.DGPrintCost->viewport(), Qt::LeftButton, {},
                          onButton ? CodeCellDelegate::buttonRect(o).center() : o.rect.center());
    };
    press(1, Model::ColStandardSize, true);
    ShotProgram::settle(100);
    shot.saveAndTell(f, language + QStringLiteral("-editor-list"));
    // Esc puts the list away and leaves the editor open.
    QTest::keyClick(f.DGPrintCost, Qt::Key_Escape);
    ShotProgram::settle(100);
    shot.saveAndTell(f, language + QStringLiteral("-editor-esc"));
    press(0, Model::ColSource, true);
    press(2, Model::ColColor, false);
    ShotProgram::settle(100);
    shot.saveAndTell(f, language + QStringLiteral("-editor-textclick"));
    f.optPrinterColors[3]->click();
    f.cmdAddNewCondition->click();
    ShotProgram::settle(100);
    shot.saveAndTell(f, language + QStringLiteral("-editor-updating"));
    env.clock().advance(0.5);
    ShotProgram::settle(100);
    shot.saveAndTell(f, language + QStringLiteral("-editor-added"));
    CloseEveryForm();
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv, "printer_shots OUTPUT-FOLDER [LANGUAGE...]");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    RegisterWindows();
    RegisterPrinters();
    using Round = void (*)(const ShotProgram&, TestEnv&, const QString&);
    for (const QString& language : shot.languages())
        for (Round round : {Round(colorSetupsAndPageCount), Round(printerScreen), Round(conditionEditor)}) {
            TestEnv env;
            if (!openDatabases(env) || !ShotProgram::useLanguage(language))
                return ShotProgram::kFailedExit;
            round(shot, env, language);
            CloseEveryForm();
        }
    return shot.finish();
}
