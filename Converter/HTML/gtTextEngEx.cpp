/*
 * Rebuilds lines of text from the positioned text pieces of the pages. PlayMetafile adds to a list
 * that Start empties, and Finish writes the whole list at the end, so nothing reaches the disk
 * before the last page.
 */
#include "Converter/HTML/gtTextEngEx.h"

#include "Common/Exceptions.h"
#include "Common/xFileUtil.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

void TgtTextEngine::PlayMetafile(const TPagePicture& Page)
{
    QList<TPageTextItem> Items = Page.Document().TextItems(Page.Page());
    std::stable_sort(Items.begin(), Items.end(), [](const TPageTextItem& A, const TPageTextItem& B) {
        const long YA = std::lround(A.Rect.top()), YB = std::lround(B.Rect.top());
        return YA != YB ? YA < YB : A.Rect.left() < B.Rect.left();
    });
    long LastY = 0;
    bool First = true;
    for (const TPageTextItem& I : Items) {
        const long Y = std::lround(I.Rect.top());
        // First keeps a page from continuing the last line of the page before.
        if (First || Y != LastY) FLines << I.Text;
        else FLines.last() += u'\t' + I.Text;
        LastY = Y;
        First = false;
    }
}

void TgtTextEngine::Finish()
{
    const QString Target = FileName + u'.' + FileExtension;
    ForceFolder(QFileInfo(Target).absolutePath());
    TOutputFile Out(Target);
    const QByteArray Bytes = (FLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (!Out.Open() || Out.write(Bytes) != Bytes.size() || !Out.Commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(Target, Out.errorString()));
}
