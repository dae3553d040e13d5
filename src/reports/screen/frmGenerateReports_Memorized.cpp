// The report screen's memorized reports: tab 3's list and buttons, and the Memorize buttons of tabs 1 and 2.
#include "reports/screen/frmGenerateReports.h"

#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/GroupModels.h"
#include "platform/Platform.h"
#include "reports/engine/ReportRun.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmPopUpDateSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>

namespace tv {

namespace {

using groups::TrimBlanks;

// Duplicates and surrounding blanks disappear here. Whoever looks something up in the set has to
// trim the value first, as LoadMemorizedReport does, or a padded key would not be found.
QSet<QString> trimmedSet(const QStringList& values) {
    QSet<QString> out;
    for (const QString& v : values)
        out.insert(TrimBlanks(v));
    return out;
}

// A definition keeps its choices as one flat list of codes. A code's presence means on and its
// absence off, so order and repeats do not matter.
bool hasCode(const std::vector<int>& options, int code) {
    return std::find(options.begin(), options.end(), code) != options.end();
}

// Letter case folded as the database's name column folds it: A to Z only.
QString foldedAsStored(const QString& s) {
    // Upper and lower case lie 32 apart in this range: 'A' (65) becomes 'a' (97). A letter such as
    // É stays as it is, so names differing only in É and é remain different.
    QString out = s;
    for (QChar& ch : out)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + 32);
    return out;
}

// Gives keys in row order, not the texts shown, because LoadMemorizedReport marks groups again by
// comparing keys.
QStringList checkedKeys(const ReportCheckListModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.isChecked(r))
            out << m.items()[r].key;
    return out;
}

} // namespace

QString frmGenerateReports::ProcessInsertName(const QString& text) {
    // A quote at the end is doubled like any other, never dropped: the literal must read back as the name itself,
    // and a name without its last quote would be another report's.
    return EscapeQuotes(text);
}

QString frmGenerateReports::highlightedReport() const {
    const QListWidgetItem* item = lbMemorizedReports->currentItem();
    // An entry made of blanks only also gives "", so Generate, Edit and Delete treat it like no
    // highlight at all.
    return item ? TrimBlanks(item->text()) : QString();
}

void frmGenerateReports::setOption(QRadioButton* b, bool on) {
    if (on) {
        b->setChecked(true);
    } else if (b->isChecked()) {
        // An exclusive group refuses to lose its selection; it lets go while it is not exclusive.
        b->setAutoExclusive(false);
        b->setChecked(false);
        // Exclusivity has to come back at once: selecting another button of the group relies on it
        // to clear the rest.
        b->setAutoExclusive(true);
    }
}

void frmGenerateReports::PopulateMemorizedReports() {
    Trace t(QStringLiteral("FGR:10"));
    std::vector<MemorizedReportRow> rows;
    // The rows are read before the list is touched. When the read fails, the list and the cache
    // both end up empty, so they still agree.
    const bool read = t.run([&] { rows = ReadMemorizedReportRows(db::require(MainConnection)); });
    // Holds until the method returns, so clearing and refilling the list sends no signals while
    // memorizedRows_ still has the old rows.
    const QSignalBlocker quiet(lbMemorizedReports);
    lbMemorizedReports->clear();
    if (!read)
        rows.clear();
    for (const MemorizedReportRow& r : rows)
        lbMemorizedReports->addItem(r.name);
    // After a refill nothing is highlighted, so the buttons of tab 3 do nothing until the operator
    // picks a report.
    lbMemorizedReports->setCurrentItem(nullptr);
    memorizedRows_ = std::move(rows);
}

void frmGenerateReports::lbMemorizedReports_Click() {
    Trace t(QStringLiteral("FGR:20b"));
    t.run([&] {
        const QListWidgetItem* item = lbMemorizedReports->currentItem();
        const QString text = item ? item->text() : QString();
        // Compared untrimmed, because the entries were filled from these very names. With equal
        // names the first row counts.
        const auto row = std::find_if(memorizedRows_.begin(), memorizedRows_.end(),
                                      [&](const MemorizedReportRow& r) { return r.name == text; });
        // Thrown inside t.run, before the pickers are touched, so tab 3 keeps its dates when no
        // row matches.
        if (row == memorizedRows_.end())
            throw db::noCurrentRowError();
        // Index 2 is tab 3's pair of pickers. LoadMemorizedReport later copies the dates from
        // there to the tab it fills.
        SetDateRangeByType(2, ValueToInt16(row->dateType), ValueToInt16(row->startDaysAgo),
                           ValueToInt16(row->endDaysAgo));
    });
}

// The definition is read and checked in full before any control changes, which is why a result of
// 0 leaves the tabs as they were. After that each set of controls is filled in its own t.run, so a
// failure in one does not keep the others from being filled.
int frmGenerateReports::LoadMemorizedReport() {
    Trace t(QStringLiteral("FGR:6"));
    const QString name = highlightedReport();
    MemorizedReportDefinition d;
    int problem = MemorizedLoadOk;
    try {
        d = MemorizedReportStore(db::require(MainConnection), name).readDefinition();
        if (d.reportType != 1 && d.reportType != 2)
            problem = MemorizedNoType;
    } catch (const db::Error& e) {
        // Only a missing table gets the message that names the report; other database errors are
        // handled under this procedure's tag.
        if (e.number != db::E_NOTABLE) {
            HandleError(t.tag(), errInfo(e));
            return 0;
        }
        problem = MemorizedTableMissing;
    }
    if (problem != MemorizedLoadOk) {
        // Running what the tabs happen to hold under the report's name would be a different report.
        platform().prompts->message(Translate(problem, MemorizedLoadMessageText(problem)).arg(name));
        return 0;
    }
    // Trimmed once here, for the row loops below: groups are looked up by key, printers by the
    // text shown.
    const QSet<QString> groups = trimmedSet(d.groups), printers = trimmedSet(d.printers);
    if (d.reportType == 1) {
        t.run([&] {
            if (d.printers.isEmpty())
                return;
            const QString printer = TrimBlanks(d.printers.first());
            int match = -1;
            // The loop does not stop at a match, so of several equal entries the last is chosen:
            // with matches at 2 and 5, entry 5.
            for (int i = 0; i < cbPrinterSelection->count(); ++i)
                if (TrimBlanks(cbPrinterSelection->itemText(i)) == printer)
                    match = i;
            // A printer that is gone leaves the choice as it was.
            if (match >= 0)
                cbPrinterSelection->setCurrentIndex(match);
        });
        t.run([&] {
            // Each row is set, not just the ones found, so marks left from earlier choices are
            // cleared. A stored group that has no row any more is passed over.
            for (int r = 0; r < groupItems_[0]->rowCount(); ++r)
                groupItems_[0]->setChecked(r, groups.contains(TrimBlanks(groupItems_[0]->items()[r].key)));
        });
        t.run([&] {
            // Codes 0 to 2 are the option's index itself: options {2, 59} select the third report
            // type and portrait. With none of the three, the selection stays as it was.
            const auto kind = std::find_if(d.options.begin(), d.options.end(), [](int c) { return c >= 0 && c <= 2; });
            if (kind != d.options.end())
                SelectOption(optGroupReportType, *kind);
        });
        t.run([&] {
            // The dates come from tab 3's pickers, not from the definition, so a range the
            // operator changed there after the click is the one used.
            dtpStartDate[0]->setDateTime(dtpStartDate[2]->dateTime());
            dtpEndDate[0]->setDateTime(dtpEndDate[2]->dateTime());
        });
        t.run([&] {
            // Each button follows its own code. With 60 alone, portrait is cleared and landscape
            // selected; with neither code, both end up cleared.
            setOption(optPortrait[2], hasCode(d.options, 59));
            setOption(optLandscape[2], hasCode(d.options, 60));
        });
        return 1;
    }
    t.run([&] {
        for (int r = 0; r < printerItems_->rowCount(); ++r)
            printerItems_->setChecked(r, printers.contains(TrimBlanks(printerItems_->items()[r].text)));
    });
    t.run([&] {
        for (int r = 0; r < groupItems_[1]->rowCount(); ++r)
            groupItems_[1]->setChecked(r, groups.contains(TrimBlanks(groupItems_[1]->items()[r].key)));
    });
    t.run([&] {
        // Codes 3 to 13, in code order: cbDate enables cbTime before cbTime is set.
        QCheckBox* const boxes[] = {cbUserName,      cbCost,        cbPgsPrinted, cbUserTotals,
                                    cbPrinterTotals, cbGroupTotals, cbDocName,    cbCostTotals,
                                    cbPageTotals,    cbDate,        cbTime};
        // Box i belongs to code 3 + i: cbUserName is 3, cbDate (i = 9) is 12 and cbTime (i = 10)
        // is 13. Reordering the array would change what stored definitions mean.
        for (int i = 0; i < 11; ++i)
            boxes[i]->setCheckState(hasCode(d.options, 3 + i) ? Qt::Checked : Qt::Unchecked);
        // Codes 51 to 56 are pricing options 0 to 5, so 53 selects index 2. Without any of them
        // the group ends up with no selection.
        for (int i = 0; i < 6; ++i)
            setOption(optPricingSelection[size_t(i)], hasCode(d.options, 51 + i));
        setOption(optPortrait[0], hasCode(d.options, 57));
        setOption(optLandscape[0], hasCode(d.options, 58));
        // Codes 61 to 63 are outputs 0 to 2. When none is stored, no output stays selected, and
        // cmdGenerateMemReport_Click then falls back to 0.
        for (int i = 0; i < 3; ++i)
            setOption(optGenType[size_t(i)], hasCode(d.options, 61 + i));
    });
    t.run([&] {
        dtpStartDate[1]->setDateTime(dtpStartDate[2]->dateTime());
        dtpEndDate[1]->setDateTime(dtpEndDate[2]->dateTime());
    });
    return 2;
}

void frmGenerateReports::cmdGenerateMemReport_Click() {
    // A further click is ignored while a request from this screen or a report run is still under
    // way.
    if (requestInProgress_ || ReportRunGuard::running())
        return;
    if (highlightedReport().isEmpty())
        return;
    Trace t(QStringLiteral("FGR:7"));
    // The choices handed in are left unnamed on purpose: they were taken before the definition was
    // loaded and describe the tabs' previous contents.
    runRequest(t, 1.0f, [&](const ReportChoices&) {
        const int type = LoadMemorizedReport();
        if (type == 0)
            return;
        // The engine reads what was just loaded, and tab 3's dates.
        const ReportChoices choices = CurrentChoices();
        if (type == 1) {
            if (!Engine.groupReport)
                throw db::Error(5, QStringLiteral("The single-printer reports are not available."));
            Engine.groupReport(choices);
            return;
        }
        // SelectedOption gives -1 when no output is selected; max turns that into output 0, so the
        // engine never gets a negative kind.
        const int kind = std::max(0, SelectedOption(optGenType));
        if (Engine.customReport)
            Engine.customReport(kind, choices);
    });
}

void frmGenerateReports::cmdEditMemorizedReport_Click() {
    const QString name = highlightedReport();
    if (name.isEmpty())
        return;
    Trace t(QStringLiteral("FGR:4"));
    const int type = LoadMemorizedReport();
    if (type == 0)
        return;
    // The pop-up is only prepared here, not shown. cmdMemorizeReport_Click gets the form in the
    // same way and reads the name from this box.
    t.run([&] { Forms::get<frmPopUpDateSettings>().txtMemRepName->setText(name); });
    t.run([&] { SelectTab(type); });
    // Selecting a tab from code runs no tab-strip rule, so the tab has to be recorded by hand.
    CurrentTab = type;
}

void frmGenerateReports::cmdDeleteMemorizedReport_Click() {
    const QString name = highlightedReport();
    if (name.isEmpty())
        return;
    Trace t(QStringLiteral("FGR:3"));
    // The table, then the row, each on its own: a table already gone (or one that cannot be dropped) is
    // reported and the row still goes, so the list never keeps a report that cannot be used.
    bool otherTable = false;
    t.run([&] {
        MemorizedReportStore store(db::require(MainConnection), name);
        // Kept outside the lambda because the message waits until the row is gone and the list
        // refilled. If this check throws, the drop is skipped too.
        otherTable = store.held() == MemorizedReportStore::Held::Other;
        // A table of another kind under the report's table name is not the report's to drop.
        if (!otherTable)
            store.dropTable();
    });
    t.run([&] { DeleteMemorizedReportRow(db::require(MainConnection), name); });
    // Reads the list again after both steps, whatever their outcome, so it shows what the database
    // holds now; this also removes the highlight.
    PopulateMemorizedReports();
    if (otherTable)
        platform().prompts->message(
            Translate(923, MemorizedOtherTableText(923)).arg(name, QStringLiteral("mmr") + name), Buttons::Ok,
            Icon::Exclamation);
}

// Both tabs are read whichever is selected; c.tab tells which set of choices is meant.
MemorizeChoices frmGenerateReports::CurrentMemorizeChoices() const {
    MemorizeChoices c;
    c.tab = SelectedTab();
    c.groups1 = checkedKeys(*groupItems_[0]);
    c.printerEntries = cbPrinterSelection->count();
    c.printer = cbPrinterSelection->currentText();
    c.groupReportType = SelectedOption(optGroupReportType);
    // Only portrait is recorded: false stands for landscape as well as for neither button
    // selected.
    c.portrait1 = optPortrait[2]->isChecked();
    c.groups2 = checkedKeys(*groupItems_[1]);
    // Printers are recorded by the text shown, since LoadMemorizedReport finds their rows by text.
    for (int r = 0; r < printerItems_->rowCount(); ++r)
        if (printerItems_->isChecked(r))
            c.printers << printerItems_->items()[r].text;
    // Same order as the array in LoadMemorizedReport. Keep the two in step, so that each box is
    // restored from its own code.
    const QCheckBox* const boxes[] = {cbUserName,      cbCost,        cbPgsPrinted, cbUserTotals,
                                      cbPrinterTotals, cbGroupTotals, cbDocName,    cbCostTotals,
                                      cbPageTotals,    cbDate,        cbTime};
    for (size_t i = 0; i < c.boxes.size(); ++i)
        // As the definition counts them: 1 ticked, 2 greyed.
        c.boxes[i] = boxes[i]->checkState() == Qt::Checked ? 1 : boxes[i]->checkState() == Qt::PartiallyChecked ? 2 : 0;
    c.pricing = SelectedOption(optPricingSelection);
    c.portrait2 = optPortrait[0]->isChecked();
    c.genType = SelectedOption(optGenType);
    return c;
}

void frmGenerateReports::cmdMemorizeReport_Click() {
    if (requestInProgress_)
        return;
    Trace t(QStringLiteral("FGR:12"));
    // Taken before the pop-up opens; this copy is what gets checked and later written, not the
    // controls as they stand afterwards.
    MemorizeChoices choices;
    if (!t.run([&] { choices = CurrentMemorizeChoices(); }))
        return;
    if (const int message = MemorizeRequestMessage(choices)) {
        platform().prompts->message(Translate(message, MemorizeMessageText(message)));
        return;
    }

    t.set(QStringLiteral("FGR:12.50"));
    // The pointer turns null if the form is destroyed while it or a message is open, hence the
    // repeated checks before each use.
    QPointer<frmPopUpDateSettings> pop = &Forms::get<frmPopUpDateSettings>();
    pop->ShowModal();
    // Exit or the close box unloaded it: a cancel.
    if (!pop || pop->isUnloaded())
        return;
    const QString name = TrimBlanks(pop->txtMemRepName->text());
    // A blank name counts as a cancel: nothing is written and no message appears.
    if (name.isEmpty()) {
        Forms::unload(*pop);
        return;
    }

    // Taken when tab 3 lists it or the database holds it (another console may have stored it since).
    t.set(QStringLiteral("FGR:12.60"));
    std::optional<QString> stored;
    // If this query fails, stored stays empty and the entries of tab 3 are searched instead.
    t.run([&] { stored = FindMemorizedReportName(db::require(MainConnection), name); });
    if (!stored) {
        const QString folded = foldedAsStored(name);
        for (int i = 0; i < lbMemorizedReports->count(); ++i)
            if (foldedAsStored(TrimBlanks(lbMemorizedReports->item(i)->text())) == folded) {
                // Keeps the spelling already in the list: typing "daily" when "Daily" exists
                // passes "Daily" on as the stored name, beside the new one.
                stored = lbMemorizedReports->item(i)->text();
                break;
            }
    }
    if (stored) {
        t.set(QStringLiteral("FGR:12.65"));
        const Answer a = platform().prompts->message(
            Translate(228, QStringLiteral("This report name already exists.  Would you like to overwrite it?")),
            Buttons::YesNo, Icon::None, Translate(229, QStringLiteral("Duplicate Report Name")));
        // Any answer but Yes gives up the whole request, and the pop-up closes with it.
        if (a != Answer::Yes) {
            if (pop)
                Forms::unload(*pop);
            return;
        }
    }
    if (!pop)
        return;

    // The range has to be read while the pop-up still exists; it is unloaded further down.
    MemorizedReportRange range;
    range.type = pop->range.selectedType();
    range.startDaysAgo = pop->range.startDays();
    range.endDaysAgo = pop->range.endDays();
    std::optional<MemorizeFailure> failure;
    // An empty failure means the report was stored. If the write throws, t.run returns false and a
    // blank failure is set just to mark the result, with no second message. Otherwise a returned
    // failure is either a foreign table under the report's table name, which gets its own message,
    // or an error to handle under its tag.
    if (!t.run([&] {
            failure =
                WriteMemorizedReport(db::require(MainConnection), name, stored, DefinitionFromChoices(choices), range);
        }))
        failure = MemorizeFailure{};
    else if (failure && failure->otherTable)
        platform().prompts->message(
            Translate(922, MemorizedOtherTableText(922)).arg(name, QStringLiteral("mmr") + name), Buttons::Ok,
            Icon::Exclamation);
    else if (failure)
        HandleError(failure->tag, failure->error);

    t.set(QStringLiteral("FGR:12.230"));
    if (pop)
        Forms::unload(*pop);
    // Without a stored report the list stays as it is and the confirmation is skipped.
    if (failure)
        return;
    // Brings the new name into tab 3 and its range into the cache, which lbMemorizedReports_Click
    // needs to find the row.
    PopulateMemorizedReports();
    const QString cr = QStringLiteral("\r");
    t.run([&] {
        platform().prompts->message(
            Translate(230, QStringLiteral("Report Information has been memorized.")) + cr + cr +
                Translate(231, QStringLiteral("To use the new report type:")) + cr +
                Translate(232, QStringLiteral("1  Click on the Memorized Report Tab")) + cr +
                Translate(233, QStringLiteral("2  Select the desired Date Range and highlight the Memorized Report")) +
                cr + Translate(234, QStringLiteral("3  Click the Generate Report button.")),
            Buttons::Ok, Icon::None, Translate(235, QStringLiteral("Report Type Memorized")));
    });
}

} // namespace tv
