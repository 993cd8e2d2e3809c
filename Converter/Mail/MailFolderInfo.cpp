/*
 * Keys folders by case-folded path, so "Inbox" and "INBOX" reach one entry.
 */
#include "Converter/Mail/MailFolderInfo.h"

void TMailFolderInfo::Add(const QString& Path, const IMailFolderPtr& Folder)
{
    FFolders.insert(Path.toCaseFolded(), Folder);
}

IMailFolderPtr TMailFolderInfo::Get(const QString& Path) const
{
    return FFolders.value(Path.toCaseFolded());
}
