#pragma once
// Web archives (MHT, MHTML) made into one self-contained HTML text: images
// become "data:" addresses, style sheets inline style blocks, scripts their
// text, whichever way the page refers to a part (full address, relative to
// the page's folder or site, "cid:"). Also the multi-key text replacement
// that does the rewriting in one pass per batch of keys.

#include "Common/Exceptions.h"
#include "Common/TObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class TMimeMessage;

WENDLORE_EXCEPTION(EMHTError, Exception)

// What a replacement callback is told about one match.
struct TReplaceInfo {
    const QByteArray* InStream = nullptr; // the text being scanned
    QByteArray* OutStream = nullptr;      // the output written so far
    QByteArray Context;                   // the context text of the matched key
    qint64 ByteStart = 0;                 // of the match; set it to where scanning goes on
    qint64 ByteLength = 0;
};

// May change Replacement and must set Info.ByteStart to where scanning goes on.
using TReplaceCallback = std::function<void(const QList<QByteArray>& Keys, TReplaceInfo& Info, QByteArray& Replacement)>;

// Replaces every occurrence of the keys in Input by their values into
// Output. Keys are matched literally ('/' and '\' match each other), the
// longest at a position wins; a value beginning with "data:image" that is
// not already in quotes gets double quotes. Contexts and Values run parallel
// to Keys.
void ReplaceStreamText(const QByteArray& Input, QByteArray& Output, const QList<QByteArray>& Keys,
                       const TReplaceCallback& Callback, bool CaseInsensitive, const QList<QByteArray>& Contexts,
                       const QList<QByteArray>& Values);

class TMHTHelper : public TObject {
public:
    // MHT is read, not owned.
    TMHTHelper(QIODevice* MHT, bool EnlargeImages);
    ~TMHTHelper() override;
    // Writes the expanded page (UTF-8 with byte-order mark; an archive
    // without an HTML part gives its plain text). Raises EMHTError for an
    // empty script or style part, EMimeError for a damaged archive.
    void Expand(QByteArray& OutStream);

    struct TBody {
        int Part = -1;            // index into the message's parts
        QString Location;         // "Content-Location"
        QString ContentID;        // "cid:" + id, images only
        QString ContentType;
        QByteArray Data;          // decoded content
    };

private:
    void AddKeys(const QString& Ref, const QByteArray& Value, const QByteArray& Context);

    QIODevice* FMHT;
    QList<TBody> FImage;
    QList<TBody> FText;
    bool FEnlargeImages;
    QString FBase;
    QString FSite;
    QList<QByteArray> FKeys;
    QList<QByteArray> FValues;
    QList<QByteArray> FContexts;
};

void ExpandMHT(QIODevice* Source, QByteArray& Dest, bool EnlargeImages);
