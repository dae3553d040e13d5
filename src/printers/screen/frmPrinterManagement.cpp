/*
 * Shows the printers in a two-level grid and lets the user edit, merge, delete or add them and
 * choose how new ones are collected. The tree is addressed by row number as a flat grid, row 0
 * being the captions, so row numbers shift whenever a printer is opened or closed. A load reads
 * the collection flags and then fills the grid; changes go to the database first, and the grid is
 * then read again through RefreshPrinterGrid, which carries open printers and position across the
 * reload. FormReady keeps the collection handlers quiet until the load has ended. Requests for new
 * printers are sent through the database, and a timer then reloads the grid while this screen is
 * the active one.
 */
#include "printers/screen/frmPrinterManagement.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"
#include "platform/Platform.h"
#include "printers/PriceConditionWriters.h"
#include "printers/PriceList.h"
#include "printers/PrinterManagementData.h"
#include "printers/screen/PrinterGridModel.h"
#include "printers/screen/PrinterPictures.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"
#include "startup/frmMainMenu.h"
#include "windows/frmWaiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace tv {

TV_REGISTER_FORM(frmPrinterManagement);

namespace {

// Column widths in twips by band and column as the grid counts them, then the languages' own.
constexpr std::array<int, 8> kWidths = {300, 1850, 800, 1200, 1200, 960, 900, 1200};
struct LanguageWidths {
    const char* language;
    std::array<int, 3> band1; // band 1, columns 2, 3 and 4; 0 keeps the default
};
// The language is compared by exact text, and one not listed keeps kWidths throughout. For
// Spanish, columns 2 and 4 of band 1 become 1010 and 1150, while the 0 leaves column 3 at its
// default.
constexpr LanguageWidths kLanguageWidths[] = {
    {"German", {720, 1290, 1080}},
    {"Spanish", {1010, 0, 1150}},
    {"Italian", {1060, 0, 1100}},
};

// Places, in twips from the form's left and from the top of the area below the grid.
constexpr int kMargin = 120;
constexpr int kImageSide = 360;
// The pictures stand 1240 twips apart. placeControls takes places 4 and 6 from image4Left_ and
// image6Left_ instead, because formLoad may move those two for a language with longer captions.
constexpr int kImageLeft[7] = {120, 1360, 2600, 3840, 5080, 6320, 7560};
constexpr int kButtonHeight = 420;
// Must hold the rows that placeControls stacks below the grid: 90 + 450 (pictures) + 540 (grid
// buttons) + 480 (retrieval button) + 300 (check box) = 1860 twips, which leaves 120 at the
// bottom. A taller row needs a larger figure here.
constexpr int kBottomHeight = 1980; // the area below the grid
constexpr int kLabelHeight = 600;
// Wide enough for the last picture even where it is moved furthest right: 7780 + 360 = 8140 twips.
constexpr int kMinimumWidth = 8700;
constexpr int kMinimumHeight = 5400;

const char* const kAddPrinterCaption = "Manually add a Printer";
const char* const kAddPrinterInstruction =
    "Please copy the printer name from the Printers screen and paste in the name of the Printer to add manually.";
const char* const kAddPrinterNote = "*Note: If printer name isn't exact the printer will never be monitored.";

// Pictures 0, 4 and 6 are the same image, and so are 1 and 5; they differ only in their place on
// the form. An index outside 0 to 6 also gets the default image.
QPixmap imagePicture(int i) {
    switch (i) {
    case 0:
        return printerpictures::Monitoring(true, 24);
    case 1:
        return printerpictures::ColorMode(3, 24);
    case 2:
        return printerpictures::ColorMode(2, 24);
    case 3:
        return printerpictures::Monitoring(false, 24);
    case 4:
        return printerpictures::Monitoring(true, 24);
    case 5:
        return printerpictures::ColorMode(3, 24);
    default:
        return printerpictures::Monitoring(true, 24);
    }
}

} // namespace

// Builds the controls with fixed English texts and default widths and connects the clicks; flags,
// printers and language are applied later in formLoad.
frmPrinterManagement::frmPrinterManagement() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmPrinterManagement"));
    setWindowTitle(QStringLiteral("Printer Management"));
    // Twips-placed controls fit 8-point text.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    lblInstructions = control(new QLabel(this), "lblInstructions");
    setCaption(lblInstructions, QStringLiteral("Here is where you would change the Price Per Page amounts for certain "
                                               "printer conditions.  You can also stop monitoring for certain "
                                               "printers as well if you are trying to conserve database space."));
    lblInstructions->setWordWrap(true);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    MSHFlexGrid1 = control(new QTreeView(this), "MSHFlexGrid1", ControlKind::FlexGrid);
    MSHFlexGrid1->setToolTip(QStringLiteral("Double click or select and click [Edit Printer Conditions] to modify the "
                                            "pricing or monitoring conditions for this printer."));
    AdodcForHierarchy = new PrinterGridModel(this);
    AdodcForHierarchy->setObjectName(QStringLiteral("AdodcForHierarchy"));
    MSHFlexGrid1->setModel(AdodcForHierarchy);
    MSHFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSHFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click opens the condition editor, so it must not open or close the printer's lines
    // as well.
    MSHFlexGrid1->setExpandsOnDoubleClick(false);
    MSHFlexGrid1->setUniformRowHeights(true);
    MSHFlexGrid1->setAllColumnsShowFocus(true);
    MSHFlexGrid1->setIndentation(twipsToPixels(kWidths[0]));
    // A stretched last section would fill the view and ignore the width set for that column.
    MSHFlexGrid1->header()->setStretchLastSection(false);
    // The header refuses widths below its minimum section size, and the style's own minimum may
    // exceed 300 twips. Setting it to the narrowest column lets setColumnWidths apply each figure
    // as it stands.
    MSHFlexGrid1->header()->setMinimumSectionSize(twipsToPixels(kWidths[0]));
    // The grid's widths in twips were made for Arial; its metric twin keeps the captions inside them.
    QFont gridFont(QStringLiteral("Liberation Sans"));
    gridFont.setPointSize(8);
    MSHFlexGrid1->setFont(gridFont);
    MSHFlexGrid1->header()->setSectionsMovable(false);
    // Lets eventFilter see the grid's Enter key before the tree does.
    MSHFlexGrid1->installEventFilter(this);

    cmdExpandAll = control(new QPushButton(this), "cmdExpandAll");
    cmdExpandAll->setIcon(printerpictures::ExpandCollapse(true));
    cmdExpandAll->setToolTip(QStringLiteral("Expand All Printer Information"));
    cmdCollapseAll = control(new QPushButton(this), "cmdCollapseAll");
    cmdCollapseAll->setIcon(printerpictures::ExpandCollapse(false));
    cmdCollapseAll->setToolTip(QStringLiteral("Collapse All Printer Information"));
    cmdEditConditions = control(new QPushButton(this), "cmdEditConditions");
    setCaption(cmdEditConditions, QStringLiteral("Edit Printer Conditions"));
    cmdEditConditions->setToolTip(QStringLiteral("Edit selected printer's monitoring and cost conditions"));
    cmdMigratePrinter = control(new QPushButton(this), "cmdMigratePrinter");
    setCaption(cmdMigratePrinter, QStringLiteral("Merge Printer Data"));
    cmdMigratePrinter->setToolTip(QStringLiteral("Merge this printer with another printer  (This will only merge the "
                                                 "print data and will not merge Pricing Information)."));

    // The three options are children of this frame, which makes them exclude one another; a radio
    // button added to the same frame would join that choice.
    Frame1 = control(new QGroupBox(this), "Frame1");
    const struct {
        const char* caption;
        const char* tip;
    } options[] = {
        {"Collect Local Printers", "Most Print Servers should use this setting"},
        {"Collect All Printers", "This will collect network printers as well, but jobs that do not print through this "
                                 "shared resource will not be tracked"},
        {"Manually Add Printers", "This allows you to manually add a printer to the monitor queue, and should only be "
                                  "used in the event the printer enumeration process fails."},
    };
    for (int i = 0; i < 3; ++i) {
        optCollectPrinters[size_t(i)] =
            control(new QRadioButton(Frame1), QStringLiteral("optCollectPrinters(%1)").arg(i).toLatin1().constData());
        setCaption(optCollectPrinters[size_t(i)], QString::fromLatin1(options[i].caption));
        optCollectPrinters[size_t(i)]->setToolTip(QString::fromLatin1(options[i].tip));
    }
    cboxRefreshPrintersOnStartup = control(new QCheckBox(this), "cboxRefreshPrintersOnStartup");
    setCaption(cboxRefreshPrintersOnStartup, QStringLiteral("Retrieve New Printers once a day"));
    cboxRefreshPrintersOnStartup->setToolTip(
        QStringLiteral("When checked the Tallyvane service will gather any new printers once a day and on startup"));
    cmdRetrieveNewPrinters = control(new QPushButton(this), "cmdRetrieveNewPrinters");
    setCaption(cmdRetrieveNewPrinters, QStringLiteral("Retrieve New Printers"));
    cmdRetrieveNewPrinters->setToolTip(QStringLiteral("Request that the Tallyvane Service look for new printers."));

    for (int i = 0; i < 7; ++i) {
        imgPrinterManagement[size_t(i)] =
            control(new QLabel(this), QStringLiteral("imgPrinterManagement(%1)").arg(i).toLatin1().constData(),
                    ControlKind::Picture);
        imgPrinterManagement[size_t(i)]->setPixmap(imagePicture(i));
        imgPrinterManagement[size_t(i)]->setAlignment(Qt::AlignCenter);
    }
    // These members must hold values before the first resize event, since placeControls reads the
    // picture places and setColumnWidths the widths.
    widthsTwips_ = kWidths;
    image4Left_ = kImageLeft[4];
    image6Left_ = kImageLeft[6];
    setMinimumSize(twipsToPixels(kMinimumWidth), twipsToPixels(kMinimumHeight));
    resize(minimumSize());
    setColumnWidths();

    connect(MSHFlexGrid1, &QTreeView::doubleClicked, this, [this] { cmdEditConditions_Click(); });
    connect(cmdExpandAll, &QPushButton::clicked, this, [this] { cmdExpandAll_Click(); });
    connect(cmdCollapseAll, &QPushButton::clicked, this, [this] { cmdCollapseAll_Click(); });
    connect(cmdEditConditions, &QPushButton::clicked, this, [this] { cmdEditConditions_Click(); });
    connect(cmdMigratePrinter, &QPushButton::clicked, this, [this] { cmdMigratePrinter_Click(); });
    // The index is captured by value: the loop variable is gone by the time a click arrives.
    for (int i = 0; i < 3; ++i)
        connect(optCollectPrinters[size_t(i)], &QRadioButton::clicked, this,
                [this, i] { optCollectPrinters_Click(i); });
    connect(cboxRefreshPrintersOnStartup, &QCheckBox::clicked, this, [this] { cboxRefreshPrintersOnStartup_Click(); });
    connect(cmdRetrieveNewPrinters, &QPushButton::clicked, this, [this] { cmdRetrieveNewPrinters_Click(); });
}

frmPrinterManagement::~frmPrinterManagement() = default;

// Runs the load in separate steps whose results are not tested, so a step that returns false, such
// as an unreadable grid, does not keep the later ones from running.
void frmPrinterManagement::formLoad() {
    Trace t(QStringLiteral("FPM:5"));
    t.run([&] { SetupForm(*this, 0); });
    // While this is false, optCollectPrinters_Click and cboxRefreshPrintersOnStartup_Click return
    // at once, so a half-loaded screen writes no flags.
    FormReady = false;
    // The pick of the option and the box from the flags: setting them runs no click handler.
    t.run([&] {
        // The result is used directly as an index into the three options, so it must be 0, 1 or 2;
        // 2 is adding by hand.
        const int option = CollectionOptionOnLoad(RefreshPrintersFlags);
        if (DailyRetrievalOnLoad(RefreshPrintersFlags))
            cboxRefreshPrintersOnStartup->setChecked(true);
        optCollectPrinters[size_t(option)]->setChecked(true);
        showCollectionMode(option == 2);
    });
    // The timer is only created here. It starts once a retrieval request has been sent.
    t.run(
        [&] { tmrRefreshPrintersCheck = platform().clock->createTimer([this] { tmrRefreshPrintersCheck_Timer(); }); });
    t.run([&] { loadGrid(); });
    t.run([&] {
        // Starts from the defaults again, so that a language without its own entry, or a 0 in an
        // entry, ends at the kWidths figure.
        widthsTwips_ = kWidths;
        image4Left_ = kImageLeft[4];
        image6Left_ = kImageLeft[6];
        for (const LanguageWidths& l : kLanguageWidths) {
            if (LanguageName != QLatin1String(l.language))
                continue;
            // The three figures belong to band 1, columns 2 to 4, and widthsTwips_ lists band 0
            // first; hence the offset Band0Columns + 2. For Italian, c = 0 writes 1060, c = 1 is
            // skipped and c = 2 writes 1100.
            for (int c = 0; c < 3; ++c)
                if (l.band1[size_t(c)] != 0)
                    widthsTwips_[size_t(PrinterGridModel::Band0Columns + 2 + c)] = l.band1[size_t(c)];
            // The longer captions need more room between the pictures: the fifth moves from 5080
            // to 5700 twips and the seventh from 7560 to 7780.
            if (LanguageName == QLatin1String("German")) {
                image4Left_ = 5700;
                image6Left_ = 7780;
            }
        }
        // Both calls must follow the language's figures; the members alone move nothing on the
        // screen.
        setColumnWidths();
        placeControls();
    });
    t.run([&] { MSHFlexGrid1->collapseAll(); });
    FormReady = true;
}

// Fits the retrieval button and the daily box to the mode. The one button serves both modes, and
// its click handler looks at the option again, so caption and action follow the same choice.
// Adding by hand disables the box but leaves its tick as it was.
void frmPrinterManagement::showCollectionMode(bool byHand) {
    setCaption(cmdRetrieveNewPrinters, byHand ? Translate(416, QStringLiteral("Manually Add Printer"))
                                              : Translate(417, QStringLiteral("Refresh Printers")));
    cboxRefreshPrintersOnStartup->setEnabled(!byHand);
}

void frmPrinterManagement::loadGrid() {
    // A grid that cannot be read is empty, never the old lines.
    AdodcForHierarchy->setPrinters({}, {}, {});
    // The read runs before setPrinters is entered, so a failed read leaves the empty grid set
    // above. Open printers and the selected row are not kept here; RefreshPrinterGrid saves and
    // restores them.
    AdodcForHierarchy->setPrinters(ReadPrinterGrid(db::require(MainConnection)), Translate(357, QStringLiteral("Yes")),
                                   Translate(358, QStringLiteral("No")));
}

void frmPrinterManagement::setColumnWidths() {
    for (int c = 0; c < PrinterGridModel::ColumnCount; ++c)
        MSHFlexGrid1->setColumnWidth(c, twipsToPixels(widthsTwips_[size_t(c)]));
}

// Gives twips, not the pixels the header uses, and 0 for a column that does not exist.
int frmPrinterManagement::ColumnWidthTwips(int column) const {
    return column >= 0 && column < PrinterGridModel::ColumnCount ? widthsTwips_[size_t(column)] : 0;
}

void frmPrinterManagement::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeControls();
}

// Lays out the form from the top and the bottom, and the grid takes the height between. At the
// minimum height of 5400 twips the grid starts at 90 + 600 + 60 = 750 and ends at 5400 - 1980 =
// 3420, before rounding to pixels. The size is held to the minimum so that the grid's height
// cannot turn negative.
void frmPrinterManagement::placeControls() {
    const int w = std::max(width(), twipsToPixels(kMinimumWidth));
    const int h = std::max(height(), twipsToPixels(kMinimumHeight));
    auto px = [](int twips) { return twipsToPixels(twips); };
    lblInstructions->setGeometry(px(kMargin), px(90), w - px(2 * kMargin), px(kLabelHeight));
    const int gridTop = px(90 + kLabelHeight + 60);
    const int bottom = h - px(kBottomHeight);
    MSHFlexGrid1->setGeometry(px(kMargin), gridTop, w - px(2 * kMargin), bottom - gridTop);

    const int y0 = bottom + px(90); // the pictures
    for (int i = 0; i < 7; ++i) {
        const int left = i == 4 ? image4Left_ : i == 6 ? image6Left_ : kImageLeft[i];
        imgPrinterManagement[size_t(i)]->setGeometry(px(left), y0, px(kImageSide), px(kImageSide));
    }
    const int y1 = y0 + px(kImageSide + 90); // the grid's buttons
    cmdExpandAll->setGeometry(px(120), y1, px(kButtonHeight), px(kButtonHeight));
    cmdCollapseAll->setGeometry(px(600), y1, px(kButtonHeight), px(kButtonHeight));
    cmdEditConditions->setGeometry(px(1140), y1, px(2340), px(kButtonHeight));
    cmdMigratePrinter->setGeometry(px(3600), y1, px(2160), px(kButtonHeight));
    const int y2 = y1 + px(kButtonHeight + 120); // the retrieval
    cmdRetrieveNewPrinters->setGeometry(px(1140), y2, px(2340), px(kButtonHeight));
    cboxRefreshPrintersOnStartup->setGeometry(px(1140), y2 + px(kButtonHeight + 60), px(4620), px(300));
    // The frame stands to the right of the buttons and takes the remaining width: 8700 - 5880 -
    // 120 = 2700 twips at the minimum.
    const int frameLeft = 5880;
    Frame1->setGeometry(px(frameLeft), y1 - px(60), w - px(frameLeft + kMargin), px(1170));
    // The options start at 90, 420 and 750 twips, so the last ends at 1050, inside the frame's
    // 1170.
    for (int i = 0; i < 3; ++i)
        optCollectPrinters[size_t(i)]->setGeometry(px(120), px(90 + 330 * i), Frame1->width() - px(180), px(300));
}

// Enter, on the main keys or the keypad, acts as the edit button. Returning true ends the event
// there, so the tree does not handle the key too; other keys pass on.
bool frmPrinterManagement::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MSHFlexGrid1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdEditConditions_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// The grid as rows.

QModelIndex frmPrinterManagement::lineOfRow(int row) const {
    // Turns a grid row into a model index by walking down the lines now showing. With printer A
    // open over two lines and B below it, B is row 4; with A closed, B is row 2. Row 0, the
    // captions, and rows past the end give an invalid index, which the callers test for.
    if (row < 1)
        return {};
    QModelIndex i = AdodcForHierarchy->index(0, 0);
    for (int r = 1; r < row && i.isValid(); ++r)
        i = MSHFlexGrid1->indexBelow(i);
    return i;
}

// Counts the caption row plus the lines now showing, so an empty grid gives 1 and the last usable
// row is Rows() - 1. Lines under a closed printer are not counted.
int frmPrinterManagement::Rows() const {
    int n = 1;
    for (QModelIndex i = AdodcForHierarchy->index(0, 0); i.isValid(); i = MSHFlexGrid1->indexBelow(i))
        ++n;
    return n;
}

// The reverse of lineOfRow, from the current line to its row. Gives 0 when no line is current or
// the current one is hidden under a closed printer.
int frmPrinterManagement::Row() const {
    const QModelIndex current = MSHFlexGrid1->currentIndex();
    if (!current.isValid())
        return 0;
    const QModelIndex line = current.siblingAtColumn(0);
    int n = 1;
    for (QModelIndex i = AdodcForHierarchy->index(0, 0); i.isValid(); i = MSHFlexGrid1->indexBelow(i), ++n)
        if (i == line)
            return n;
    return 0;
}

// Without a current cell, answers with the column last given to SetCol.
int frmPrinterManagement::Col() const {
    const QModelIndex current = MSHFlexGrid1->currentIndex();
    return current.isValid() ? current.column() : col_;
}

// Moves to the row and keeps the column. A row that does not exist, 0 included, leaves the
// selection unchanged, and callers rely on that for an empty grid.
void frmPrinterManagement::SetRow(int row) {
    const QModelIndex line = lineOfRow(row);
    if (!line.isValid())
        return;
    MSHFlexGrid1->setCurrentIndex(line.siblingAtColumn(Col()));
}

void frmPrinterManagement::SetCol(int col) {
    // Remembered even when no cell is current, so that a later SetRow lands in this column.
    col_ = col;
    const QModelIndex current = MSHFlexGrid1->currentIndex();
    if (current.isValid())
        MSHFlexGrid1->setCurrentIndex(current.siblingAtColumn(col));
}

// An empty text means either an empty cell or a row that does not exist; the loops that search
// upwards for a printer's name therefore also bound the row themselves.
QString frmPrinterManagement::TextMatrix(int row, int col) const {
    const QModelIndex line = lineOfRow(row);
    return line.isValid() ? line.siblingAtColumn(col).data().toString() : QString();
}

// A line below a printer answers for that printer, since only the top level opens and closes.
bool frmPrinterManagement::RowExpanded(int row) const {
    const QModelIndex line = lineOfRow(row);
    if (!line.isValid())
        return false;
    const QModelIndex printer = line.parent().isValid() ? line.parent() : line;
    return MSHFlexGrid1->isExpanded(printer);
}

// Like RowExpanded, acts on the printer that owns the row. Closing it from one of its own lines
// hides that line, and row numbers below change either way.
void frmPrinterManagement::SetRowExpanded(int row, bool open) {
    const QModelIndex line = lineOfRow(row);
    if (!line.isValid())
        return;
    MSHFlexGrid1->setExpanded(line.parent().isValid() ? line.parent() : line, open);
}

void frmPrinterManagement::cmdExpandAll_Click() {
    MSHFlexGrid1->expandAll();
}

void frmPrinterManagement::cmdCollapseAll_Click() {
    MSHFlexGrid1->collapseAll();
}

// Reloads the grid and puts back what the user had: the open printers by name, and the position by
// row number. With KeepPosition the selection may therefore rest on another printer if lines were
// added or removed above it; without it the first line is selected.
void frmPrinterManagement::RefreshPrinterGrid(bool KeepPosition) {
    Trace t(QStringLiteral("FPM:10"));
    // What the later steps fall back on if the position cannot be read: no row, and the printer's
    // column.
    int row = 0, col = 1;
    QStringList open{QString()}; // the first entry is never compared
    t.step(QStringLiteral("FPM:10.11"), [&] {
        row = Row();
        col = Col();
    });
    // The lines selected while the grid is rebuilt do not scroll it; where the selected line ends up is decided
    // once, when the grid shows again.
    const bool autoScroll = MSHFlexGrid1->hasAutoScroll();
    MSHFlexGrid1->setAutoScroll(false);
    t.step(QStringLiteral("FPM:10.12"), [&] {
        cmdExpandAll->setFocus();
        // The rebuilding is not seen.
        MSHFlexGrid1->setUpdatesEnabled(false);
    });
    t.step(QStringLiteral("FPM:10.13"), [&] {
        SetCol(1);
        // Only top-level lines that are open are noted, and by name, because indexes into the old
        // contents mean nothing after the reload.
        for (QModelIndex line = AdodcForHierarchy->index(0, 0); line.isValid(); line = MSHFlexGrid1->indexBelow(line))
            if (!line.parent().isValid() && MSHFlexGrid1->isExpanded(line))
                open << line.siblingAtColumn(PrinterGridModel::ColPrinterName).data().toString();
    });
    t.step(QStringLiteral("FPM:10.20"), [&] { loadGrid(); });
    int count = 0;
    t.step(QStringLiteral("FPM:10.50"), [&] {
        // Opens everything just to count it. Three printers with two lines each give 1 + 9 = 10,
        // which bounds the loop below at rows 1 to 9, enough to reach the last line even if each
        // printer is opened again.
        MSHFlexGrid1->expandAll();
        count = Rows();
        MSHFlexGrid1->collapseAll();
        SetCol(1);
    });
    t.step(QStringLiteral("FPM:10.70"), [&] {
        // Row by row down to the count of all lines open; opening a printer moves the rows below it down.
        QModelIndex line = AdodcForHierarchy->index(0, 0);
        for (int r = 1; r < count && line.isValid(); ++r, line = MSHFlexGrid1->indexBelow(line)) {
            const QString name = line.siblingAtColumn(PrinterGridModel::ColPrinterName).data().toString();
            // Lines below a printer and lines without a name cannot be matched to a noted printer.
            // A printer removed meanwhile simply finds no match, and a new one stays closed.
            if (name.isEmpty() || line.parent().isValid())
                continue;
            for (qsizetype k = 1; k < open.size(); ++k)
                if (open[k] == name) {
                    MSHFlexGrid1->setExpanded(line, true);
                    break;
                }
        }
    });
    // The steps above worked in column 1; the user's column must be back before SetRow, which
    // keeps whatever column is current.
    t.step(QStringLiteral("FPM:10.80"), [&] { SetCol(col); });
    t.step(QStringLiteral("FPM:10.110"), [&] {
        if (KeepPosition) {
            // Counted after the printers were opened again, as the old row was. If row 8 was
            // selected and Rows() is now 6, row 5, the last, is taken. With nothing selected
            // before, SetRow(0) does nothing.
            const int rows = Rows();
            if (rows <= row)
                SetRow(rows - 1);
            else
                SetRow(row);
        } else {
            // A grid bound afresh stands on its first line.
            SetRow(1);
        }
    });
    // Outside the steps, so that a step returning false cannot leave the grid without repainting
    // or scrolling. It also has to come before the line's place on the screen is measured.
    MSHFlexGrid1->setUpdatesEnabled(true);
    MSHFlexGrid1->setAutoScroll(autoScroll);
    t.step(QStringLiteral("FPM:10.110"), [&] {
        // A selected line out of sight (even in part) becomes the top line; one in sight stays where it is.
        const QModelIndex current = MSHFlexGrid1->currentIndex();
        if (current.isValid()) {
            const QRect line = MSHFlexGrid1->visualRect(current.siblingAtColumn(0));
            if (line.top() < 0 || line.bottom() >= MSHFlexGrid1->viewport()->height())
                MSHFlexGrid1->scrollTo(current, QAbstractItemView::PositionAtTop);
        }
        // Gives back the focus that was moved to the expand button for the rebuilding.
        MSHFlexGrid1->setFocus();
    });
}

// Finds the printer that owns the selected line, edits it, then reloads the grid with that printer
// alone open and selected.
void frmPrinterManagement::cmdEditConditions_Click() {
    Trace t(QStringLiteral("FPM:8"));
    QString printer;
    t.run([&] {
        SetCol(1);
        int r = Row();
        // Climbs from a line without a printer name to the one that has it: from row 6, with rows
        // 5 and 6 nameless, it stops at row 4. With no selection r is 0, and the method ends
        // without opening the editor.
        while (r > 1 && TextMatrix(r, 1).isEmpty())
            --r;
        SetRow(r);
        if (Rows() <= 1 || r < 1)
            return;
        printer = TextMatrix(r, 1);
    });
    if (printer.isEmpty())
        return;
    // The pointer turns null if the screen is deleted during the edit. It must be tested before
    // isUnloaded(), which would otherwise be called on a deleted object.
    QPointer<frmPrinterManagement> self(this);
    t.run([&] { EditPrinterConditions(printer); });
    // The main window may have been closed while the editor was open.
    if (!self || isUnloaded())
        return;
    RefreshPrinterGrid(true);
    t.run([&] {
        // The reload has just opened the earlier printers again; they are closed here so that only
        // the edited one shows its lines.
        MSHFlexGrid1->collapseAll();
        SetCol(1);
        SetRow(1);
        // The printer may be gone (another console): then row 1 stays selected.
        for (int r = 0, n = AdodcForHierarchy->rowCount(); r < n; ++r) {
            // These are the model's rows, counting printers from 0 whether open or not, and not
            // the grid rows that SetRow takes.
            const QModelIndex line = AdodcForHierarchy->index(r, PrinterGridModel::ColPrinterName);
            if (line.data().toString() == printer) {
                MSHFlexGrid1->setCurrentIndex(line.siblingAtColumn(Col()));
                MSHFlexGrid1->setExpanded(line.siblingAtColumn(0), true);
                break;
            }
        }
    });
}

// Collection mode and retrieval.

void frmPrinterManagement::optCollectPrinters_Click(int index) {
    if (!FormReady || index < 0 || index > 2)
        return;
    Trace t(QStringLiteral("FPM:12"));
    t.run([&] {
        // Adjusts the button and the box at once, before the flags are written.
        showCollectionMode(index == 2);
        const int32_t value = FlagsForCollectionOption(RefreshPrintersFlags, index);
        RefreshPrintersFlags = value;
        WriteRefreshPrinters(db::require(StatConnection), value);
        // The write has ended when it returns: one step of the wait for it.
        platform().clock->sleep(0.2);
    });
}

void frmPrinterManagement::cboxRefreshPrintersOnStartup_Click() {
    if (!FormReady)
        return;
    Trace t(QStringLiteral("FPM:13"));
    t.run([&] {
        // The click arrives after the box has changed, so isChecked() is already the new state.
        // The new value is worked out from the current flags, which also carry the collection
        // option.
        const int32_t value = FlagsForDailyRetrieval(RefreshPrintersFlags, cboxRefreshPrintersOnStartup->isChecked());
        RefreshPrintersFlags = value;
        WriteRefreshPrinters(db::require(StatConnection), value);
    });
}

// Sends a request to look for printers, first adding a typed name when the by-hand option is
// chosen. Each early return leaves the request unsent and the timer unstarted.
void frmPrinterManagement::cmdRetrieveNewPrinters_Click() {
    Trace t(QStringLiteral("FPM:3"));
    if (optCollectPrinters[2]->isChecked()) {
        const QString name = frmOneLiner::Ask(QString::fromLatin1(kAddPrinterCaption),
                                              QString::fromLatin1(kAddPrinterInstruction) + QStringLiteral("\r\n") +
                                                  QString::fromLatin1(kAddPrinterNote));
        if (name.isEmpty())
            return;
        // A name of exactly the maximum length is accepted. The message spells the limit out as
        // 50, so its text, translations included, has to change along with the constant.
        if (name.size() > MaxPrinterNameLength) {
            prompts().message(Translate(940, QStringLiteral("A printer name can be at most 50 characters long; this "
                                                            "name has %1.  Nothing was added."))
                                  .arg(name.size()),
                              Buttons::Ok, Icon::None);
            return;
        }
        bool known = true;
        // A name that could not be compared is not added: it may be there already.
        if (!t.step(QStringLiteral("FPM:3.25"), [&] { known = PrinterNameKnown(db::require(MainConnection), name); }))
            return;
        // A name already in the database ends the click without a message or a request.
        if (known)
            return;
        // The printer is stored before the request goes out, so that a request is never sent for a
        // name that could not be added.
        if (!t.step(QStringLiteral("FPM:3.50"), [&] { AddPrinterByHand(db::require(MainConnection), name); }))
            return;
    }
    if (!t.step(QStringLiteral("FPM:3.75"),
                [&] { SendRetrievalRequest(db::require(StatConnection), RefreshPrintersFlags); }))
        return;
    const QString crlf = QStringLiteral("\r\n");
    prompts().message(
        Translate(345, QStringLiteral("A Request has been made to the Tallyvane Service to Refresh the Printers.")) +
            crlf + crlf +
            Translate(346, QStringLiteral("Depending on how busy the service is this may take a few minutes.")) + crlf +
            Translate(347,
                      QStringLiteral("Additionally, the Tallyvane service searches for new printers each time it is "
                                     "started as well as once a day.")) +
            crlf + crlf +
            Translate(348, QStringLiteral(
                               "This screen will refresh every 30 seconds to see if the new printer has been added.")),
        Buttons::Ok, Icon::None, Translate(344, QStringLiteral("Refresh Printers Request")));
    // The timer is missing if its step in formLoad failed; the request then stands, but the grid
    // does not refresh by itself. The 30000 milliseconds match the 30 seconds promised in the
    // message.
    if (tmrRefreshPrintersCheck)
        tmrRefreshPrintersCheck->start(30000);
}

// False while a modal window is open, so the timer does not reload the grid and take the focus
// behind a dialog. The cast gives null when there is no main form or it is of another type, which
// also counts as not active.
bool frmPrinterManagement::IsActiveScreen() const {
    if (QApplication::activeModalWidget())
        return false;
    auto* main = dynamic_cast<frmMainMenu*>(Forms::mainForm());
    return main && !main->isUnloaded() && main->ActiveChild() == this;
}

void frmPrinterManagement::tmrRefreshPrintersCheck_Timer() {
    // A tick that comes while another screen is in front is dropped, not saved up.
    if (isUnloaded() || !IsActiveScreen())
        return;
    RefreshPrinterGrid(true);
}

// Merging and deleting.

void frmPrinterManagement::setMainWindowEnabled(bool on) {
    if (Form* main = Forms::mainForm())
        main->widget()->setEnabled(on);
}

// Merges the selected printer into another or deletes it, as picked from one list. The steps are
// the choice, a confirmation, the change under a waiting window, a request to the service and a
// reload; leaving before the confirmation changes nothing in the database.
void frmPrinterManagement::cmdMigratePrinter_Click() {
    Trace t(QStringLiteral("FPM:11"));
    if (Rows() <= 1)
        return;
    QString printer;
    if (!t.run([&] {
            SetCol(1);
            int r = Row();
            // With no line selected the first row is taken, unlike in cmdEditConditions_Click,
            // which then does nothing. On an empty grid the method has already returned.
            if (r < 1)
                r = 1;
            while (r >= 2 && TextMatrix(r, 1).isEmpty())
                --r;
            SetRow(r);
            printer = TextMatrix(r, 1);
        }))
        return;
    if (printer.isEmpty())
        return;
    QStringList candidates;
    if (!t.run([&] { candidates = MergeCandidates(db::require(MainConnection), printer); }))
        return;

    frmAddCheckedGroup& pick = Forms::get<frmAddCheckedGroup>();
    setCaption(pick.lblInstructions,
               Translate(410, QStringLiteral("Select the printer to merge with and then click the Submit button.")));
    pick.setWindowTitle(Translate(411, QStringLiteral("Merge or Delete")) + QStringLiteral(" - ") + printer);
    QList<groups::GroupItem> entries;
    const QString deleteEntry = Translate(412, QStringLiteral("Delete This Printer"));
    // Must stay the first entry: the choice is later told apart by position, not by text. With
    // candidates A and B, deleting is position 1, A is 2 and B is 3.
    entries.append({deleteEntry, deleteEntry, 7});
    for (const QString& name : candidates)
        entries.append({name, name, 6});
    pick.Entries().setItems(entries);
    // Position 0 is no entry, so a submit without a pick ends below at position < 1 and nothing is
    // preselected, least of all the deletion.
    pick.SelectPosition(0);
    pick.Submitted = false;
    pick.ShowModal();
    // The three answers are copied out before the window is unloaded; pick must not be used after
    // that.
    const bool submitted = pick.Submitted;
    const int position = pick.SelectedPosition();
    const QString chosen = pick.SelectedText();
    Forms::unload<frmAddCheckedGroup>();
    if (!submitted || position < 1)
        return;

    // Position 1 is the delete entry, and from 2 on come the printers to merge into. A printer
    // that happens to bear the delete entry's text is thus still merged, not deleted.
    const bool merge = position >= 2;
    const QString question = merge
                                 ? Translate(413, QStringLiteral("Are you sure you want to migrate ")) +
                                       TrimBlanks(printer) + QLatin1Char(' ') + Translate(414, QStringLiteral("into")) +
                                       QLatin1Char(' ') + TrimBlanks(chosen) + QLatin1Char('?')
                                 : Translate(415, QStringLiteral("Are you sure you want to delete ")) +
                                       TrimBlanks(printer) + QLatin1Char('?');
    if (prompts().message(question, Buttons::YesNo, Icon::None, QStringLiteral("Tallyvane")) != Answer::Yes)
        return;

    QPointer<frmPrinterManagement> self(this);
    // Keeps the user from starting anything else in the main window during the change. Each way
    // out from here on must enable it again, or the program stays locked.
    setMainWindowEnabled(false);
    t.run([&] {
        frmWaiting& waiting = Forms::get<frmWaiting>();
        waiting.lblInfo->setText(
            Translate(942, QStringLiteral("Updating the print jobs of the printer, please wait...")));
        waiting.show();
        // The change below holds this thread until it ends, so the waiting window has to be
        // painted now or it would show up blank.
        platform().clock->processEvents();
    });
    // Only MergePrinter reports an outcome; a deletion that ends without an error therefore counts
    // as Done.
    MergeOutcome outcome = MergeOutcome::Done;
    const bool done = t.run([&] {
        if (merge)
            outcome = MergePrinter(db::require(MainConnection), printer, chosen);
        else
            DeletePrinter(db::require(MainConnection), printer);
    });
    // Comes before the result is looked at, so the waiting window goes away after a failure too.
    Forms::unload<frmWaiting>();
    if (!done) {
        // Reported; nothing was changed, and no request is sent.
        setMainWindowEnabled(true);
        return;
    }
    if (outcome != MergeOutcome::Done) {
        // Nothing was changed; the list shows the printers as they are now.
        prompts().message(
            Translate(941, QStringLiteral("The printer %1 is no longer in the database: another console may "
                                          "have removed it.  Nothing was changed."))
                .arg(TrimBlanks(chosen)),
            Buttons::Ok, Icon::None);
    }
    // Only a real change is announced to the service. If the merge target was gone, this is
    // skipped and the method goes straight to the reload.
    if (outcome == MergeOutcome::Done) {
        if (!t.run([&] { SendRetrievalRequest(db::require(StatConnection), RefreshPrintersFlags); })) {
            setMainWindowEnabled(true);
            return;
        }
        SetRow(1);
        Pause(1);
    }
    if (self && !isUnloaded())
        RefreshPrinterGrid(false);
    setMainWindowEnabled(true);
}

} // namespace tv
