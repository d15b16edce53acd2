/*
 * Loads a module with dlopen, resolving plugMain, which is required, and SetLogCallback, which is
 * optional. The handle stays open for the Module's lifetime and is closed by the destructor.
 */
#include "host/session/module.h"

#include <dlfcn.h>

namespace tmzhost {

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::string file = path;
    // dlopen searches the library path for a name without a slash, so "fx.so" becomes "./fx.so"
    // and is loaded from the current directory.
    if (file.find('/') == std::string::npos) file = "./" + file;
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than mid-render;
    // RTLD_LOCAL keeps the module's symbols away from libraries loaded later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot load module";
        return nullptr;
    }
    auto main = reinterpret_cast<ffgl::PlugMainFunction>(dlsym(handle, "plugMain"));
    if (main == nullptr) {
        error = "module has no plugMain: " + path;
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module());
    module->handle_ = handle;
    module->main_ = main;
    // Null when the module does not export it; setLogCallback then does nothing.
    module->setLog_ = reinterpret_cast<ffgl::SetLogCallbackFunction>(dlsym(handle, "SetLogCallback"));
    module->path_ = path;
    return module;
}

Module::~Module() {
    if (handle_ != nullptr) dlclose(handle_);
}

ffgl::FFMixed Module::plugMain(uint32_t code, ffgl::FFMixed input, void* instance) const {
    return main_(code, input, instance);
}

void Module::setLogCallback(ffgl::LogCallback callback) const {
    if (setLog_ != nullptr) setLog_(callback);
}

std::string moduleFileName(const std::string& baseName) { return baseName + ".so"; }

}  // namespace tmzhost
