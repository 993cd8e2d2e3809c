#pragma once
// The record store of a list of mail messages: one row per message, its
// number in the source ("NN", also the row's identity) and the columns a
// mail list shows.

#include "ui/Browse/BrowseStore.h"

class TMailDataStore : public TBrowseStore {
public:
    using TBrowseStore::TBrowseStore;

    QString MainField() const override { return QStringLiteral("NN"); }
    QString IDField() const override { return QStringLiteral("NN"); }
    // The row's readable name for a file list entry; here its number.
    virtual QString MessageFileName(int RecNo) const;
    // The fields the filter dialog offers.
    virtual QString FilterFields() const { return QStringLiteral("Sender,Subject,RecipientTo,DateClientSubmit"); }
    void BeforeUpdateInfo(int RecNo) override;

    // Replaces the rows by Count rows numbered 0 to Count-1 whose details
    // are then filled in the background.
    void LoadMessages(int Count);

protected:
    void CreateFields() override;
};
