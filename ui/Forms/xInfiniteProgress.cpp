/*
 * Draws a ring of twelve bars and recolours one of them on each timer tick. SetActive resets the
 * bars and starts or stops the timer; Tick hands the current bar to StepIt, moves on when its
 * seven steps are done and turns the sweep round after the twelfth bar. Painting only reads the
 * colours and the bar width that resizeEvent last set.
 */
#include "ui/Forms/xInfiniteProgress.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

TxInfiniteProgress::TxInfiniteProgress(QWidget* Parent) : QWidget(Parent)
{
    FColors = {QColor(0xC0, 0xC0, 0xC0), QColor(0xC0, 0xC0, 0xC0), QColor(0, 0, 0xFF)};
    for (TSegment& S : FSegments) S.Color = FColors[ColorDisabled];
    connect(&FTimer, &QTimer::timeout, this, &TxInfiniteProgress::Tick);
    SetInterval(64);
    setAutoFillBackground(false);
}

void TxInfiniteProgress::SetInterval(int Value)
{
    // Whole division: 64 gives a tick every 10 ms, and Interval() then reports 60.
    FInterval = Value / 6;
    FTimer.setInterval(FInterval);
}

void TxInfiniteProgress::SetActive(bool Value)
{
    FTimer.stop();
    for (TSegment& S : FSegments) {
        S.Color = Value ? FColors[ColorActiveStart] : FColors[ColorDisabled];
        S.Step = 0;
    }
    FCurSegment = 0;
    FDir = 1;
    update();
    if (Value) FTimer.start();
}

bool TxInfiniteProgress::StepIt(TSegment& Segment, int Dir)
{
    const QColor From = Dir > 0 ? FColors[ColorActiveStart] : FColors[ColorActiveFinish];
    const QColor To = Dir > 0 ? FColors[ColorActiveFinish] : FColors[ColorDisabled];
    // Step runs from 0 to 6, so a bar begins exactly at From and ends exactly at To: red going
    // from 192 to 0 is 96 at step 3.
    const int s = Segment.Step;
    auto Mix = [s](int A, int B) { return A + (B - A) * s / 6; };
    Segment.Color = QColor(Mix(From.red(), To.red()), Mix(From.green(), To.green()), Mix(From.blue(), To.blue()), 255);
    if (++Segment.Step > 6) {
        Segment.Step = 0;
        return false;
    }
    return true;
}

void TxInfiniteProgress::Tick()
{
    if (!StepIt(FSegments[size_t(FCurSegment)], FDir)) {
        if (++FCurSegment > 11) {
            FCurSegment = 0;
            FDir = -FDir;
        }
    }
    update();
}

void TxInfiniteProgress::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    const double X = std::min(width(), height()) / 3.1459155902616462 / 3;
    int W = int(std::lround(X));
    // An even width makes the length, W * 3 / 2, come out whole: a 100 pixel square gives 10.6,
    // rounded to 11, then 10.
    if (W <= 2) W = 2;
    else if (W % 2) --W;
    FSegSize = W;
}

void TxInfiniteProgress::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    if (OnDrawBackground) OnDrawBackground(P, rect());
    else P.fillRect(rect(), palette().color(backgroundRole()));
    P.setRenderHint(QPainter::Antialiasing);
    const double W = FSegSize;
    const double H = SegmentLength();
    // Twelve bars at 1.2 widths each make up the circumference, which leaves gaps between them: a
    // width of 10 gives a radius of about 22.9.
    const double R = W * 1.2 * 12 / M_PI / 2;
    QPainterPath Bar;
    Bar.setFillRule(Qt::OddEvenFill);
    Bar.addRoundedRect(QRectF(-W / 2, -R - W / 2 - H, W, H + W), W / 2, W / 2);
    P.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        P.save();
        P.rotate(i * 30.0);
        P.fillPath(Bar, FSegments[size_t(i)].Color);
        P.restore();
    }
}
