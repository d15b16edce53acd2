/*
 * Loads a module on Windows: the UTF-8 path is widened for LoadLibraryW, plugMain is required and
 * SetLogCallback optional through GetProcAddress, and FreeLibrary unloads it with the Module.
 */
#include "host/session/module.h"

#include <windows.h>

namespace tmzhost {

namespace {
// The first call measures the UTF-16 length and the second fills the string. An empty input
// returns early, because a zero-length input makes MultiByteToWideChar fail.
std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}
}  // namespace

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    // Unlike the POSIX loader, a bare name goes through Windows' own DLL search order instead of
    // being forced into the current directory.
    HMODULE handle = LoadLibraryW(widen(path).c_str());
    if (handle == nullptr) {
        // Only the numeric system error code is reported.
        error = "LoadLibrary failure. Error: " + std::to_string(GetLastError());
        return nullptr;
    }
    // Converted through void* because GetProcAddress returns a generic procedure pointer type.
    auto main = reinterpret_cast<ffgl::PlugMainFunction>(
        reinterpret_cast<void*>(GetProcAddress(handle, "plugMain")));
    if (main == nullptr) {
        error = "module has no plugMain: " + path;
        FreeLibrary(handle);
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module());
    module->handle_ = handle;
    module->main_ = main;
    // Null when not exported, which setLogCallback tolerates.
    module->setLog_ = reinterpret_cast<ffgl::SetLogCallbackFunction>(
        reinterpret_cast<void*>(GetProcAddress(handle, "SetLogCallback")));
    module->path_ = path;
    return module;
}

Module::~Module() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

ffgl::FFMixed Module::plugMain(uint32_t code, ffgl::FFMixed input, void* instance) const {
    return main_(code, input, instance);
}

void Module::setLogCallback(ffgl::LogCallback callback) const {
    if (setLog_ != nullptr) setLog_(callback);
}

std::string moduleFileName(const std::string& baseName) { return baseName + ".dll"; }

}  // namespace tmzhost
