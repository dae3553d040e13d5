// The price-condition editor, offscreen: opening and closing, the grid, the commands with their waits on the
// virtual clock, the in-cell lists, the typed cells through the grid's own editing, the colour mode, the texts in
// every language, and a changed price in a report.
#include "PrintersFixture.h"

#include "core/Translator.h"
#include "printers/ConditionEntry.h"
#include "printers/screen/ConditionDelegates.h"
#include "printers/screen/PriceConditionModel.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/screen/ReportChoices.h"
#include "startup/frmLanguages.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

namespace tv::printertest {
namespace {

using Model = PriceConditionModel;
using Editor = frmPrinterManagement_EditPrinter;

const QColor kHighlight(255, 192, 192);

class EditorTest : public PrintersTest {
protected:
    int64_t c1 = 0, c2 = 0, c3 = 0;

    void SetUp() override {
        PrintersTest::SetUp();
        RefreshPrintersFlags = 11;
        c1 = addCondition(QStringLiteral("Laser"), 1, 2, -9, -9, 0, 0.25);    // colour jobs
        c2 = addCondition(QStringLiteral("Laser"), 2, -9, 9, 4, 90000, 0.10); // A4 from the manual feed
        c3 = addCondition(QStringLiteral("Laser"), 3);                        // the catch-all
    }
    void TearDown() override {
        // A colour mode left unset asks on closing; the answer does not matter here.
        env.prompts().failOnUnexpected = false;
        CloseEveryForm();
        PrintersTest::TearDown();
    }

    Editor& open(const QString& printer) {
        Editor& f = Forms::get<Editor>();
        f.OpenPrinterPreferences(printer);
        f.show();
        QCoreApplication::processEvents();
        return f;
    }
    // Both databases, to see that nothing was written.
    QStringList everything() {
        return rows(QStringLiteral("select * from PrintCost order by pkid")) + refreshPrinters();
    }
    // The shown columns of the grid, one line per row.
    static QStringList grid(Editor& f) {
        QStringList out;
        const Model& m = *f.adodc_PrintCost;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = Model::ColProcessOrder; c <= Model::ColPrice; ++c)
                cells << m.index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static int64_t currentPkid(Editor& f) {
        return f.CurrentRow() < 0 ? -1 : f.adodc_PrintCost->row(f.CurrentRow()).pkid;
    }
    static QColor background(QWidget* w) { return w->palette().color(QPalette::Window); }

    // Types into a cell through the grid's own editing and presses Enter.
    void type(Editor& f, int row, int column, const QString& text) {
        const QModelIndex i = f.adodc_PrintCost->index(row, column);
        f.DGPrintCost->setCurrentIndex(i);
        f.DGPrintCost->edit(i);
        auto* e = f.DGPrintCost->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(e);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
        // The commit is queued by the grid; the closed editor goes as it would on return to the event loop, and
        // what the commit queued runs.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_FALSE(f.DGPrintCost->viewport()->findChild<QLineEdit*>());
    }
    QString stored(const QString& column, int64_t pkid) {
        return rows(QStringLiteral("select %1 from PrintCost where pkid = %2").arg(column).arg(pkid)).value(0);
    }
};

// The stored colour mode shows as the option, the picture and, while it is not set, the light red highlight;
// opening writes nothing to either database; only an unset mode asks on closing (OK stays, Cancel closes).
TEST_F(EditorTest, OpensWithTheStoredColourModeAndAsksOnClosingWhileItIsUnset) {
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        main().execute(QStringLiteral("UPDATE PrintCost SET ClrsAvail = %1").arg(mode));
        const QStringList before = everything();
        Editor& f = open(QStringLiteral("Laser"));
        EXPECT_EQ(f.PrinterColorMode, mode);
        EXPECT_EQ(f.optPrinterColors[2]->isChecked(), mode == 2);
        EXPECT_EQ(f.optPrinterColors[3]->isChecked(), mode == 3);
        EXPECT_EQ(f.imgPrinterColor[2]->isVisible(), mode == 2);
        EXPECT_EQ(f.imgPrinterColor[3]->isVisible(), mode == 3);
        for (QWidget* w : {static_cast<QWidget*>(f.optPrinterColors[2]), static_cast<QWidget*>(f.optPrinterColors[3]),
                           static_cast<QWidget*>(f.fraColorType), static_cast<QWidget*>(f.fraPrinterColorOption)})
            EXPECT_EQ(background(w) == kHighlight, mode == 0) << w->objectName().toStdString();
        EXPECT_TRUE(f.PreferencesLoaded);
        EXPECT_TRUE(f.MonitorSwitchArmed);
        EXPECT_EQ(everything(), before);

        if (mode == 0) {
            env.prompts().expect(Answer::Ok).expect(Answer::Cancel);
            Forms::unload(f);
            EXPECT_TRUE(Forms::isLoaded<Editor>());
            EXPECT_EQ(env.prompts().last().title, QStringLiteral("Printer not set up for Color Tracking"));
            EXPECT_EQ(env.prompts().last().buttons, Buttons::OkCancel);
            EXPECT_EQ(env.prompts().last().icon, Icon::None);
            f.close(); // the window's own close button takes the same way
            EXPECT_EQ(env.prompts().records().size(), 2u);
            EXPECT_TRUE(env.prompts().last().text.startsWith(
                QStringLiteral("This printer hasn't been configured for Color Tracking.  Please choose")));
        } else {
            Forms::unload(f);
            EXPECT_TRUE(env.prompts().records().empty());
        }
        EXPECT_FALSE(Forms::isLoaded<Editor>());
        EXPECT_EQ(everything(), before);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.prompts().clearRecords();
    }
}

// The listed conditions in process order with their descriptions; a row whose code has no lookup row is not
// listed; the grid's columns as the twips give them; prices with two decimals, edited with all of them.
TEST_F(EditorTest, GridListsTheConditionsOfThePrinterInOrder) {
    addCondition(QStringLiteral("Laser"), 0, -9, 999); // first in order, but hidden
    addCondition(QStringLiteral("Other"), 1);
    main().execute(QStringLiteral("UPDATE PrintCost SET PricePerPage = 0.0825 WHERE pkid = %1").arg(c3));
    Editor& f = open(QStringLiteral("Laser"));
    EXPECT_EQ(grid(f), (QStringList{QStringLiteral("1|Any|Any|Color|0|0.25"),
                                    QStringLiteral("2|Manual|A4 210 x 297 mm|Any|90000|0.10"),
                                    QStringLiteral("3|Any|Any|Any|0|0.08")}));
    EXPECT_EQ(f.adodc_PrintCost->index(2, Model::ColPrice).data(Qt::EditRole).toString(), QStringLiteral("0.0825"));
    EXPECT_EQ(f.adodc_PrintCost->index(0, Model::ColPrice).data(Qt::EditRole).toString(), QStringLiteral("0.25"));
    EXPECT_EQ(f.adodc_PrintCost->index(0, Model::ColProcessOrder).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignCenter));
    EXPECT_EQ(currentPkid(f), c1);
    for (int c : {Model::ColPrinterName, Model::ColMonitored, Model::ColPkid})
        EXPECT_TRUE(f.DGPrintCost->isColumnHidden(c));
    const std::pair<int, int> widths[] = {{Model::ColProcessOrder, 1307}, {Model::ColSource, 1307},
                                          {Model::ColStandardSize, 1307}, {Model::ColColor, 1128},
                                          {Model::ColResolution, 1152},   {Model::ColPrice, 1548}};
    for (const auto& [column, twips] : widths)
        EXPECT_EQ(f.DGPrintCost->columnWidth(column), twipsToPixels(twips)) << column;
    EXPECT_EQ(f.adodc_PrintCost->headerData(Model::ColResolution, Qt::Horizontal).toString(),
              QStringLiteral("Resolution >="));
    EXPECT_EQ(f.adodc_PrintCost->headerData(Model::ColResolution, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("A job matches when its resolution is greater than this value; 0 matches any."));
    EXPECT_EQ(f.cbxMonitorPrinter->count(), 2);
    EXPECT_EQ(f.cbxMonitorPrinter->currentIndex(), 0);
    EXPECT_TRUE(f.imgMonitorPrinter[1]->isVisible());
    EXPECT_FALSE(f.imgMonitorPrinter[0]->isVisible());
    for (QListWidget* l : {f.DataList_Source, f.DataList_StandardSize, f.DataList_Color})
        EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(f.DataList_Color->item(0)->text(), QStringLiteral("Any"));
}

TEST_F(EditorTest, TheGridModelKeepsTheItemModelRules) {
    Model m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.connection = [this] { return &main(); };
    m.load(main(), QStringLiteral("Laser"));
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_TRUE(m.setData(m.index(1, Model::ColResolution), 1200));
    EXPECT_TRUE(m.setData(m.index(1, Model::ColPrice), QVariant::fromValue(db::Money::fromUnits(1234))));
    EXPECT_FALSE(m.setData(m.index(1, Model::ColSource), QStringLiteral("Manual")));
    EXPECT_FALSE(m.setData(m.index(1, Model::ColPrice), QStringLiteral("abc")));
    EXPECT_EQ(stored(QStringLiteral("PResolution || '|' || PricePerPage"), c2), QStringLiteral("1200|0.1234"));
    main().execute(QStringLiteral("DELETE FROM PrintCost WHERE pkid = %1").arg(c1));
    m.requery(main());
    EXPECT_EQ(m.rowCount(), 2);
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
}

// The name as stored is the key of every statement: a name with blanks around it is shown trimmed and its rows
// are the ones written; a quote is found; the printer beside it with the plain name is left alone.
TEST_F(EditorTest, TheStoredNameIsTheKey) {
    const QString name = QStringLiteral(" O'Brien  ");
    addCondition(name, 1, -9, -9, -9, 0, 0.05, 3, -1);
    addCondition(name, 2, -9, -9, -9, 0, 0.05, 3, -1);
    addCondition(QStringLiteral("O'Brien"), 1, -9, -9, -9, 0, 0.05, 3, -1);
    Editor& f = open(name);
    EXPECT_EQ(f.lblPrinterName->text(), QStringLiteral("O'Brien"));
    EXPECT_EQ(f.adodc_PrintCost->rowCount(), 2);
    f.cbxMonitorPrinter->setCurrentIndex(1);
    emit f.cbxMonitorPrinter->activated(1);
    f.optPrinterColors[2]->click();
    EXPECT_EQ(rows(QStringLiteral("select '[' || PrinterName || ']', Monitored, ClrsAvail from PrintCost where "
                                  "PrinterName like '%Brien%' order by pkid")),
              (QStringList{QStringLiteral("[ O'Brien  ]|0|2"), QStringLiteral("[ O'Brien  ]|0|2"),
                           QStringLiteral("[O'Brien]|-1|3")}));
}

// Selecting the stored item writes nothing; "No" writes Monitored on all the printer's rows and the retrieval
// request on every server's row, and shows picture 0. With no row at opening the first choice is a choice too.
TEST_F(EditorTest, MonitoringSwitch) {
    addCondition(QStringLiteral("Laser"), 4, -9, 999); // hidden from the grid, still the printer's
    Editor& f = open(QStringLiteral("Laser"));
    EXPECT_EQ(refreshPrinters(), (QStringList{QStringLiteral("OTHER|1"), QStringLiteral("PRINTSRV|1")}));
    f.cbxMonitorPrinter->setCurrentIndex(1);
    emit f.cbxMonitorPrinter->activated(1);
    EXPECT_EQ(rows(QStringLiteral("select distinct Monitored from PrintCost where PrinterName = 'Laser'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(refreshPrinters(), (QStringList{QStringLiteral("OTHER|15"), QStringLiteral("PRINTSRV|15")}));
    EXPECT_EQ(RefreshPrintersFlags, 11);
    EXPECT_TRUE(f.imgMonitorPrinter[0]->isVisible());
    EXPECT_FALSE(f.imgMonitorPrinter[1]->isVisible());
    Forms::unload(f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=1"));
    Editor& g = open(QStringLiteral("Ghost")); // no rows
    EXPECT_EQ(g.cbxMonitorPrinter->currentIndex(), -1);
    g.cbxMonitorPrinter->setCurrentIndex(0);
    emit g.cbxMonitorPrinter->activated(0);
    EXPECT_EQ(refreshPrinters(), (QStringList{QStringLiteral("OTHER|15"), QStringLiteral("PRINTSRV|15")}));
    EXPECT_TRUE(g.imgMonitorPrinter[1]->isVisible());
}

// Add: the catch-all after the last, the grid hidden behind "Updating Database..." and the editor disabled until
// the first half-second tick, then the new condition selected as the last row.
TEST_F(EditorTest, AddWaitsForTheFirstTickThenSelectsTheNewRow) {
    Editor& f = open(QStringLiteral("Laser"));
    f.cmdAddNewCondition->click();
    const QString added = rows(QStringLiteral("select pkid, PricePerPage, Monitored, PColor, PSize, PTray, "
                                              "PResolution, ClrsAvail, POrder from PrintCost where pkid > %1")
                                   .arg(c3))
                              .value(0);
    EXPECT_TRUE(added.endsWith(QStringLiteral("|0.05|-1|-9|-9|-9|0|3|4"))) << added.toStdString();
    EXPECT_TRUE(f.Waiting());
    EXPECT_FALSE(f.DGPrintCost->isVisible());
    EXPECT_TRUE(f.lblUpdatingDatabase->isVisible());
    EXPECT_FALSE(f.isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(f.cmdAddNewCondition), static_cast<QWidget*>(f.cmdRemoveCondition),
                       static_cast<QWidget*>(f.cbxMonitorPrinter), static_cast<QWidget*>(f.cmdMovePrintJobOrder[0]),
                       static_cast<QWidget*>(f.optPrinterColors[3])})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    Forms::unload(f); // a waiting editor cannot be closed
    EXPECT_TRUE(Forms::isLoaded<Editor>());

    env.clock().advance(0.49);
    EXPECT_TRUE(f.Waiting());
    env.clock().advance(0.01);
    EXPECT_FALSE(f.Waiting());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_TRUE(f.cmdAddNewCondition->isEnabled());
    EXPECT_TRUE(f.DGPrintCost->isVisible());
    EXPECT_EQ(f.adodc_PrintCost->rowCount(), 4);
    EXPECT_EQ(f.CurrentRow(), 3);
    EXPECT_EQ(f.TimerTicks, 1);
}

// An added row that never shows: the wait gives up after 101 re-reads, about 50 seconds, without a message. A grid
// that cannot be read ends the wait at its first report.
TEST_F(EditorTest, WaitsAreBounded) {
    main().execute(QStringLiteral("CREATE TRIGGER vanish AFTER INSERT ON PrintCost BEGIN DELETE FROM PrintCost WHERE "
                                  "pkid = NEW.pkid; END"));
    Editor& f = open(QStringLiteral("Laser"));
    f.cmdAddNewCondition->click();
    env.clock().advance(50.0);
    EXPECT_TRUE(f.Waiting());
    env.clock().advance(0.5);
    EXPECT_FALSE(f.Waiting());
    EXPECT_EQ(f.TimerTicks, 101);
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(f.CurrentRow(), 2);
    EXPECT_TRUE(env.prompts().records().empty());

    main().execute(QStringLiteral("DROP TRIGGER vanish"));
    f.cmdAddNewCondition->click();
    main().execute(QStringLiteral("ALTER TABLE ColorKinds RENAME TO Colours"));
    env.prompts().expect(Answer::Ok);
    env.clock().advance(5);
    EXPECT_FALSE(f.Waiting());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FPME:17:N-2147217865")});
}

// Remove: the selected condition goes and the rest are numbered 1..n; the former next one, or the new last,
// is selected after the wait. With one condition the refusal is shown and nothing is deleted.
TEST_F(EditorTest, RemoveSelectsTheNextOrTheLast) {
    const struct {
        int selected;
        QStringList orders;
        int64_t selectedAfter;
    } cases[] = {{1, {QStringLiteral("%1|1").arg(c1), QStringLiteral("%1|2").arg(c3)}, c3},
                 {1, {QStringLiteral("%1|1").arg(c1)}, c1}};
    Editor& f = open(QStringLiteral("Laser"));
    for (const auto& k : cases) {
        f.SelectRow(k.selected);
        f.cmdRemoveCondition->click();
        EXPECT_TRUE(f.Waiting());
        EXPECT_FALSE(f.DGPrintCost->isVisible());
        env.clock().advance(0.5);
        EXPECT_FALSE(f.Waiting());
        EXPECT_EQ(orders(QStringLiteral("Laser")), k.orders);
        EXPECT_EQ(currentPkid(f), k.selectedAfter);
    }
    EXPECT_TRUE(env.prompts().records().empty());

    env.prompts().expect(Answer::Ok);
    f.cmdRemoveCondition->click();
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("There Must be at least one condition."));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Unable to remove Condition"));
    EXPECT_FALSE(f.Waiting());
    EXPECT_EQ(orders(QStringLiteral("Laser")), QStringList{QStringLiteral("%1|1").arg(c1)});
}

// Up moves the condition before its neighbour and keeps it selected; up on the first and down on the last change
// nothing.
TEST_F(EditorTest, MovesSwapWithTheNeighbour) {
    Editor& f = open(QStringLiteral("Laser"));
    f.SelectRow(1);
    f.cmdMovePrintJobOrder[0]->click();
    EXPECT_EQ(
        orders(QStringLiteral("Laser")),
        (QStringList{QStringLiteral("%1|1").arg(c2), QStringLiteral("%1|2").arg(c1), QStringLiteral("%1|3").arg(c3)}));
    EXPECT_EQ(f.CurrentRow(), 0);
    EXPECT_EQ(currentPkid(f), c2);
    EXPECT_EQ(grid(f).value(0), QStringLiteral("1|Manual|A4 210 x 297 mm|Any|90000|0.10"));

    const QStringList before = everything();
    f.cmdMovePrintJobOrder[0]->click();
    f.SelectRow(2);
    f.cmdMovePrintJobOrder[1]->click();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(currentPkid(f), c3);

    f.SelectRow(1);
    f.cmdMovePrintJobOrder[1]->click();
    EXPECT_EQ(currentPkid(f), c1);
    EXPECT_EQ(f.CurrentRow(), 2);
}

// A cell's button drops its list under the current row, as wide as the column or its longest entry, 1440 twips
// high, on the cell's description; pressed again it goes. The source list also goes when the grid is clicked or
// scrolled, the others stay; several lists can be shown at once.
TEST_F(EditorTest, ListsOpenUnderTheirCellAndToggle) {
    for (int i = 0; i < 12; ++i)
        addCondition(QStringLiteral("Laser"), 10 + i);
    Editor& f = open(QStringLiteral("Laser"));
    f.SelectRow(1);
    f.DGPrintCost_ButtonClick(Model::ColStandardSize);
    QListWidget* size = f.DataList_StandardSize;
    ASSERT_TRUE(size->isVisible());
    const QRect cell = f.DGPrintCost->visualRect(f.adodc_PrintCost->index(1, Model::ColStandardSize));
    const QPoint under = f.DGPrintCost->viewport()->mapTo(&f, QPoint(cell.left(), cell.bottom() + 1));
    EXPECT_EQ(size->pos(), under);
    EXPECT_EQ(size->height(), twipsToPixels(1440));
    // At least as wide as the column, and wide enough for its longest entry.
    EXPECT_GE(size->width(), twipsToPixels(1307));
    EXPECT_GE(size->viewport()->width(), size->sizeHintForColumn(0));
    EXPECT_EQ(size->currentItem()->text(), QStringLiteral("A4 210 x 297 mm"));
    f.DGPrintCost_ButtonClick(Model::ColStandardSize);
    EXPECT_FALSE(size->isVisible());

    // By mouse: a list opens only from its cell's button; a click elsewhere in a cell selects its row; every
    // click in the grid puts the source list away, and the source button then toggles it.
    auto click = [&](int row, int column, bool onButton) {
        QStyleOptionViewItem o;
        o.initFrom(f.DGPrintCost);
        o.rect = f.DGPrintCost->visualRect(f.adodc_PrintCost->index(row, column));
        o.widget = f.DGPrintCost;
        const QPoint at = onButton ? CodeCellDelegate::buttonRect(o).center() : o.rect.topLeft() + QPoint(4, 4);
        QTest::mouseClick(f.DGPrintCost->viewport(), Qt::LeftButton, {}, at);
    };
    const struct {
        int row, column;
        bool onButton;
        bool source, size, color; // the lists shown after the click
        int currentRow;
    } clicks[] = {
        {2, Model::ColSource, false, false, false, false, 2},       // the cell's text: selects, opens nothing
        {3, Model::ColColor, false, false, false, false, 3},        //
        {0, Model::ColSource, true, true, false, false, 0},         // the button: its list, on its row
        {0, Model::ColStandardSize, false, false, false, false, 0}, // another code cell hides the source list
        {0, Model::ColSource, true, true, false, false, 0},         //
        {1, Model::ColColor, true, false, false, true, 1},          // another cell's button hides it too
        {1, Model::ColStandardSize, true, false, true, true, 1},    // the other lists stay
        {1, Model::ColSource, true, true, true, true, 1},           //
        {1, Model::ColSource, true, false, true, true, 1},          // the same button again: it goes
        {1, Model::ColSource, true, true, true, true, 1},           //
        {2, Model::ColProcessOrder, false, false, true, true, 2},   // any other cell
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " button " << c.onButton);
        click(c.row, c.column, c.onButton);
        EXPECT_EQ(f.DataList_Source->isVisible(), c.source);
        EXPECT_EQ(size->isVisible(), c.size);
        EXPECT_EQ(f.DataList_Color->isVisible(), c.color);
        EXPECT_EQ(f.CurrentRow(), c.currentRow);
    }
    click(0, Model::ColSource, true);
    EXPECT_EQ(f.DataList_Source->currentItem()->text(), QStringLiteral("Any"));
    f.DGPrintCost->verticalScrollBar()->setValue(f.DGPrintCost->verticalScrollBar()->value() + 1);
    EXPECT_FALSE(f.DataList_Source->isVisible());
    EXPECT_TRUE(size->isVisible());

    // From the keyboard: F4 on a code cell is its button.
    f.DGPrintCost->setCurrentIndex(f.adodc_PrintCost->index(0, Model::ColColor));
    QTest::keyClick(f.DGPrintCost, Qt::Key_F4);
    EXPECT_FALSE(f.DataList_Color->isVisible());
    QTest::keyClick(f.DGPrintCost, Qt::Key_F4);
    EXPECT_TRUE(f.DataList_Color->isVisible());
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_TRUE(errorCodes().isEmpty());
}

// Esc with code lists open puts them away and leaves the editor open, whether the grid or a list has the focus;
// the next Esc is the editor's and closes it.
TEST_F(EditorTest, EscClosesTheOpenListsBeforeTheEditor) {
    Editor& f = open(QStringLiteral("Laser"));
    f.SelectRow(0);
    f.DGPrintCost->setFocus();
    f.DGPrintCost_ButtonClick(Model::ColSource);
    f.DGPrintCost_ButtonClick(Model::ColColor);
    ASSERT_TRUE(f.DataList_Source->isVisible() && f.DataList_Color->isVisible());
    QTest::keyClick(f.DGPrintCost, Qt::Key_Escape);
    EXPECT_FALSE(f.DataList_Source->isVisible());
    EXPECT_FALSE(f.DataList_Color->isVisible());
    ASSERT_TRUE(Forms::isLoaded<Editor>());

    f.DGPrintCost_ButtonClick(Model::ColStandardSize);
    f.DataList_StandardSize->setFocus();
    QTest::keyClick(f.DataList_StandardSize, Qt::Key_Escape);
    EXPECT_FALSE(f.DataList_StandardSize->isVisible());
    ASSERT_TRUE(Forms::isLoaded<Editor>());

    QTest::keyClick(f.DGPrintCost, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Editor>());
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(rows(QStringLiteral("select PTray, PSize, PColor from PrintCost where pkid = %1").arg(c1)),
              QStringList{QStringLiteral("-9|-9|2")});
}

// A choice writes its code into the row that is current at the click, even when the current row moved after the
// list was opened; the list goes and the row stays selected with its new description.
TEST_F(EditorTest, AChoiceGoesToTheRowCurrentAtTheClick) {
    Editor& f = open(QStringLiteral("Laser"));
    f.SelectRow(0);
    f.DGPrintCost_ButtonClick(Model::ColSource);
    f.SelectRow(2);
    QListWidget* l = f.DataList_Source;
    l->setCurrentItem(l->findItems(QStringLiteral("Manual"), Qt::MatchExactly).value(0));
    emit l->itemClicked(l->currentItem());
    EXPECT_EQ(stored(QStringLiteral("PTray"), c3), QStringLiteral("4"));
    EXPECT_EQ(stored(QStringLiteral("PTray"), c1), QStringLiteral("-9"));
    EXPECT_FALSE(l->isVisible());
    EXPECT_EQ(currentPkid(f), c3);
    EXPECT_EQ(grid(f).value(2), QStringLiteral("3|Manual|Any|Any|0|0.05"));

    // The row went meanwhile (another console): the choice is not lost silently.
    f.DGPrintCost_ButtonClick(Model::ColStandardSize);
    main().execute(QStringLiteral("DELETE FROM PrintCost WHERE pkid = %1").arg(c3));
    env.prompts().expect(Answer::Ok);
    f.DataList_StandardSize->setCurrentRow(3);
    f.DataList_Click(Model::ColStandardSize);
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("This condition is no longer in the database")));
    EXPECT_EQ(f.adodc_PrintCost->rowCount(), 2);
    EXPECT_TRUE(errorCodes().isEmpty());
}

// Black and white only: every row's colour condition becomes any, the grid shows it, and the colour list refuses;
// colour again keeps the colour conditions at any. Either choice takes the highlight away.
TEST_F(EditorTest, ColourModeChoices) {
    main().execute(QStringLiteral("UPDATE PrintCost SET ClrsAvail = 0"));
    const int64_t hidden = addCondition(QStringLiteral("Laser"), 4, 2, 999, -9, 0, 0.05, 0);
    Editor& f = open(QStringLiteral("Laser"));
    f.optPrinterColors[2]->click();
    EXPECT_EQ(rows(QStringLiteral("select distinct ClrsAvail, PColor from PrintCost where PrinterName = 'Laser'")),
              QStringList{QStringLiteral("2|-9")});
    EXPECT_EQ(stored(QStringLiteral("PColor"), hidden), QStringLiteral("-9"));
    for (const QString& row : grid(f))
        EXPECT_EQ(row.section(QLatin1Char('|'), 3, 3), QStringLiteral("Any"));
    EXPECT_TRUE(f.imgPrinterColor[2]->isVisible());
    EXPECT_EQ(f.PrinterColorMode, 2);
    EXPECT_NE(background(f.fraColorType), kHighlight);
    EXPECT_EQ(background(f.fraColorType), colorFromRgb(BackgroundColor));

    const QStringList before = everything();
    env.prompts().expect(Answer::Ok);
    f.DGPrintCost_ButtonClick(Model::ColColor);
    f.DataList_Color->setCurrentRow(3);
    f.DataList_Click(Model::ColColor);
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("You can not set Color pricing conditions for B&W Only printers."));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Invalid Entry"));
    EXPECT_FALSE(f.DataList_Color->isVisible());
    EXPECT_EQ(everything(), before);

    f.optPrinterColors[3]->click();
    EXPECT_EQ(rows(QStringLiteral("select distinct ClrsAvail, PColor from PrintCost where PrinterName = 'Laser'")),
              QStringList{QStringLiteral("3|-9")});
    EXPECT_TRUE(f.imgPrinterColor[3]->isVisible());
    EXPECT_FALSE(f.imgPrinterColor[2]->isVisible());
    f.DGPrintCost_ButtonClick(Model::ColColor);
    f.DataList_Color->setCurrentRow(3); // Color
    f.DataList_Click(Model::ColColor);
    EXPECT_EQ(stored(QStringLiteral("PColor"), c1), QStringLiteral("2"));
}

// Typed entries go through the grid's own editing: a formula becomes its product, a low value is questioned (No
// keeps the old value), anything else is refused with the English message; a price is kept exactly or refused
// silently. While a question is open, a second commit of the same cell asks nothing.
TEST_F(EditorTest, TypedEntriesAreTestedBeforeTheRowTakesThem) {
    Editor& f = open(QStringLiteral("Laser"));
    type(f, 0, Model::ColResolution, QStringLiteral("300x300"));
    EXPECT_EQ(stored(QStringLiteral("PResolution"), c1), QStringLiteral("90000"));
    EXPECT_EQ(f.adodc_PrintCost->index(0, Model::ColResolution).data().toString(), QStringLiteral("90000"));
    EXPECT_TRUE(env.prompts().records().empty());

    QLineEdit* editor = nullptr;
    env.prompts().expect(Answer::No, [&](const PromptRecord&) {
        // The editor losing the focus to the box commits again: that is not a second entry.
        editor = f.DGPrintCost->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        f.DGPrintCost->itemDelegateForColumn(Model::ColResolution)
            ->setModelData(editor, f.adodc_PrintCost, f.adodc_PrintCost->index(0, Model::ColResolution));
    });
    type(f, 0, Model::ColResolution, QStringLiteral("1500"));
    EXPECT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Low Resolution Entry"));
    EXPECT_EQ(env.prompts().last().buttons, Buttons::YesNo);
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("The value place in corresponds to a resolution of approximately 39 x 39 dots.\r\n\r\n")));
    EXPECT_EQ(stored(QStringLiteral("PResolution"), c1), QStringLiteral("90000"));
    env.prompts().expect(Answer::Yes);
    type(f, 0, Model::ColResolution, QStringLiteral("1500"));
    EXPECT_EQ(stored(QStringLiteral("PResolution"), c1), QStringLiteral("1500"));
    type(f, 0, Model::ColResolution, QStringLiteral("2000"));
    EXPECT_EQ(stored(QStringLiteral("PResolution"), c1), QStringLiteral("2000"));
    env.prompts().expect(Answer::Ok);
    type(f, 0, Model::ColResolution, QStringLiteral("100000x100000"));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Invalid Resolution Entry"));
    EXPECT_EQ(env.prompts().last().text, InvalidResolutionText());
    EXPECT_EQ(stored(QStringLiteral("PResolution"), c1), QStringLiteral("2000"));
    env.prompts().clearRecords();

    type(f, 1, Model::ColPrice, QStringLiteral("0.0825"));
    EXPECT_EQ(stored(QStringLiteral("PricePerPage"), c2), QStringLiteral("0.0825"));
    EXPECT_EQ(f.adodc_PrintCost->index(1, Model::ColPrice).data().toString(), QStringLiteral("0.08"));
    for (const char* refused : {"abc", "", "2147483648"}) {
        type(f, 1, Model::ColPrice, QString::fromLatin1(refused));
        EXPECT_EQ(stored(QStringLiteral("PricePerPage"), c2), QStringLiteral("0.0825")) << refused;
    }
    EXPECT_TRUE(env.prompts().records().empty());

    // A row removed meanwhile by another console: the entry is not lost silently, and the grid is read again.
    main().execute(QStringLiteral("DELETE FROM PrintCost WHERE pkid = %1").arg(c2));
    env.prompts().expect(Answer::Ok);
    type(f, 1, Model::ColPrice, QStringLiteral("0.30"));
    EXPECT_TRUE(env.prompts().last().text.startsWith(QStringLiteral("This condition is no longer in the database")));
    EXPECT_EQ(f.adodc_PrintCost->rowCount(), 2);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(EditorTest, PricesInTheOperatorsNotation) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Editor& f = open(QStringLiteral("Laser"));
    type(f, 0, Model::ColPrice, QStringLiteral("0,05"));
    EXPECT_EQ(stored(QStringLiteral("PricePerPage"), c1), QStringLiteral("0.05"));
    EXPECT_EQ(f.adodc_PrintCost->index(0, Model::ColPrice).data().toString(), QStringLiteral("0,05"));
    type(f, 0, Model::ColPrice, QStringLiteral("1.5"));
    EXPECT_EQ(stored(QStringLiteral("PricePerPage"), c1), QStringLiteral("1.5"));
    EXPECT_EQ(f.adodc_PrintCost->index(0, Model::ColPrice).data(Qt::EditRole).toString(), QStringLiteral("1,50"));
    QLocale::setDefault(saved);
}

TEST_F(EditorTest, BecomingActivePutsTheFocusOnAdd) {
    Editor& f = open(QStringLiteral("Laser"));
    f.DGPrintCost->setFocus();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&f, &activate);
    EXPECT_EQ(f.focusWidget(), f.cmdAddNewCondition);
}

// The editor opens centred on the main window.
TEST_F(EditorTest, CentredOnTheMainWindow) {
    struct MainWindow : QWidget, Form {
        MainWindow() : QWidget(nullptr), Form(this) { setObjectName(QStringLiteral("frmMainMenu")); }
    } mainWindow;
    mainWindow.setGeometry(100, 60, 1000, 700);
    mainWindow.show();
    Forms::setMainForm(&mainWindow);
    Editor& f = open(QStringLiteral("Laser"));
    Forms::setMainForm(nullptr);
    const QRect m = mainWindow.frameGeometry();
    EXPECT_EQ(f.pos(), QPoint(m.left() + m.width() / 2 - f.width() / 2, m.top() + m.height() / 2 - f.height() / 2));
}

// The modal way in used by the printer screen.
TEST_F(EditorTest, EditPrinterConditionsOpensThePrinterModally) {
    QString shown;
    env.modals().expect<Editor>([&](Editor& e) {
        shown = e.lblPrinterName->text();
        Forms::unload(e);
    });
    EditPrinterConditions(QStringLiteral("Laser"));
    EXPECT_EQ(shown, QStringLiteral("Laser"));
    EXPECT_FALSE(Forms::isLoaded<Editor>());
}

// Every language: no column caption wider than its column, no control narrower than its text.
TEST_F(EditorTest, TextsFitInEveryLanguage) {
    for (const char* language : kLanguageNames) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(LoadTranslation(QLatin1String(language)));
        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        Editor& f = open(QStringLiteral("Laser"));
        const QHeaderView* h = f.DGPrintCost->horizontalHeader();
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int c = 0; c < Model::ColumnCount; ++c) {
            if (f.DGPrintCost->isColumnHidden(c))
                continue;
            const QString caption = f.adodc_PrintCost->headerData(c, Qt::Horizontal).toString();
            EXPECT_LE(h->fontMetrics().horizontalAdvance(caption) + margin, f.DGPrintCost->columnWidth(c))
                << caption.toStdString();
        }
        for (QWidget* w : f.findChildren<QWidget*>()) {
            if (!w->isVisible() ||
                (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)))
                continue;
            if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap())
                continue;
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        }
        if (LanguageName == QLatin1String("German")) {
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Preisbedingungen bearbeiten"));
            EXPECT_EQ(f.cbxMonitorPrinter->itemText(0), QStringLiteral("Ja"));
            EXPECT_EQ(f.optPrinterColors[2]->text(), QStringLiteral("Nur S/W"));
        }
        f.optPrinterColors[3]->click();
        Forms::unload(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    LoadTranslation(QStringLiteral("English"));
    LanguageName = QStringLiteral("English");
    TranslationActive = false;
}

// Tried as the operator: a price changed in the editor is the price of the jobs in the next report.
TEST_F(EditorTest, AChangedPriceShowsInTheReport) {
    main().execute(QStringLiteral("INSERT INTO Relation (GroupName, UserName) VALUES ('<Custom>Staff', 'ann')"));
    for (const char* row : {"('J1', 1, 2)", "('J2', 1, 1)"}) // a colour job, a monochrome job
        main().execute(QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                      "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) SELECT column1, "
                                      "'2026-01-10 12:00:00', 'ann', 'Laser', 0, 'Doc', 10, column3, 1, 1, 300 FROM "
                                      "(VALUES ") +
                       QLatin1String(row) + QLatin1Char(')'));
    Editor& f = open(QStringLiteral("Laser"));
    type(f, 2, Model::ColPrice, QStringLiteral("0.12"));
    Forms::unload(f);

    ReportChoices ch;
    ch.tbsReportTypes = 2;
    ch.lvPrinters.push_back({QStringLiteral("Laser"), QStringLiteral("Laser"), true}); // text and name as stored
    ch.lvGroups[1].push_back({QStringLiteral("<Custom>Staff"), QStringLiteral("<Custom>Staff"), true});
    ch.dtpStartDate[1] = QDateTime(QDate(2026, 1, 10), QTime(0, 0));
    ch.dtpEndDate[1] = QDateTime(QDate(2026, 1, 10), QTime(23, 0));
    QStringList priced;
    CustomReportOutput.view = [&](CustomReportRun& run) {
        priced = rows(run.connection, QStringLiteral("select UID, PricePerPage from TempCRTable1 order by UID"));
    };
    const ReportUi ui;
    ASSERT_TRUE(RunCustomReport(main(), CustomReportView, ch, ui));
    CustomReportOutput = {};
    EXPECT_EQ(priced, (QStringList{QStringLiteral("J1|0.25"), QStringLiteral("J2|0.12")}));
}

// Under version code 5 the close button and the move buttons shrink by the pop-up factors; under any other code they
// keep their size.
TEST_F(EditorTest, PopUpButtonFactorsForVersionCodeFive) {
    OSVersionCode = 5;
    XPButtonLeftFactor = 0.19;
    XPButtonWidthFactor = 0.81;
    XPButtonTopFactor = 0.07;
    XPButtonHeightFactor = 0.93;
    Editor& f = open(QStringLiteral("Laser"));
    for (QPushButton* b : {f.cmdExitPopUp, f.cmdMovePrintJobOrder[0], f.cmdMovePrintJobOrder[1]})
        EXPECT_EQ(b->size(), QSize(twipsToPixels(437), twipsToPixels(502))) << b->objectName().toStdString();
    EXPECT_EQ(f.cmdAddNewCondition->height(), f.cmdAddNewCondition->sizeHint().height());
}

} // namespace
} // namespace tv::printertest
