#pragma once
// The message bus. One per process, made by the first project data module and
// reached through its IMessageBusEx reference. No lock: all bus traffic stays
// on one thread.

#include "Common/MessageBusIntf.h"
#include "Common/TObject.h"

#include <memory>

class TWideStringObjectHash;
class TWideStringIntegerHash;

enum TClientType { ctClient, ctEvent, ctDataEvent };

// One subscription.
struct TSubscriber {
    std::shared_ptr<IMessageBusClient> Client; // null for method subscriptions
    TClientType ClientType = ctClient;
    TMessageBusClientEvent ClientEvent;         // set for ctEvent
    TMessageBusClientDataEvent ClientDataEvent; // set for ctDataEvent
    quint64 Serial = 0; // identifies the subscription while a delivery runs

    bool MethodAssigned() const { return ClientEvent.Assigned() || ClientDataEvent.Assigned(); }
    bool MethodBelongsTo(const void* Obj) const
    {
        return ClientEvent.BelongsTo(Obj) || ClientDataEvent.BelongsTo(Obj);
    }
};

// A reply slot; freed with its last reference.
class TOutputValue : public IOutputValue {
public:
    explicit TOutputValue(const QVariant& Default = QVariant()) : FValue(Default) {}
    QVariant GetValue() const override { return FValue; }
    void SetValue(const QVariant& Value) override { FValue = Value; }

private:
    QVariant FValue;
};

class TMessageBus : public TObject, public IMessageBusEx {
public:
    struct TInscribeData {
        TDisposeRecordRef Dispose;
    };

    TMessageBus();
    ~TMessageBus() override;
    TMessageBus(const TMessageBus&) = delete;
    TMessageBus& operator=(const TMessageBus&) = delete;

    void Publish(const QString& Subject, const QVariant& Data) override;
    void Subscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) override;
    void Unsubscribe(const QStringList& Subjects, const std::shared_ptr<IMessageBusClient>& Client) override;
    void Unsubscribe(const std::shared_ptr<IMessageBusClient>& Client) override;

    using IMessageBusEx::Subscribe;
    void Inscribe(const QString& Subject, const TDisposeRecordRef& Dispose) override;
    void Publish(const QString& Subject, void* Data, bool bFreeData) override;
    void Subscribe(const QString& Subject, const TMessageBusClientDataEvent& ClientEvent,
                   const TDisposeRecordRef& Dispose = nullptr) override;
    void Publish(const QString& Subject) override;
    void Publish(const QString& Subject, const QVariantList& Data) override;
    void Subscribe(const QStringList& Subjects, const TMessageBusClientEvent& ClientEvent) override;
    void Subscribe(const QString& Subject, const TMessageBusClientEvent& ClientEvent) override;
    void Unsubscribe(const QStringList& Subjects, const void* Client) override;
    void Unsubscribe(const QString& Subject, const void* Client) override;
    void Unsubscribe(const void* Client) override;
    void Unsubscribe(const TMessageBusClientEvent& ClientEvent) override;
    std::shared_ptr<IOutputValue> CreateOutputValue(const QVariant& Default = QVariant()) override;

    // Whether Subject has at least one subscription.
    bool HasSubject(const QString& Subject) const;

private:
    class TDataList* FindList(const QString& Subject) const;
    void AddSubscription(const QString& Subject, const TSubscriber& Record);
    // Removes the first (or, with All, every) subscription of Subject that
    // Match accepts; the clients released are handed to Released.
    template <typename Match>
    void RemoveSubscriptions(const QString& Subject, Match match, bool All,
                             std::vector<std::shared_ptr<IMessageBusClient>>& Released);
    template <typename Match>
    void RemoveFromAll(Match match, bool All);
    QStringList SubjectsLastFirst() const;
    bool StillSubscribed(const QString& Subject, quint64 Serial) const;
    void FreeData(const QString& Subject, void* Data);

    std::unique_ptr<TWideStringObjectHash> FEvents;
    std::unique_ptr<TWideStringIntegerHash> FInscribeData;
    quint64 FNextSerial = 0;
};
