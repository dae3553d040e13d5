/*
 * Runs a modal list from which one entry is picked, and keeps the answer for the caller to read.
 * The constructor builds the controls and ties Submit to the list's selection; loading then sets
 * up the texts, centres the window and adjusts the exit button. The selection model holds the
 * highlight, and the position, key and text are worked out from it at each call. Closing by any
 * route but Submit goes through the exit handler.
 */
#include "windows/frmAddCheckedGroup.h"
#include "core/Trace.h"
#include "windows/GroupWindows.h"
#include "windows/StartupPictures.h"
#include "windows/XPButtonAdjust.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace tv {

TV_REGISTER_FORM(frmAddCheckedGroup);

namespace {
// The dialog's client area.
constexpr int kWidthTwips = 4944, kHeightTwips = 4200;
} // namespace

frmAddCheckedGroup::frmAddCheckedGroup() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmAddCheckedGroup"));
    setWindowTitle(QStringLiteral("Add Checked Users to Group"));
    setFixedSize(twipsToPixels(kWidthTwips), twipsToPixels(kHeightTwips));
    groups::UseDesignFont(*this);

    lblInstructions = control(new QLabel(this), "lblInstructions");
    lblInstructions->setTextFormat(Qt::PlainText);
    lblInstructions->setWordWrap(true);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(lblInstructions, QStringLiteral("Select a group to add ALL checked users into and then click the "
                                               "Submit button."));
    setBackColor(lblInstructions, colorFromRgb(0xFF8080)); // light blue
    groups::PlaceTwips(lblInstructions, 0, 0, 4935, 615);

    model_ = new groups::GroupListModel(this);
    lvGroups = control(new QListView(this), "lvGroups", ControlKind::ListView);
    // Setting the model also creates the selection model that is connected further down. Another
    // setModel later would replace it, and Submit would no longer follow the highlight.
    lvGroups->setModel(model_);
    lvGroups->setUniformItemSizes(true);
    lvGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    lvGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvGroups->setIconSize(QSize(16, 16));
    groups::PlaceTwips(lvGroups, 120, 600, 4695, 3015);

    cbSubmit = control(new QPushButton(this), "cbSubmit");
    setCaption(cbSubmit, QStringLiteral("Submit"));
    groups::PlaceTwips(cbSubmit, 1080, 3720, 2655, 375);

    cmdExitPopUp = control(NewExitButton(this), "cmdExitPopUp");
    // At 4560, 3840 its right and bottom edges would lie past the dialog's; it sits just inside the corner.
    groups::PlaceTwips(cmdExitPopUp, kWidthTwips - 400 - 60, kHeightTwips - 375 - 60, 400, 375);

    groups::PaintButtonsOnWindowColour(*this);
    setTabOrder(cmdExitPopUp, cbSubmit);
    setTabOrder(cbSubmit, lvGroups);

    // Submit acts on the highlighted entry, so it waits for one.
    connect(lvGroups->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateSubmit(); });
    // A reset drops the selection without sending selectionChanged, so without this connection
    // Submit would stay enabled over a refilled list.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateSubmit(); });
    // No signal has come yet, so the starting state is set by hand.
    updateSubmit();

    connect(cbSubmit, &QPushButton::clicked, this, [this] { cbSubmit_Click(); });
    connect(cmdExitPopUp, &QPushButton::clicked, this, [this] { cmdExitPopUp_Click(); });
}

void frmAddCheckedGroup::ShowModal() {
    // Without the Form:: prefix this would call itself without end.
    Form::ShowModal();
}

void frmAddCheckedGroup::formLoad() {
    Trace t(QStringLiteral("FACG:2"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { groups::CentreOnMainWindow(*this); });
    t.run([&] { AdjustXPButton(*cmdExitPopUp); });
}

int frmAddCheckedGroup::SelectedPosition() const {
    // Starting from -1 makes an empty selection come out as 0, while row 2 comes out as position
    // 3.
    int first = -1;
    for (const QModelIndex& i : lvGroups->selectionModel()->selectedIndexes())
        if (first < 0 || i.row() < first)
            first = i.row();
    return first + 1;
}

QString frmAddCheckedGroup::SelectedKey() const {
    const int p = SelectedPosition();
    // Positions count from 1 and model rows from 0. An empty result can also be an entry's own
    // empty key; SelectedPosition tells the two apart.
    return p > 0 ? model_->item(p - 1).key : QString();
}

QString frmAddCheckedGroup::SelectedText() const {
    const int p = SelectedPosition();
    return p > 0 ? model_->item(p - 1).text : QString();
}

void frmAddCheckedGroup::SelectPosition(int position) {
    // With five entries, 5 highlights row 4, while 0, -1 and 6 clear the highlight.
    if (position < 1 || position > model_->rowCount()) {
        lvGroups->selectionModel()->clearSelection();
        return;
    }
    lvGroups->selectionModel()->setCurrentIndex(model_->index(position - 1), QItemSelectionModel::ClearAndSelect);
}

void frmAddCheckedGroup::updateSubmit() {
    cbSubmit->setEnabled(lvGroups->selectionModel()->hasSelection());
}

void frmAddCheckedGroup::cbSubmit_Click() {
    Trace t(QStringLiteral("FACG:1"));
    t.run([&] {
        // The handler is public and can run while the button is disabled; without a highlight the
        // window stays up and Submitted keeps its value.
        if (SelectedPosition() == 0)
            return;
        Submitted = true;
        hide();
    });
}

void frmAddCheckedGroup::cmdExitPopUp_Click() {
    Submitted = false;
    hide();
}

bool frmAddCheckedGroup::formQueryUnload() {
    // The close box while it is up answers like Exit; the pop-up stays loaded with its entries.
    if (isVisible()) {
        cmdExitPopUp_Click();
        return false;
    }
    // Once hidden, the pop-up has had its answer, so Submitted is left alone.
    return true;
}

void frmAddCheckedGroup::reject() {
    // QDialog::reject is not called, so the dialog's rejected and finished signals are not sent.
    cmdExitPopUp_Click();
}

void frmAddCheckedGroup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A highlight kept from an earlier showing leaves Submit enabled, yet the focus still starts
    // on Exit.
    cmdExitPopUp->setFocus();
}

} // namespace tv
