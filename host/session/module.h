// A plugin module loaded the way a real FFGL host loads it: only the two exported functions
// are looked up, and every operation goes through plugMain.
#pragma once

#include "ffgl/abi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tmzhost {

class Module {
public:
    // Loads the module file; on failure returns null and says why in `error`.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    ~Module();  // unloads the module (the caller deinitialises first if it wants to)

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;
    ffgl::FFMixed plugMain(uint32_t code, uint32_t input, void* instance = nullptr) const {
        return plugMain(code, ffgl::fromUInt(input), instance);
    }
    ffgl::FFMixed plugMain(uint32_t code, const void* input, void* instance = nullptr) const {
        return plugMain(code, ffgl::fromPointer(input), instance);
    }
    bool hasSetLogCallback() const { return setLog_ != nullptr; }
    void setLogCallback(ffgl::LogCallback callback) const;
    const std::string& path() const { return path_; }

private:
    Module() = default;
    void* handle_ = nullptr;
    ffgl::PlugMainFunction main_ = nullptr;
    ffgl::SetLogCallbackFunction setLog_ = nullptr;
    std::string path_;
};

// A pointer answer that is no answer: null, or FF_FAIL in the pointer's bits.
inline bool isFailPointer(const ffgl::FFMixed& m) {
    const auto bits = reinterpret_cast<uintptr_t>(m.PointerValue);
    return bits == 0 || bits == ffgl::kFail;
}

// The platform's module file name for a module base name ("logotrain_fx" -> "logotrain_fx.so").
std::string moduleFileName(const std::string& baseName);

}  // namespace tmzhost
