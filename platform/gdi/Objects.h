// The drawing objects' handles: every live font and bitmap is registered, so that stale or
// foreign handles fail instead of crashing, and an object deleted while selected into a context
// lives on until it is deselected.
#pragma once

#include "gdi/Gdi.h"

namespace gdi {

struct ObjectEntry {
    int selections = 0; // contexts it is selected into
    bool deletePending = false;
    bool stock = false; // never freed
};

// Registers a new object; the registry frees it once it is deleted and no longer selected.
void RegisterObject(GdiObject* object, bool stock);
// The entry of a live object; nullptr for an unknown handle.
ObjectEntry* FindObject(GdiObject* object);
// A context selects or deselects the object; the last deselection frees a deleted object.
void RetainObject(GdiObject* object);
void ReleaseObject(GdiObject* object);

} // namespace gdi
