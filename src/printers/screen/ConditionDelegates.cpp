/*
 * Draws code cells as text followed by a style-drawn drop-down button, and passes the text typed
 * into the other cells to a commit function instead of writing it to the model. paint, sizeHint
 * and buttonRect derive the button from comboOption, so the drawn button, the reserved width and
 * the area reported to callers agree.
 */
#include "printers/screen/ConditionDelegates.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace tv {

namespace {

QStyleOptionComboBox comboOption(const QStyleOptionViewItem& option) {
    QStyleOptionComboBox cb;
    cb.rect = option.rect.adjusted(0, 0, -1, -1);
    // Selection, hover and focus are not passed on to the style, so they do not change the
    // button's state.
    cb.state = (option.state & QStyle::State_Enabled) | QStyle::State_Active;
    cb.subControls = QStyle::SC_ComboBoxArrow | QStyle::SC_ComboBoxFrame;
    cb.frame = true;
    cb.editable = false;
    cb.palette = option.palette;
    cb.direction = option.direction;
    cb.fontMetrics = option.fontMetrics;
    return cb;
}

const QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

QRect CodeCellDelegate::buttonRect(const QStyleOptionViewItem& option) {
    const QStyleOptionComboBox cb = comboOption(option);
    return styleOf(option)->subControlRect(QStyle::CC_ComboBox, &cb, QStyle::SC_ComboBoxArrow, option.widget);
}

void CodeCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect button = buttonRect(option);
    QStyleOptionViewItem text = option;
    text.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    // The button: the right end of a drop-down box, as the style draws one.
    QStyleOptionComboBox cb = comboOption(option);
    painter->save();
    // The style draws a whole combo box over the cell; the clip lets only the button through, so
    // the text painted before stays visible. save and restore keep the clip from reaching the next
    // cell.
    painter->setClipRect(button.adjusted(-1, 0, 1, 1));
    styleOf(option)->drawComplexControl(QStyle::CC_ComboBox, &cb, painter, option.widget);
    painter->restore();
}

QSize CodeCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.rwidth() += buttonRect(option).width();
    return s;
}

QWidget* TypedCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
}

// EditRole is read, so a price from PriceConditionModel opens with up to four decimals, not the
// two displayed.
void TypedCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* e = qobject_cast<QLineEdit*>(editor))
        e->setText(index.data(Qt::EditRole).toString());
}

void TypedCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e || testing_ || !commit_)
        return;
    // reset clears the flag on leaving, also when commit_ throws; otherwise later entries would be
    // ignored.
    testing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{testing_};
    commit_(model, index, e->text());
}

} // namespace tv
