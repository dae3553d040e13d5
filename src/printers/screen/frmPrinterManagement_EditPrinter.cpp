/*
 * Edits the pricing conditions of one printer in a modal dialog: a grid of conditions with in-cell
 * code lists, a monitoring switch and a colour choice, where a change is written when it is made
 * and closing saves nothing. EditPrinterConditions loads the printer through
 * OpenPrinterPreferences and then shows the dialog; PrinterName is from then on the key for
 * reading and writing. Code, order, add and remove commands re-read the grid after their write and
 * find the selection again by pkid, as row numbers may shift. Adding and removing also start a
 * wait, in which a timer re-reads until the row count has changed or the ticks run out.
 * MonitorSwitchArmed and PreferencesLoaded keep the loading of stored settings from being written
 * back as a choice.
 */
#include "printers/screen/frmPrinterManagement_EditPrinter.h"

#include "core/Numbers.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "printers/ConditionEntry.h"
#include "printers/PriceList.h"
#include "printers/screen/ConditionDelegates.h"
#include "printers/screen/PriceConditionModel.h"
#include "printers/screen/PrinterPictures.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace tv {

TV_REGISTER_FORM(frmPrinterManagement_EditPrinter);

namespace {

// The lowest byte is the red part: FF red with C0 green and C0 blue. Read the other way round it
// would be a light blue.
constexpr int32_t kUnsetHighlight = 0xC0C0FF; // light red
// Height of an opened code list; 1440 twips are one inch, so 96 pixels at 96 dots per inch.
constexpr int kListHeightTwips = 1440;
constexpr int kPictureButtonTwips = 540;
constexpr int kPictureTwips = 480;
// Ticks 1 to 100 may prolong a wait; tick 101 ends it whatever the grid shows, so the dialog
// cannot stay disabled for good.
constexpr int kMaxWaitTicks = 101;

// The grid's shown columns and their widths in twips.
constexpr struct {
    // Used twice: the constructor sums these widths into the grid's fixed width, and formLoad sets
    // them again. Both must work from the same numbers, as the grid has no horizontal scroll bar
    // to reach a column that does not fit.
    int column, twips;
} kColumnWidths[] = {{PriceConditionModel::ColProcessOrder, 1307}, {PriceConditionModel::ColSource, 1307},
                     {PriceConditionModel::ColStandardSize, 1307}, {PriceConditionModel::ColColor, 1128},
                     {PriceConditionModel::ColResolution, 1152},   {PriceConditionModel::ColPrice, 1548}};

// The monitoring choice is read by comparing the list's current text with this one. The list entry
// and the comparisons must therefore both come from here, or a translated "Yes" would be taken for
// "No".
QString yesText() {
    return Translate(357, QStringLiteral("Yes"));
}

// Returned hidden. The pictures come in pairs that share one layout cell, and the code that shows
// a setting decides which of the two is visible.
QLabel* picture(QWidget* parent, const QPixmap& pm) {
    auto* l = new QLabel(parent);
    l->setPixmap(pm);
    l->setFixedSize(twipsToPixels(kPictureTwips), twipsToPixels(kPictureTwips));
    l->setAlignment(Qt::AlignCenter);
    // Shown and hidden in turn, it keeps its place, so the window does not change size.
    QSizePolicy keep = l->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    l->setSizePolicy(keep);
    l->hide();
    return l;
}

// The size is fixed here, but formLoad may scale it for an OSVersionCode of 5.
QPushButton* pictureButton(QWidget* parent, const QIcon& icon) {
    auto* b = new QPushButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(twipsToPixels(kPictureButtonTwips), twipsToPixels(kPictureButtonTwips));
    return b;
}

// The grid and its lists keep the compact face their column widths were made for: 8 points with the metrics
// of Arial.
QFont gridFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

// Whatever is neither source nor size counts as colour, a price column included, so check the
// column with ListOfColumn before calling this.
ConditionCode codeOfColumn(int column) {
    return column == PriceConditionModel::ColSource         ? ConditionCode::Tray
           : column == PriceConditionModel::ColStandardSize ? ConditionCode::Size
                                                            : ConditionCode::Color;
}

} // namespace

// Builds the widgets, the layout and the connections without touching the database: the lookup
// lists and timers are made in formLoad, and the printer's own data comes with
// OpenPrinterPreferences.
frmPrinterManagement_EditPrinter::frmPrinterManagement_EditPrinter() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmPrinterManagement_EditPrinter"));
    setWindowTitle(QStringLiteral("Edit Pricing Conditions"));

    lblPrinterName = control(new QLabel(this), "lblPrinterName");
    QFont big = lblPrinterName->font();
    big.setBold(true);
    // Relative to the label's own font, so the heading follows the size in use: 10 points become
    // 13.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblPrinterName->setFont(big);
    // A printer name is data. With the default automatic detection, a name that looks like markup
    // would be drawn as rich text instead of as its characters.
    lblPrinterName->setTextFormat(Qt::PlainText);

    Label2 = control(new QLabel(this), "Label2");
    setCaption(Label2, QStringLiteral("Print Jobs will be priced according to the schedule below and in the order "
                                      "shown below."));
    Label2->setToolTip(QStringLiteral("Make sure the Any, Any, Any row is the last row otherwise all jobs will be "
                                      "priced at that level."));
    Label2->setWordWrap(true);

    // The grid lies over the "Updating Database..." label, which shows while the grid is hidden.
    auto* gridArea = new QWidget(this);
    auto* gridStack = new QGridLayout(gridArea);
    gridStack->setContentsMargins(0, 0, 0, 0);
    DGPrintCost = control(new QTableView(gridArea), "DGPrintCost", ControlKind::DataGrid);
    DGPrintCost->setToolTip(QStringLiteral("Edit a condition or price - Make sure the Any, Any, Any row is the last "
                                           "row otherwise all jobs will be priced at that level."));
    adodc_PrintCost = new PriceConditionModel(this);
    adodc_PrintCost->setObjectName(QStringLiteral("adodc_PrintCost"));
    DGPrintCost->setModel(adodc_PrintCost);
    lblUpdatingDatabase = control(new QLabel(gridArea), "lblUpdatingDatabase");
    setCaption(lblUpdatingDatabase, QStringLiteral("Updating Database..."));
    lblUpdatingDatabase->setAlignment(Qt::AlignCenter);
    // Readable while the editor is disabled, which is exactly when it shows.
    QPalette readable = lblUpdatingDatabase->palette();
    readable.setColor(QPalette::Disabled, QPalette::WindowText, readable.color(QPalette::Active, QPalette::WindowText));
    lblUpdatingDatabase->setPalette(readable);
    gridStack->addWidget(lblUpdatingDatabase, 0, 0);
    gridStack->addWidget(DGPrintCost, 0, 0);
    // Label and grid share cell 0,0. With the grid on top the label needs no showing or hiding of
    // its own: beginWait uncovers it by hiding the grid and endWait covers it again.
    DGPrintCost->raise();

    DGPrintCost->setFont(gridFont());
    DGPrintCost->horizontalHeader()->setFont(gridFont());
    DGPrintCost->setSelectionBehavior(QAbstractItemView::SelectRows);
    DGPrintCost->setSelectionMode(QAbstractItemView::SingleSelection);
    // The resolution and price cells are edited by typing; the code cells also have a button,
    // whose keys F4 and Alt+Down eventFilter takes before the view sees them.
    DGPrintCost->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DGPrintCost->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so its width can be counted into the fixed grid width below whether or not the
    // rows overflow.
    DGPrintCost->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DGPrintCost->verticalHeader()->hide();
    DGPrintCost->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Depends on the grid font set above, as the metrics are read here: with a face 14 pixels high
    // a row gets 24.
    DGPrintCost->verticalHeader()->setDefaultSectionSize(DGPrintCost->fontMetrics().height() + 10);
    DGPrintCost->horizontalHeader()->setHighlightSections(false);
    DGPrintCost->horizontalHeader()->setStretchLastSection(false);
    // The hidden columns remain part of the model, so an index can still lie in one of them;
    // SelectRow checks for that before it keeps a column.
    for (int c : {int(PriceConditionModel::ColPrinterName), int(PriceConditionModel::ColMonitored),
                  int(PriceConditionModel::ColPkid)})
        DGPrintCost->setColumnHidden(c, true);
    // Starts with the frame on both sides and the scroll bar; the loop adds the columns. The
    // widths are converted one by one, just as they are given to the columns, so rounding cannot
    // make the sum differ from what is shown.
    int gridWidth = 2 * DGPrintCost->frameWidth() + DGPrintCost->verticalScrollBar()->sizeHint().width();
    for (const auto& w : kColumnWidths) {
        DGPrintCost->setColumnWidth(w.column, twipsToPixels(w.twips));
        gridWidth += twipsToPixels(w.twips);
    }
    // Room for the header and six rows. With rows of 24 pixels the rows take 144; further
    // conditions are reached by scrolling.
    DGPrintCost->setFixedSize(gridWidth, DGPrintCost->horizontalHeader()->sizeHint().height() +
                                             6 * DGPrintCost->verticalHeader()->defaultSectionSize() +
                                             2 * DGPrintCost->frameWidth());
    // Hidden while an add or a removal waits, the grid keeps its place, so the window does not change size.
    QSizePolicy keep = DGPrintCost->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    DGPrintCost->setSizePolicy(keep);
    // The text above the grid wraps within the grid's width.
    Label2->setFixedWidth(DGPrintCost->width());
    // One delegate serves the three code columns. A view does not take ownership of its delegates,
    // so the dialog is passed as the parent.
    auto* codes = new CodeCellDelegate(this);
    for (int c : {int(PriceConditionModel::ColSource), int(PriceConditionModel::ColStandardSize),
                  int(PriceConditionModel::ColColor)})
        DGPrintCost->setItemDelegateForColumn(c, codes);
    // The typed text goes to AcceptResolution rather than straight into the model, so that an
    // entry can be questioned or refused before setData is called.
    DGPrintCost->setItemDelegateForColumn(
        PriceConditionModel::ColResolution,
        new TypedCellDelegate(
            [this](QAbstractItemModel*, const QModelIndex& i, const QString& t) { AcceptResolution(i, t); }, this));
    DGPrintCost->setItemDelegateForColumn(
        PriceConditionModel::ColPrice,
        new TypedCellDelegate(
            [this](QAbstractItemModel*, const QModelIndex& i, const QString& t) { AcceptPrice(i, t); }, this));
    // Key presses reach the view itself but mouse presses reach its viewport, so the filter is
    // installed on both, here and further down.
    DGPrintCost->installEventFilter(this);

    cmdAddNewCondition = control(new QPushButton(QStringLiteral("Add New Condition"), this), "cmdAddNewCondition");
    cmdAddNewCondition->setToolTip(QStringLiteral("Add a new condition for this printer to the database"));
    cmdRemoveCondition =
        control(new QPushButton(QStringLiteral("Remove Selected Condition"), this), "cmdRemoveCondition");
    cmdRemoveCondition->setToolTip(QStringLiteral("Removed selected condition for this printer from the database"));
    // Index 0 moves up and index 1 down; cmdMovePrintJobOrder_Click works out the neighbouring row
    // from that index.
    cmdMovePrintJobOrder[0] = control(pictureButton(this, printerpictures::MoveArrow(true)), "cmdMovePrintJobOrder(0)");
    cmdMovePrintJobOrder[0]->setToolTip(QStringLiteral("Move selected item's Process Order Up"));
    cmdMovePrintJobOrder[1] =
        control(pictureButton(this, printerpictures::MoveArrow(false)), "cmdMovePrintJobOrder(1)");
    cmdMovePrintJobOrder[1]->setToolTip(QStringLiteral("Move selected item's Process Order Down"));

    Label1 = control(new QLabel(this), "Label1");
    setCaption(Label1, QStringLiteral("Monitor this printer:"));
    cbxMonitorPrinter = control(new QComboBox(this), "cbxMonitorPrinter");
    cbxMonitorPrinter->setToolTip(QStringLiteral("Choose to monitor or disable monitoring for this printer"));
    // The entries are added in formLoad in the language in use, so the width has to follow them;
    // four characters are the least it takes.
    cbxMonitorPrinter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbxMonitorPrinter->setMinimumContentsLength(4);
    // Picture 0 stands for "not monitored" and picture 1 for "monitored". That is the reverse of
    // the list, where entry 0 is "Yes", so the list's index must not be used to pick the picture.
    imgMonitorPrinter[0] =
        control(picture(this, printerpictures::Monitoring(false)), "imgMonitorPrinter(0)", ControlKind::Picture);
    imgMonitorPrinter[1] =
        control(picture(this, printerpictures::Monitoring(true)), "imgMonitorPrinter(1)", ControlKind::Picture);

    fraPrinterColorOption = control(new QLabel(this), "fraPrinterColorOption");
    setCaption(fraPrinterColorOption, QStringLiteral("This Printer can print in"));
    fraPrinterColorOption->setToolTip(QStringLiteral("Set this value to enable color print tracking"));
    // The two buttons are children of this box, which makes them exclude one another and lets
    // beginWait disable them as a group.
    fraColorType = control(new QGroupBox(this), "fraColorType");
    // The indexes 2 and 3 are the colour modes themselves: setColorOption checks the button whose
    // index equals the mode, and a click hands its index to WriteColorMode. Renumbering the
    // buttons would change what is stored.
    optPrinterColors[2] = control(new QRadioButton(fraColorType), "optPrinterColors(2)");
    // In a button's text a doubled ampersand shows as one; a single one would mark the next letter
    // as a shortcut.
    setCaption(optPrinterColors[2], QStringLiteral("B&&W Only"));
    optPrinterColors[2]->setToolTip(QStringLiteral("This printer can only print in Black & White"));
    optPrinterColors[3] = control(new QRadioButton(fraColorType), "optPrinterColors(3)");
    setCaption(optPrinterColors[3], QStringLiteral("Color or B&&W"));
    optPrinterColors[3]->setToolTip(QStringLiteral("This printer can print in both Color and Black & White"));
    imgPrinterColor[2] =
        control(picture(this, printerpictures::ColorMode(2)), "imgPrinterColor(2)", ControlKind::Picture);
    imgPrinterColor[3] =
        control(picture(this, printerpictures::ColorMode(3)), "imgPrinterColor(3)", ControlKind::Picture);

    // The in-cell lists lie over the grid where a cell's button places them; they are not in a layout.
    for (auto [list, name] :
         {std::pair{&DataList_Source, "DataList_Source"}, std::pair{&DataList_StandardSize, "DataList_StandardSize"},
          std::pair{&DataList_Color, "DataList_Color"}}) {
        *list = control(new QListWidget(this), name, ControlKind::Other);
        (*list)->setFont(gridFont());
        // As wide as its column: long descriptions are cut short, and shown whole as tool tips.
        (*list)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (*list)->setTextElideMode(Qt::ElideRight);
        (*list)->hide();
        (*list)->installEventFilter(this);
    }

    cmdExitPopUp = control(pictureButton(this, printerpictures::ExitPopUp()), "cmdExitPopUp");
    cmdExitPopUp->setToolTip(QStringLiteral("Exit Pop-Up"));
    // Push buttons in a QDialog are auto-default, so an Enter meant for something else could press
    // one. It is turned off here and for the four buttons below, where a stray press would add,
    // remove or move a condition.
    cmdExitPopUp->setAutoDefault(false);
    for (QPushButton* b : {cmdAddNewCondition, cmdRemoveCondition, cmdMovePrintJobOrder[0], cmdMovePrintJobOrder[1]})
        b->setAutoDefault(false);

    // Layout.
    auto* top = new QGridLayout(this);
    top->setContentsMargins(twipsToPixels(180), twipsToPixels(120), twipsToPixels(180), twipsToPixels(180));
    top->setHorizontalSpacing(twipsToPixels(120));
    top->setVerticalSpacing(twipsToPixels(120));
    top->addWidget(lblPrinterName, 0, 0);
    top->addWidget(cmdExitPopUp, 0, 1, Qt::AlignRight | Qt::AlignBottom);
    top->addWidget(Label2, 1, 0);
    top->addWidget(gridArea, 2, 0, Qt::AlignLeft);
    auto* moves = new QVBoxLayout;
    moves->addWidget(cmdMovePrintJobOrder[0], 0, Qt::AlignRight | Qt::AlignBottom);
    moves->addWidget(cmdMovePrintJobOrder[1], 0, Qt::AlignRight | Qt::AlignBottom);
    moves->addStretch();
    top->addLayout(moves, 2, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(cmdAddNewCondition);
    commands->addWidget(cmdRemoveCondition);
    commands->addStretch();
    top->addLayout(commands, 3, 0, 1, 2);

    auto* monitoring = new QHBoxLayout;
    monitoring->addWidget(Label1);
    monitoring->addWidget(cbxMonitorPrinter);
    auto* monitorPictures = new QGridLayout;
    // Both pictures go into the same cell, as only one is to be seen at a time; the colour
    // pictures below are placed the same way.
    monitorPictures->addWidget(imgMonitorPrinter[0], 0, 0);
    monitorPictures->addWidget(imgMonitorPrinter[1], 0, 0);
    monitoring->addLayout(monitorPictures);
    auto* colorOptions = new QHBoxLayout(fraColorType);
    colorOptions->setContentsMargins(twipsToPixels(120), twipsToPixels(45), twipsToPixels(120), twipsToPixels(45));
    colorOptions->addWidget(optPrinterColors[2]);
    colorOptions->addWidget(optPrinterColors[3]);
    auto* colorPictures = new QGridLayout;
    colorPictures->addWidget(imgPrinterColor[2], 0, 0);
    colorPictures->addWidget(imgPrinterColor[3], 0, 0);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(monitoring);
    bottom->addStretch();
    bottom->addWidget(fraPrinterColorOption);
    bottom->addWidget(fraColorType);
    bottom->addLayout(colorPictures);
    top->addLayout(bottom, 4, 0, 1, 2);
    // The layout alone sets the window's size and the operator cannot change it. A part that gave
    // up its space when hidden would make the window jump, hence the retained sizes above.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // The operator's signals only: filling the monitoring list or selecting what is stored runs no command.
    connect(cbxMonitorPrinter, &QComboBox::activated, this, [this] { cbxMonitorPrinter_Click(); });
    connect(cmdAddNewCondition, &QPushButton::clicked, this, [this] { cmdAddNewCondition_Click(); });
    connect(cmdRemoveCondition, &QPushButton::clicked, this, [this] { cmdRemoveCondition_Click(); });
    connect(cmdMovePrintJobOrder[0], &QPushButton::clicked, this, [this] { cmdMovePrintJobOrder_Click(0); });
    connect(cmdMovePrintJobOrder[1], &QPushButton::clicked, this, [this] { cmdMovePrintJobOrder_Click(1); });
    connect(optPrinterColors[2], &QRadioButton::clicked, this, [this] { optPrinterColors_Click(2); });
    connect(optPrinterColors[3], &QRadioButton::clicked, this, [this] { optPrinterColors_Click(3); });
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { Forms::unload(*this); });
    // A press on a code cell's button opens its list (eventFilter); any other press in the grid selects, and it
    // and scrolling put the source list away (the other two lists stay until they lose the focus).
    DGPrintCost->viewport()->installEventFilter(this);
    connect(DGPrintCost->verticalScrollBar(), &QScrollBar::valueChanged, DataList_Source, &QWidget::hide);
    connect(DGPrintCost->horizontalScrollBar(), &QScrollBar::valueChanged, DataList_Source, &QWidget::hide);
    for (QListWidget* l : {DataList_Source, DataList_StandardSize, DataList_Color})
        connect(l, &QListWidget::itemClicked, this, [this, l] {
            // The signal does not tell the column, so it is looked up by comparing lists. This
            // relies on the code columns lying between ColSource and ColColor; ListOfColumn gives
            // null for a column without a list, which never matches.
            for (int c = PriceConditionModel::ColSource; c <= PriceConditionModel::ColColor; ++c)
                if (ListOfColumn(c) == l)
                    DataList_Click(c);
        });
}

frmPrinterManagement_EditPrinter::~frmPrinterManagement_EditPrinter() = default;

// Fills the parts that do not depend on a printer. The steps have a run of their own, so that a
// failure in one, such as a lookup table that cannot be read, is reported and the next ones still
// take place.
void frmPrinterManagement_EditPrinter::formLoad() {
    Trace t(QStringLiteral("FPME:4"));
    MonitorSwitchArmed = false;
    PreferencesLoaded = false;
    t.run([&] { SetupForm(*this, 0); });
    // Comes after SetupForm, so these widths are the ones in force: the grid's fixed width was
    // summed from them.
    t.run([&] {
        for (const auto& w : kColumnWidths)
            DGPrintCost->setColumnWidth(w.column, twipsToPixels(w.twips));
    });
    if (OSVersionCode == 5)
        for (QPushButton* b : {cmdExitPopUp, cmdMovePrintJobOrder[0], cmdMovePrintJobOrder[1]})
            t.run([&] {
                // Each product in twips, a half to even; the layout keeps the lower right corner in place.
                const int w = pixelsToTwips(b->width()), h = pixelsToTwips(b->height());
                // With a factor of 1.125, for example, 540 twips give 607.5 and are rounded to
                // 608. A product that yields no number leaves the button at its present size.
                const int newW = RoundToInt32(w * XPButtonWidthFactor).value_or(w);
                const int newH = RoundToInt32(h * XPButtonHeightFactor).value_or(h);
                b->setFixedSize(twipsToPixels(newW), twipsToPixels(newH));
            });
    t.run([&] { loadLookupList(DataList_Source, QStringLiteral("PaperSources"), QStringLiteral("SDescription")); });
    t.run([&] { loadLookupList(DataList_StandardSize, QStringLiteral("PaperKinds"), QStringLiteral("KDescription")); });
    t.run([&] { loadLookupList(DataList_Color, QStringLiteral("ColorKinds"), QStringLiteral("CDescription")); });
    t.run([&] {
        // The model is given a way to fetch the connection, not the connection itself, so it does
        // not hold on to a pointer after MainConnection has been replaced.
        adodc_PrintCost->connection = [] { return MainConnection.get(); };
        adodc_PrintCost->writeFailed = [](const db::Error& e) { HandleError(QStringLiteral("FPME:DGPrintCost"), e); };
        // The handler is queued with the dialog as its context object, so a call still waiting
        // when the dialog is destroyed is dropped instead of running on a dead object.
        adodc_PrintCost->rowGone = [this](int64_t) {
            // Outside the grid's own commit, which is still running.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    conditionGone();
                    Trace(QStringLiteral("FPME:DGPrintCost")).run([&] { requery(); });
                },
                Qt::QueuedConnection);
        };
    });
    t.run([&] {
        // Made here and released in formUnload, so the timers live as long as the form is loaded
        // and not as long as the object.
        tmrAdd = clock().createTimer([this] { tmrAdd_Timer(); });
        tmrDelete = clock().createTimer([this] { tmrDelete_Timer(); });
    });
    t.run([&] {
        // "Yes" must be entry 0 and "No" entry 1, because OpenPrinterPreferences selects by index.
        // With -1 nothing is selected until a printer's stored value is known.
        cbxMonitorPrinter->addItem(yesText());
        cbxMonitorPrinter->addItem(Translate(358, QStringLiteral("No")));
        cbxMonitorPrinter->setCurrentIndex(-1);
    });
    // Centred on the main window once its texts (translated, and the list's items) have given it its size.
    t.run([&] {
        adjustSize();
        if (Form* mainWindow = Forms::mainForm()) {
            const QRect m = mainWindow->widget()->frameGeometry();
            // With a main window at left 100 and 1000 wide, and a dialog 600 wide, the left edge
            // comes to 100 + 500 - 300 = 300.
            move(m.left() + m.width() / 2 - width() / 2, m.top() + m.height() / 2 - height() / 2);
        }
    });
}

// Fills a code list with one entry per table row: the description as text, CorrValue as the data
// that DataList_Click later writes to the condition. The table name becomes part of the statement,
// since a name cannot be bound as a parameter, so pass fixed names only, as formLoad does.
void frmPrinterManagement_EditPrinter::loadLookupList(QListWidget* list, const QString& table, const QString& column) {
    list->clear();
    db::Recordset rs = db::require(MainConnection).query(QStringLiteral("Select * From ") + table);
    const int code = rs.fieldIndex(QStringLiteral("CorrValue"));
    const int text = rs.fieldIndex(column);
    for (; !rs.eof(); rs.moveNext()) {
        // Constructed with the list as its parent, the item inserts itself and belongs to the
        // list, which deletes it on clear().
        auto* item = new QListWidgetItem(rs.isNull(text) ? QString() : rs.getText(text), list);
        item->setToolTip(item->text());
        // A null code is kept as an invalid QVariant, not as 0: the entry is listed, but choosing
        // it writes nothing.
        item->setData(Qt::UserRole, rs.isNull(code) ? QVariant() : QVariant(qint64(rs.getInt64(code))));
    }
}

// Takes over a printer; call it before ShowModal. The printer's rows are read twice: once for the
// grid, and once for the monitoring and colour settings, which are taken from the first row by
// process order and pkid.
void frmPrinterManagement_EditPrinter::OpenPrinterPreferences(const QString& printerName) {
    Trace t(QStringLiteral("FPME:5"));
    // Loading shows what is stored; none of its selections is a choice of the operator.
    MonitorSwitchArmed = false;
    PreferencesLoaded = false;
    PrinterName = printerName;
    // Only the label is trimmed. PrinterName keeps the name exactly as given, because it has to
    // match the stored one in the queries.
    t.run([&] { lblPrinterName->setText(TrimBlanks(printerName)); });
    t.step(QStringLiteral("FPME:5.10"), [&] {
        // Cleared before loading, so that a failed read leaves an empty grid and not the
        // conditions of the printer shown before.
        adodc_PrintCost->clear();
        adodc_PrintCost->load(db::require(MainConnection), PrinterName);
        if (adodc_PrintCost->rowCount() > 0)
            SelectRow(0);
    });
    std::optional<int64_t> monitored, clrsAvail;
    bool hasRow = false;
    t.step(QStringLiteral("FPME:5.15"), [&] {
        // The name is bound as a parameter, so an apostrophe or other special character in it
        // needs no escaping.
        db::Command q(db::require(MainConnection),
                      QStringLiteral("Select * from PrintCost where PrinterName = ? order by POrder, pkid"));
        q.bind(0, PrinterName);
        db::Recordset rs = q.query();
        // Without a row hasRow stays false, and the step that shows the stored settings is
        // skipped.
        if (rs.eof())
            return;
        hasRow = true;
        if (!rs.isNull(QStringLiteral("Monitored")))
            monitored = rs.getInt64(QStringLiteral("Monitored"));
        if (!rs.isNull(QStringLiteral("ClrsAvail")))
            clrsAvail = rs.getInt64(QStringLiteral("ClrsAvail"));
    });
    if (hasRow)
        t.step(QStringLiteral("FPME:5.20"), [&] {
            {
                const QSignalBlocker block(cbxMonitorPrinter);
                // Any value other than 0 counts as monitored, so 1 and -1 both select entry 0,
                // "Yes"; 0 and null select entry 1, "No".
                cbxMonitorPrinter->setCurrentIndex(monitored.value_or(0) != 0 ? 0 : 1);
            }
            // Null is treated as not set up. That and any value other than the two known modes
            // lead to the else branch, where neither button is checked and the colour area is
            // highlighted; formQueryUnload then asks about it on closing.
            const int mode = int(clrsAvail.value_or(ColorModeNotSetUp));
            if (mode == ColorModeBlackAndWhite || mode == ColorModeColorAndBlackAndWhite) {
                PrinterColorMode = mode;
                setColorOption(mode);
                setColorHighlight(false);
                imgPrinterColor[2]->setVisible(mode == ColorModeBlackAndWhite);
                imgPrinterColor[3]->setVisible(mode == ColorModeColorAndBlackAndWhite);
            } else {
                PrinterColorMode = 0;
                setColorOption(0);
                setColorHighlight(true);
            }
        });
    // The list's first selection only arms the switch and shows its picture; with no row it still arms, so the
    // operator's first choice is a choice.
    cbxMonitorPrinter_Click();
    // Set last: until now optPrinterColors_Click returns at once, from here on a click on a colour
    // button is written.
    PreferencesLoaded = true;
}

void frmPrinterManagement_EditPrinter::ShowModal() {
    Form::ShowModal();
}

// Gives -1 when nothing is selected, so callers test for a negative row before they use it.
int frmPrinterManagement_EditPrinter::CurrentRow() const {
    const QModelIndex i = DGPrintCost->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// A row out of range is ignored, which lets callers pass rowCount() - 1 without a check: for an
// empty grid that is -1 and nothing happens.
void frmPrinterManagement_EditPrinter::SelectRow(int row) {
    if (row < 0 || row >= adodc_PrintCost->rowCount())
        return;
    const QModelIndex cur = DGPrintCost->currentIndex();
    // Keeps the column the operator was in, so a re-read does not move the cursor sideways. A
    // hidden column, or no current cell, gives way to the process order column.
    const int column = cur.isValid() && !DGPrintCost->isColumnHidden(cur.column())
                           ? cur.column()
                           : int(PriceConditionModel::ColProcessOrder);
    const QModelIndex i = adodc_PrintCost->index(row, column);
    DGPrintCost->setCurrentIndex(i);
    DGPrintCost->scrollTo(i);
}

// A wait lasts exactly as long as one of the two timers runs. They are null before formLoad and
// after formUnload, which counts as not waiting.
bool frmPrinterManagement_EditPrinter::Waiting() const {
    return (tmrAdd && tmrAdd->isActive()) || (tmrDelete && tmrDelete->isActive());
}

// Also serves as the test for a code column: CellButtonAt and eventFilter take null to mean that
// the cell has no button.
QListWidget* frmPrinterManagement_EditPrinter::ListOfColumn(int column) const {
    switch (column) {
    case PriceConditionModel::ColSource:
        return DataList_Source;
    case PriceConditionModel::ColStandardSize:
        return DataList_StandardSize;
    case PriceConditionModel::ColColor:
        return DataList_Color;
    default:
        return nullptr;
    }
}

// Message boxes of this dialog must be shown through here: event() reads promptOpen_ to tell a
// deactivation by its own box from the operator going to another window.
Answer frmPrinterManagement_EditPrinter::ask(const QString& text, Buttons buttons, const QString& title) {
    promptOpen_ = true;
    const Answer a = prompts().message(text, buttons, Icon::None, title);
    promptOpen_ = false;
    return a;
}

// Only tells the operator. Reading the grid anew is up to the caller: DataList_Click does it
// before, the rowGone handler after.
void frmPrinterManagement_EditPrinter::conditionGone() {
    ask(Translate(947, QStringLiteral("This condition is no longer in the database: another console may have removed "
                                      "it.  The list shows the conditions as they are now.")),
        Buttons::Ok, windowTitle());
}

// Loads the conditions again and keeps the selection on the same condition, even if its row number
// has changed. Errors are passed on, so callers wrap it in a run.
void frmPrinterManagement_EditPrinter::requery() {
    // Row and pkid are noted before the load, since afterwards the old row number may belong to
    // another condition.
    const int row = CurrentRow();
    const int64_t pkid = row >= 0 ? adodc_PrintCost->row(row).pkid : 0;
    adodc_PrintCost->load(db::require(MainConnection), PrinterName);
    const int again = row >= 0 ? adodc_PrintCost->rowOfPkid(pkid) : -1;
    // If the condition has gone, the row number is kept as far as possible: row 3 of four, with
    // three rows left, becomes min(3, 2) = 2. No earlier selection gives row 0, and an empty grid
    // gives -1, which SelectRow ignores.
    SelectRow(again >= 0 ? again : std::min(std::max(row, 0), adodc_PrintCost->rowCount() - 1));
}

// The lists are hidden first: they are children of the dialog and not of the grid, so an open one
// would be left standing over the "Updating Database..." label.
void frmPrinterManagement_EditPrinter::beginWait() {
    for (QListWidget* l : {DataList_Source, DataList_StandardSize, DataList_Color})
        l->hide();
    DGPrintCost->hide();
    // These eight must be the same as in endWait. A child disabled by its own call stays disabled
    // when the dialog is enabled again, so one left out there could not be used any more.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAddNewCondition, cmdRemoveCondition, cbxMonitorPrinter,
                                                      cmdMovePrintJobOrder[0], cmdMovePrintJobOrder[1], fraColorType,
                                                      optPrinterColors[2], optPrinterColors[3]})
        w->setEnabled(false);
    setEnabled(false);
}

// Undoes beginWait. The timer handlers stop their timer first, so that Waiting() is already false
// when the dialog can be used and closed again.
void frmPrinterManagement_EditPrinter::endWait() {
    DGPrintCost->show();
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAddNewCondition, cmdRemoveCondition, cbxMonitorPrinter,
                                                      cmdMovePrintJobOrder[0], cmdMovePrintJobOrder[1], fraColorType,
                                                      optPrinterColors[2], optPrinterColors[3]})
        w->setEnabled(true);
    setEnabled(true);
}

std::array<QWidget*, 4> frmPrinterManagement_EditPrinter::colorArea() const {
    return {optPrinterColors[2], optPrinterColors[3], fraColorType, fraPrinterColorOption};
}

// Mode 2 or 3 checks the button of that index; another value, such as 0, matches neither and
// leaves both unchecked. The signals are blocked while the buttons change.
void frmPrinterManagement_EditPrinter::setColorOption(int mode) {
    // An exclusive pair cannot be cleared while one of them is checked.
    for (int i : {2, 3}) {
        const QSignalBlocker block(optPrinterColors[size_t(i)]);
        optPrinterColors[size_t(i)]->setAutoExclusive(false);
        optPrinterColors[size_t(i)]->setChecked(i == mode);
        optPrinterColors[size_t(i)]->setAutoExclusive(true);
    }
}

void frmPrinterManagement_EditPrinter::setColorHighlight(bool on) {
    const QColor c = colorFromRgb(on ? kUnsetHighlight : BackgroundColor);
    // A background setting that gives no valid colour leaves the area as it is.
    if (c.isValid())
        for (QWidget* w : colorArea())
            setBackColor(w, c);
}

void frmPrinterManagement_EditPrinter::showMonitoringPicture() {
    // Goes by the text and not the index. With nothing selected the text is empty, so the "not
    // monitored" picture is shown.
    const bool yes = cbxMonitorPrinter->currentText() == yesText();
    imgMonitorPrinter[1]->setVisible(yes);
    imgMonitorPrinter[0]->setVisible(!yes);
}

// --- Commands ---------------------------------------------------------------------------------------------------

void frmPrinterManagement_EditPrinter::cbxMonitorPrinter_Click() {
    Trace t(QStringLiteral("FPME:1"));
    // OpenPrinterPreferences makes the first call with the switch unarmed: nothing is written,
    // only the picture is shown. The calls that follow come from the operator and do write.
    if (MonitorSwitchArmed) {
        const bool monitored = cbxMonitorPrinter->currentText() == yesText();
        t.run([&] { WriteMonitored(db::require(MainConnection), PrinterName, monitored); });
        // In a run of its own and on another connection, so a failed write above does not keep the
        // request from being sent.
        t.run([&] { SendRetrievalRequest(db::require(StatConnection), RefreshPrintersFlags); });
    }
    MonitorSwitchArmed = true;
    t.run([&] { showMonitoringPicture(); });
}

// Adds a condition in two stages: the insert is made here, and tmrAdd_Timer then re-reads until
// the grid shows one more row.
void frmPrinterManagement_EditPrinter::cmdAddNewCondition_Click() {
    Trace t(QStringLiteral("FPME:2"));
    NewCondition n;
    t.step(QStringLiteral("FPME:2.30"), [&] {
        // The new row takes over the printer's settings as they stand on the screen.
        // PrinterColorMode is 0 while no colour choice has been made.
        n.printer = PrinterName;
        n.monitored = cbxMonitorPrinter->currentText() == yesText();
        n.clrsAvail = PrinterColorMode;
        // Must be taken before the insert, as the wait ends when a re-read finds more rows than
        // this.
        CountBeforeAdd = adodc_PrintCost->rowCount();
    });
    t.step(QStringLiteral("FPME:2.32-") + AddPriceConditionStatement(),
           [&] { AddPriceCondition(db::require(MainConnection), n); });
    t.step(QStringLiteral("FPME:2.40"), [&] {
        // The tick count is shared with the removal. The two cannot overlap, because the dialog is
        // disabled as long as either waits.
        TimerTicks = 0;
        tmrAdd->start(500);
        beginWait();
    });
}

void frmPrinterManagement_EditPrinter::tmrAdd_Timer() {
    Trace t(QStringLiteral("FPME:17"));
    ++TimerTicks;
    // A grid that cannot be read is reported once and ends the wait: a hundred reports would end the program.
    const bool read = t.run([&] { requery(); });
    // With four conditions before the add, the wait goes on while the grid holds four or fewer and
    // ends at five. The count alone decides, so a row added by another console ends it too.
    if (read && adodc_PrintCost->rowCount() <= CountBeforeAdd && TimerTicks < kMaxWaitTicks)
        return;
    // Stopped before the dialog is enabled again, so no further tick can re-read the grid while
    // the operator works in it.
    tmrAdd->stop();
    t.run([&] {
        endWait();
        SelectRow(adodc_PrintCost->rowCount() - 1);
    });
}

// Removes the selected condition, but not the last one. As with adding, the row is deleted here
// and tmrDelete_Timer waits until the grid shows it.
void frmPrinterManagement_EditPrinter::cmdRemoveCondition_Click() {
    Trace t(QStringLiteral("FPME:16"));
    const QString refusal = QStringLiteral("There Must be at least one condition.");
    const QString refusalTitle = QStringLiteral("Unable to remove Condition");
    CountBeforeDelete = adodc_PrintCost->rowCount();
    // This goes by the grid's count, which may be out of date. RemovePriceCondition can still
    // answer TooFew, which gets the same refusal below.
    if (CountBeforeDelete < 2) {
        ask(refusal, Buttons::Ok, refusalTitle);
        return;
    }
    // Kept for the end of the wait: the re-reads in between may move the selection.
    RowBeforeDelete = CurrentRow();
    if (RowBeforeDelete < 0)
        return;
    RemoveOutcome outcome = RemoveOutcome::Removed;
    t.run([&] {
        outcome =
            RemovePriceCondition(db::require(MainConnection), PrinterName, adodc_PrintCost->row(RowBeforeDelete).pkid);
    });
    // Another console left the printer with a single listed condition meanwhile.
    if (outcome == RemoveOutcome::TooFew) {
        ask(refusal, Buttons::Ok, refusalTitle);
        t.run([&] { requery(); });
        return;
    }
    t.run([&] {
        TimerTicks = 0;
        tmrDelete->start(500);
        beginWait();
    });
}

void frmPrinterManagement_EditPrinter::tmrDelete_Timer() {
    Trace t(QStringLiteral("FPME:18"));
    ++TimerTicks;
    const bool read = t.run([&] { requery(); });
    // The reverse of the add: with four conditions before, the wait goes on at four or more and
    // ends at three.
    if (read && adodc_PrintCost->rowCount() >= CountBeforeDelete && TimerTicks < kMaxWaitTicks)
        return;
    tmrDelete->stop();
    t.run([&] {
        endWait();
        const int last = adodc_PrintCost->rowCount() - 1;
        // Selects the condition that moved into the removed one's place: after removing row 1 of
        // four, row 1 again. After removing row 3 the last row is 2, so row 2 is taken.
        SelectRow(RowBeforeDelete > last ? last : RowBeforeDelete);
    });
}

void frmPrinterManagement_EditPrinter::cmdMovePrintJobOrder_Click(int index) {
    Trace t(QStringLiteral("FPME:3"));
    const int p = CurrentRow();
    const int n = adodc_PrintCost->rowCount();
    // Moving the first row up gives -1 and moving the last one down gives the row count; both fall
    // outside the grid and the command does nothing.
    const int other = index == 0 ? p - 1 : p + 1;
    if (p < 0 || other < 0 || other >= n)
        return;
    // Noted before the reload, so the selection can follow the moved condition. Pressing the
    // button again then moves the same condition one step further.
    const int64_t pkid = adodc_PrintCost->row(p).pkid;
    t.run([&] { SwapProcessOrder(db::require(MainConnection), PrinterName, pkid, adodc_PrintCost->row(other).pkid); });
    t.run([&] {
        adodc_PrintCost->load(db::require(MainConnection), PrinterName);
        const int at = adodc_PrintCost->rowOfPkid(pkid);
        // Should the condition be missing after the reload, the row it was moving to is selected,
        // or the last row if there are fewer now.
        SelectRow(at >= 0 ? at : std::min(other, adodc_PrintCost->rowCount() - 1));
    });
}

// --- In-cell editing --------------------------------------------------------------------------------------------

void frmPrinterManagement_EditPrinter::DGPrintCost_ButtonClick(int column) {
    // Opens or closes the code list of the current row's cell. The caller must have made the
    // wanted row current, since DataList_Click later writes to the current row.
    QListWidget* list = ListOfColumn(column);
    const int row = CurrentRow();
    if (!list || row < 0)
        return;
    Trace t(QStringLiteral("FPME:7"));
    t.run([&] {
        const QModelIndex cell = adodc_PrintCost->index(row, column);
        const QRect r = DGPrintCost->visualRect(cell);
        // The cell's rectangle is in viewport coordinates, but the list is a child of the dialog,
        // so the point is mapped. QRect's bottom() is the last row of pixels inside, hence the + 1
        // to start just below the cell.
        const QPoint under = DGPrintCost->viewport()->mapTo(this, QPoint(r.left(), r.bottom() + 1));
        // As wide as its column, or as its longest entry where that is wider ("Letter 8 1/2 x 11 in" is read
        // whole), and kept inside the window.
        const int entries = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                            list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        const int w = std::min(std::max(DGPrintCost->columnWidth(column), entries), width());
        // In a window 600 wide, a list 150 wide for a cell at 500 is moved to 450. As w is at most
        // width(), the upper bound never falls below 0, which std::clamp requires.
        list->setGeometry(std::clamp(under.x(), 0, width() - w), under.y(), w, twipsToPixels(kListHeightTwips));
        // Pressing the same button again closes the list, and then there is no entry to look up.
        list->setVisible(!list->isVisible());
        if (!list->isVisible())
            return;
        const QList<QListWidgetItem*> found = list->findItems(cell.data().toString(), Qt::MatchExactly);
        if (found.isEmpty()) {
            // With no entry matching the cell's text nothing is selected, so Enter without a
            // choice writes nothing.
            list->setCurrentRow(-1);
        } else {
            list->setCurrentItem(found.first());
            list->scrollToItem(found.first(), QAbstractItemView::PositionAtTop);
        }
        list->raise();
    });
}

void frmPrinterManagement_EditPrinter::DataList_Click(int column) {
    // Writes the chosen entry's code to the current condition. A mouse click and Enter in the list
    // both lead here, and the list is closed on every path that found one.
    QListWidget* list = ListOfColumn(column);
    if (!list)
        return;
    const ConditionCode code = codeOfColumn(column);
    Trace t(code == ConditionCode::Tray   ? QStringLiteral("FPME:13")
            : code == ConditionCode::Size ? QStringLiteral("FPME:14")
                                          : QStringLiteral("FPME:15"));
    // Checked before anything is written. The test reads the button, so it follows the colour
    // choice as it stands on the screen.
    if (code == ConditionCode::Color && optPrinterColors[2]->isChecked()) {
        ask(Translate(378, QStringLiteral("You can not set Color pricing conditions for B&W Only printers.")),
            Buttons::Ok, Translate(379, QStringLiteral("Invalid Entry")));
        list->hide();
        return;
    }
    const int row = CurrentRow();
    const QListWidgetItem* item = list->currentItem();
    // An entry whose code is null has no valid data; choosing it closes the list and leaves the
    // condition alone.
    if (row >= 0 && item && item->data(Qt::UserRole).isValid()) {
        // The pkid is noted before the re-read, which may give the row number to another
        // condition.
        const int64_t key = adodc_PrintCost->row(row).pkid;
        const int64_t value = item->data(Qt::UserRole).toLongLong();
        t.run([&] { WriteConditionCode(db::require(MainConnection), key, code, value); });
        // The write is seen at once; one re-read shows it, or shows that the row has gone.
        t.run([&] { requery(); });
        // requery selects a neighbouring row if the condition has gone, so the selection cannot
        // tell; only a search by pkid shows whether it still exists.
        const int again = adodc_PrintCost->rowOfPkid(key);
        if (again >= 0)
            SelectRow(again);
        else
            conditionGone();
    }
    list->hide();
}

void frmPrinterManagement_EditPrinter::AcceptResolution(const QModelIndex& index, const QString& typed) {
    const ResolutionVerdict v = CheckResolutionEntry(typed);
    // Stays empty for an invalid entry, which leads to the refusal below. A kind of verdict added
    // later must set it, or its entries are refused.
    std::optional<int32_t> value;
    switch (v.kind) {
    case ResolutionVerdict::Formula:
    case ResolutionVerdict::Accept:
        value = v.value;
        break;
    case ResolutionVerdict::Question:
        // Any answer but "Yes" leaves the stored resolution as it was, without a further message.
        if (ask(LowResolutionQuestion(v.root), Buttons::YesNo, LowResolutionTitle()) != Answer::Yes)
            return;
        value = v.value;
        break;
    case ResolutionVerdict::Invalid:
        break;
    }
    if (!value) {
        ask(InvalidResolutionText(), Buttons::Ok, InvalidResolutionTitle());
        return;
    }
    // From here the model takes over; a failure comes back through the writeFailed and rowGone
    // handlers set in formLoad.
    adodc_PrintCost->setData(index, *value);
}

void frmPrinterManagement_EditPrinter::AcceptPrice(const QModelIndex& index, const QString& typed) {
    // An entry that does not pass the check is dropped without a message and the cell keeps its
    // price, unlike a resolution, which is refused aloud.
    if (const std::optional<db::Money> price = CheckPriceEntry(typed))
        adodc_PrintCost->setData(index, QVariant::fromValue(*price));
}

void frmPrinterManagement_EditPrinter::optPrinterColors_Click(int index) {
    if (!PreferencesLoaded || (index != ColorModeBlackAndWhite && index != ColorModeColorAndBlackAndWhite))
        return;
    Trace t(QStringLiteral("FPME:20"));
    // Kept as well as written, because cmdAddNewCondition_Click gives it to new conditions.
    PrinterColorMode = index;
    t.run([&] { WriteColorMode(db::require(MainConnection), PrinterName, index); });
    // After the change to black and white the grid is read again to show what the database now
    // holds; the other mode leaves it as loaded.
    if (index == ColorModeBlackAndWhite)
        t.run([&] { requery(); });
    t.run([&] {
        imgPrinterColor[2]->setVisible(index == ColorModeBlackAndWhite);
        imgPrinterColor[3]->setVisible(index == ColorModeColorAndBlackAndWhite);
    });
    // A choice has now been made, so the mark for a missing one goes.
    t.run([&] { setColorHighlight(false); });
}

// --- Closing and events -----------------------------------------------------------------------------------------

bool frmPrinterManagement_EditPrinter::formQueryUnload() {
    // While an add or a removal waits the editor cannot be used, closing included.
    if (Waiting())
        return false;
    // Closing is allowed unless the question says otherwise, so a failure while asking does not
    // lock the operator in the editor.
    bool close = true;
    Trace t(QStringLiteral("FPME:9"));
    t.run([&] {
        if (optPrinterColors[2]->isChecked() || optPrinterColors[3]->isChecked())
            return;
        // "Ok" means going back to choose and keeps the editor open; "Cancel" closes it with the
        // colour still not set up.
        close = ask(Translate(376, QStringLiteral("This printer hasn't been configured for Color Tracking.  Please "
                                                  "choose whether this is a Color printer or a B&W Only printer.")),
                    Buttons::OkCancel,
                    Translate(377, QStringLiteral("Printer not set up for Color Tracking"))) != Answer::Ok;
    });
    return close;
}

void frmPrinterManagement_EditPrinter::formUnload() {
    Trace t(QStringLiteral("FPME:9"));
    t.run([&] {
        // The timers belong to the clock in use, which may go before the window is destroyed.
        tmrAdd.reset();
        tmrDelete.reset();
        for (QListWidget* l : {DataList_Source, DataList_StandardSize, DataList_Color})
            l->clear();
    });
}

// QDialog's own version would only hide the window. Going through Forms::unload gives Esc and the
// window's close button the same way out as cmdExitPopUp.
void frmPrinterManagement_EditPrinter::reject() {
    Forms::unload(*this);
}

// Tells whether a list was open, which is how keyPressEvent knows that Esc has been used up. The
// loop does not stop at the first one, as more than one list may be open.
bool frmPrinterManagement_EditPrinter::hideOpenLists() {
    bool hidden = false;
    for (QListWidget* l : {DataList_Source, DataList_StandardSize, DataList_Color})
        if (!l->isHidden()) {
            l->hide();
            hidden = true;
        }
    return hidden;
}

void frmPrinterManagement_EditPrinter::keyPressEvent(QKeyEvent* e) {
    // Esc puts an open code list away first, as a drop-down's Esc would; the next Esc closes the editor. (Not in
    // reject(): the window's close button goes through it too and closes the editor at once.)
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && hideOpenLists()) {
        e->accept();
        return;
    }
    // With no list open, Esc goes on to QDialog, which calls reject().
    QDialog::keyPressEvent(e);
}

bool frmPrinterManagement_EditPrinter::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate) {
        // The order of events for a message box: ask sets promptOpen_, the deactivation copies it
        // here, the box closes and ask clears promptOpen_, and the activation that follows may
        // come only then. The copy still tells it was the dialog's own box, so the focus stays
        // where it was.
        deactivatedByPrompt_ = promptOpen_;
    } else if (e->type() == QEvent::WindowActivate) {
        // Coming back from one of its own message boxes is not becoming active.
        if (!deactivatedByPrompt_ && !promptOpen_)
            cmdAddNewCondition->setFocus(Qt::ActiveWindowFocusReason);
        // Used up by one activation, so a later return from another window sets the focus again.
        deactivatedByPrompt_ = false;
    }
    return QDialog::event(e);
}

// Takes a position in the viewport's coordinates. The column is set only when the result is true;
// otherwise the caller's value stays.
bool frmPrinterManagement_EditPrinter::CellButtonAt(const QPoint& pos, int& column) const {
    const QModelIndex cell = DGPrintCost->indexAt(pos);
    if (!cell.isValid() || !ListOfColumn(cell.column()))
        return false;
    QStyleOptionViewItem option;
    // The option is filled with the cell's rectangle, from which buttonRect works out where the
    // button lies; the test must use the same function as the drawing to agree with what is seen.
    option.initFrom(DGPrintCost);
    option.rect = DGPrintCost->visualRect(cell);
    option.widget = DGPrintCost;
    if (!CodeCellDelegate::buttonRect(option).contains(pos))
        return false;
    column = cell.column();
    return true;
}

bool frmPrinterManagement_EditPrinter::eventFilter(QObject* watched, QEvent* e) {
    if (watched == DGPrintCost->viewport() && e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        const QPoint pos = m->position().toPoint();
        int column = -1;
        // The column stays -1 unless the left button hit a cell's button, so the test below hides
        // the source list for every other press.
        const bool button = m->button() == Qt::LeftButton && CellButtonAt(pos, column);
        // Every click in the grid puts the source list away; the source button then toggles it.
        if (!button || column != PriceConditionModel::ColSource)
            DataList_Source->hide();
        if (button) {
            // The button's row becomes the current one, as the list writes to the current row.
            DGPrintCost->setCurrentIndex(DGPrintCost->indexAt(pos));
            DGPrintCost_ButtonClick(column);
            // Swallowed, so the view does not also take the press as the start of a selection or
            // an edit.
            return true;
        }
    } else if (watched == DGPrintCost && e->type() == QEvent::KeyPress) {
        // F4 and Alt+Down press a code cell's button from the keyboard.
        const auto* k = static_cast<QKeyEvent*>(e);
        // Without a current cell this is -1, for which ListOfColumn gives null, so the key goes on
        // to the view.
        const int column = DGPrintCost->currentIndex().column();
        if (ListOfColumn(column) &&
            (k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)))) {
            DGPrintCost_ButtonClick(column);
            return true;
        }
    } else if (auto* list = qobject_cast<QListWidget*>(watched)) {
        if (e->type() == QEvent::FocusOut) {
            list->hide();
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Escape) {
                list->hide();
                // Swallowed, so this Esc closes only the list and does not travel on to the
                // dialog.
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter does what a click on the current entry does. Swallowing it afterwards
                // keeps it from the dialog's own key handling.
                for (int c = PriceConditionModel::ColSource; c <= PriceConditionModel::ColColor; ++c)
                    if (ListOfColumn(c) == list)
                        DataList_Click(c);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// The way in for the rest of the program. The printer is loaded first because ShowModal holds the
// caller until the editor is closed.
void EditPrinterConditions(const QString& printerName) {
    auto& editor = Forms::get<frmPrinterManagement_EditPrinter>();
    editor.OpenPrinterPreferences(printerName);
    editor.ShowModal();
}

} // namespace tv
