#pragma once
// Controls made from an options object's property table: one row per
// published property that can be set (not the command-line-only ones), the
// nested groups in boxes of their own. Booleans are check boxes, enumerations
// drop-down lists, sets lists of check boxes, numbers spin boxes, texts
// edits (passwords hidden). Load fills the controls, Save writes them back.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QFormLayout;
class QLineEdit;
class TPersistent;
struct TPropInfo;

class TPropertyFrame : public QWidget {
    Q_OBJECT

public:
    // A row: the property and its caption (the property's name when empty).
    struct TRow {
        QString Name;
        QString Caption;
        bool Folder = false;   // a folder path: an edit with a "..." button
    };

    explicit TPropertyFrame(QWidget* Parent = nullptr);
    // Every published property of Object's class, nested groups included.
    void Build(TPersistent* Object);
    // Only the rows given, in that order.
    void Build(TPersistent* Object, const std::vector<TRow>& Rows);
    void Load();
    void Save();
    TPersistent* Object() const { return FObject; }
    // The control of a property; nested ones by their path ("Font.Size").
    QWidget* Editor(const QString& Path) const;
    // The properties that got a row, by path.
    QStringList Paths() const;

    // Opens the folder choice of a folder row; the desktop's dialog unless set.
    static std::function<QString(QWidget* Parent, const QString& Caption, const QString& Start)>& FolderDialog();

private:
    struct TEditor {
        QString Path;
        TPersistent* Owner;
        const TPropInfo* Prop;
        QWidget* Control;
    };
    void AddRows(TPersistent* Object, const QString& Prefix, QFormLayout* Form);
    void AddRow(TPersistent* Owner, const TPropInfo& P, const QString& Path, const QString& Caption, bool Folder,
                QFormLayout* Form);

    TPersistent* FObject = nullptr;
    std::vector<TEditor> FEditors;
};

// "LogFileName" -> "Log file name".
QString PropertyCaption(const QString& Name);
