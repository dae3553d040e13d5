/*
 * Builds a fixed-size wait notice that has no behaviour of its own. lblPrinterActivity and
 * imgCoffeeBreak start hidden and nothing here reveals them; the labels are public members, so the
 * code that shows the notice can change them.
 */
#include "startup/frmFirstRun.h"
#include "windows/StartupPictures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmFirstRun);

frmFirstRun::frmFirstRun() : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Form(this) {
    setObjectName(QStringLiteral("frmFirstRun"));
    setWindowTitle(QStringLiteral("Tallyvane 5  First Run Sequence"));
    setFixedSize(twipsToPixels(6000), twipsToPixels(2400));

    lblFirstWait = control(new QLabel(this), "lblFirstWait");
    lblFirstWait->setText(QStringLiteral("The database is being constructed..."));
    lblPrinterActivity = control(new QLabel(this), "lblPrinterActivity");
    lblPrinterActivity->setText(QStringLiteral("Getting available printer activity..."));
    lblPrinterActivity->hide();
    Label1 = control(new QLabel(this), "Label1");
    Label1->setText(QStringLiteral("Please Wait while"));
    imgCoffeeBreak = control(new QLabel(this), "imgCoffeeBreak", ControlKind::Picture);
    imgCoffeeBreak->setPixmap(CoffeeCupPicture(48));
    imgCoffeeBreak->hide();

    QFont big = lblFirstWait->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    big.setBold(true);
    lblFirstWait->setFont(big);
    for (QLabel* l : {lblFirstWait, lblPrinterActivity, Label1}) {
        // Plain text keeps a text set later from being read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }

    // A layout gives hidden widgets no room, so the rows close up while lblPrinterActivity is
    // hidden; the stretch at the end holds them at the top.
    auto* text = new QVBoxLayout;
    text->addWidget(Label1);
    text->addWidget(lblFirstWait);
    text->addWidget(lblPrinterActivity);
    text->addStretch(1);
    auto* row = new QHBoxLayout(this);
    row->addLayout(text, 1);
    row->addWidget(imgCoffeeBreak, 0, Qt::AlignTop);

    // Uses the area left free by panels and task bars. The size is already fixed above, so rect()
    // gives the true centre.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace tv
