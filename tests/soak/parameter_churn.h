// The second thread's hostile parameter changes: it lists each module's parameters as a host
// does, makes changes of every kind (values out of range, NaN, odd text, pictures good and bad,
// instances recreated or destroyed with a big load queued) and hands them to the render thread
// through a queue, where they are applied between frames as a host serialises calls per instance.
#pragma once

#include "ffgl/abi.h"
#include "host/session/module.h"
#include "tests/soak/churn.h"
#include "tests/soak/rig_config.h"

#include <deque>
#include <mutex>

namespace tmzsoak {

struct Param {
    uint32_t index;
    uint32_t type;
    std::string name;
    int options;
};

inline std::vector<Param> listParams(const tmzhost::Module& module) {
    std::vector<Param> out;
    const uint32_t count = module.plugMain(ffgl::kGetNumParameters, 0u).UIntValue;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* name = static_cast<const char*>(module.plugMain(ffgl::kGetParameterName, i).PointerValue);
        const uint32_t type = module.plugMain(ffgl::kGetParameterType, i).UIntValue;
        const int options = type == ffgl::kTypeOption
                                ? int(module.plugMain(ffgl::kGetNumParameterElements, i).UIntValue)
                                : 2;
        out.push_back({i, type, name != nullptr ? name : "", options});
    }
    return out;
}

struct Change {
    enum Kind { Float, Text, Recreate, BigThenDestroy } kind = Float;
    int slot = 0;
    uint32_t param = 0;
    float value = 0.0f;
    std::string text;
};

class Producer {
public:
    Producer(const std::vector<Param>* params, const Pictures& pictures, unsigned seed)
        : params_{params[0], params[1]}, pictures_(pictures), rng_(seed) {}
    void start() {
        loop_.start([this] { run(); });
    }
    void stop() { loop_.stop(); }
    void takeAll(std::vector<Change>& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : queue_) out.push_back(std::move(c));
        queue_.clear();
    }
    // Lets the thread make `count` more changes.
    void allow(long count) { allowed_ += count; }
    std::atomic<uint64_t> produced{0};

private:
    void run() {
        while (loop_.running()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + rng_() % 1000));
            if (long(produced.load()) >= allowed_.load()) continue;
            Change c = make();
            // Sizes multiply into fill: at their limits (64 tiles, 24 rows, scale 6) a software
            // rasteriser needs seconds per frame, so most such values are followed by a plain one.
            const auto& params = params_[c.slot < kPerModule ? 0 : 1];
            Change back;
            const bool costly = c.kind == Change::Float && isCostly(params, c.param) && rng_() % 10 != 0;
            if (costly) back = Change{Change::Float, c.slot, c.param, 1.0f, {}};
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.size() < 2000) {
                queue_.push_back(std::move(c));
                if (costly) queue_.push_back(std::move(back));
                ++produced;
            }
        }
    }

    static bool isCostly(const std::vector<Param>& params, uint32_t index) {
        static const char* names[] = {"Tiles", "Rows", "Scale", "Scale X", "Scale Y", "Pop Scale"};
        for (const Param& p : params)
            if (p.index == index)
                for (const char* n : names)
                    if (p.name == n || p.name.find("L Size") != std::string::npos) return true;
        return false;
    }

    Change make() {
        Change c;
        c.slot = int(rng_() % kSlots);
        const uint32_t roll = rng_() % 1000;
        if (roll < 8) {
            c.kind = Change::Recreate;
            return c;
        }
        if (roll < 14) {
            c.kind = Change::BigThenDestroy;
            return c;
        }
        const auto& params = params_[c.slot < kPerModule ? 0 : 1];
        const Param& p = params[rng_() % params.size()];
        c.param = p.index;
        switch (p.type) {
            case ffgl::kTypeFile:
                c.kind = Change::Text;
                c.text = pictures_.pick(rng_);
                break;
            case ffgl::kTypeText:
                c.kind = Change::Text;
                c.text = hostileText(rng_);
                break;
            case ffgl::kTypeOption:
            case ffgl::kTypeBoolean:
            case ffgl::kTypeEvent:
                c.value = hostileIndex(rng_, p.options);
                break;
            default:
                c.value = hostileFloat(rng_);
                break;
        }
        return c;
    }

    std::vector<Param> params_[2];
    const Pictures& pictures_;
    std::mt19937 rng_;
    std::atomic<long> allowed_{0};
    std::mutex mutex_;
    std::deque<Change> queue_;
    LoopThread loop_;
};

}  // namespace tmzsoak
