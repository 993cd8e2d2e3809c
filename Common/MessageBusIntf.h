#pragma once
// The process-wide message bus: publish/subscribe by subject between parts of
// the program that do not know each other. A message is a subject plus either
// a QVariant (for client interfaces and event handlers) or a pointer to a
// record (for data-event handlers; also used for request/reply).
//
// Subjects are free texts matched exactly, letter case included. By
// convention they are lower-case words joined by "." ("request.mail").

#include "Common/Exceptions.h"
#include "Common/Method.h"
#include "Common/TObject.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

WENDLORE_EXCEPTION(EVariantTypeCastError, Exception)

// Handler of QVariant publishes: (Sender, Subject, Data).
using TMessageBusClientEvent = TMethod<TObject*, const QString&, const QVariant&>;
// Handler of pointer publishes: (Sender, Subject, Data).
using TMessageBusClientDataEvent = TMethod<TObject*, const QString&, void*>;
// Frees a pointer payload of one subject.
using TDisposeRecordRef = std::function<void(void* Data)>;

// A subscriber object; receives QVariant publishes only.
class IMessageBusClient {
public:
    virtual ~IMessageBusClient() = default;
    virtual void Notify(const QString& Subject, const QVariant& Data) = 0;
};

// A reply slot for QVariant request/reply: the requester publishes it as the
// data, a subscriber sets its value, the requester reads it afterwards.
class IOutputValue {
public:
    virtual ~IOutputValue() = default;
    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant& Value) = 0;
};

class IMessageBus {
public:
    virtual ~IMessageBus() = default;
    // Delivers Data to the clients and event handlers of Subject, in
    // subscription order.
    virtual void Publish(const QString& Subject, const QVariant& Data) = 0;
    // Subscribes Client to each subject, in order.
    virtual void Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) = 0;
    // For each subject, removes the first subscription of Client.
    virtual void Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) = 0;
    // Removes the first subscription of Client from every subject.
    virtual void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) = 0;
};

class IMessageBusEx : public IMessageBus {
public:
    using IMessageBus::Publish;
    using IMessageBus::Subscribe;
    using IMessageBus::Unsubscribe;

    // Registers the routine that frees the pointer payloads of Subject
    // (subject compared ignoring letter case); the first registration wins.
    virtual void Inscribe(const QString& Subject, const TDisposeRecordRef& Dispose) = 0;
    // Delivers Data to the data-event handlers of Subject. With bFreeData the
    // payload is freed afterwards, also when a handler raised or nobody
    // listens: by the inscribed routine, else with std::free (so such a
    // payload then has to come from std::malloc). Without it the payload stays
    // the publisher's.
    virtual void Publish(const QString& Subject, void* Data, bool bFreeData) = 0;
    // Subscribes a data-event handler; a Dispose routine is also inscribed.
    virtual void Subscribe(const QString& Subject, const TMessageBusClientDataEvent& ClientEvent,
                           const TDisposeRecordRef& Dispose = nullptr) = 0;
    // The same with the arguments in the order (subject, dispose, handler).
    void Subscribe(const QString& Subject, const TDisposeRecordRef& Dispose,
                   const TMessageBusClientDataEvent& ClientEvent)
    {
        Subscribe(Subject, ClientEvent, Dispose);
    }
    // Publishes a null value.
    virtual void Publish(const QString& Subject) = 0;
    // Publishes one QVariant holding the list.
    virtual void Publish(const QString& Subject, const QVariantList& Data) = 0;
    virtual void Subscribe(const QStringList& Subjects, const TMessageBusClientEvent& ClientEvent) = 0;
    virtual void Subscribe(const QString& Subject, const TMessageBusClientEvent& ClientEvent) = 0;
    // For each subject, removes the first subscription whose method belongs to Client.
    virtual void Unsubscribe(const QStringList& Subjects, const void* Client) = 0;
    virtual void Unsubscribe(const QString& Subject, const void* Client) = 0;
    // Removes every subscription whose method belongs to Client, on every
    // subject, so that an object going away leaves no handler behind.
    virtual void Unsubscribe(const void* Client) = 0;
    // Removes, from every subject, the first subscription whose method has
    // the code and object of ClientEvent, data-event handlers included (name
    // one with TMessageBusClientEvent::SameCodeAs).
    virtual void Unsubscribe(const TMessageBusClientEvent& ClientEvent) = 0;
    // A new reply slot holding Default (null when none is given).
    virtual std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant& Default = QVariant()) = 0;
};

// The N-th part, counted from 1, of Subject split at every "."; empty when N
// is out of range.
QString GetSubjectPart(const QString& Subject, int N);

// The reply slot carried by V; null for an empty V or a null slot. A V that
// holds anything else raises EVariantTypeCastError.
std::shared_ptr<IOutputValue> VarToOutputValue(const QVariant& V);
// A QVariant holding a reply slot, as published by a requester.
QVariant OutputValueToVariant(const std::shared_ptr<IOutputValue>& Value);

// A QVariant holding the object reference as a pointer-sized integer, for
// passing an object through a QVariant publish.
QVariant ObjectToVariant(const TObject* Obj);
