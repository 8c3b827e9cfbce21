#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

// A type others derive from, a final one derived from it and a final one
// beside them: a lookup by a final type must match the exact type only,
// one by an open type every type derived from it.
class Wheel : public Component {};
class SteeredWheel final : public Wheel {};
class Horn final : public Component {};

class GameObjectTest : public testing::PlatformFixture {};

// What each lookup finds on an object holding an open and a final component.
template <class T>
Component* Found(const GameObject& object) {
    return object.GetComponent<T>();
}

TEST_F(GameObjectTest, ComponentsAreFoundByTheirTypeOnTheObjectAndOnItsCopy) {
    GameObject& original = GameObject::Create("Car");
    Wheel& wheel = original.AddComponent<Wheel>();
    SteeredWheel& steered = original.AddComponent<SteeredWheel>();
    GameObject& copy = Instantiate(original);
    ASSERT_EQ(copy.components().size(), 2u);

    struct Case {
        const char* lookup;
        Component* (*find)(const GameObject&);
        int expected;  // index into the object's components, or -1 for none
    };
    const Case cases[] = {
        {"an open type: the first that is one", &Found<Wheel>, 0},
        {"a final type derived from it", &Found<SteeredWheel>, 1},
        {"a final type that is not there", &Found<Horn>, -1},
        {"the base of all", &Found<Component>, 0},
    };
    for (const GameObject* object : {&original, &copy}) {
        for (const Case& c : cases) {
            Component* expected = c.expected < 0 ? nullptr : object->components()[c.expected].get();
            EXPECT_EQ(c.find(*object), expected) << object->name() << ", " << c.lookup;
        }
    }
    EXPECT_EQ(original.GetComponent<const SteeredWheel>(), &steered);
    EXPECT_EQ(original.GetComponents<Wheel>(), (std::vector<Wheel*>{&wheel, &steered}));
    EXPECT_EQ(FindObjectOfType<SteeredWheel>(), &steered) << "the first in creation order";
    EXPECT_EQ(FindObjectsOfType<Horn>(), std::vector<Horn*>{});
}

TEST_F(GameObjectTest, ADestroyedComponentOfAFinalTypeIsNoLongerFound) {
    GameObject& object = GameObject::Create("Car");
    Horn& first = object.AddComponent<Horn>();
    Horn& second = object.AddComponent<Horn>();
    Destroy(&first);
    engine->RunFrame();
    EXPECT_EQ(object.GetComponent<Horn>(), &second);
    Destroy(&second);
    engine->RunFrame();
    EXPECT_EQ(object.GetComponent<Horn>(), nullptr);
}

}  // namespace
}  // namespace citydrive
