#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Clock.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PassList.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"

namespace citydrive {

// The frame loop and the owner of every loaded scene. One engine exists at
// a time; it is reached through Engine::Current(). Everything runs on the
// thread that calls RunFrame.
class Engine {
  public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<SimulatedClock>());
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // Read by every mover every step: in the header, with the refusal out of line.
    static Engine& Current() {
        if (current_ == nullptr) {
            NoEngineRunning();
        }
        return *current_;
    }
    static Engine* TryCurrent() { return current_; }

    // One frame; the order of its passes is written out in the definition.
    void RunFrame();
    // Runs frames until `gameSeconds` of unscaled time have passed.
    void RunFor(double seconds);
    // Runs frames until the condition holds (checked after each frame) or
    // `maxSeconds` of unscaled time have passed. Returns the condition.
    bool RunUntil(const std::function<bool()>& condition, double maxSeconds);

    // Time, as the game reads it through Time.
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    double fixedDeltaTime() const { return fixedDeltaTime_; }
    double timeScale() const { return timeScale_; }
    void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
    std::uint64_t frameCount() const { return frameCount_; }

    // Scenes. A load is a request carried out at the end of the frame.
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    void RequestLoad(int buildIndex);
    bool LoadPending() const { return pendingLoad_ >= 0; }
    // Loads a scene at once; for the runner before the first frame and for
    // tests. Never call it from a component.
    void LoadNow(int buildIndex);
    // Moves a root object into the scene that survives loads.
    void DontDestroyOnLoad(GameObject& object);

    // Deferred destruction: carried out at the end of the frame.
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);

    // The first live component of type T in creation order; only in active
    // objects unless asked. Active objects are found by walking the scenes'
    // trees, which skips an inactive subtree at its top.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        std::uint64_t foundOrder = UINT64_MAX;
        VisitLiveComponents(includeInactive, [&](Component& component) {
            if (component.order_ < foundOrder) {
                if (auto* match = component.As<T>()) {
                    found = match;
                    foundOrder = component.order_;
                }
            }
        });
        return found;
    }
    // Every such component, in creation order.
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<std::pair<std::uint64_t, T*>> matches;
        VisitLiveComponents(includeInactive, [&](Component& component) {
            if (auto* match = component.As<T>()) {
                matches.emplace_back(component.order_, match);
            }
        });
        std::sort(matches.begin(), matches.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<T*> out;
        out.reserve(matches.size());
        for (const auto& match : matches) {
            out.push_back(match.second);
        }
        return out;
    }
    std::vector<Scene*> loadedScenes() const;

    // Changes whenever a component is added or destroyed or an object moves
    // in the hierarchy: what a component found by walking its parents is
    // still right while this stays the same.
    std::uint64_t structureVersion() const { return structureVersion_; }
    // Delayed calls and routines of every component.
    Scheduler& scheduler() { return scheduler_; }

    // Hooks of the services the frame paces itself by (before the clock
    // advances), pumps (after the updates) and flushes at its end. Whoever
    // builds the engine registers them, once.
    void AddBeginFrameHook(std::function<void()> hook) {
        AddHook(beginFrameHooks_, std::move(hook));
    }
    void AddPumpHook(std::function<void()> hook) { AddHook(pumpHooks_, std::move(hook)); }
    // Runs in every fixed step after the FixedUpdate pass (the physics step).
    void AddFixedStepHook(std::function<void()> hook) { AddHook(fixedStepHooks_, std::move(hook)); }
    // Keeps a service alive as long as the engine, past its last object.
    void KeepService(std::shared_ptr<void> service) { services_.push_back(std::move(service)); }
    void AddEndOfFrameHook(std::function<void()> hook) {
        AddHook(endOfFrameHooks_, std::move(hook));
    }

    // Asked for by the game's quit operation; the runner stops its loop.
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // Fired after a scene is built and woken (the transcript listens).
    EventHook<Scene&>& sceneLoaded() { return sceneLoaded_; }

    // The builder of the scene being built, if one is running.
    Scene* sceneBeingBuilt() const { return building_; }

  private:
    friend class Component;
    friend class GameObject;
    friend class Transform;

    // Holds back Awake and OnEnable while a builder or a copy runs (even if
    // it throws), naming the scene being built meanwhile.
    class DeferActivation {
      public:
        DeferActivation(Engine& engine, Scene* building)
            : engine_(engine), previous_(std::exchange(engine.building_, building)) {
            ++engine_.deferDepth_;
        }
        ~DeferActivation() {
            --engine_.deferDepth_;
            engine_.building_ = previous_;
        }
        DeferActivation(const DeferActivation&) = delete;
        DeferActivation& operator=(const DeferActivation&) = delete;

      private:
        Engine& engine_;
        Scene* previous_;
    };

    // Registry of components, filled by GameObject::Attach.
    void Register(const std::shared_ptr<Component>& component);
    // Delivers Awake and OnEnable to what in the subtree is active and has
    // not had them yet, unless a builder or a copy is still running.
    void DeliverActivation(GameObject& root);
    void DeliverActivationNow(GameObject& root);
    void DeliverDeactivation(GameObject& root);
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);

    // Puts the component into the pass lists it now belongs to and takes it
    // out of the others; called wherever its enabled, started or destroyed
    // state changes.
    void SyncPasses(Component& component);
    void MarkDestroyed(Component& component);

    // Calls `visit` on every component not destroyed, of every object or of
    // the active ones only.
    template <class Visit>
    void VisitLiveComponents(bool includeInactive, Visit&& visit) const {
        auto each = [&](const GameObject& object) {
            for (const auto& component : object.components_) {
                if (!component->destroyed_) {
                    visit(*component);
                }
            }
        };
        if (includeInactive) {
            for (const auto& component : components_) {
                if (!component->destroyed_) {
                    visit(*component);
                }
            }
            return;
        }
        auto walk = [&](auto& self, const GameObject& object) -> void {
            if (!object.activeSelf_ || object.destroyed_) {
                return;
            }
            each(object);
            for (const auto& child : object.transform_.children_) {
                self(self, *child);
            }
        };
        for (const Scene* scene : {active_.get(), persistent_.get()}) {
            for (const auto& root : scene->roots_) {
                walk(walk, *root);
            }
        }
    }

    void RunStarts();
    void RunFixedStep();
    // Calls `callback` on every started, active and enabled component that
    // has it and existed when the pass began.
    // The callback is a template argument, so each pass makes a plain
    // virtual call of it.
    template <void (Component::*callback)()>
    void RunPass(PassKind pass);
    // A list of hooks: a hook may add another while the list runs, and each
    // hook is held on its own, so adding one leaves the running one where it
    // is. A vector's size and index cost a load where a deque's cost a sum.
    using HookList = std::vector<std::unique_ptr<std::function<void()>>>;
    static void AddHook(HookList& hooks, std::function<void()> hook) {
        hooks.push_back(std::make_unique<std::function<void()>>(std::move(hook)));
    }
    static void RunHooks(const HookList& hooks);
    void EndOfFrame();
    void CarryOutDestroys();
    void DestroyNow(GameObject& object);
    void DestroyComponentNow(Component& component);
    void FreeDestroyed();
    void BuildScene(int buildIndex);
    void UnloadActiveScene();

    [[noreturn]] static void NoEngineRunning();
    static inline Engine* current_ = nullptr;

    Scheduler::Now SchedulerNow() const { return {time_, unscaledTime_, frameCount_}; }

    // First, so it is released last: objects leave their services as they go.
    std::vector<std::shared_ptr<void>> services_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    Scene* building_ = nullptr;
    int deferDepth_ = 0;
    int pendingLoad_ = -1;
    bool quitRequested_ = false;

    std::vector<std::shared_ptr<Component>> components_;
    std::uint64_t lastOrder_ = 0;
    std::uint64_t structureVersion_ = 1;
    PassList passes_[kPassCount];
    std::vector<GameObject*> pendingDestroyObjects_;
    std::vector<Component*> pendingDestroyComponents_;
    std::vector<std::shared_ptr<GameObject>> graveyard_;
    bool anyDestroyed_ = false;

    Scheduler scheduler_;

    EventHook<Scene&> sceneLoaded_;
    HookList beginFrameHooks_;
    HookList fixedStepHooks_;
    HookList pumpHooks_;
    HookList endOfFrameHooks_;

    double time_ = 0;
    double unscaledTime_ = 0;
    double deltaTime_ = 0;
    double unscaledDeltaTime_ = 0;
    double fixedDeltaTime_ = 0.02;
    double fixedAccumulator_ = 0;
    double timeScale_ = 1;
    bool inFixedStep_ = false;
    std::uint64_t frameCount_ = 0;
};

// Engine-wide shorthands for the calls game code makes most.
inline void Destroy(GameObject* object) {
    if (object != nullptr) {
        Engine::Current().Destroy(*object);
    }
}
inline void Destroy(Component* component) {
    if (component != nullptr) {
        Engine::Current().Destroy(*component);
    }
}
inline GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr) {
    return Engine::Current().Instantiate(original, parent);
}
inline void DontDestroyOnLoad(GameObject& object) { Engine::Current().DontDestroyOnLoad(object); }
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return Engine::Current().FindObjectOfType<T>(includeInactive);
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return Engine::Current().FindObjectsOfType<T>(includeInactive);
}

}  // namespace citydrive
