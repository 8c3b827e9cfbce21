#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace citydrive {

class Scene;

// The build's scenes: each a builder function registered under a build index
// and any number of names. Loading only records the request; the engine
// replaces the scene at the end of the frame.
class SceneManager {
  public:
    using Builder = std::function<void(Scene&)>;

    static void Register(int buildIndex, std::vector<std::string> names, Builder builder);
    static void ClearRegistry();

    static void LoadScene(int buildIndex);
    static void LoadScene(std::string_view name);
    static Scene& GetActiveScene();
    static int sceneCountInBuildSettings();

    // For the engine: the registered builder and the scene's first name.
    static const Builder* FindBuilder(int buildIndex);
    static std::string NameOf(int buildIndex);
    static int IndexOf(std::string_view name);
};

}  // namespace citydrive
