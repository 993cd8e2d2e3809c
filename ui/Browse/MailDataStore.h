#pragma once
// The record store of a list of mail messages: one row per message, its
// number in the source ("NN", also the row's identity) and the columns a
// mail list shows. The columns of a row (its details) are filled on the
// store's worker thread (see TDataStore).

#include "Report/DataStore.h"

class TMailDataStore : public TDataStore {
public:
    using TDataStore::TDataStore;

    QString MainField() const override { return QStringLiteral("NN"); }
    TField* IDField() const override { return FfieldNN; }
    // A row not loaded yet asks for its details by its "NN".
    void RequestFileInfo(TFileIDList& List) override;
    void BeforeUpdateInfo() override;
    // The row's readable name for a file list entry; here its number.
    virtual QString MessageFileName(int RecNo);
    // The fields the filter dialog offers.
    virtual QString FilterFields() const { return QStringLiteral("Sender,Subject,RecipientTo,DateClientSubmit"); }

    // Replaces the rows by Count rows numbered 0 to Count-1 whose details
    // are then filled in the background.
    void LoadMessages(int Count);

protected:
    void CreateFields() override;
    // Adds a field with its column caption.
    TField* AddColumn(const QString& Name, TFieldType Type, bool Visible, int Size, const QString& Label);
    // Hides fields that mean nothing for this kind of item.
    void HideFields(const QStringList& Names);

    TField* FfieldNN = nullptr;
};
