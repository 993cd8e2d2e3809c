/*
 * Renders the contact's HTML card by an inner route task that asks for its input through callbacks
 * set in the constructor. Building the card also fills FImages, which the picture callback reads,
 * so the card has to be asked for before its pictures. After each run the names of the written
 * files move from the route to this task.
 */
#include "Converter/Mail/Contacts/ContactTaskOther.h"

#include "Converter/HTML/MailHCLTask.h"

#include <QBuffer>
#include <QUrl>

TContactTaskOther::TContactTaskOther(TCustomProperties* Properties)
    : TContactTaskHTML(Properties)
{
    THTMLConvertProperties& H = *this->Properties()->HTMLProperties();
    // Each contact is rendered as a document of its own. The helper copies the mail run's options
    // before it creates this task, so the copy does not undo this.
    H.SetCombineFiles(false);
    FHTMTask = std::make_unique<TMailHCLTask>(&H);
    FHTMTask->SetOnGetStrings([this](const QString&, QStringList& Lines) {
        FContactStrings = QStringList{BuildContactHTML(QString())};
        Lines = FContactStrings;
    });
    FHTMTask->SetOnGetStream([this](const QString&, std::unique_ptr<QIODevice>& Stream) {
        auto B = std::make_unique<QBuffer>();
        B->setData(BuildContactHTML(QString()).toUtf8());
        B->open(QIODevice::ReadOnly);
        Stream = std::move(B);
    });
    FHTMTask->SetOnGetImage([this](TObject*, const QString& SRC, QIODevice*& Stream) {
        // The card holds the name percent-encoded, so the address is tried as given and then
        // decoded. Without a match Stream is left untouched.
        auto It = FImages.constFind(SRC);
        if (It == FImages.cend()) It = FImages.constFind(QUrl::fromPercentEncoding(SRC.toUtf8()));
        if (It == FImages.cend()) return;
        auto B = std::make_unique<QBuffer>();
        B->setData(It.value());
        B->open(QIODevice::ReadOnly);
        // Stream is a plain pointer; FImage owns the buffer and keeps it until the next picture
        // replaces it.
        FImage = std::move(B);
        Stream = FImage.get();
    });
    if (this->Properties()->Preview()) H.SetPropertyOptions(this->Properties()->PropertyOptions());
}

TContactTaskOther::~TContactTaskOther() = default;

TConvertResult TContactTaskOther::ConvertContact(const QString& Dest)
{
    TCustomTask& Route = *FHTMTask;
    // Set on each run, since the helper gives this task its controller and progress handler after
    // construction.
    Route.SetController(FController);
    Route.SetOnProgress(FOnProgress);
    Route.SetDestination(Dest);
    const TConvertResult R = Route.Convert(QString(), Dest, nullptr);
    // The route lists the files it writes beside the document (further
    // pages); EMF pages are all files of their own, and Dest is not written.
    const bool PagesOnly = Properties()->HTMLProperties()->ConvertType() == htEMF;
    // Dest goes first because the helper takes the first name as the mail task's destination.
    if (R == crOK && !PagesOnly && !Route.Destinations().contains(Dest)) FDestinations << Dest;
    FDestinations << Route.Destinations();
    // The route is kept for the next contact, which would otherwise list these files again.
    Route.Destinations().clear();
    if (Route.IsCanceled()) return crCancel;
    return R;
}
