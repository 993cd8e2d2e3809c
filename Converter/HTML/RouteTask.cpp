#include "Converter/HTML/RouteTask.h"

TRouteTask::TRouteTask(TCustomProperties* Properties) : TCustomTask(Properties) {}

TRouteTask::~TRouteTask() = default;

TConvertResult TRouteTask::Convert(const QString& Source, const QString& Dest, PCustomInfo CustomInfo)
{
    return GetTask(Source)->Convert(Source, Dest, CustomInfo);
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
