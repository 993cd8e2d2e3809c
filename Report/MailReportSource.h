#pragma once
// The report source of mail (report mode 0): one row per message of the
// source folder, written into the SQLite table MailReport of the report
// database, which it hands to the report task.

#include "Common/FileList.h"
#include "Converter/Core/pmReportSource.h"

#include <memory>

class TSQLiteTable;
struct sqlite3_stmt;

class TMailReportSource : public TReportSource {
public:
    // Creates the table MailReport in the report database and prepares the
    // insert of its rows.
    TMailReportSource(TPMReportProperties* Properties, const QString& Source);
    // Drops the table, so that another report of the run can make it again.
    ~TMailReportSource() override;

    // Fills the table with one row per message of the mail folder that the
    // source names (a quoted name is taken without its quotes) and returns
    // it. A cancel from the progress handler ends the rows there; the
    // table is returned with the rows written so far.
    TDataSet* Data() override;

private:
    std::unique_ptr<TSQLiteTable> FData;
    sqlite3_stmt* FStmt = nullptr;
    TFileList FList;
};

// Registers TMailReportSource for report mode 0.
void RegisterMailReportSource();
