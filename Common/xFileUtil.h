#pragma once
// Folders, paths and files: where the program, its temporary files and the
// per-user data live; listing and deleting files; unique and temporary names;
// safe file names made from any text; and a temporary stream that vanishes
// with its handle.
//
// Paths on disk use '/'. Mail-folder paths inside an archive use '\'
// ("Inbox\Work\"), so the delimiter helpers accept both.

#include "Common/DateTime.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// ---- Safe file names ------------------------------------------------------

enum TPrepareFileNameOptionType {
    pfnTrim,                  // apply the length limit
    pfnSharepointCompatible,  // the stricter character set and shorter limit
};

// A set of TPrepareFileNameOptionType values: PrepareFileName(n, {pfnTrim}, 0).
class TPrepareFileNameOptions {
public:
    TPrepareFileNameOptions() = default;
    TPrepareFileNameOptions(std::initializer_list<TPrepareFileNameOptionType> items)
    {
        for (auto i : items) Include(i);
    }
    bool Contains(TPrepareFileNameOptionType o) const { return (FBits >> o) & 1u; }
    void Include(TPrepareFileNameOptionType o) { FBits |= 1u << o; }
    void Exclude(TPrepareFileNameOptionType o) { FBits &= ~(1u << o); }
    bool operator==(const TPrepareFileNameOptions& o) const { return FBits == o.FBits; }

private:
    unsigned FBits = 0;
};

// Turns any text (a subject, an attachment's name) into one safe name for a
// file: never a path, never ".", ".." or a hidden name. With pfnTrim the name
// is cut, keeping its extension, so that it plus Reserve fits the limit.
QString PrepareFileName(const QString& Name, const TPrepareFileNameOptions& Options, int Reserve);

// ---- Folders and locations ------------------------------------------------

// The folder of the program file, with a trailing '/'.
QString GetExeFolder();
// This process's own temporary folder (mode 0700, made on first use inside
// the system's temporary folder, removed with its content at exit), with a
// trailing '/'.
QString GetTempFolder();
// Removes the temporary folders that processes of this program killed
// outright (SIGKILL) left in the system's temporary folder, by the lock
// each held while it lived; nothing else there is touched.
void RemoveAbandonedTempFolders();
// The per-user configuration folder (XDG), without a trailing delimiter; the
// temporary folder when there is none.
QString GetAppDataFolder();
// A new, empty folder in the temporary folder named by the first free decimal
// number from 1; returned without a trailing delimiter.
QString GetNewTempFolderName();

// ---- Delimiters and name parts --------------------------------------------

// Empty stays empty; a path ending with '\' or '/' is unchanged; otherwise
// '/' is added when the path holds a '/', else '\' (archive folder paths).
QString IncludeDelimiter(const QString& Path);
QString IncludeTrailingDelimiter(const QString& Path);
// Removes one trailing '\' or '/', except from texts shorter than 2
// characters and from a drive root such as "C:\".
QString ExcludeDelimiter(const QString& Path);
QString ExcludeTrailingDelimiter(const QString& Path);

// Up to and including the last '\' or '/'; empty when there is none.
QString ExtractPathEx(const QString& Path);
// The text after the last '\' or '/'.
QString ExtractNameEx(const QString& Path);
// The extension without its dot, in lower case.
QString ExtractFileExtNoDot(const QString& FileName);
// The file name without its extension; without KeepPath also without folder.
QString ExtractFileBaseName(const QString& FileName, bool KeepPath);
// FileName when it has an extension, else FileName + '.' + Ext (Ext may
// bring its own dot).
QString AddDefaultExt(const QString& FileName, const QString& Ext);
// The extension equals Ext ignoring case; with its dot when Ext has one.
bool IsFileExt(const QString& FileName, const QString& Ext);
bool IsFileExtInList(const QString& FileName, const QStringList& Exts, bool WithDot);
// As IsFileExtInList, WithDot taken from the first entry.
bool IsFileExtIn(const QString& FileName, const QStringList& Exts);

// A name within a path of archive folders ("Inbox\Work\"): a "\" or "/"
// that the name itself holds is doubled, so that it stays in the name.
QString FolderPathPart(const QString& Name);
// The names of a path of archive folders, each doubled delimiter standing
// for one inside a name; other runs of delimiters separate like one.
QStringList SplitFolderPath(const QString& Path);

// Resolves "../" and "..\" segments and a trailing "/.." or "\.."; keeps a
// trailing delimiter only when Path had one.
QString NormalizePath(const QString& Path);
// There are no short names here: the path itself, an existing folder given
// without a trailing delimiter getting one.
QString GetShortPath(const QString& Path);
// Only a drive-letter path of 256 characters or more gets "\\?\" in front;
// every other path, which is what this system's paths are, stays unchanged.
QString AddLongPathPrefix(const QString& Path);

// ---- Existence, size and time ---------------------------------------------

// Something is there under Path (a dangling link counts; '*' and '?' in the
// last component match as wildcards), or Path is a folder.
bool FileOrFolderExists(const QString& Path);
// The size of the file, 0 for a folder, -1 when nothing is there.
qint64 GetFileSizeByName(const QString& FileName);
// The last-write time as local time in the two-second steps of a DOS date and
// time; 0 when the file is missing or the time has no such form.
TDateTime GetFileDateTime(const QString& FileName);
// A UTC file time (100-nanosecond units since 1601-01-01) as local date-time;
// 0 when it cannot be converted.
TDateTime FileTimeToLocalDateTime(quint64 FileTime);
// True when a probe file cannot be created and written in Folder.
bool IsFolderReadOnly(const QString& Folder);
// Path (or what its links lead to) is there and is neither a file nor a
// folder: a device, a pipe or a socket, written to as it is.
bool IsSpecialFile(const QString& Path);
// Empty when this process may write to the existing Path, else the
// system's reason ("Permission denied").
QString WriteAccessError(const QString& Path);
// Opens a device or a pipe (IsSpecialFile) for writing without waiting for
// a reader: a pipe that no process reads can't be opened ("Cannot open
// file "x". No process reads the pipe", in Error), where an open would wait
// for one and swallow a stop signal. The descriptor (close-on-exec) stays
// non-blocking for a pipe: write into it with WriteToSpecialFile. -1 with
// Error when it can't be opened.
int OpenSpecialFile(const QString& Path, QString& Error);
// Writes Size bytes of Data to Fd (OpenSpecialFile), waiting while a pipe
// is full for its reader to take more, a wait a stop signal ends
// (WaitWritable). A reader gone is an error (EPIPE), never a signal that
// ends the process. False with errno set when not all could be written.
bool WriteToSpecialFile(int Fd, const char* Data, qint64 Size);

// ---- Creating, reading, deleting ------------------------------------------

// Creates the folder with all missing parents; false for an empty path.
bool ForceFolder(const QString& Path);
// The same for a folder that must be there: raises EInOutError
// ("Cannot create folder "Path". " and the system's reason, taken from the
// first missing level) when it can't be made. Nothing for an empty path.
void MakeFolder(const QString& Path);
// Writes Text to FileName (its folder created first), replacing it when
// whole (WriteWholeFile): with UTF8 a byte-order mark and UTF-8, otherwise
// UTF-8 without a mark (the system's code page). Raises EInOutError.
void SaveTextFile(const QString& Text, const QString& FileName, bool UTF8);
// The first MaxBytes bytes of the file (all when MaxBytes <= 0); empty when
// the file cannot be read.
QByteArray ReadFileBytes(const QString& FileName, qint64 MaxBytes);
// Deletes the folder's files, its subfolders when Recursive, and the folder
// itself when RemoveRoot. Links are removed, never followed. False when Path
// is not a folder or at the first failure.
bool DeleteFolder(const QString& Path, bool RemoveRoot, bool Recursive);
// Opens FileName (a file or a URL) with the desktop's default program.
// Params and ShowCmd have no meaning for that and are not used. Returns a
// code above 32 on success, 2 when the file does not exist, 31 when no
// program could be started.
int ShellOpen(const QString& FileName, const QString& Params, const QString& Folder, int ShowCmd);
// Splits [scheme://][user[:password]@]host[:port][/path]; absent parts keep
// the values the outputs had.
void ParseURL(const QString& URL, QString& Host, quint16& Port, QString& User, QString& Password,
              QString& Path);
// The absolute target of a symbolic link; empty when FileName is not one.
QString ResolveShortcut(const QString& FileName);
// Appends to List the files of Path whose names begin with NamePrefix (and
// whose extension is a whole word of the ';'-separated Exts, when given),
// folders too with AddFolders, subfolders searched with Recursive.
void FindFiles(const QString& Path, QStringList& List, bool Recursive, const QString& NamePrefix,
               const QString& Exts, bool AddFolders);
// The system's text for the calling thread's last error (errno).
QString GetLastErrorText();

// ---- Unique and temporary names -------------------------------------------

// FileName when nothing has that name, else the first free of name0.ext,
// name1.ext, ... The name is not reserved.
QString GetUniqueFileName(const QString& FileName);
// The pattern with its '?' made into one zero-padded counter (at the first
// '?', as wide as the number of '?'), the first value from 0 that names
// nothing. A pattern without '?' is returned unchecked.
QString GetUniqueNameByPattern(const QString& Pattern);
// A new empty file in the temporary folder with the extension Ext, created
// here so that the name is ours.
QString GetTempFileNameEx(const QString& Ext);

// An output file written under a hidden temporary name beside its target
// (or without a name in the target's folder, see Open) and given the
// target's name by Commit, so that a target is never seen half written;
// without Commit the file goes. Unlike a database, a converter does not
// wait for the disk after every file: the data is not synced. A write that
// fails (a full disk, a file-size limit) is told in the system's own words
// ("No space left on device") by errorString, and Commit then fails.
class TOutputFile : public QFile {
public:
    explicit TOutputFile(const QString& Target);
    ~TOutputFile() override;
    // Creates the file (mode 0666 less the umask) for writing, and
    // for reading too with ReadWrite (writers that read back what they wrote).
    // With Unnamed, the file has no name until Commit where the file system
    // allows: for writers that never open the file by its name. False when
    // the target is a file a run reads (RefuseRunSource).
    bool Open(bool ReadWrite = false, bool Unnamed = false);
    // Names (replacing a target that exists) and closes; false (and the
    // target untouched) on any error, and when the target is a file a run
    // reads.
    bool Commit();
    const QString& Target() const { return FTarget; }

    // A file written before its name is known: without a name in Folder,
    // where the file system makes one; null where it does not, or when
    // Folder can't take it. CommitAs gives it its name, in Folder or in any
    // folder below it on the same file system.
    static std::unique_ptr<TOutputFile> Unnamed(const QString& Folder);
    // Commit under the name Target.
    bool CommitAs(const QString& Target);
    // For writers that write to handle() themselves and meet an error
    // there: Error (an errno value) becomes the file's error, Commit fails.
    void SetWriteError(int Error);
    // The mode bits the file gets before anything is written (0600 for a
    // file that holds a password); before Open. Without it, 0666 less the
    // umask.
    void SetMode(int Mode) { FMode = Mode; }

protected:
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    bool NameUnnamed();
    // Gives the file the mode asked for; false with the reason noted.
    bool GiveMode();
    // Keeps the system's text for Error (errno), or the device's own when
    // there is none, as the reason of the first failure.
    void NoteError(int Error);
    // Flushes and closes a duplicate of the handle, which reports what a
    // file system tells only on close; false with the reason noted.
    bool FlushAndCheck();

    QString FTarget;
    QString FError;
    QString FTemp;
    int FMode = -1;
    bool FUnnamed = false;
    bool FDone = false;
};

// Writes Bytes as the whole of FileName through a TOutputFile: the file
// named keeps what it held until the new one is whole. Mode as SetMode
// (-1: 0666 less the umask). Empty when done, else why not ("Cannot write
// file "x". " and the system's reason); the file is then as it was.
QString WriteWholeFile(const QString& FileName, const QByteArray& Bytes, int Mode = -1);
// The mode bits of an existing file (links followed), -1 when there is none.
int ExistingFileMode(const QString& FileName);

// Copies the file Source into Target, an open output file, every write
// checked; empty when done, else why not, in the system's words.
QString CopyFileInto(const QString& Source, TOutputFile& Target);
// Moves From to To: renamed where both lie on one file system, else copied
// beside To and renamed onto it when whole, From then removed. Empty when
// done, else why not, in the system's words (To untouched).
QString MoveFileTo(const QString& From, const QString& To);

// ---- Files a run reads ------------------------------------------------------

// True when A and B name one file: the same path, or (both existing) the same
// device and inode, so another spelling or a link of a file is that file;
// two files not made yet are one when they have one name in one folder.
bool IsSameFile(const QString& A, const QString& B);
// Whether FileName is one of Files, as IsSameFile tells.
bool IsOneOfFiles(const QString& FileName, const QStringList& Files);

// While it lives, the files named (a run's archive) are files no output may
// replace. They are held by device and inode: any spelling or link of them
// is them. Runs may overlap; each holds its own.
class TRunSources {
public:
    explicit TRunSources(const QStringList& Files);
    ~TRunSources();
    TRunSources(const TRunSources&) = delete;
    TRunSources& operator=(const TRunSources&) = delete;

private:
    std::vector<std::pair<quint64, quint64>> FIds;
};

// True when FileName is (or links to) a file a living TRunSources holds.
bool IsRunSource(const QString& FileName);
// IsRunSource, for a write the caller then refuses: a true answer is counted
// (RefusedRunSourceWrites), so that the run knows which entry tried. TOutputFile
// asks it before it creates its file and again before it names it.
bool RefuseRunSource(const QString& FileName);
// How many writes RefuseRunSource refused since the process started.
int RefusedRunSourceWrites();

// While it lives, the files the run's logs are written to are names no
// output of the run takes: an output so named would be written over by the
// XML log at the end, or take the text log's lines after its own. Each is
// held by its folder (device and inode) and its name, after the links the
// log's own writes follow, so that any spelling of the folder or link to the
// log is it, also before the log is made. "stdout" and "stderr" are none.
class TRunLogs {
public:
    explicit TRunLogs(const QStringList& Files);
    ~TRunLogs();
    TRunLogs(const TRunLogs&) = delete;
    TRunLogs& operator=(const TRunLogs&) = delete;

    // One log, as IsRunLog compares it.
    struct TLog;

private:
    std::vector<std::shared_ptr<const TLog>> FLogs;
};

// True when FileName, made or replaced by a rename, is the file a living
// TRunLogs holds. Names are compared ignoring letter case, as the outputs'
// names are.
bool IsRunLog(const QString& FileName);
// IsRunLog, for a write the caller then refuses: counted with the refused
// writes over a run's sources (RefusedRunSourceWrites), so that the entry
// that tried fails and the run goes on.
bool RefuseRunLog(const QString& FileName);
// Why such a write is refused.
QString RunLogRefusal();

// A read-write stream over an anonymous temporary file in the temporary
// folder; the file has no name and disappears when the stream is freed.
// Raises EFCreateError when no file can be made.
class TTemporaryFileStream : public QFile {
public:
    TTemporaryFileStream();
    ~TTemporaryFileStream() override;
    // Sets the size (and the position) to 0.
    void Clear();
};

// What is left to read in Stream, read to its end. The bytes of a memory
// buffer read from its start are shared rather than copied.
QByteArray ReadRest(QIODevice& Stream);
