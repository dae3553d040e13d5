#pragma once
// The two kinds of cells of the condition grid: code cells that show their description with a drop button (the
// editor opens the column's list on a click), and typed cells whose entry is tested before the model takes it.
#include <QStyledItemDelegate>
#include <functional>

namespace tv {

class CodeCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The drop button's place in a cell.
    static QRect buttonRect(const QStyleOptionViewItem& option);
};

class TypedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // commit tests the typed text and sets the model's data when it accepts it (or the value that replaces it).
    using Commit = std::function<void(QAbstractItemModel*, const QModelIndex&, const QString& typed)>;
    TypedCellDelegate(Commit commit, QObject* parent) : QStyledItemDelegate(parent), commit_(std::move(commit)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // While a test's message box is open, the editor losing the focus asks again: that second call is ignored.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Commit commit_;
    mutable bool testing_ = false;
};

} // namespace tv
