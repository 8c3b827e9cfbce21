/*
 * Maps build indexes to scene names and builders, and passes load requests on to the engine. Both
 * LoadScene overloads look in the registry first, so an unknown scene is logged and never reaches
 * the engine. The registry is created on first use, which lets scenes register during static
 * initialization.
 */
#include "platform/engine/SceneManager.h"

#include <map>

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"

namespace citydrive {

namespace {
struct Entry {
    std::vector<std::string> names;
    SceneManager::Builder builder;
};
std::map<int, Entry>& Registry() {
    static std::map<int, Entry> registry;
    return registry;
}
}  // namespace

void SceneManager::Register(int buildIndex, std::vector<std::string> names, Builder builder) {
    // Registering an index again replaces both its names and its builder.
    Registry()[buildIndex] = Entry{std::move(names), std::move(builder)};
}

void SceneManager::ClearRegistry() { Registry().clear(); }

void SceneManager::LoadScene(int buildIndex) {
    if (FindBuilder(buildIndex) == nullptr) {
        Log().error("scene load refused: no scene with build index {}", buildIndex);
        return;
    }
    Engine::Current().RequestLoad(buildIndex);
}

void SceneManager::LoadScene(std::string_view name) {
    const int index = IndexOf(name);
    if (index < 0) {
        Log().error("scene load refused: no scene named \"{}\"", name);
        return;
    }
    Engine::Current().RequestLoad(index);
}

Scene& SceneManager::GetActiveScene() { return Engine::Current().activeScene(); }

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(Registry().size()); }

const SceneManager::Builder* SceneManager::FindBuilder(int buildIndex) {
    auto it = Registry().find(buildIndex);
    // The pointer leads into the map: adding other scenes leaves it valid, ClearRegistry does not.
    return it == Registry().end() ? nullptr : &it->second.builder;
}

std::string SceneManager::NameOf(int buildIndex) {
    auto it = Registry().find(buildIndex);
    if (it == Registry().end() || it->second.names.empty()) {
        // Index 4 gives "Scene4", whether it is unregistered or has no names; IndexOf does not
        // know this made-up name.
        return "Scene" + std::to_string(buildIndex);
    }
    return it->second.names.front();
}

int SceneManager::IndexOf(std::string_view name) {
    // The map is walked in ascending index order, so of two scenes sharing a name the lower index
    // wins.
    for (const auto& [index, entry] : Registry()) {
        for (const auto& candidate : entry.names) {
            if (candidate == name) {
                return index;
            }
        }
    }
    return -1;
}

}  // namespace citydrive
