#pragma once
// Pages of the program's options dialog, and the command request that the
// wizard's finish page publishes before it writes a command file.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class TCustomProperties;
class QVBoxLayout;

class TCommonOptionsFrame : public QWidget {
    Q_OBJECT

public:
    explicit TCommonOptionsFrame(QWidget* Parent = nullptr);
    virtual void Load() = 0;
    virtual void Save() = 0;

protected:
    QWidget* pnBkgnd;
    QVBoxLayout* FLayout;
};

// The source and the extra arguments of a command line for a job. Params
// holds one argument per entry, so that each one is quoted on its own.
struct TCmdRequest {
    TCustomProperties* Properties = nullptr;
    QString Source;
    QStringList Params;
};

// Source: the only entry's full path, else the list's base path with "*.*".
std::unique_ptr<TCmdRequest> NewCmdRequest(TCustomProperties* Properties);
