#pragma once
// The worker that fetches the web pictures of a shown message, one after the
// other, once the user asked for them. Results go to the main thread in
// batches: at most one every 200 ms, and the rest at the end.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>

// One fetched picture; empty Data when the download failed.
struct TImageTaskRecord {
    QString Src;
    QByteArray Data;
};
using TImageTaskBatch = QList<TImageTaskRecord>;

class TImageTask : public QThread {
    Q_OBJECT

public:
    explicit TImageTask(QObject* Parent = nullptr);
    ~TImageTask() override;

    // Adds a web address (http or https) to fetch; thread-safe.
    void Enqueue(const QString& Url);
    bool QueueEmpty();

    // A picture larger than this is not taken.
    static constexpr qint64 kMaxImageBytes = 32 * 1024 * 1024;

signals:
    // Delivered on the thread of the task's owner.
    void BatchReady(const TImageTaskBatch& Batch);

protected:
    void run() override;

private:
    QByteArray Download(class QNetworkAccessManager& Http, const QString& Url);

    QMutex FLock;
    QQueue<QString> FQueue;
};

Q_DECLARE_METATYPE(TImageTaskBatch)
