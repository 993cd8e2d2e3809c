#pragma once
// Small path helpers of the conversion framework: extensions and the
// "folder-like" test of destinations.

#include <QString>

// FileName with its extension (from the last '.' of the name part) replaced
// by Ext, which brings its own dot; Ext is appended when there is none.
QString ChangeFileExt(const QString& FileName, const QString& Ext);
// The extension with its dot, empty when the name part has none.
QString ExtractFileExt(const QString& FileName);
// The name part without its extension.
QString ExtractFileNameNoExt(const QString& FileName);
// Ends with a path delimiter ('/' or '\') or names an existing folder.
bool IsFolderLike(const QString& Path);
// The folder a destination names: the destination itself when it is
// folder-like, else the folder of the file it names.
QString DestinationFolder(const QString& Destination);
// Ends with a path delimiter.
bool EndsWithDelimiter(const QString& Path);
