/*
 * Turns a tab's choices into a stored report definition. The choices are first checked for
 * something to report on, giving a message number or 0; the definition is then built as lists of
 * groups, printers and numeric option codes, and the name is cleaned. The write puts table, row,
 * definition and range into one transaction, so they are stored together or not at all.
 */
#include "reports/screen/MemorizedReports.h"

#include "core/clsSQL.h"

#include <algorithm>

namespace tv {

int MemorizeRequestMessage(const MemorizeChoices& c) {
    // Groups are checked before printers on both tabs, so with neither chosen the message is 226.
    if (c.tab == 1) {
        if (c.groups1.isEmpty())
            return 226;
        if (c.printerEntries <= 0)
            return 227;
        return 0;
    }
    if (c.groups2.isEmpty())
        return 226;
    if (c.printers.isEmpty())
        return 225;
    return 0;
}

QString MemorizeMessageText(int message) {
    switch (message) {
    case 225:
        return QStringLiteral("You must check at least one Printer.");
    case 226:
        return QStringLiteral("You must check at least one group.");
    case 227:
        return QStringLiteral("There are no printers selected.");
    default:
        return QString();
    }
}

MemorizedReportDefinition DefinitionFromChoices(const MemorizeChoices& c) {
    MemorizedReportDefinition d;
    // The options here are two codes, kind then orientation: kind 2 in portrait gives 2, 59.
    if (c.tab == 1) {
        d.reportType = 1;
        d.groups = c.groups1;
        d.printers = {c.printer};
        // The kind is always written; with no kind selected it is the first.
        d.options = {c.groupReportType >= 0 && c.groupReportType <= 2 ? c.groupReportType : 0, c.portrait1 ? 59 : 60};
        return d;
    }
    d.reportType = 2;
    d.groups = c.groups2;
    d.printers = c.printers;
    // Box i has code 3 + i, so a ticked boxes[4] adds 7. Only state 1 counts; a greyed box (2)
    // adds nothing. The order of the array therefore fixes the stored codes, and moving a box
    // would change what existing definitions mean.
    for (size_t i = 0; i < c.boxes.size(); ++i)
        if (c.boxes[i] == 1)
            d.options.push_back(3 + int(i));
    // Pricing 0 to 5 becomes 51 to 56, just below the orientation codes 57 and 58; with none
    // selected (-1) no code is written.
    if (c.pricing >= 0 && c.pricing <= 5)
        d.options.push_back(51 + c.pricing);
    d.options.push_back(c.portrait2 ? 57 : 58);
    if (c.genType >= 0 && c.genType <= 2)
        d.options.push_back(61 + c.genType);
    // Added whatever was chosen, so a tab 2 definition ends with 99.
    d.options.push_back(99);
    return d;
}

QString CleanMemorizedName(const QString& text) {
    QString s = text;
    // Each pass removes the first quote left, so "May's 'A'" becomes "Mays A". Quotes alone shrink
    // to a single one, which turns into "_" because removing it would leave no name.
    while (s.contains(QLatin1Char('\''))) {
        if (s.size() == 1) {
            s = QStringLiteral("_");
            break;
        }
        s.remove(s.indexOf(QLatin1Char('\'')), 1);
    }
    return clsSQL::FormatAccessString(s);
}

std::optional<MemorizeFailure> WriteMemorizedReport(db::Connection& c, const QString& name,
                                                    const std::optional<QString>& storedName,
                                                    const MemorizedReportDefinition& definition,
                                                    const MemorizedReportRange& range) {
    // The stored spelling wins over the typed one, so the existing row and table are the ones
    // updated.
    const QString key = storedName.value_or(name);
    // Declared outside the try so that the handlers can name the step that was reached.
    QString tag = QStringLiteral("FGR:12.65");
    try {
        // Leaving before commit, by the early return or by an exception, undoes what was done so
        // far.
        db::Transaction tx(c);
        MemorizedReportStore store(c, key);
        // A collected printer's jobs, say: the report would empty or drop them.
        if (store.held() == MemorizedReportStore::Held::Other)
            return MemorizeFailure{tag, ErrInfo{}, true};
        if (storedName) {
            tag = QStringLiteral("FGR:12.75");
            if (store.tableExists())
                store.clearRows();
            else
                store.createTable();
            // The table and the row are checked separately, as either may be missing; a row
            // already there is not inserted twice.
            if (!FindMemorizedReportName(c, key))
                InsertMemorizedReportRow(c, key);
        } else {
            // A table left behind without its row would add its old rows to the new ones.
            store.dropTableIfExists();
            store.createTable();
            InsertMemorizedReportRow(c, key);
        }
        tag = QStringLiteral("FGR:12.90");
        store.writeDefinition(definition);
        tag = QStringLiteral("FGR:12.205");
        // Comes after both branches, which have by now made sure of a row under key.
        SetMemorizedReportRange(c, key, range);
        tx.commit();
    } catch (const db::Error& e) {
        return MemorizeFailure{tag, errInfo(e)};
    } catch (const std::exception& e) {
        return MemorizeFailure{tag, errInfo(e)};
    }
    return std::nullopt;
}

QString MemorizedOtherTableText(int message) {
    switch (message) {
    case 922:
        return QStringLiteral("The report cannot be memorized as '%1': the database holds a table '%2' that is not a "
                              "memorized report's, and it stays as it is.  Please choose another name.");
    case 923:
        return QStringLiteral("The memorized report '%1' was deleted, but not the table '%2': that table is not a "
                              "memorized report's, and it stays as it is.");
    default:
        return QString();
    }
}

QString MemorizedLoadMessageText(int problem) {
    switch (problem) {
    case MemorizedTableMissing:
        return QStringLiteral("The memorized report '%1' cannot be used: its definition is missing.");
    case MemorizedNoType:
        return QStringLiteral("The memorized report '%1' cannot be used: its definition names no report type.");
    default:
        return QString();
    }
}

} // namespace tv
