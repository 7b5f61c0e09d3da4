/*
 * Keeps one table from each registered object's address to its selection count and flags. Deleting
 * a selected object only marks it pending; the release that brings its count to zero then frees
 * it. Stock objects are never freed.
 */
#include "gdi/Objects.h"

#include <unordered_map>

namespace gdi {
namespace {

std::unordered_map<GdiObject*, ObjectEntry>& Objects() {
    // The map is never destroyed, so lookups made while static objects are torn down still find
    // it.
    static auto& objects = *new std::unordered_map<GdiObject*, ObjectEntry>();
    return objects;
}

void Destroy(GdiObject* object) {
    Objects().erase(object);
    delete object;
}

} // namespace

void RegisterObject(GdiObject* object, bool stock) {
    Objects()[object] = ObjectEntry{0, false, stock};
}

ObjectEntry* FindObject(GdiObject* object) {
    auto it = Objects().find(object);
    return it == Objects().end() ? nullptr : &it->second;
}

void RetainObject(GdiObject* object) {
    if (ObjectEntry* e = FindObject(object)) ++e->selections;
}

void ReleaseObject(GdiObject* object) {
    ObjectEntry* e = FindObject(object);
    if (!e) return;
    --e->selections;
    if (e->deletePending && e->selections <= 0 && !e->stock) Destroy(object);
}

BOOL DeleteObject(HGDIOBJ object) {
    ObjectEntry* e = FindObject(object);
    if (!e) return FALSE;
    if (e->stock) return TRUE;
    if (e->selections > 0) {
        e->deletePending = true;
        return TRUE;
    }
    Destroy(object);
    return TRUE;
}

} // namespace gdi
