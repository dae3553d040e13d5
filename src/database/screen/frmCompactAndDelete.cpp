/*
 * Deletes the print jobs of a date range and stores when the next database compression is due. The
 * constructor builds the controls, formLoad sets the dates to today, and Form_Activate reads the
 * stored schedule when the screen comes to the front. The frequency and time boxes are checked as
 * they lose the focus and again in cmdCompress_Click; validating_ keeps these checks from nesting,
 * and the two Last fields hold the text to go back to. The deletion handles events between its
 * batches, so it disables the main window first and tests what still exists before touching the
 * screen again.
 */
#include "database/screen/frmCompactAndDelete.h"

#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "database/Maintenance.h"
#include "platform/Platform.h"
#include "windows/DateBox.h"
#include "windows/StartupPictures.h"
#include "startup/frmMainMenu.h"
#include "windows/frmWaiting.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmCompactAndDelete);

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Does nothing when there is no main form. A caller that passes false must pass true on every way
// out, or the operator is left with a main window that takes no input.
void EnableMainWindow(bool on) {
    if (Form* main = Forms::mainForm())
        main->widget()->setEnabled(on);
}

// The pointer is tested before isOpen, so a connection that was never made counts as closed.
bool StatOpen() {
    return StatConnection && StatConnection->isOpen();
}

// Fifteen significant digits in the short form drop needless zeros: a stored 7.0 shows as 7 and
// 1.5 stays 1.5. A value that is no number is shown as it is stored, and checkFrequency judges it
// later.
QString FrequencyText(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(d, 'g', 15) : v.toString();
}

// Enlarges relative to the label's own font, so 10 points become 11.5, and returns the same label
// so that the call can be wrapped around its creation.
QLabel* Heading(QLabel* l) {
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

} // namespace

// Only builds and arranges the controls. No date or schedule is read here, so the boxes stay empty
// until formLoad and Form_Activate have run.
frmCompactAndDelete::frmCompactAndDelete() : QWidget(nullptr), Form(this), deleteBatch(maintenance::kDeleteBatch) {
    setObjectName(QStringLiteral("frmCompactAndDelete"));
    setWindowTitle(QStringLiteral("Compress or Delete DB"));
    resize(twipsToPixels(9000), twipsToPixels(6900));

    lblInstructions = control(new QLabel(this), "lblInstructions");
    setCaption(lblInstructions,
               QStringLiteral("As data gets older you may choose to delete the data to conserve database space.  "
                              "Compressing && Repairing the database is handled by the Tallyvane service and by "
                              "default is set to occur nightly at 3:00:00 AM.  You can change the compression "
                              "settings from here as well."));
    lblInstructions->setWordWrap(true);
    lblDeleting = Heading(control(new QLabel(this), "lblDeleting"));
    setCaption(lblDeleting, QStringLiteral("Deleting the Database"));
    lblDeleteFrom = control(new QLabel(this), "lblDeleteFrom");
    setCaption(lblDeleteFrom, QStringLiteral("Delete From"));
    dtpDeleteFrom = control(new DateBox(this), "dtpDeleteFrom");
    dtpDeleteFrom->setToolTip(QStringLiteral("Select date to delete database records from"));
    lblDeleteTo = control(new QLabel(this), "lblDeleteTo");
    setCaption(lblDeleteTo, QStringLiteral("To"));
    dtpDeleteTo = control(new DateBox(this), "dtpDeleteTo");
    dtpDeleteTo->setToolTip(QStringLiteral("Select date to delete database records to"));
    cmdDeleteDatabases = control(new QPushButton(this), "cmdDeleteDatabases");
    setCaption(cmdDeleteDatabases, QStringLiteral("Delete"));
    cmdDeleteDatabases->setToolTip(QStringLiteral("Delete database by specified date range"));

    lblCompressing = Heading(control(new QLabel(this), "lblCompressing"));
    setCaption(lblCompressing, QStringLiteral("Compressing the Database"));
    Label1 = control(new QLabel(this), "Label1");
    setCaption(Label1, QStringLiteral("Compress At"));
    txtCompressTime = control(new QLineEdit(this), "txtCompressTime");
    txtCompressTime->setToolTip(QStringLiteral("Enter the time in HH:MM:SS AM/PM format to set the time the "
                                               "Tallyvane service will attempt compression."));
    Label2 = control(new QLabel(this), "Label2");
    setCaption(Label2, QStringLiteral("Compress Every"));
    txtCompressFrequency = control(new QLineEdit(this), "txtCompressFrequency");
    txtCompressFrequency->setToolTip(QStringLiteral("Enter numeric values between 0 and 2000 to set the number of "
                                                    "days between each compression."));
    Label3 = control(new QLabel(this), "Label3");
    setCaption(Label3, QStringLiteral("Day(s)"));
    cboxCompressBackup = control(new QCheckBox(this), "cboxCompressBackup");
    setCaption(cboxCompressBackup, QStringLiteral("Save Backup File"));
    cboxCompressBackup->setToolTip(
        QStringLiteral("This will keep a backup before the compression and name it  plog.mdb-BU.  This can be used "
                       "to restore the database to the point before compression if something goes wrong during the "
                       "procedure."));
    Label4 = control(new QLabel(this), "Label4");
    setCaption(Label4, QStringLiteral("The Next Compression is scheduled for"));
    lblNextCompressionSchedule = control(new QLabel(this), "lblNextCompressionSchedule");
    lblNextCompressionSchedule->setToolTip(QStringLiteral("This is the time at which the Tallyvane service will "
                                                          "attempt to compress & repair the tracking database."));
    lblNextCompressionSchedule->setFrameShape(QFrame::Panel);
    lblNextCompressionSchedule->setFrameShadow(QFrame::Sunken);
    // The label has no text until Form_Activate fills it; the minimum width keeps its sunken frame
    // from shrinking to nothing before that.
    lblNextCompressionSchedule->setMinimumWidth(twipsToPixels(2800));
    cmdCompress = control(new QPushButton(this), "cmdCompress");
    setCaption(cmdCompress, QStringLiteral("Update Compression Info"));
    cmdCompress->setToolTip(QStringLiteral("Update the Services database with the above Compression information"));

    // The design's compaction part and start-up switch: no effect, never shown.
    lblCompress = control(new QLabel(this), "lblCompress");
    setCaption(lblCompress, QStringLiteral("Compress on Startup"));
    cboxCompressOnStartup = control(new QCheckBox(this), "cboxCompressOnStartup");
    setCaption(cboxCompressOnStartup, QStringLiteral("Compress on Startup"));
    lblCompacting = control(new QLabel(this), "lblCompacting");
    setCaption(lblCompacting, QStringLiteral("Compacting the Database"));
    fraCompactionOptions = control(new QGroupBox(this), "fraCompactionOptions", ControlKind::Frame);
    fraCompactionLevel = control(new QGroupBox(fraCompactionOptions), "fraCompactionLevel", ControlKind::Frame);
    setCaption(fraCompactionLevel, QStringLiteral(" Compaction Level"));
    // The three radio buttons share one parent, which makes Qt treat them as one exclusive set:
    // checking optDaily keeps the other two clear.
    optDaily = control(new QRadioButton(fraCompactionOptions), "optDaily");
    setCaption(optDaily, QStringLiteral("Daily(Light Compaction)"));
    optDaily->setChecked(true);
    optWeekly = control(new QRadioButton(fraCompactionOptions), "optWeekly");
    setCaption(optWeekly, QStringLiteral("Weekly(Medium Compaction)"));
    OptMonthly = control(new QRadioButton(fraCompactionOptions), "OptMonthly");
    setCaption(OptMonthly, QStringLiteral("Monthly(Heavy Compaction)"));
    lblCompactTo = control(new QLabel(this), "lblCompactTo");
    setCaption(lblCompactTo, QStringLiteral("Compact To"));
    dtpCompactTo = control(new DateBox(this), "dtpCompactTo");
    dtpCompactTo->setToolTip(QStringLiteral("Select date to compact database to"));
    cmdCompact = control(new QPushButton(this), "cmdCompact");
    setCaption(cmdCompact, QStringLiteral("Compact"));
    cmdCompact->setToolTip(QStringLiteral("Compact database to fewer rows by selected Compaction Level"));
    // An explicit hide() is needed because children are otherwise shown along with the form. These
    // controls are also in no layout, so if shown they would lie over the others in the top left
    // corner. The inner frame and the radio buttons disappear with fraCompactionOptions, their
    // parent.
    for (QWidget* w : std::initializer_list<QWidget*>{lblCompress, cboxCompressOnStartup, lblCompacting,
                                                      fraCompactionOptions, lblCompactTo, dtpCompactTo, cmdCompact})
        w->hide();

    // The index matches the number in the control's name, so Image[0] stays null and must not be
    // used. All six start hidden, and the three that get a picture are shown again below.
    for (int i = 1; i <= 6; ++i) {
        Image[i] = control(new QLabel(this), qPrintable(QStringLiteral("Image%1").arg(i)), ControlKind::Picture);
        Image[i]->hide();
    }
    // The drum is drawn in fractions of the side, so it scales with this one number: at 48 the
    // rectangle starts at 8.64, 3.84 and measures 30.72 by 40.32.
    const int side = 48;
    Image[1]->setPixmap(PaintedPixmap(side, side, [side](QPainter& p) {
        const QColor body(70, 120, 190);
        DrawDatabaseDrum(p, QRectF(side * 0.18, side * 0.08, side * 0.64, side * 0.84), body,
                         QPen(body.darker(160), 1.5), {0.45, 0.7});
    }));
    Image[2]->setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(32, 32));
    Image[3]->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    for (int i = 1; i <= 3; ++i)
        Image[i]->show();

    // Layout: one column of readable width, top left.
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(Image[1], 0, Qt::AlignTop);
    top->addWidget(lblInstructions, 1);
    column->addLayout(top);
    column->addSpacing(8);

    auto* del = new QHBoxLayout;
    del->addWidget(Image[2]);
    del->addWidget(lblDeleting, 1);
    column->addLayout(del);
    auto* delGrid = new QGridLayout;
    delGrid->addWidget(lblDeleteFrom, 0, 0);
    delGrid->addWidget(dtpDeleteFrom, 0, 1);
    delGrid->addWidget(lblDeleteTo, 0, 2, Qt::AlignRight);
    delGrid->addWidget(dtpDeleteTo, 0, 3);
    delGrid->addWidget(cmdDeleteDatabases, 0, 4);
    // Column 5 holds nothing and takes all the spare width, which keeps the date boxes and the
    // button together on the left.
    delGrid->setColumnStretch(5, 1);
    // The left margin sets the fields in under the heading text, past the 32 pixel picture beside
    // it. The compression grid uses the same margin so that both sections line up.
    delGrid->setContentsMargins(42, 0, 0, 0);
    column->addLayout(delGrid);
    column->addSpacing(12);

    auto* comp = new QHBoxLayout;
    comp->addWidget(Image[3]);
    comp->addWidget(lblCompressing, 1);
    column->addLayout(comp);
    auto* g = new QGridLayout;
    g->setContentsMargins(42, 0, 0, 0);
    g->addWidget(Label1, 0, 0);
    g->addWidget(txtCompressTime, 0, 1);
    g->addWidget(Label2, 1, 0);
    g->addWidget(txtCompressFrequency, 1, 1);
    g->addWidget(Label3, 1, 2);
    g->addWidget(cboxCompressBackup, 2, 0, 1, 3);
    g->addWidget(Label4, 3, 0);
    g->addWidget(lblNextCompressionSchedule, 3, 1, 1, 2);
    g->addWidget(cmdCompress, 4, 0, 1, 2, Qt::AlignLeft);
    g->setColumnStretch(3, 1);
    txtCompressTime->setFixedWidth(twipsToPixels(1700));
    txtCompressFrequency->setFixedWidth(twipsToPixels(1700));
    column->addLayout(g);
    column->addStretch(1);

    // The column has no stretch factor and the empty space after it has one, so a wider window
    // adds room on the right and leaves the fields where they are.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->addLayout(column);
    outer->addStretch(1);
    // The wrapped text would otherwise follow the window to any width. The limits hold its lines
    // between 6000 and 9000 twips, which is about 4.2 to 6.25 inches at 1440 twips to the inch.
    lblInstructions->setMaximumWidth(twipsToPixels(9000));
    lblInstructions->setMinimumWidth(twipsToPixels(6000));

    connect(cmdDeleteDatabases, &QPushButton::clicked, this, [this] { cmdDeleteDatabases_Click(); });
    connect(cmdCompress, &QPushButton::clicked, this, [this] { cmdCompress_Click(); });
    // The filter lets this form see the FocusOut events of both boxes; without it the validation
    // handlers would run only from the button.
    txtCompressTime->installEventFilter(this);
    txtCompressFrequency->installEventFilter(this);
}

// The setup and the dates run as two separate steps, so an error reported in the first still lets
// the second set the dates.
void frmCompactAndDelete::formLoad() {
    Trace t(QStringLiteral("FCD:3"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        const QDate today = platform().clock->now().date();
        // Both deletion dates start at today, so a deletion confirmed without changing them covers
        // just the current day.
        for (DateBox* d : {dtpCompactTo, dtpDeleteFrom, dtpDeleteTo})
            d->setDate(today);
    });
    // The cast gives null for a missing main form or one of another class, and the screen then
    // gets no activation signal. Passing this as the context ends the connection when the form is
    // destroyed.
    if (auto* main = dynamic_cast<frmMainMenu*>(Forms::mainForm()))
        connect(main->mdiArea, &QMdiArea::subWindowActivated, this,
                [this](QMdiSubWindow* sub) { mdiSubWindowActivated(sub); });
}

// Unloading can happen while a deletion has the main window disabled, so it is enabled here as
// well.
void frmCompactAndDelete::formUnload() {
    Trace t(QStringLiteral("FCD:4"));
    t.run([&] { EnableMainWindow(true); });
}

void frmCompactAndDelete::mdiSubWindowActivated(QMdiSubWindow* sub) {
    // The main window lost the focus to a dialog or another program: the screen in front stays the same.
    if (!sub)
        return;
    // Calls Form_Activate only on a real change of screen. Going to a dialog and back gives null
    // and then the same window, so nothing is read again and half-typed values survive. Going to
    // another child window and back gives a different window in between, so the schedule is read
    // afresh.
    const bool again = sub == lastActive_;
    lastActive_ = sub;
    if (!again && sub->widget() == this && !isUnloaded())
        Form_Activate();
}

bool frmCompactAndDelete::eventFilter(QObject* watched, QEvent* event) {
    // A box's validation handler runs as it loses the focus.
    if (event->type() == QEvent::FocusOut && !validating_) {
        // While a check is running, its message box takes the focus and causes a FocusOut of its
        // own; the validating_ test above keeps that from starting a second check. The event is
        // then passed on in every case, because the box still needs it to finish losing the focus.
        if (watched == txtCompressTime)
            txtCompressTime_Validate();
        else if (watched == txtCompressFrequency)
            txtCompressFrequency_Validate();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------------
// The schedule

void frmCompactAndDelete::Form_Activate() {
    // Fills the boxes from this machine's schedule row, giving each empty column its own default:
    // 3:00 AM, every 1 day, backup ticked. Without an open connection the boxes keep what they
    // show.
    Trace t(QStringLiteral("FCD:8"));
    if (StatOpen()) {
        std::optional<maintenance::Schedule> row;
        t.run([&] {
            row = maintenance::ReadSchedule(*StatConnection, MachineKey());
            // One report for a missing row, then the defaults.
            if (!row)
                throw db::noCurrentRowError();
        });
        // The error thrown above ends only that step. The row is still empty here, and a default
        // Schedule takes its place so that the code below needs no second path.
        const maintenance::Schedule s = row.value_or(maintenance::Schedule{});
        // A column counts as empty both when the variant was never set and when it holds a
        // database null.
        auto isNull = [](const QVariant& v) { return !v.isValid() || v.isNull(); };
        QString time = maintenance::LongTimeText(QTime(3, 0));
        // Only the time of day is taken from the stored value. Text that cannot be read as a date
        // is shown unchanged, so the operator sees what is stored and checkTime decides whether it
        // will do.
        if (!isNull(s.ctime)) {
            const QDateTime ct = db::dateTimeFromText(s.ctime.toString());
            time = ct.isValid() ? maintenance::LongTimeText(ct.time()) : s.ctime.toString();
        }
        txtCompressTime->setText(time);
        txtCompressFrequency->setText(isNull(s.cfreq) ? QStringLiteral("1") : FrequencyText(s.cfreq));
        // An empty column ticks the box, as does a stored 1; a stored 0 or another number clears
        // it.
        cboxCompressBackup->setChecked(isNull(s.cbu) || s.cbu.toDouble() == 1);
        QString next = maintenance::LongTimeText(QTime(3, 0));
        // With no stored date the label shows just the default time. A readable one is shown as
        // date and time, an unreadable one as the stored text.
        if (!isNull(s.compress)) {
            const QDateTime c = db::dateTimeFromText(s.compress.toString());
            next = c.isValid() ? maintenance::GeneralDateText(c) : s.compress.toString();
        }
        lblNextCompressionSchedule->setText(next);
    }
    // Taken from the boxes after any filling, so that a rejected entry can go back to what the
    // screen showed at this activation. This also runs when the connection is closed.
    LastCompressTime = txtCompressTime->text();
    LastCompressFrequency = txtCompressFrequency->text();
}

// Returns true only if the text in the box was accepted. After a rejection the old text is put
// back but the result is still false, so cmdCompress_Click stops and the operator can look at the
// restored value before pressing again.
bool frmCompactAndDelete::checkFrequency() {
    if (validating_)
        return false;
    // Set before the message and cleared after the text is restored, because the message box moves
    // the focus and events run while it is open. A nested call returns false without a second
    // message.
    validating_ = true;
    const bool ok = maintenance::CheckFrequency(txtCompressFrequency->text()).has_value();
    if (!ok) {
        prompts().message(QStringLiteral("Please place in numeric values between 0 and 2000.") + kCrLf + kCrLf +
                              QStringLiteral("This corresponds to the number of days between each compression.") +
                              kCrLf + kCrLf +
                              QStringLiteral("If you do not want compression, then placing in 2000 will set the "
                                             "compression out 5 years."),
                          Buttons::Ok, Icon::None, QStringLiteral("Invalid Compression Range"));
        txtCompressFrequency->setText(LastCompressFrequency);
    }
    validating_ = false;
    return ok;
}

// Besides checking, this rewrites an accepted time in the long form, so 16:25 becomes 4:25:00 PM.
bool frmCompactAndDelete::checkTime() {
    if (validating_)
        return false;
    validating_ = true;
    const std::optional<QTime> time = maintenance::ParseTimeText(txtCompressTime->text());
    if (time) {
        txtCompressTime->setText(maintenance::LongTimeText(*time));
        // The rewritten text becomes the new fallback: if 4:25:00 PM was accepted and the next
        // entry cannot be read, the box returns to 4:25:00 PM and not to the time first loaded.
        LastCompressTime = txtCompressTime->text();
    } else {
        prompts().message(Translate(404, QStringLiteral("Please place in a valid time in the format HH:MM:SS AM/PM")) +
                              kCrLf + kCrLf + Translate(405, QStringLiteral("Here are a few examples:")) + kCrLf +
                              QStringLiteral("3:00:00 AM, 2:15:00 AM, 7:00:00 PM") + kCrLf + kCrLf +
                              Translate(406, QStringLiteral("Shortcut times are also valid:")) + kCrLf +
                              QStringLiteral("3:00 = 3:00:00 AM    16:25 = 4:25:00 PM"),
                          Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
        txtCompressTime->setText(LastCompressTime);
    }
    validating_ = false;
    return time.has_value();
}

void frmCompactAndDelete::txtCompressFrequency_Validate() {
    checkFrequency();
}

void frmCompactAndDelete::txtCompressTime_Validate() {
    checkTime();
}

void frmCompactAndDelete::cmdCompress_Click() {
    // Both boxes are checked again: one never entered may still hold what the activation could not read.
    if (!checkFrequency() || !checkTime())
        return;
    // Both checks have just passed on these same texts, so the values after value_or are only a
    // formality that spares an unchecked access to an empty optional.
    const double frequency = maintenance::CheckFrequency(txtCompressFrequency->text()).value_or(1);
    const QTime at = maintenance::ParseTimeText(txtCompressTime->text()).value_or(QTime(3, 0));
    // The clock is read once, so that the next date and the test for a near start are worked out
    // from the same moment, however long the question stays open.
    const QDateTime now = platform().clock->now();
    const QDateTime next = maintenance::NextCompression(now.date(), frequency, at);

    if (prompts().message(
            Translate(350, QStringLiteral("The next compression will occur at:")) + maintenance::GeneralDateText(next) +
                kCrLf + Translate(351, QStringLiteral("Is this correct?")),
            Buttons::YesNo, Icon::Question, Translate(349, QStringLiteral("Verify Compression Change"))) != Answer::Yes)
        return;
    // The answer is only remembered here. Closing at this point would end the program before the
    // new schedule is written, so CloseAndEnd waits until the end of the method.
    bool closing = false;
    if (maintenance::MinuteBoundaries(now, next) < 5)
        closing =
            prompts().message(
                QStringLiteral("You have chosen to compress the database in less than 5 minutes.") + kCrLf + kCrLf +
                    QStringLiteral("All connections to the database must be closed to perform this operation.") +
                    kCrLf +
                    QStringLiteral("The Tallyvane service will close all it's connections, but will not interrupt "
                                   "any front end connections.") +
                    kCrLf + kCrLf +
                    QStringLiteral("If the Tallyvane service is unable to close all connections, it will try a number "
                                   "of times before rescheduling the attempt according to the Compression Frequency "
                                   "scheduled.") +
                    kCrLf + kCrLf + QStringLiteral("Would you like to close out of Tallyvane now?"),
                Buttons::YesNo, Icon::Question, QStringLiteral("Compression In Less Than 5 Minutes")) == Answer::Yes;

    if (!StatOpen()) {
        prompts().message(QStringLiteral("Tallyvane wasn't able to establish a successful connection with the "
                                         "Services database.  You may want to restart Tallyvane and try again."),
                          Buttons::Ok, Icon::None, QStringLiteral("Not connected to Services Database."));
    } else {
        try {
            // The label is changed only after the write has returned; an error jumps past that
            // line.
            maintenance::WriteSchedule(*StatConnection, MachineKey(),
                                       {next, at, frequency, cboxCompressBackup->isChecked()});
            lblNextCompressionSchedule->setText(maintenance::GeneralDateText(next));
        } catch (const db::Error& e) {
            // The label keeps the schedule that is stored.
            prompts().message(Translate(994, QStringLiteral("The compression schedule could not be stored in the "
                                                            "Services database:")) +
                                  kCrLf + kCrLf + e.description,
                              Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
        }
    }
    if (closing)
        CloseAndEnd();
}

// ---------------------------------------------------------------------------------------------------------------
// Deleting

void frmCompactAndDelete::cmdDeleteDatabases_Click() {
    // Asks first, then disables the main window, puts up the wait window, counts the jobs and
    // deletes them in batches. Events are handled along the way, so the main window has to be
    // disabled before the first pause or a second deletion could be started from the screen.
    Trace t(QStringLiteral("FCD:2"));
    const QDate from = dtpDeleteFrom->date();
    const QDate to = dtpDeleteTo->date();
    const QString tabs = QStringLiteral("\t\t") + QString(10, QLatin1Char(' '));
    const QString question =
        Translate(353, QStringLiteral("You have chosen to delete all entries in the database for the period:")) +
        kCrLf + kCrLf + tabs + maintenance::DeleteQuestionDate(from) + kCrLf + tabs + QString(8, QLatin1Char(' ')) +
        Translate(354, QStringLiteral("to")) + kCrLf + tabs + maintenance::DeleteQuestionDate(to) + kCrLf + kCrLf +
        Translate(351, QStringLiteral("Is this correct?"));
    if (prompts().message(question, Buttons::YesNo, Icon::Question,
                          Translate(352, QStringLiteral("Confirm Delete Database Operation"))) != Answer::Yes) {
        cmdDeleteDatabases->setFocus();
        return;
    }
    EnableMainWindow(false);
    // There is one wait window for the whole program. Taking it over would replace the other
    // operation's text, and the unload at the end would remove it too early.
    if (Forms::isLoaded<frmWaiting>()) {
        // Another long operation holds the wait window.
        Forms::get<frmWaiting>().raise();
        EnableMainWindow(true);
        return;
    }
    // The form may be destroyed while events are handled. This pointer then turns null, which the
    // last lines test before they use a member.
    QPointer<QWidget> self = this;
    // The reference is used only up to the pause. After that the wait window may be gone, so it is
    // looked up again behind an isLoaded test.
    frmWaiting& waiting = Forms::get<frmWaiting>();
    waiting.lblInfo->setText(Translate(
        210, QStringLiteral("Portions of the database are currently being deleted this may take a few moments.")));
    waiting.show();
    Pause(0.5f);

    const maintenance::DayRange range = maintenance::WholeDays(from, to);
    // Declared outside the try so that the counts reached before an error are still there for the
    // message below.
    maintenance::DeleteProgress done;
    bool failed = false;
    // A copy of the shared pointer keeps this connection alive to the end of the deletion, even if
    // an event handled between batches replaces MainConnection.
    std::shared_ptr<db::Connection> conn = MainConnection;
    try {
        done.total = maintenance::CountJobs(db::require(conn), range);
        // The callback reports after the deletion has moved on, for example 2000 of 5000 print
        // jobs deleted, and then lets the windows repaint. It tests for the wait window each time
        // because those same events may have closed it.
        maintenance::DeleteJobs(*conn, range, deleteBatch, done, [&](const maintenance::DeleteProgress& p) {
            if (Forms::isLoaded<frmWaiting>())
                Forms::get<frmWaiting>().lblInfo->setText(
                    Translate(992, QStringLiteral("%1 of %2 print jobs deleted.")).arg(p.deleted).arg(p.total));
            // The windows stay alive between batches; the service writes its jobs meanwhile.
            platform().clock->processEvents();
        });
    } catch (const db::Error& e) {
        // A database without PrintJobs has nothing to delete.
        if (e.number != db::E_NOTABLE) {
            // A missing table does not come here, so failed stays false and the run ends like one
            // that found no jobs.
            HandleError(t.tag(), e);
            failed = true;
        }
    }
    // The message needs a count to be of use, so an error before any jobs were counted gives only
    // the report above.
    if (failed && done.total > 0)
        prompts().message(Translate(993, QStringLiteral("%1 of %2 print jobs of these dates were deleted before the "
                                                        "error. Deleting the same dates again removes the rest."))
                              .arg(done.deleted)
                              .arg(done.total),
                          Buttons::Ok, Icon::Exclamation, QStringLiteral("Tallyvane"));
    if (Forms::isLoaded<frmWaiting>()) {
        Forms::get<frmWaiting>().lblInfo->setText(Translate(211, QStringLiteral("Deletions Completed.")));
        Pause(0.5f);
        Forms::unload<frmWaiting>();
    }
    // Enabled before the focus is set, since a button in a disabled window cannot take the focus.
    EnableMainWindow(true);
    if (self && !isUnloaded())
        cmdDeleteDatabases->setFocus();
}

} // namespace tv
