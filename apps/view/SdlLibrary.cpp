/*
 * Opens the SDL libraries at run time and fills one table of function pointers on the first call
 * of Sdl(), taking each pointer from the library its macro list belongs to.
 */
#include "view/SdlLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace citydrive::view {

namespace {
void* Open(const char* file) {
    // Never closed: the libraries keep threads and atexit handlers of their own.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may give null, which must not be appended to a string, hence the fallback text.
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot open ") + file + ": " +
                                 (why != nullptr ? why : "unknown error"));
    }
    return library;
}

template <class Function>
void Bind(void* library, const char* name, Function& function) {
    // dlsym gives an untyped address; the cast takes its type from the member, which SdlLibrary
    // declares from the SDL header's own declaration.
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        throw std::runtime_error(std::string("the window's library lacks ") + name);
    }
}

SdlLibrary Load() {
    SdlLibrary sdl;
    void* core = Open("libSDL2-2.0.so.0");
    void* ttf = Open("libSDL2_ttf-2.0.so.0");
    void* image = Open("libSDL2_image-2.0.so.0");
// The same list declares the members, so a name added there is bound here too.
#define CITYDRIVE_SDL_BIND(name) Bind(core, #name, sdl.name);
    CITYDRIVE_SDL_FUNCTIONS(CITYDRIVE_SDL_BIND)
#undef CITYDRIVE_SDL_BIND
#define CITYDRIVE_SDL_BIND(name) Bind(ttf, #name, sdl.name);
    CITYDRIVE_TTF_FUNCTIONS(CITYDRIVE_SDL_BIND)
#undef CITYDRIVE_SDL_BIND
#define CITYDRIVE_SDL_BIND(name) Bind(image, #name, sdl.name);
    CITYDRIVE_IMG_FUNCTIONS(CITYDRIVE_SDL_BIND)
#undef CITYDRIVE_SDL_BIND
    return sdl;
}
}  // namespace

const SdlLibrary& Sdl() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static const SdlLibrary library = Load();
    return library;
}

}  // namespace citydrive::view
