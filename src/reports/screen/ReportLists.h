#pragma once
// The printer and group lists of the report screen: what they read from the database, and the check-list model
// behind each of its list views (an item is bold exactly while it is checked).
#include "core/HandleError.h"
#include "windows/GroupModels.h"
#include "platform/Db.h"
#include "reports/screen/ReportChoices.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace tv {

// The small pictures of the lists: 1 to 5 the kinds of group, 6 a printer.
constexpr int PrinterPicture = 6;

// The distinct printer names of PrintCost in name order, as read (trailing blanks included).
struct ReportPrinterRead {
    QStringList names;
    std::optional<ErrInfo> error;
};
ReportPrinterRead ReadReportPrinters(db::Connection& c);
// The items of the printer list: the name as stored in PrintCost as the key (the report gathers by it, since
// NOCASE does not pass over trailing blanks), the name without trailing blanks as the text, the printer picture.
QList<groups::GroupItem> ReportPrinterItems(const QStringList& names);

// The items of both group lists: the recognised names of CustomGroups, then those of GlobalGroups, each in name
// order. A key already listed is refused (the first refusal is kept as the error); a failed read keeps what came
// before it and goes on with the other table.
struct ReportGroupRead {
    QList<groups::GroupItem> items;
    std::optional<ErrInfo> error;
};
ReportGroupRead ReadReportGroups(db::Connection& c);

// A list of items with check marks. Several models may hold one item list (it is shared, not copied); each keeps
// its own marks.
class ReportCheckListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole, PictureRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The view's own check handling (a click on the check box, the space bar).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Replaces every item in one reset; nothing is checked afterwards.
    void setItems(QList<groups::GroupItem> items);
    const QList<groups::GroupItem>& items() const { return items_; }

    bool isChecked(int row) const { return row >= 0 && size_t(row) < marks_.size() && marks_[size_t(row)]; }
    bool isBold(int row) const { return isChecked(row); }
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    int checkedCount() const { return checked_; }

    // The items as the report engine reads them, in list order.
    std::vector<ReportListItem> reportItems() const;

signals:
    // A mark changed by the view's own handling, not by code.
    void checkedByView(int row);

private:
    QList<groups::GroupItem> items_;
    std::vector<char> marks_;
    int checked_ = 0;
};

} // namespace tv
