#pragma once
// A task that converts nothing itself: for each source it picks the task
// class that should, keeps one task of each class picked, and hands the
// call on.

#include "Common/Exceptions.h"
#include "Common/GenericHash.h"
#include "Converter/Core/ConvMan.h"

// No task class for a source.
WENDLORE_EXCEPTION(TRouteTaskException, Exception)

class TRouteTask : public TCustomTask {
public:
    explicit TRouteTask(TCustomProperties* Properties);
    ~TRouteTask() override;

    // The chosen task's Convert (not DoConvert: the destination check, the
    // timing line and the combine list are the route task's own).
    TConvertResult Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo) override;
    // The class that converts Source; an empty class when there is none.
    virtual TCustomTaskClass GetTaskClass(const QString& Source) = 0;
    virtual QString ClassName() const { return QStringLiteral("TRouteTask"); }
    // The task of Source's class, made on first need with this task's
    // options object, controller, progress handler, destination and file
    // index of that moment. Raises TRouteTaskException when there is no class.
    TCustomTask* GetTask(const QString& Source);

protected:
    // Task class name -> the one task of that class (owned).
    THash<QString, TCustomTask*> FTasks{true};
};
