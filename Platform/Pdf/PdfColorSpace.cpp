/*
 * Reduces the colour spaces of a PDF to a few kinds and converts their colours to RGB by simple
 * arithmetic, without applying profiles or calibration. Read follows names through the resources
 * and takes arrays apart, relying on Device for the basic kinds and on itself for the base of an
 * indexed space. What it can't use becomes an Unsupported space that carries a name for messages.
 * Components tells how many values ToRgb reads from its input.
 */
#include "Platform/Pdf/PdfColorSpace.h"

#include "Platform/Pdf/PdfNumbers.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cmath>

TPdfColorSpace TPdfColorSpace::Device(const std::string& Name)
{
    TPdfColorSpace S;
    if (Name == "/DeviceGray" || Name == "/G" || Name == "/CalGray") {
        // The name stays at its default, DeviceGray.
        S.FKind = Gray;
    } else if (Name == "/DeviceRGB" || Name == "/RGB" || Name == "/CalRGB") {
        S.FKind = Rgb;
        S.FName = QStringLiteral("DeviceRGB");
    } else if (Name == "/DeviceCMYK" || Name == "/CMYK") {
        S.FKind = Cmyk;
        S.FName = QStringLiteral("DeviceCMYK");
    } else if (Name == "/Pattern") {
        S.FKind = Pattern;
        S.FName = QStringLiteral("Pattern");
    } else {
        // The leading slash is left out of the name; an empty name stays empty.
        S = Unread(QString::fromStdString(Name.substr(Name.empty() ? 0 : 1)));
    }
    return S;
}

TPdfColorSpace TPdfColorSpace::Unread(const QString& Name)
{
    TPdfColorSpace S;
    S.FKind = Unsupported;
    S.FName = Name;
    return S;
}

TPdfColorSpace TPdfColorSpace::Read(QPDFObjectHandle Space, QPDFObjectHandle Resources)
{
    // A name may lead to another name. "/Cs1" is no device space, so it is looked up in
    // /ColorSpace, and the result is used as the new Space. The limit of four rounds ends names
    // that refer to each other in a circle.
    for (int Depth = 0; Depth < 4 && Space.isName(); ++Depth) {
        const std::string Name = Space.getName();
        const TPdfColorSpace S = Device(Name);
        if (S.FKind != Unsupported) return S;
        QPDFObjectHandle Named = Resources.getKeyIfDict("/ColorSpace").getKeyIfDict(Name);
        // Nothing is defined under this name, so the Unsupported space carrying it is returned.
        if (Named.isNull()) return S;
        Space = Named;
    }
    if (!Space.isArray() || Space.getArrayNItems() < 1 || !Space.getArrayItem(0).isName())
        return Unread(QStringLiteral("of no kind"));
    const std::string Family = Space.getArrayItem(0).getName();
    if (Family == "/CalGray" || Family == "/CalRGB" || Family == "/DeviceGray" || Family == "/DeviceRGB"
        || Family == "/DeviceCMYK" || Family == "/Pattern")
        return Device(Family);
    if (Family == "/ICCBased") {
        QPDFObjectHandle Profile = Space.getArrayItem(1);
        // The profile is not read; its component count picks the device space that stands for it.
        QPDFObjectHandle N = Profile.isStream() ? Profile.getDict().getKey("/N") : QPDFObjectHandle::newNull();
        const int Count = N.isInteger() ? N.getIntValueAsInt() : 0;
        if (Count == 1) return Device("/DeviceGray");
        if (Count == 3) return Device("/DeviceRGB");
        if (Count == 4) return Device("/DeviceCMYK");
        return Unread(QStringLiteral("ICCBased"));
    }
    if (Family == "/Indexed" || Family == "/I") {
        TPdfColorSpace S;
        S.FKind = Indexed;
        S.FName = QStringLiteral("Indexed");
        auto Base = std::make_shared<TPdfColorSpace>(Read(Space.getArrayItem(1), Resources));
        // The base must have components of its own. This also means ToRgb goes down no more than
        // one level from an indexed space.
        if (Base->FKind == Indexed || Base->FKind == Pattern || Base->FKind == Unsupported)
            return Unread(QStringLiteral("Indexed ") + Base->FName);
        S.FBase = Base;
        QPDFObjectHandle High = Space.getArrayItem(2);
        S.FHigh = High.isNumber() ? BoundedInt(High.getNumericValue(), 0, 255) : 0;
        QPDFObjectHandle Lookup = Space.getArrayItem(3);
        if (Lookup.isString()) {
            S.FLookup = Lookup.getStringValue();
        } else if (Lookup.isStream()) {
            const std::shared_ptr<Buffer> Data = Lookup.getStreamData(qpdf_dl_generalized);
            S.FLookup.assign(reinterpret_cast<const char*>(Data->getBuffer()), Data->getSize());
        }
        // The table gets exactly one entry for each index from 0 to FHigh: with FHigh 1 over RGB
        // that is 2 * 3 = 6 bytes. A short table is filled up with zero bytes and a long one is
        // cut, so ToRgb can index it without checking its length.
        S.FLookup.resize(size_t((S.FHigh + 1) * Base->Components()), '\0');
        return S;
    }
    return Unread(QString::fromStdString(Family.substr(1)));
}

int TPdfColorSpace::Components() const
{
    switch (FKind) {
    case Gray: return 1;
    case Rgb: return 3;
    case Cmyk: return 4;
    case Indexed: return 1;
    // Pattern and Unsupported have no components here, and ToRgb doesn't touch its input for them.
    default: return 0;
    }
}

void TPdfColorSpace::ToRgb(const double* In, double& R, double& G, double& B) const
{
    auto Unit = [](double V) { return std::clamp(V, 0.0, 1.0); };
    switch (FKind) {
    case Gray: R = G = B = Unit(In[0]); return;
    case Rgb:
        R = Unit(In[0]);
        G = Unit(In[1]);
        B = Unit(In[2]);
        return;
    case Cmyk: {
        const double K = Unit(In[3]);
        // Each ink and black darken in turn: cyan 0.5 with black 0.2 gives a red of 0.5 * 0.8 =
        // 0.4.
        R = (1 - Unit(In[0])) * (1 - K);
        G = (1 - Unit(In[1])) * (1 - K);
        B = (1 - Unit(In[2])) * (1 - K);
        return;
    }
    case Indexed: {
        const int I = BoundedInt(std::round(In[0]), 0, FHigh);
        const int N = FBase->Components();
        double C[4] = {0, 0, 0, 0};
        // Entries lie one after another, N bytes each, so entry 2 over RGB is bytes 6 to 8. Going
        // through uchar keeps bytes above 127 from turning negative. Four places in C are enough,
        // as CMYK is the largest base.
        for (int k = 0; k < N; ++k) C[k] = uchar(FLookup[size_t(I * N + k)]) / 255.0;
        FBase->ToRgb(C, R, G, B);
        return;
    }
    default: R = G = B = 0; return;
    }
}

void TPdfColorSpace::Initial(double& R, double& G, double& B) const
{
    // Black, or the first entry of an indexed space.
    const double Initial[4] = {0, 0, 0, 1};
    if (FKind == Unsupported || FKind == Pattern) R = G = B = 0;
    else ToRgb(Initial, R, G, B);
}
