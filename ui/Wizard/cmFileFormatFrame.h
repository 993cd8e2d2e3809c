#pragma once
// Format frames: a few options of the chosen output format shown on the
// destination pages of the wizard. A registry maps the convert-type text
// ("PDF", "TIFF", letter case ignored) to a frame class.

#include <QString>
#include <QWidget>

#include <functional>

class TCustomFormatProperties;
class TCustomProperties;

class TCommonFileFormatFrame : public QWidget {
    Q_OBJECT

public:
    explicit TCommonFileFormatFrame(QWidget* Parent = nullptr) : QWidget(Parent) {}
    virtual void Load() = 0;
    virtual void Save() = 0;
    void Open(TCustomFormatProperties* Properties) { FProperties = Properties; }
    TCustomFormatProperties* FormatProperties() const { return FProperties; }

protected:
    TCustomFormatProperties* FProperties = nullptr;
};

using TFileFormatFrameClass = std::function<TCommonFileFormatFrame*(QWidget* Parent)>;

class TFileFormatFrameManager {
public:
    // Registering a format again replaces its class.
    static void RegisterFrame(const QString& Format, const TFileFormatFrameClass& Frame);
    // Null when none.
    static TFileFormatFrameClass Get(const QString& Format);
    // Places the frame of Properties' format in Parent and opens it on the
    // format's options; hides Parent and answers null when the format has
    // no frame or no options group.
    static TCommonFileFormatFrame* SetFrame(TCustomProperties* Properties, QWidget* Parent);
};

// Registers the PDF ("PDF") and TIFF ("TIFF", "TIF") frames.
void RegisterFileFormatFrames();
