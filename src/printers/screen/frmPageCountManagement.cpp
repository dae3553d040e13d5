#include "printers/screen/frmPageCountManagement.h"

#include "core/HandleError.h"
#include "core/Numbers.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "printers/PageCounts.h"
#include "printers/screen/BytesPerPageModel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace tv {

TV_REGISTER_FORM(frmPageCountManagement);

namespace {

constexpr std::array<int32_t, 5> kPresets = {0, 24861, 65748, 222447, 754489};

} // namespace

// The bytes-per-page cell: its text corrected as it is typed, its commit tested by the screen. It knows its open
// editor, so that the screen can write a row whose editor is still open when it closes.
class BytesPerPageDelegate : public QStyledItemDelegate {
public:
    explicit BytesPerPageDelegate(frmPageCountManagement* screen) : QStyledItemDelegate(screen), screen_(screen) {}

    // The editor open on a cell, and its row; nullptr when no cell is being edited.
    QLineEdit* openEditor(int* row) const {
        if (!open_ || !openIndex_.isValid())
            return nullptr;
        *row = openIndex_.row();
        return open_;
    }
    // Closes the open editor without a commit.
    void dropOpenEditor() {
        if (QLineEdit* e = open_) {
            open_ = nullptr;
            emit closeEditor(e, QAbstractItemDelegate::NoHint);
        }
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* e = new QLineEdit(parent);
        open_ = e;
        openIndex_ = index;
        e->setFrame(false);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(e, &QLineEdit::textEdited, e, [this, e] {
            try {
                screen_->DGPrintCost_Change(e);
            } catch (...) { // catch-all: a slot Qt calls as the text is edited
                // A correction that failed leaves the text as typed; the commit tests it again.
            }
        });
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        if (text == index.data(Qt::EditRole).toString())
            return; // not changed
        try {
            screen_->DGPrintCost_Commit(index.row(), text);
        } catch (...) { // catch-all: the view calls the delegate's commit
            // The commit reports its own failures; nothing may unwind through the view.
        }
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == open_)
            open_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

private:
    frmPageCountManagement* screen_;
    mutable QPointer<QLineEdit> open_;
    mutable QPersistentModelIndex openIndex_;
};

namespace {

QString Latin(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

QString CorrectedBytesPerPageText(const QString& text) {
    const std::optional<double> v = NumericValue(text);
    if (!v)
        return text;
    double value = *v;
    if (value > MaxBytesPerPage || value < -double(MaxBytesPerPage))
        value = MaxBytesPerPage;
    if (value < 0)
        value = -value;
    if (value == *v)
        return text;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

frmPageCountManagement::frmPageCountManagement() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmPageCountManagement"));
    setWindowTitle(QStringLiteral("Page Count Approximation"));
    // The 8-point text of the console's other screens, so it fits the main window in every language.
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    lblInstructions = control(new QLabel(this), "lblInstructions");
    setCaption(lblInstructions,
               Latin("Unfortunately, Windows 95/98 does not send page count information to Windows NT4 or 2000.  "
                     "Approximations must be made if your environment utilizes these client workstations.   The "
                     "default is set primarily for text printing with very few pictures.  If your users are commonly "
                     "printing pictures and lots of graphics you may want to change the setting for particular "
                     "printers.  These standard approximations may not reflect your environment, and as with any "
                     "approximation method accuracy is not guaranteed.  These approximations will only be used when "
                     "page count information is not sent to the server."));
    lblInstructions->setWordWrap(true);

    Frame2 = control(new QGroupBox(this), "Frame2");
    optOn = control(new QRadioButton(Frame2), "optOn");
    setCaption(optOn, QStringLiteral("On"));
    optOn->setToolTip(QStringLiteral("When on jobs that do not send page count info will count as specified"));
    optOff = control(new QRadioButton(Frame2), "optOff");
    setCaption(optOff, QStringLiteral("Off"));
    optOff->setToolTip(QStringLiteral("When off jobs that do not send page count info will count as one page per job"));

    lblDefaultApproximations = control(new QLabel(this), "lblDefaultApproximations");
    setCaption(lblDefaultApproximations, QStringLiteral("Default Setting for new Printers"));
    lblDefaultApproximations->setWordWrap(true);
    // The caption sits on the presets it names, however much height the column gives it.
    lblDefaultApproximations->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    fraDefaultApproximations = control(new QGroupBox(this), "fraDefaultApproximations");
    const struct {
        QRadioButton** option;
        const char* name;
        const char* caption;
        const char* tip;
    } presets[] = {
        {&Option1, "Option1", "Primarily Text", "Used for printers printing text with no pictures"},
        {&Option2, "Option2", "Text with some Pictures",
         "Used for printers printing text with small and simple pictures (like logos)"},
        {&Option3, "Option3", "Text && Pictures",
         "Used for printers printing text with complicated pictures such as screen shots or small photos"},
        {&Option4, "Option4", "Primarily Photos and Graphics", "Used when printing complicated graphics and photos"},
    };
    for (const auto& p : presets) {
        *p.option = control(new QRadioButton(fraDefaultApproximations), p.name);
        setCaption(*p.option, Latin(p.caption));
        (*p.option)->setToolTip(Latin(p.tip));
    }

    // The grid's caption belongs to the grid (the translator leaves it as it is).
    lblGridCaption = new QLabel(QStringLiteral("Select printer to modify the bytes per page approximation "
                                               "(0-100000000)"),
                                this);
    lblGridCaption->setObjectName(QStringLiteral("DGPrintCostCaption"));
    lblGridCaption->setWordWrap(true);
    DGPrintCost = control(new QTableView(this), "DGPrintCost", ControlKind::DataGrid);
    adodc_PrintCost = new BytesPerPageModel(this);
    adodc_PrintCost->setObjectName(QStringLiteral("adodc_PrintCost"));
    DGPrintCost->setModel(adodc_PrintCost);
    DGPrintCost->setColumnHidden(BytesPerPageModel::ColRowId, true);
    bytesDelegate_ = new BytesPerPageDelegate(this);
    DGPrintCost->setItemDelegateForColumn(BytesPerPageModel::ColBytesPerPage, bytesDelegate_);
    DGPrintCost->setSelectionBehavior(QAbstractItemView::SelectRows);
    DGPrintCost->setSelectionMode(QAbstractItemView::SingleSelection);
    DGPrintCost->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DGPrintCost->verticalHeader()->hide();
    DGPrintCost->horizontalHeader()->setSectionResizeMode(BytesPerPageModel::ColPrinterName, QHeaderView::Stretch);
    DGPrintCost->setColumnWidth(BytesPerPageModel::ColBytesPerPage, twipsToPixels(1800));
    // The grid takes the width the switch and the presets leave; the printer names share it with the figures.
    DGPrintCost->horizontalHeader()->setMinimumSectionSize(twipsToPixels(600));
    DGPrintCost->setMinimumWidth(twipsToPixels(3600));

    cmdDefaultAll = control(new QPushButton(QStringLiteral("Set all Printers to Default"), this), "cmdDefaultAll");

    // Layout: the text across the top; the switch and the presets on the left, the grid on the right.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(twipsToPixels(240), twipsToPixels(240), twipsToPixels(240), twipsToPixels(240));
    top->setSpacing(twipsToPixels(180));
    top->addWidget(lblInstructions);
    auto* body = new QHBoxLayout;
    body->setSpacing(twipsToPixels(360));
    auto* left = new QVBoxLayout;
    auto* onOff = new QHBoxLayout(Frame2);
    onOff->addWidget(optOn);
    onOff->addWidget(optOff);
    onOff->addStretch();
    left->addWidget(Frame2);
    left->addSpacing(twipsToPixels(120));
    left->addWidget(lblDefaultApproximations);
    auto* presetList = new QVBoxLayout(fraDefaultApproximations);
    for (QRadioButton* o : {Option1, Option2, Option3, Option4})
        presetList->addWidget(o);
    left->addWidget(fraDefaultApproximations);
    left->addStretch();
    body->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(lblGridCaption);
    right->addWidget(DGPrintCost, 1);
    right->addWidget(cmdDefaultAll, 0, Qt::AlignLeft);
    body->addLayout(right, 1);
    top->addLayout(body, 1);

    // The operator's clicks; the load runs the handlers itself.
    connect(Option1, &QRadioButton::clicked, this, [this] { Option_Click(1); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option_Click(2); });
    connect(Option3, &QRadioButton::clicked, this, [this] { Option_Click(3); });
    connect(Option4, &QRadioButton::clicked, this, [this] { Option_Click(4); });
    connect(optOn, &QRadioButton::clicked, this, [this] { optOn_Click(); });
    connect(optOff, &QRadioButton::clicked, this, [this] { optOff_Click(); });
    connect(cmdDefaultAll, &QPushButton::clicked, this, [this] { cmdDefaultAll_Click(); });
}

frmPageCountManagement::~frmPageCountManagement() = default;

void frmPageCountManagement::formLoad() {
    Trace t(QStringLiteral("FPCM:1"));
    FormLoading = true;
    ChangesMade = false;
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { adodc_PrintCost->load(db::require(MainConnection)); });
    // Selecting the stored default runs its click, so the default is written back.
    for (int p = 1; p <= 4; ++p)
        if (DefaultBytesPerPage == kPresets[size_t(p)]) {
            QRadioButton* o[] = {Option1, Option2, Option3, Option4};
            o[p - 1]->setChecked(true);
            Option_Click(p);
        }
    if (BytesPerPageSwitch != 1) {
        optOff->setChecked(true);
        showApproximations(false);
        optOff_Click();
    } else {
        optOn->setChecked(true);
        optOn_Click();
    }
}

void frmPageCountManagement::showApproximations(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{fraDefaultApproximations, DGPrintCost, lblDefaultApproximations,
                                                      cmdDefaultAll, lblGridCaption})
        w->setVisible(on);
}

void frmPageCountManagement::Option_Click(int preset) {
    if (preset >= 1 && preset <= 4)
        SetBPPADefault(kPresets[size_t(preset)]);
}

void frmPageCountManagement::switchClicked(int32_t value) {
    if (FormLoading)
        FormLoading = false;
    else
        ChangesMade = true;
    SetBPPASwitch(value);
    showApproximations(value == 1);
}

void frmPageCountManagement::optOn_Click() {
    switchClicked(1);
}

void frmPageCountManagement::optOff_Click() {
    switchClicked(0);
}

void frmPageCountManagement::SetBPPADefault(int32_t bytesPerPage) {
    Trace t(QStringLiteral("FPCM:2"));
    t.run([&] {
        db::Command u(db::require(MainConnection), QStringLiteral("Update StartUp set BPPADefault = ? where MName=?"));
        u.bind(0, int64_t(bytesPerPage)).bind(1, MachineName.left(99));
        u.execute();
    });
    // The copy follows even when the row could not be written.
    DefaultBytesPerPage = bytesPerPage;
}

void frmPageCountManagement::SetBPPASwitch(int32_t on) {
    Trace t(QStringLiteral("FPCM:3"));
    t.run([&] {
        db::Command u(db::require(MainConnection), QStringLiteral("Update StartUp set BPPASwitch = ? where MName=?"));
        u.bind(0, int64_t(on)).bind(1, MachineName.left(99));
        u.execute();
    });
    BytesPerPageSwitch = int16_t(on);
}

void frmPageCountManagement::cmdDefaultAll_Click() {
    Trace t(QStringLiteral("FPCM:4"));
    if (FormLoading)
        FormLoading = false;
    else
        ChangesMade = true;
    t.run([&] { BytesPerPageModel::writeAll(db::require(MainConnection), DefaultBytesPerPage); });
    t.run([&] { requery(); });
}

void frmPageCountManagement::requery() {
    const QModelIndex current = DGPrintCost->currentIndex();
    adodc_PrintCost->load(db::require(MainConnection));
    if (current.isValid() && current.row() < adodc_PrintCost->rowCount())
        DGPrintCost->setCurrentIndex(adodc_PrintCost->index(current.row(), current.column()));
}

void frmPageCountManagement::DGPrintCost_Change(QLineEdit* editor) {
    const QString corrected = CorrectedBytesPerPageText(editor->text());
    if (corrected != editor->text())
        editor->setText(corrected);
}

void frmPageCountManagement::DGPrintCost_Commit(int row, const QString& text) {
    Trace t(QStringLiteral("FPCM:5"));
    ChangesMade = true;
    // Text that is not a number, or a figure out of range, is refused: the row keeps its stored value, which the
    // cell shows again once the grid has closed it.
    const std::optional<double> v = NumericValue(text);
    const std::optional<int32_t> value = v && *v >= 0 && *v <= MaxBytesPerPage ? RoundToInt32(*v) : std::nullopt;
    if (!value) {
        const QString printer =
            row >= 0 && row < adodc_PrintCost->rowCount() ? adodc_PrintCost->row(row).printerName : QString();
        // Said after the grid's own commit, which is still running.
        QMetaObject::invokeMethod(
            this,
            [this, printer] {
                if (isUnloaded())
                    return;
                Trace(QStringLiteral("FPCM:5")).run([&] {
                    prompts().message(Translate(952, QStringLiteral("The bytes per page must be a number from 0 to "
                                                                    "100000000.  The printer %1 keeps the value it "
                                                                    "had."))
                                          .arg(printer),
                                      Buttons::Ok, Icon::None, windowTitle());
                });
            },
            Qt::QueuedConnection);
        return;
    }
    writeBytesPerPage(t, row, *value);
}

void frmPageCountManagement::DGPrintCost_WriteRow(int row, const QString& text) {
    Trace t(QStringLiteral("FPCM:6"));
    // The corrections of typing; text that is not a number becomes the default for new printers.
    const QString corrected = CorrectedBytesPerPageText(text);
    const std::optional<double> v = NumericValue(corrected);
    const std::optional<int32_t> value = v ? RoundToInt32(*v) : std::optional<int32_t>(DefaultBytesPerPage);
    if (!value)
        return;
    ChangesMade = true;
    writeBytesPerPage(t, row, *value);
}

void frmPageCountManagement::writeBytesPerPage(Trace& t, int row, int32_t value) {
    bool written = true;
    t.run([&] { written = adodc_PrintCost->writeBytesPerPage(db::require(MainConnection), row, value); });
    if (written)
        return;
    t.run([&] {
        prompts().message(Translate(951, QStringLiteral("This printer's row is no longer in the database as it was "
                                                        "listed: another console or the service may have changed "
                                                        "it.  Nothing was saved; the list shows the rows as they "
                                                        "are now.")),
                          Buttons::Ok, Icon::None, windowTitle());
    });
    // Outside the view's own commit, which is still running; a closing screen reads nothing more.
    if (!isUnloaded())
        QMetaObject::invokeMethod(
            this, [this] { Trace(QStringLiteral("FPCM:5")).run([&] { requery(); }); }, Qt::QueuedConnection);
}

void frmPageCountManagement::formUnload() {
    // A cell still being edited: its row is written with the text the editor holds, as the grid writes a row.
    int row = -1;
    if (QLineEdit* editor = bytesDelegate_->openEditor(&row)) {
        const QString text = editor->text();
        bytesDelegate_->dropOpenEditor();
        if (row < adodc_PrintCost->rowCount() &&
            text != adodc_PrintCost->index(row, BytesPerPageModel::ColBytesPerPage).data(Qt::EditRole).toString())
            DGPrintCost_WriteRow(row, text);
    }
    if (!ChangesMade)
        return;
    ChangesMade = false;
    // Shown in English, as the service's own message.
    prompts().message(QStringLiteral("Any Changes made to the Win9x Approximations screen will require the service to "
                                     "be restarted for the changes to go into effect."),
                      Buttons::Ok, Icon::None, QStringLiteral("Win9x Changes Updated on TV service restart"));
}

} // namespace tv
