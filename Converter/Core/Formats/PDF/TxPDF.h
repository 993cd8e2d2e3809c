#pragma once
// The PDF document object that the option groups write into: a narrow
// interface implemented by the rendering engines over the PDF library.
// Results follow the engines' conventions: handles and picture identifiers
// of 0 or less mean failure.

#include <QString>

#include <functional>
#include <memory>

class TxPDF {
public:
    virtual ~TxPDF() = default;
    // Non-zero when the file was loaded.
    virtual int LoadFromFile(const QString& FileName) = 0;
    virtual int SaveToFile(const QString& FileName) = 0;
    // Key 1 author, 2 title, 3 subject, 4 keywords, 5 creator, 6 producer.
    virtual int SetInformation(int Key, const QString& Text) = 0;
    virtual int DAOpenFile(const QString& FileName) = 0;
    virtual int DASetInformation(int Handle, const QString& Name, const QString& Text) = 0;
    virtual void DASetPageMode(int Handle, int Mode) = 0;
    virtual void DASetPageLayout(int Handle, int Layout) = 0;
    virtual void DACloseFile(int Handle) = 0;
    virtual void SetPageMode(int Mode) = 0;
    virtual void SetPageLayout(int Layout) = 0;
    // Zoom: -1 fit window, -2 fit width, else a percentage.
    virtual void SetOpenActionDestination(int Page, int Zoom) = 0;
    virtual void RemoveOpenAction() = 0;
    // Flags in the order: print, copy, change, add notes, fill fields, copy
    // for accessibility, assemble, print in full quality.
    virtual int EncodePermissions(bool Print, bool Copy, bool Change, bool Notes, bool FillFields,
                                  bool Accessibility, bool Assemble, bool HighResPrint) = 0;
    // Strength code 2 is 128-bit AES.
    virtual void Encrypt(const QString& OwnerPassword, const QString& UserPassword, int Strength,
                         int Permissions) = 0;
    virtual int AddImageFromFile(const QString& FileName, int Options) = 0;
    // 1: coordinates from the top-left corner of the page.
    virtual void SetOrigin(int Origin) = 0;
    virtual void SelectImage(int ImageID) = 0;
    virtual double ImageWidth() = 0;
    virtual double ImageHeight() = 0;
    virtual double PageWidth() = 0;
    virtual double PageHeight() = 0;
    virtual void DrawImage(double Left, double Top, double Width, double Height) = 0;
};

// Makes a new empty document; installed by the rendering engines at start-up.
std::function<std::unique_ptr<TxPDF>()>& TxPDFFactory();
// Writes the program's creator and producer into a PDF file in place;
// installed by the rendering engines at start-up.
std::function<void(const QString& FileName, bool Wait)>& FixPDFProducerProc();
