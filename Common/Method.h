#pragma once
// A method value: a callable bound to the object it belongs to. Two method
// values are the same method when both their code and their object are equal,
// so a handler can be found again (to unsubscribe it, or to drop every handler
// of one object) after it was handed over.

#include "Common/TObject.h"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <utility>

namespace MethodDetail {
// Code numbers of methods made from callables; one counter for every method
// type, so two such methods never share code whatever their parameters.
inline unsigned long long NextCallableCode()
{
    static std::atomic<unsigned long long> counter{0};
    return ++counter;
}
} // namespace MethodDetail

template <typename... Args>
class TMethod {
    template <typename...>
    friend class TMethod;

public:
    using Function = std::function<void(Args...)>;

    // A method that is not set.
    TMethod() = default;

    // Method of an object: Object->*Method.
    template <class T>
    TMethod(T* Object, void (T::*Method)(Args...))
        : FObject(Object), FType(&typeid(Method))
    {
        static_assert(sizeof(Method) <= sizeof(FCode), "member pointer too large");
        std::memcpy(FCode.data(), &Method, sizeof(Method));
        FCall = [Object, Method](Args... args) { (Object->*Method)(std::forward<Args>(args)...); };
    }

    // A callable that belongs to Object (typically a lambda capturing it).
    // Each such method has code of its own: copies of it compare equal,
    // another method made from the same lambda text does not.
    TMethod(const void* Object, Function Call)
        : FObject(Object), FType(&typeid(Function)), FCallable(true), FCall(std::move(Call))
    {
        const unsigned long long id = MethodDetail::NextCallableCode();
        std::memcpy(FCode.data(), &id, sizeof(id));
    }

    // The same code and object seen as a method of another kind, as when a
    // handler is named by its code and object only. Calling it does nothing:
    // its parameters are not the ones its code expects.
    template <typename... Other>
    static TMethod SameCodeAs(const TMethod<Other...>& M)
    {
        TMethod R;
        if (!M.Assigned()) return R;
        R.FObject = M.FObject;
        R.FType = M.FType;
        R.FCode = M.FCode;
        R.FCallable = M.FCallable;
        R.FCall = [](Args...) {};
        return R;
    }

    // Same code and same object, whatever the parameters of either method.
    template <typename... Other>
    bool SameMethod(const TMethod<Other...>& other) const
    {
        if (!Assigned() || !other.Assigned()) return false;
        return FObject == other.FObject && FCallable == other.FCallable && FCode == other.FCode;
    }

    // Set when there is code to call.
    bool Assigned() const { return static_cast<bool>(FCall); }
    explicit operator bool() const { return Assigned(); }

    // The object the method belongs to.
    const void* Object() const { return FObject; }
    bool BelongsTo(const void* Obj) const { return Assigned() && FObject == Obj; }

    // Same code and same object.
    bool operator==(const TMethod& other) const
    {
        if (!Assigned() || !other.Assigned()) return Assigned() == other.Assigned();
        return FObject == other.FObject && *FType == *other.FType && FCode == other.FCode;
    }

    template <typename... CallArgs>
    void operator()(CallArgs&&... args) const { FCall(std::forward<CallArgs>(args)...); }

private:
    const void* FObject = nullptr;
    const std::type_info* FType = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> FCode{};
    bool FCallable = false; // code is a callable's number, not a member function
    Function FCall;
};

// The plain event: a method with the sender as its only parameter.
using TNotifyEvent = TMethod<TObject*>;
