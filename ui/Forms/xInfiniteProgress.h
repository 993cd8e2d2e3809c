#pragma once
// The busy indicator: twelve rounded bars around the centre whose colours
// sweep from one colour to another bar after bar, then back.

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class TxInfiniteProgress : public QWidget {
    Q_OBJECT
public:
    enum { ColorDisabled = 0, ColorActiveStart = 1, ColorActiveFinish = 2 };

    explicit TxInfiniteProgress(QWidget* Parent = nullptr);

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool Value);
    // The nominal interval; the timer ticks every Interval / 6 ms.
    int Interval() const { return FInterval * 6; }
    void SetInterval(int Value);
    QColor Colors(int Index) const { return FColors[size_t(Index)]; }
    void SetColors(int Index, const QColor& Value) { FColors[size_t(Index)] = Value; }
    // Paints the background instead of the plain control colour.
    std::function<void(QPainter& Painter, const QRect& Rect)> OnDrawBackground;

    // The bar width and length for the current size.
    int SegmentWidth() const { return FSegSize; }
    int SegmentLength() const { return FSegSize * 3 / 2; }
    QColor SegmentColor(int Index) const { return FSegments[size_t(Index)].Color; }
    // One step of the animation (the timer's work).
    void Tick();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TSegment {
        QColor Color;
        int Step = 0;
    };
    // Sets the colour of the segment's current step and advances it; false
    // when its transition finished.
    bool StepIt(TSegment& Segment, int Dir);

    std::array<TSegment, 12> FSegments;
    std::array<QColor, 3> FColors;
    int FCurSegment = 0;
    int FSegSize = 2;
    int FInterval = 10;
    int FDir = 1;
    QTimer FTimer;
};
