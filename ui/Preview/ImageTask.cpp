/*
 * Takes addresses off a mutex-guarded queue on the worker thread and fetches them one at a time;
 * Download() waits in a local event loop until the reply ends. run() returns as soon as it finds
 * the queue empty, so addresses belong there before start(), and one added after that waits for
 * another start(). An interruption request ends both the loop and a download under way.
 */
#include "ui/Preview/ImageTask.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
constexpr int kBatchIntervalMs = 200;
// A picture that sends nothing for this long is given up.
constexpr int kTransferTimeoutMs = 30000;
} // namespace

TImageTask::TImageTask(QObject* Parent) : QThread(Parent)
{
    // BatchReady crosses threads as a queued signal, which needs its argument type registered.
    qRegisterMetaType<TImageTaskBatch>();
}

TImageTask::~TImageTask()
{
    // A QThread must not be destroyed while it runs, so the destructor blocks until run() has
    // returned.
    requestInterruption();
    wait();
}

void TImageTask::Enqueue(const QString& Url)
{
    QMutexLocker L(&FLock);
    FQueue.enqueue(Url);
}

bool TImageTask::QueueEmpty()
{
    QMutexLocker L(&FLock);
    return FQueue.isEmpty();
}

QByteArray TImageTask::Download(QNetworkAccessManager& Http, const QString& Url)
{
    const QUrl U(Url);
    const QString Scheme = U.scheme().toLower();
    if (!U.isValid() || (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))) return {};
    QNetworkRequest Request(U);
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    Request.setTransferTimeout(kTransferTimeoutMs);
    // No cookies or credentials of any kind go with the request.
    Request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    Request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    Request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* Reply = Http.get(Request);
    QEventLoop Loop;
    bool TooLarge = false;
    QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    QObject::connect(Reply, &QNetworkReply::downloadProgress, &Loop, [&](qint64 Received, qint64) {
        if (Received > kMaxImageBytes) {
            TooLarge = true;
            Reply->abort();
        }
    });
    // Stopping the task ends a download that is under way.
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, &Loop, [&] {
        if (isInterruptionRequested()) Reply->abort();
    });
    Watch.start(50);
    if (!Reply->isFinished()) Loop.exec();
    QByteArray Data;
    // An aborted, failed or oversized download leaves Data empty; run() still adds its record.
    if (Reply->error() == QNetworkReply::NoError && !TooLarge) Data = Reply->readAll();
    delete Reply;
    return Data;
}

void TImageTask::run()
{
    // The client belongs to this thread alone and ends with it.
    QNetworkAccessManager Http;
    TImageTaskBatch Batch;
    QElapsedTimer Tick;
    Tick.start();
    while (!isInterruptionRequested()) {
        QString Url;
        {
            // The lock covers only the queue access, so Enqueue() never waits for a download.
            QMutexLocker L(&FLock);
            if (FQueue.isEmpty()) break;
            Url = FQueue.dequeue();
        }
        Batch.append({Url, Download(Http, Url)});
        // Checked only after a download: with pictures done at 90, 180 and 270 ms, the first batch
        // goes out at 270 with all three.
        if (Tick.elapsed() > kBatchIntervalMs) {
            emit BatchReady(Batch);
            Batch.clear();
            Tick.restart();
        }
    }
    if (!isInterruptionRequested() && !Batch.isEmpty()) emit BatchReady(Batch);
}
