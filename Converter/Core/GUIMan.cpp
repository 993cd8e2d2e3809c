/*
 * Keeps GUI factories in registration order and runs the first one matching an event number.
 */
#include "Converter/Core/GUIMan.h"

void TGUIObjectManager::RegisterGUI(quint32 ID, const TGUIObjectFactory& Factory)
{
    FList.push_back({ID, Factory});
}

int TGUIObjectManager::ExecuteEvent(TObject* Sender, quint32 ID, void* Data)
{
    for (const TRegistration& R : FList) {
        if (R.ID != ID) continue;
        std::shared_ptr<IGUIObject> Obj = R.Factory ? R.Factory() : nullptr;
        // An empty factory or a null object also answers 1; later registrations of the ID are not
        // tried.
        return Obj ? Obj->Execute(Sender, Data) : 1;
    }
    return 1;
}

TGUIObjectManager& GUIObjectManager()
{
    static TGUIObjectManager M;
    return M;
}
