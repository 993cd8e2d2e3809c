#pragma once
// The browser view of the preview pane. A message body is outside input, so
// the view runs nothing and reaches nothing by itself: JavaScript is off, the
// document and every resource it asks for are served through our own URL
// scheme by the view's resource provider, and every other load (web, file,
// frames, navigation) is refused. Link clicks are handed to the owner.
//
// Remote pictures are the provider's choice: it may hold a request back
// (the reply comes later) and answer it when the picture has been fetched.

#include "Platform/HtmlLayout/HtmlLayoutEngine.h"

#include <QStringList>
#include <QWebEngineView>

class TPreviewBrowser : public QWebEngineView {
    Q_OBJECT

public:
    explicit TPreviewBrowser(QWidget* Parent = nullptr);
    ~TPreviewBrowser() override;

    // Shows Html; its resources are asked of Provider (which must outlive
    // the document, or call Clear first). Returns at once; loadFinished
    // follows.
    void ShowHtml(const QString& Html, IHtmlResourceProvider* Provider);
    // An empty page.
    void Clear();
    // The number of the document shown (0 before the first).
    int DocumentNumber() const { return FNumber; }

signals:
    // A link of the document was clicked: its target as the document wrote it.
    void LinkClicked(const QString& Target);

private:
    friend class TPreviewPage;
    friend class TPreviewSchemeHandler;
    bool AcceptNavigation(const QUrl& Url, bool LinkClick);

    int FNumber = 0;
    QByteArray FHtml;
    QList<THtmlReference> FResources;
    QStringList FLinks;
    IHtmlResourceProvider* FProvider = nullptr;
};
