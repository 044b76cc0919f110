/*
 * Keeps the program's resources in one process-wide map keyed by type and name strings, filled by
 * AfxResource constructors during static initialisation. The module handle is the map's address,
 * and HRSRC and HGLOBAL are both pointers to an entry, so FindResource, LoadResource, LockResource
 * and SizeofResource just pass that entry along.
 */
#include "platform/Resources.h"

#include <map>
#include <string>
#include <utility>

namespace {

struct ResourceEntry {
    const void* data;
    DWORD size;
};

// Integer names and types are kept as "#n", as resource compilers spell them.
std::string KeyOf(LPCTSTR name) {
    if (!IS_INTRESOURCE(name))
        return name;
    std::string key = "#";
    key += std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return key;
}

struct Module {
    std::map<std::pair<std::string, std::string>, ResourceEntry> resources;
};

Module& TheModule() {
    // A function-local static exists before any resource file's AfxResource registers into it,
    // whatever the order of static initialisation.
    static Module module;
    return module;
}

ResourceEntry* EntryOf(HINSTANCE hModule, void* handle) {
    if (hModule != AfxGetResourceHandle())
        return nullptr;
    return static_cast<ResourceEntry*>(handle);
}

} // namespace

AfxResource::AfxResource(LPCTSTR lpType, LPCTSTR lpName, const void* pData, DWORD nSize) {
    // try_emplace keeps the first registration of a type and name and ignores a duplicate.
    TheModule().resources.try_emplace({KeyOf(lpType), KeyOf(lpName)}, ResourceEntry{pData, nSize});
}

HINSTANCE AfxGetResourceHandle() {
    return reinterpret_cast<HINSTANCE>(&TheModule());
}

HRSRC FindResource(HINSTANCE hModule, LPCTSTR lpName, LPCTSTR lpType) {
    if (hModule != AfxGetResourceHandle() || lpName == nullptr || lpType == nullptr)
        return nullptr;
    auto& resources = TheModule().resources;
    auto found = resources.find({KeyOf(lpType), KeyOf(lpName)});
    return found == resources.end() ? nullptr : reinterpret_cast<HRSRC>(&found->second);
}

HGLOBAL LoadResource(HINSTANCE hModule, HRSRC hResInfo) {
    // Resources already are in memory, for good.
    return reinterpret_cast<HGLOBAL>(EntryOf(hModule, hResInfo));
}

LPVOID LockResource(HGLOBAL hResData) {
    if (hResData == nullptr)
        return nullptr;
    return const_cast<void*>(reinterpret_cast<ResourceEntry*>(hResData)->data);
}

DWORD SizeofResource(HINSTANCE hModule, HRSRC hResInfo) {
    const ResourceEntry* entry = EntryOf(hModule, hResInfo);
    return entry ? entry->size : 0;
}
