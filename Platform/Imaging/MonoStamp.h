#pragma once
// Drawing on a black-and-white page as on a colour copy of it that is then
// error-diffused back to black and white, with only the rows the drawing
// touches made colour: the rest keep their bits, as the diffusion would
// give them back.

#include <QImage>
#include <QList>
#include <QRect>

#include <functional>

class QPainter;

// Mono (black and white only) with Paint drawn on it, reduced to one bit
// per pixel exactly as the colour page would be (TMonoDiffusion of its
// grey). Paint draws in page coordinates; it is called once for each band
// of rows around Areas (where it draws) and must draw the same each time.
// Returns a Format_Mono page whose bit 1 is black; a null picture when the
// drawing crossed the margins of a band around Areas (Areas measured it
// wrong), or Mono has other colours: the whole page is then to be drawn in
// colour.
QImage DrawOnMonoPage(const QImage& Mono, const QList<QRect>& Areas, const std::function<void(QPainter&)>& Paint);
