#pragma once
// Windows enhanced metafiles (EMF) written over libuemf: a page held as one
// picture record.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

// An EMF of one picture: Picture (drawn opaque) fills a frame of FrameMM
// millimetres; the reference device has the picture's resolution. Raises
// ECanNotConvert when the picture is too large for a metafile record.
QByteArray EmfFromPicture(const QImage& Picture, const QSizeF& FrameMM);
// The same written to FileName through a temporary file; raises
// EFCreateError when it can't be written.
void SaveEmfPicture(const QImage& Picture, const QSizeF& FrameMM, const QString& FileName);
