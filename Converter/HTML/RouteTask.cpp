#include "Converter/HTML/RouteTask.h"

#include <QScopeGuard>

TRouteTask::TRouteTask(TCustomProperties* Properties) : TCustomTask(Properties) {}

TRouteTask::~TRouteTask() = default;

TConvertResult TRouteTask::Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    TCustomTask* Task = GetTask(Source);
    // A task made before this one had a controller asks the one it has now.
    if (!Task->Controller()) Task->SetController(FController);
    // The files the chosen task listed (further pages) are this task's,
    // also when it fails half way.
    const auto TakeListed = qScopeGuard([this, Task] {
        FDestinations << Task->Destinations();
        Task->Destinations().clear();
    });
    const TConvertResult R = Task->Convert(Source, Dest, CustomInfo);
    // What stopped the chosen task (the user's Cancel) stops this one.
    FCancel = FCancel || Task->IsCanceled();
    return R;
}

TCustomTask* TRouteTask::GetTask(const QString& Source)
{
    const TCustomTaskClass Class = GetTaskClass(Source);
    if (!Class) throw TRouteTaskException(ClassName() + QStringLiteral(": can not find task for ") + Source);
    if (TCustomTask* Task = FTasks.Get(Class.ClassName)) return Task;
    std::unique_ptr<TCustomTask> Task = Class.Create(FProperties);
    Task->SetController(FController);
    Task->SetOnProgress(FOnProgress);
    Task->SetDestination(FDestination);
    Task->SetFileIndex(FFileIndex);
    FTasks.Add(Class.ClassName, Task.get());
    return Task.release();
}
