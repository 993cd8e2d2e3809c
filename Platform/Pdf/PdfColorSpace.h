#pragma once
// The colour spaces of PDF pages as RGB: device grey, RGB and CMYK, the
// calibrated and ICC-based spaces by their number of components, and
// indexed spaces over those. Patterns are told apart; separations, DeviceN
// and Lab are not read.

#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

class TPdfColorSpace {
public:
    enum TKind { Gray, Rgb, Cmyk, Indexed, Pattern, Unsupported };

    TPdfColorSpace() = default;
    // Space is a name (a device space, or one of Resources' /ColorSpace
    // entries) or an array.
    static TPdfColorSpace Read(QPDFObjectHandle Space, QPDFObjectHandle Resources);
    // A device space by its name ("/DeviceRGB", or "/RGB" as inline images say).
    static TPdfColorSpace Device(const std::string& Name);

    TKind Kind() const { return FKind; }
    // What the space is called, for messages.
    const QString& Name() const { return FName; }
    // The components of a colour (an index for Indexed).
    int Components() const;
    // The colour of components In (Components() of them, 0..1; an index
    // for Indexed) in RGB, 0..1.
    void ToRgb(const double* In, double& R, double& G, double& B) const;
    // The initial colour of the space, in RGB.
    void Initial(double& R, double& G, double& B) const;
    // Indexed: the highest index and the base space's bytes of each entry.
    int HighIndex() const { return FHigh; }
    const TPdfColorSpace* Base() const { return FBase.get(); }
    const std::string& Lookup() const { return FLookup; }

private:
    static TPdfColorSpace Unread(const QString& Name);

    TKind FKind = Gray;
    QString FName = QStringLiteral("DeviceGray");
    std::shared_ptr<const TPdfColorSpace> FBase;  // Indexed
    int FHigh = 0;
    std::string FLookup;
};
