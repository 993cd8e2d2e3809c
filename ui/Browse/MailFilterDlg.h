#pragma once
// The mail filter dialog: one small frame per field the store offers (words
// for text fields, a period for date fields), and the "Check range" dialog
// of the mail lists.

#include "ui/Browse/MailFilterProp.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TMailDataStore;

class TCommonMailFilterFrame : public QWidget {
    Q_OBJECT
public:
    explicit TCommonMailFilterFrame(QWidget* Parent = nullptr);
    void Open(const QString& Caption, const QString& FieldName);
    const QString& FieldName() const { return FFieldName; }
    virtual bool IsEmpty() const = 0;
    virtual void Save(TMailFilterCondition& Condition) const = 0;
    virtual void Load(const TMailFilterCondition& Condition) = 0;
    // The condition a new entry of this frame starts with.
    virtual TCondition NewCondition() const = 0;

protected:
    QLabel* lbCaption;
    QString FFieldName;
};

class TMailFilterTextFrame : public TCommonMailFilterFrame {
    Q_OBJECT
public:
    explicit TMailFilterTextFrame(QWidget* Parent = nullptr);
    bool IsEmpty() const override;
    void Save(TMailFilterCondition& Condition) const override;
    void Load(const TMailFilterCondition& Condition) override;
    TCondition NewCondition() const override { return mcContains; }
    QLineEdit* edtCondition;
};

class TMailFilterDateFrame : public TCommonMailFilterFrame {
    Q_OBJECT
public:
    explicit TMailFilterDateFrame(QWidget* Parent = nullptr);
    bool IsEmpty() const override;
    void Save(TMailFilterCondition& Condition) const override;
    void Load(const TMailFilterCondition& Condition) override;
    TCondition NewCondition() const override { return mcMore; }
    QComboBox* cbCondition;
};

class TMailFilterDialog : public QDialog {
    Q_OBJECT
public:
    TMailFilterDialog(TMailDataStore& Store, TMailFilter& Filter, QWidget* Parent = nullptr);
    // Writes the frames' conditions into the filter (what OK does).
    void Apply();
    const std::vector<TCommonMailFilterFrame*>& Frames() const { return FFrames; }
    // Runs the dialog; true when accepted (the filter then holds the new conditions).
    static bool Execute(TMailDataStore& Store, TMailFilter& Filter, QWidget* Parent = nullptr);

private:
    TMailFilter& FFilter;
    std::vector<TCommonMailFilterFrame*> FFrames;
};

class TCheckRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCheckRangeDialog(QWidget* Parent = nullptr);
    QSpinBox* edFrom;
    QSpinBox* edTo;
    QCheckBox* cbUncheck;
};

// Asks for a range of rows; true when accepted. Check is false when
// "Uncheck" was ticked.
bool OpenCheckRange(int& From, int& To, bool& Check, QWidget* Parent = nullptr);
