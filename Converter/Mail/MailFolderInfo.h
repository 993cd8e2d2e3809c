#pragma once
// The folder-path cache of the mail project: the folders met while a
// command-line path was expanded, by the entry path that names them.

#include "Common/TObject.h"
#include "Converter/Mail/MailIntf.h"

#include <QHash>
#include <QString>

class TMailFolderInfo : public TObject {
public:
    // Stores or replaces the folder under Path (letter case ignored).
    void Add(const QString& Path, const IMailFolderPtr& Folder);
    // The folder stored under Path; null when none.
    IMailFolderPtr Get(const QString& Path) const;
    void Clear() { FFolders.clear(); }
    int Count() const { return int(FFolders.size()); }

private:
    QHash<QString, IMailFolderPtr> FFolders;
};
