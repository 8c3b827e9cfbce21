#include "platform/engine/Engine.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>

#include "platform/base/Log.h"
#include "platform/engine/SceneManager.h"

namespace citydrive {

namespace {
// Game time is summed from frame steps; without a little slack a wait of
// exactly 7 s at 1/60 s frames would end one frame late.
constexpr double kTimeSlack = 1e-9;
// A frame stands for at most this many fixed steps, so a long stall cannot
// make the physics spiral.
constexpr int kMaxFixedStepsPerFrame = 20;

void CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (int i = 0; i < root.transform().childCount(); ++i) {
        CollectSubtree(root.transform().GetChild(i).gameObject(), out);
    }
}

// A list of objects for one walk of a subtree, taken from lists kept
// between walks: a level's start and end walk thousands of subtrees. A
// callback during a walk may start another walk, which takes the next list.
class WalkList {
  public:
    WalkList() {
        auto& lists = Lists();
        if (inUse == lists.size()) {
            lists.push_back(std::make_unique<std::vector<GameObject*>>());
        }
        list_ = lists[inUse++].get();
        list_->clear();
    }
    ~WalkList() { --inUse; }
    WalkList(const WalkList&) = delete;
    WalkList& operator=(const WalkList&) = delete;

    std::vector<GameObject*>& operator*() { return *list_; }

  private:
    static std::vector<std::unique_ptr<std::vector<GameObject*>>>& Lists() {
        // Never destroyed: an engine may end while the program's statics do.
        static auto* lists = new std::vector<std::unique_ptr<std::vector<GameObject*>>>();
        return *lists;
    }
    static inline std::size_t inUse = 0;
    std::vector<GameObject*>* list_;
};

// Objects of the subtree that are active in the hierarchy, parents first.
void CollectActive(GameObject& root, std::vector<GameObject*>& out) {
    if (!root.activeSelf()) {
        return;
    }
    out.push_back(&root);
    for (int i = 0; i < root.transform().childCount(); ++i) {
        CollectActive(root.transform().GetChild(i).gameObject(), out);
    }
}
}  // namespace

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)),
      active_(std::make_unique<Scene>("Untitled", -1)),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {
    if (current_ != nullptr) {
        throw std::logic_error("only one engine may exist at a time");
    }
    current_ = this;
}

Engine::~Engine() {
    UnloadActiveScene();
    const auto survivors = persistent_->roots_;
    for (const auto& root : survivors) {
        DestroyNow(*root);
    }
    CarryOutDestroys();
    scheduler_.Clear();
    FreeDestroyed();
    for (auto& pass : passes_) {
        pass.Clear();
    }
    components_.clear();
    // What the last frame and the destroy callbacks wrote is saved too.
    RunHooks(endOfFrameHooks_);
    current_ = nullptr;
}

void Engine::NoEngineRunning() { throw std::logic_error("no engine is running"); }

template <void (Component::*callback)()>
void Engine::RunPass(PassKind pass) {
    // What is added during the pass first runs in the next one.
    passes_[pass].Run(lastOrder_ + 1, [](Component& component) { (component.*callback)(); });
}

// The recipe of a frame. The order matters:
//  1. Start for what became active since the last frame, so every component
//     has started before anything of this frame touches it.
//  2. Fixed steps due: FixedUpdate, then the fixed-step hooks (the physics
//     step, then the trigger events collected during it).
//  3. Update, then delayed calls and timed sequences, which therefore see
//     this frame's updates; then LateUpdate.
//  4. The pump hooks: HTTP continuations, pumped once a frame on this thread.
//  5. The end of the frame: requested destroys, a requested scene load, then
//     the end-of-frame hooks (the preference store's flush). Changing the set of live objects
//     only here means no pass ever walks a list that is being freed.
void Engine::RunFrame() {
    RunHooks(beginFrameHooks_);
    unscaledDeltaTime_ = clock_->NextFrameDelta();
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    unscaledTime_ += unscaledDeltaTime_;
    time_ += deltaTime_;
    ++frameCount_;

    RunStarts();

    fixedAccumulator_ += deltaTime_;
    int steps = 0;
    while (fixedAccumulator_ + kTimeSlack >= fixedDeltaTime_ && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= fixedDeltaTime_;
        ++steps;
        RunFixedStep();
    }
    if (steps == kMaxFixedStepsPerFrame) {
        fixedAccumulator_ = 0;
    }

    RunPass<&Component::Update>(kUpdatePass);
    scheduler_.RunDueCalls(SchedulerNow());
    scheduler_.RunRoutines(SchedulerNow());
    RunPass<&Component::LateUpdate>(kLateUpdatePass);
    RunHooks(pumpHooks_);
    EndOfFrame();
}

void Engine::RunFor(double seconds) {
    const double until = unscaledTime_ + seconds - kTimeSlack;
    while (unscaledTime_ < until) {
        RunFrame();
    }
}

bool Engine::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
    const double until = unscaledTime_ + maxSeconds;
    while (!condition()) {
        if (unscaledTime_ >= until) {
            return false;
        }
        RunFrame();
    }
    return true;
}

// --- registry and lifecycle delivery -------------------------------------

void Engine::Register(const std::shared_ptr<Component>& component) {
    component->order_ = ++lastOrder_;
    ++structureVersion_;
    components_.push_back(component);
}

void Engine::SyncPasses(Component& component) {
    std::uint8_t wanted = 0;
    if (component.enableDelivered_ && !component.destroyed_) {
        wanted = static_cast<std::uint8_t>(component.started_
                                               ? component.updateCallbacks_ & ~(1u << kStartPass)
                                               : 1u << kStartPass);
    }
    const std::uint8_t changed = wanted ^ component.inPasses_;
    if (changed == 0) {
        return;
    }
    // Only the passes whose bit changed, lowest first.
    for (unsigned rest = changed; rest != 0; rest &= rest - 1) {
        const int pass = std::countr_zero(rest);
        if ((wanted >> pass & 1u) != 0) {
            passes_[pass].Insert(component);
        } else {
            passes_[pass].Remove(component);
        }
    }
    component.inPasses_ = wanted;
}

void Engine::MarkDestroyed(Component& component) {
    component.destroyed_ = true;
    ++structureVersion_;
    SyncPasses(component);
}

void Engine::EnableComponent(Component& component) {
    if (component.destroyed_) {
        return;
    }
    if (!component.awoken_) {
        component.awoken_ = true;
        component.Awake();
    }
    // Awake may have disabled, deactivated or destroyed what it woke.
    if (component.enabled_ && !component.enableDelivered_ && !component.destroyed_ &&
        component.gameObject().activeInHierarchy()) {
        component.enableDelivered_ = true;
        SyncPasses(component);
        component.OnEnable();
    }
}

void Engine::DisableComponent(Component& component) {
    if (!component.enableDelivered_) {
        return;
    }
    component.enableDelivered_ = false;
    SyncPasses(component);
    component.OnDisable();
}

void Engine::DeliverActivation(GameObject& root) {
    if (deferDepth_ > 0) {
        return;
    }
    DeliverActivationNow(root);
}

void Engine::DeliverActivationNow(GameObject& root) {
    WalkList walk;
    std::vector<GameObject*>& objects = *walk;
    CollectActive(root, objects);
    for (GameObject* object : objects) {
        if (object->destroyed_ || !object->activeInHierarchy()) {
            continue;
        }
        // careful: Awake may add components, which moves the list; those are
        // woken by Attach. None leaves it before the end of the frame.
        const std::size_t count = object->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            EnableComponent(*object->components_[i]);
        }
    }
}

void Engine::DeliverDeactivation(GameObject& root) {
    // The root has just gone inactive; below it, what was active with it.
    WalkList walk;
    std::vector<GameObject*>& objects = *walk;
    objects.push_back(&root);
    for (int i = 0; i < root.transform().childCount(); ++i) {
        CollectActive(root.transform().GetChild(i).gameObject(), objects);
    }
    for (GameObject* object : objects) {
        const std::size_t count = object->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component& component = *object->components_[i];
            DisableComponent(component);
            scheduler_.Stop(component, std::nullopt);
        }
    }
}

// --- passes ----------------------------------------------------------------

void Engine::RunStarts() {
    passes_[kStartPass].Run(lastOrder_ + 1, [this](Component& component) {
        component.started_ = true;
        SyncPasses(component);
        component.Start();
    });
}

void Engine::RunFixedStep() {
    inFixedStep_ = true;
    RunPass<&Component::FixedUpdate>(kFixedUpdatePass);
    RunHooks(fixedStepHooks_);
    inFixedStep_ = false;
}

void Engine::RunHooks(const HookList& hooks) {
    // careful: a hook may register another; it runs in this pass too.
    for (std::size_t i = 0; i < hooks.size(); ++i) {
        (*hooks[i])();
    }
}

// --- end of frame ------------------------------------------------------------

void Engine::EndOfFrame() {
    CarryOutDestroys();
    if (pendingLoad_ >= 0) {
        const int index = std::exchange(pendingLoad_, -1);
        UnloadActiveScene();
        BuildScene(index);
        CarryOutDestroys();
    }
    FreeDestroyed();
    RunHooks(endOfFrameHooks_);
}

void Engine::Destroy(GameObject& object) {
    if (object.destroyRequested_ || object.destroyed_) {
        return;
    }
    object.destroyRequested_ = true;
    pendingDestroyObjects_.push_back(&object);
}

void Engine::Destroy(Component& component) {
    if (component.destroyRequested_ || component.destroyed_) {
        return;
    }
    component.destroyRequested_ = true;
    pendingDestroyComponents_.push_back(&component);
}

void Engine::CarryOutDestroys() {
    // A destroy callback may request more destroys; go on until none is left.
    while (!pendingDestroyObjects_.empty() || !pendingDestroyComponents_.empty()) {
        auto components = std::exchange(pendingDestroyComponents_, {});
        for (Component* component : components) {
            if (!component->destroyed_) {
                DestroyComponentNow(*component);
            }
        }
        auto objects = std::exchange(pendingDestroyObjects_, {});
        for (GameObject* object : objects) {
            if (!object->destroyed_) {
                DestroyNow(*object);
            }
        }
    }
}

void Engine::DestroyNow(GameObject& object) {
    WalkList walk;
    std::vector<GameObject*>& subtree = *walk;
    CollectSubtree(object, subtree);
    // careful: a callback may add components, which moves an object's list;
    // those are not called. None leaves it before the end of the frame.
    for (GameObject* each : subtree) {
        const std::size_t count = each->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            DisableComponent(*each->components_[i]);
        }
    }
    for (GameObject* each : subtree) {
        const std::size_t count = each->components_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Component& component = *each->components_[i];
            if (component.awoken_ && !component.destroyed_) {
                component.OnDestroy();
            }
        }
    }
    for (GameObject* each : subtree) {
        each->destroyed_ = true;
        for (const auto& component : each->components_) {
            MarkDestroyed(*component);
            scheduler_.Stop(*component, std::nullopt);
        }
    }
    auto& siblings = Transform::SiblingsOf(object);
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&](const auto& p) { return p.get() == &object; });
    if (it != siblings.end()) {
        graveyard_.push_back(*it);
        siblings.erase(it);
    }
    anyDestroyed_ = true;
}

void Engine::DestroyComponentNow(Component& component) {
    DisableComponent(component);
    if (component.awoken_) {
        component.OnDestroy();
    }
    MarkDestroyed(component);
    scheduler_.Stop(component, std::nullopt);
    auto& list = component.owner_->components_;
    std::erase_if(list, [&](const auto& p) { return p.get() == &component; });
    anyDestroyed_ = true;
}

void Engine::FreeDestroyed() {
    if (!anyDestroyed_) {
        return;
    }
    anyDestroyed_ = false;
    scheduler_.ForgetDestroyed();
    std::erase_if(components_, [](const auto& c) { return c->destroyed_; });
    graveyard_.clear();
}

// --- scenes ------------------------------------------------------------------

void Engine::RequestLoad(int buildIndex) { pendingLoad_ = buildIndex; }

void Engine::LoadNow(int buildIndex) {
    UnloadActiveScene();
    BuildScene(buildIndex);
    CarryOutDestroys();
    FreeDestroyed();
}

void Engine::UnloadActiveScene() {
    const auto roots = active_->roots_;
    for (const auto& root : roots) {
        if (!root->destroyed_) {
            DestroyNow(*root);
        }
    }
    CarryOutDestroys();
}

void Engine::BuildScene(int buildIndex) {
    const SceneManager::Builder* builder = SceneManager::FindBuilder(buildIndex);
    // The old scene's objects stay in the graveyard until FreeDestroyed.
    auto old = std::exchange(active_,
                             std::make_unique<Scene>(SceneManager::NameOf(buildIndex), buildIndex));
    for (auto& root : old->roots_) {
        graveyard_.push_back(root);
    }
    if (builder == nullptr) {
        Log().error("no scene with build index {}", buildIndex);
        return;
    }
    // Awake and OnEnable wait until the whole scene is built, so that the
    // builder can wire references first.
    {
        DeferActivation defer(*this, active_.get());
        (*builder)(*active_);
    }
    const auto roots = active_->roots_;
    for (const auto& root : roots) {
        DeliverActivation(*root);
    }
    sceneLoaded_.Invoke(*active_);
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    GameObject* root = &object;
    while (root->transform().parent() != nullptr) {
        root = &root->transform().parent()->gameObject();
    }
    if (root != &object) {
        Log().warn("DontDestroyOnLoad: \"{}\" is not a root; keeping its root \"{}\"",
                   object.name(), root->name());
    }
    root->surviveLoads_ = true;
    if (root->scene_ == persistent_.get()) {
        return;
    }
    auto& from = root->scene_->roots_;
    auto it =
        std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == root; });
    if (it == from.end()) {
        return;
    }
    persistent_->roots_.push_back(*it);
    from.erase(it);
    root->SetSceneRecursive(persistent_.get());
}

std::vector<Scene*> Engine::loadedScenes() const { return {active_.get(), persistent_.get()}; }

// --- copies ----------------------------------------------------------------

namespace {
GameObject& CopyTree(const GameObject& original, GameObject* parent, ReferenceMap& map,
                     std::vector<Component*>& copies, bool isRoot) {
    GameObject& copy =
        GameObject::Create(isRoot ? original.name() + "(Clone)" : original.name(), parent);
    map.Add(&original, &copy);
    copy.SetTag(original.tag());
    copy.transform().SetLocalPosition(original.transform().localPosition());
    copy.transform().SetLocalEulerAngles(original.transform().localEulerAngles());
    copy.transform().SetLocalScale(original.transform().localScale());
    copy.transform().anchoredPosition = original.transform().anchoredPosition;
    copy.SetActive(original.activeSelf());
    for (const auto& component : original.components()) {
        if (component->IsDestroyed()) {
            continue;
        }
        Component* made = copy.CloneComponent(*component);
        if (made != nullptr) {
            map.Add(component.get(), made);
            copies.push_back(made);
        }
    }
    for (int i = 0; i < original.transform().childCount(); ++i) {
        CopyTree(original.transform().GetChild(i).gameObject(), &copy, map, copies, false);
    }
    return copy;
}
}  // namespace

GameObject& Engine::Instantiate(const GameObject& original, GameObject* parent) {
    ReferenceMap map;
    std::vector<Component*> copies;
    GameObject* copy = nullptr;
    {
        DeferActivation defer(*this, building_);
        copy = &CopyTree(original, parent, map, copies, true);
        for (Component* component : copies) {
            component->RemapReferences(map);
        }
    }
    DeliverActivation(*copy);
    return *copy;
}

}  // namespace citydrive
