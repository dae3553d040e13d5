/*
 * Builds the window from labels and pictures painted in code, fills in the version and support
 * address on load, and then reacts to left clicks and one timer. eventFilter receives the clicks
 * for the two labels that respond, since a QLabel has no click signal. A click on imgAbout[1]
 * advances SpeechCounter, which picks one of five speech bubbles; the last bubble also starts
 * TimerOfLove, whose ticks swap two hearts over the main picture. A click on lblDownload goes to
 * LaunchWebAddress.
 */
#include "startup/frmAbout.h"

#include "core/PublicDec.h"
#include "core/Trace.h"
#include "windows/StartupPictures.h"
#include "startup/WebPages.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>
#include <cmath>

namespace tv {

TV_REGISTER_FORM(frmAbout);

namespace {

const QColor kInk(60, 64, 72);

// The main picture: a page coming out of a printer, with a tally of pages counted on it.
QPixmap printerPicture() {
    // The scale of 4 turns the 96-pixel picture into a 24-unit drawing, so the pen width of 0.625
    // comes out as 2.5 pixels.
    return PaintedPixmap(96, 96, [](QPainter& p) {
        p.scale(4, 4);
        DrawPrinter(p, 0.5, [](QPainter& q, const QRectF& sheet) {
            const qreal w = sheet.width(), h = sheet.height();
            q.setPen(QPen(QColor(52, 120, 206), 0.625));
            // Four upright strokes at 0.19, 0.325, 0.46 and 0.595 of the sheet's width; the red
            // line drawn after them crosses all four and completes a tally of five.
            for (int i = 0; i < 4; ++i)
                q.drawLine(QPointF(sheet.left() + w * (0.19 + i * 0.135), sheet.top() + h * 0.22),
                           QPointF(sheet.left() + w * (0.19 + i * 0.135), sheet.top() + h * 0.78));
            q.setPen(QPen(QColor(200, 40, 40), 0.625));
            q.drawLine(QPointF(sheet.left() + w * 0.12, sheet.top() + h * 0.67),
                       QPointF(sheet.left() + w * 0.73, sheet.top() + h * 0.28));
        });
    });
}

// The picture that answers a click: a small round fellow.
QPixmap fellowPicture() {
    return PaintedPixmap(64, 64, [](QPainter& p) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(255, 214, 90));
        p.drawEllipse(QRectF(6, 6, 52, 52));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(23, 26), 3.5, 4.5);
        p.drawEllipse(QPointF(41, 26), 3.5, 4.5);
        p.setBrush(Qt::NoBrush);
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // 200 degrees over 140 to 340 is the lower part of the ellipse, which makes a smile.
        p.drawArc(QRectF(18, 28, 28, 18), 200 * 16, 140 * 16);
    });
}

// A stack of paper, for the corner.
QPixmap paperPicture() {
    return PaintedPixmap(64, 48, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.5));
        // Runs from the back sheet to the front one, because later drawing covers earlier: i = 3
        // lands at (17, 26), and i = 0 at (8, 8) comes last, in white.
        for (int i = 3; i >= 0; --i) {
            p.setBrush(i == 0 ? Qt::white : QColor(235, 238, 242));
            p.drawRect(QRectF(8 + i * 3, 8 + i * 6, 44, 18));
        }
    });
}

QPixmap bubble(const QString& text) {
    return PaintedPixmap(110, 70, [&](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(QRectF(2, 2, 106, 50), 14, 14);
        QPainterPath tail;
        tail.moveTo(20, 48);
        tail.lineTo(8, 68);
        tail.lineTo(40, 50);
        tail.closeSubpath();
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(Qt::white);
        // The tail starts at heights 48 and 50, inside the body that ends at 52. Uniting the two
        // paths leaves one outline, with no line across the joint.
        p.drawPath(path.united(tail));
        p.setPen(kInk);
        QFont f = p.font();
        f.setPointSizeF(8);
        p.setFont(f);
        p.drawText(QRectF(7, 4, 96, 46), Qt::AlignCenter | Qt::TextWordWrap, text);
    });
}

QPixmap heart(const QColor& c) {
    return PaintedPixmap(96, 96, [&](QPainter& p) {
        QPainterPath path;
        // Starts at the bottom point, climbs the left side to the notch at (48, 28) and returns
        // down the right. The right half mirrors the left about x = 48, for example 6 against 90,
        // so a change on one side needs its twin.
        path.moveTo(48, 84);
        path.cubicTo(6, 56, 4, 22, 28, 16);
        path.cubicTo(40, 13, 46, 22, 48, 28);
        path.cubicTo(50, 22, 56, 13, 68, 16);
        path.cubicTo(92, 22, 90, 56, 48, 84);
        p.setPen(QPen(c.darker(140), 2));
        p.setBrush(c);
        p.drawPath(path);
    });
}

void place(QWidget* w, int left, int top) {
    w->move(twipsToPixels(left), twipsToPixels(top));
}

} // namespace

// Everything is placed at fixed positions in twips with no layout, so a text that grows does not
// push down what lies below it: lblSupport must fit between 1560 and 2280, and lblDownload begins
// at 2520.
frmAbout::frmAbout() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    resize(twipsToPixels(8880), twipsToPixels(6000));

    auto picture = [&](const QByteArray& name, const QPixmap& pm, int left, int top) {
        auto* l = control(new QLabel(this), name.constData(), ControlKind::Picture);
        l->setPixmap(pm);
        l->resize(pm.size());
        place(l, left, top);
        return l;
    };
    imgAbout[0] = picture("imgAbout(0)", printerPicture(), 360, 360);
    imgAbout[1] = picture("imgAbout(1)", fellowPicture(), 5700, 4320);
    imgAbout[2] = picture("imgAbout(2)", paperPicture(), 360, 4500);
    imgAbout[1]->setCursor(Qt::PointingHandCursor);
    // Only this picture and lblDownload get the filter here. Another picture would need its own
    // installEventFilter call and a case in imgAbout_Click.
    imgAbout[1]->installEventFilter(this);

    const char* const sayings[5] = {"Hello there!", "Every page counts.", "Print less, save more.",
                                    "Help is one Ctrl+H away.", "I love counting pages for you!"};
    for (int i = 0; i < 5; ++i) {
        imgSaySomething[size_t(i)] = picture("imgSaySomething(" + QByteArray::number(i) + ")",
                                             bubble(QString::fromUtf8(sayings[i])), 7200, 3600);
        imgSaySomething[size_t(i)]->hide();
    }
    // Both hearts have the position and the 96-pixel size of imgAbout[0], so swapping them looks
    // like one picture changing in place.
    imgHearts[0] = picture("imgHearts(0)", heart(QColor(220, 40, 60)), 360, 360);
    imgHearts[1] = picture("imgHearts(1)", heart(QColor(250, 140, 170)), 360, 360);
    for (QLabel* h : imgHearts)
        h->hide();

    // A read-only line edit without a frame looks like a label but lets the operator select and
    // copy the text.
    lblProgName = control(new QLineEdit(this), "lblProgName");
    lblProgName->setReadOnly(true);
    lblProgName->setFrame(false);
    QFont big = lblProgName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblProgName->setFont(big);
    lblProgName->setGeometry(twipsToPixels(2400), twipsToPixels(360), twipsToPixels(6000), twipsToPixels(480));

    lblCopyfight = control(new QLineEdit(this), "lblCopyfight");
    lblCopyfight->setReadOnly(true);
    lblCopyfight->setFrame(false);
    lblCopyfight->setText(QStringLiteral("Copyright © 2003-2026 Tallyvane.  All rights reserved."));
    lblCopyfight->setGeometry(twipsToPixels(2400), twipsToPixels(960), twipsToPixels(6000), twipsToPixels(360));

    lblSupport = control(new QLabel(this), "lblSupport");
    setCaption(lblSupport, QStringLiteral("If you have questions or need help, please contact the Tallyvane support "
                                          "team at:"));
    lblSupport->setWordWrap(true);
    lblSupport->setGeometry(twipsToPixels(2400), twipsToPixels(1560), twipsToPixels(6000), twipsToPixels(720));

    lblDownload = control(new QLabel(this), "lblDownload");
    setCaption(lblDownload,
               QStringLiteral("To download a new copy of Tallyvane CLICK  HERE to go to Tallyvane's Download Page"));
    lblDownload->setWordWrap(true);
    lblDownload->setCursor(Qt::PointingHandCursor);
    QPalette link = lblDownload->palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 200));
    lblDownload->setPalette(link);
    QFont underlined = lblDownload->font();
    underlined.setUnderline(true);
    lblDownload->setFont(underlined);
    lblDownload->setGeometry(twipsToPixels(2400), twipsToPixels(2520), twipsToPixels(6000), twipsToPixels(720));
    lblDownload->installEventFilter(this);

    TimerOfLove = new QTimer(this);
    TimerOfLove->setObjectName(QStringLiteral("TimerOfLove"));
    TimerOfLove->setInterval(1000);
    connect(TimerOfLove, &QTimer::timeout, this, [this] { TimerOfLove_Timer(); });
}

// Acts on the release of the left button. Returning true ends the event there; everything else
// goes on to the base class.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblDownload) {
            lblDownload_Click();
            return true;
        }
        for (int i = 0; i < int(imgAbout.size()); ++i)
            if (watched == imgAbout[size_t(i)]) {
                imgAbout_Click(i);
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void frmAbout::formLoad() {
    Trace t(QStringLiteral("FA:1"));
    // generateDouble stays below 1, so the rounded result runs from 0 to 4. A draw of 0.7 gives
    // 2.8, rounded to 3; the first click then raises it to 4 and shows the bubble with the hearts.
    t.run([&] { SpeechCounter = int(std::lround(QRandomGenerator::global()->generateDouble() * 4)); });
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        const QColor c = colorFromRgb(BackgroundColor);
        // A line edit paints its own background, so these two need the form's colour set on them.
        // An invalid colour leaves them as they are.
        if (c.isValid()) {
            setBackColor(lblCopyfight, c);
            setBackColor(lblProgName, c);
        }
    });
    t.run([&] {
        lblProgName->setText(
            QStringLiteral("Tallyvane %1.%2.%3").arg(TV_VERSION_MAJOR).arg(TV_VERSION_MINOR).arg(TV_VERSION_PATCH));
    });
    // The support address is a setting of the installation.
    t.run([&] {
        const QString address = SupportAddress();
        if (!address.isEmpty())
            lblSupport->setText(lblSupport->text() + QLatin1Char(' ') + address);
    });
}

void frmAbout::imgAbout_Click(int index) {
    if (index != 1)
        return;
    for (QLabel* s : imgSaySomething) {
        s->hide();
        place(s, 7200, 3600);
    }
    ++SpeechCounter;
    // The counter only grows and the remainder wraps it: after 4 comes 5, which shows bubble 0.
    const int shown = SpeechCounter % 5;
    imgSaySomething[size_t(shown)]->show();
    imgSaySomething[size_t(shown)]->raise();
    if (shown == 4) {
        TimerOfLove->start(1000);
    } else {
        // Leaving the last bubble must undo what the ticks did, or the main picture would stay
        // hidden behind a heart that no longer changes.
        TimerOfLove->stop();
        imgAbout[0]->show();
        for (QLabel* h : imgHearts)
            h->hide();
    }
}

void frmAbout::TimerOfLove_Timer() {
    imgAbout[0]->hide();
    // At the first tick both hearts are hidden, so heart 0 appears; the second tick shows heart 1,
    // the third heart 0 again. isHidden reports the label's own setting, so the turn does not
    // depend on the window being on screen.
    if (!imgHearts[0]->isHidden()) {
        imgHearts[0]->hide();
        imgHearts[1]->show();
    } else {
        imgHearts[0]->show();
        imgHearts[1]->hide();
    }
}

void frmAbout::lblDownload_Click() {
    Trace t(QStringLiteral("FA:3"));
    t.run([&] { LaunchWebAddress(DownloadPageAddress()); });
}

} // namespace tv
