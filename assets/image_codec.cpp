// The project's only stb_image implementation. Every allocation of the decoder goes through a
// per-decode arena that enforces the budget and frees whatever a failed decode left behind; a
// decoder assert jumps back out of the decode instead of aborting the host.
#include "assets/image_codec.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace tmz {
namespace codec {
namespace detail {
void* stbMalloc(size_t size);
void* stbRealloc(void* pointer, size_t size);
void stbFree(void* pointer);
void stbAssertFailed();
}  // namespace detail
}  // namespace codec
}  // namespace tmz

#define STBI_MALLOC(size) ::tmz::codec::detail::stbMalloc(size)
#define STBI_REALLOC(pointer, size) ::tmz::codec::detail::stbRealloc(pointer, size)
#define STBI_FREE(pointer) ::tmz::codec::detail::stbFree(pointer)
#define STBI_ASSERT(condition) ((condition) ? (void)0 : ::tmz::codec::detail::stbAssertFailed())
#define STBI_MAX_DIMENSIONS (1 << 16)
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_PSD
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>  // the build tree's patched copy (assets/stb/stb_image.patch)

static_assert(STBI_MAX_DIMENSIONS == tmz::kImageMaxDimension, "one dimension cap");

namespace tmz {
namespace codec {
namespace {

struct Arena;

// Header in front of every decoder allocation; 32 bytes keep the payload 16-byte aligned.
struct Block {
    Block* prev;
    Block* next;
    Arena* owner;  // null once handed out of the decode
    size_t size;
};
static_assert(sizeof(Block) % 16 == 0, "payload alignment");

struct Arena {
    uint64_t budget = 0;
    uint64_t used = 0;
    uint64_t peak = 0;
    Block* head = nullptr;
    std::jmp_buf* escape = nullptr;

    void link(Block* block) {
        block->owner = this;
        block->prev = nullptr;
        block->next = head;
        if (head != nullptr) head->prev = block;
        head = block;
        used += block->size;
        peak = std::max(peak, used);
    }
    void unlink(Block* block) {
        if (block->prev != nullptr) block->prev->next = block->next;
        else head = block->next;
        if (block->next != nullptr) block->next->prev = block->prev;
        used -= block->size;
        block->owner = nullptr;
        block->prev = block->next = nullptr;
    }
    void freeAll() {
        while (head != nullptr) {
            Block* block = head;
            unlink(block);
            std::free(block);
        }
    }
    ~Arena() { freeAll(); }
};

thread_local Arena* tArena = nullptr;
thread_local uint64_t tLastPeak = 0;

Block* headerOf(void* pointer) { return static_cast<Block*>(pointer) - 1; }

// Runs one call into the decoder with `arena` current. False when the decoder asserted.
template <class Fn>
bool guarded(Arena& arena, Fn&& fn) {
    std::jmp_buf escape;
    Arena* const outer = tArena;
    arena.escape = &escape;
    tArena = &arena;
    volatile bool finished = false;
    if (setjmp(escape) == 0) {
        fn();
        finished = true;
    }
    tArena = outer;
    arena.escape = nullptr;
    tLastPeak = arena.peak;
    return finished;
}

std::string failureText() {
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? std::string(reason) : std::string();
}

// Takes the result's block out of the arena so that it outlives the decode.
void detach(void* pointer) {
    Block* block = headerOf(pointer);
    if (block->owner != nullptr) block->owner->unlink(block);
}

}  // namespace

namespace detail {

void* stbMalloc(size_t size) {
    Arena* arena = tArena;
    if (arena != nullptr && size > arena->budget - arena->used) return nullptr;
    if (size > SIZE_MAX - sizeof(Block)) return nullptr;
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr) return nullptr;
    block->size = size;
    block->owner = nullptr;
    block->prev = block->next = nullptr;
    if (arena != nullptr) arena->link(block);
    return block + 1;
}

void* stbRealloc(void* pointer, size_t size) {
    if (pointer == nullptr) return stbMalloc(size);
    Block* block = headerOf(pointer);
    Arena* arena = block->owner;
    if (arena != nullptr && size > block->size && size - block->size > arena->budget - arena->used) return nullptr;
    if (size > SIZE_MAX - sizeof(Block)) return nullptr;
    if (arena != nullptr) arena->unlink(block);
    Block* moved = static_cast<Block*>(std::realloc(block, sizeof(Block) + size));
    if (moved == nullptr) {
        if (arena != nullptr) arena->link(block);
        return nullptr;
    }
    moved->size = size;
    if (arena != nullptr) arena->link(moved);
    return moved + 1;
}

void stbFree(void* pointer) {
    if (pointer == nullptr) return;
    Block* block = headerOf(pointer);
    if (block->owner != nullptr) block->owner->unlink(block);
    std::free(block);
}

void stbAssertFailed() {
    Arena* arena = tArena;
    if (arena != nullptr && arena->escape != nullptr) std::longjmp(*arena->escape, 1);
    // Outside a guarded decode there is nowhere to go back to: carry on as a release build would.
}

}  // namespace detail

Pixels::~Pixels() { reset(); }

Pixels::Pixels(Pixels&& other) noexcept : data(other.data), width(other.width), height(other.height) {
    other.data = nullptr;
    other.width = other.height = 0;
}

Pixels& Pixels::operator=(Pixels&& other) noexcept {
    if (this != &other) {
        reset();
        data = other.data;
        width = other.width;
        height = other.height;
        other.data = nullptr;
        other.width = other.height = 0;
    }
    return *this;
}

void Pixels::reset() {
    if (data != nullptr) detail::stbFree(data);
    data = nullptr;
    width = height = 0;
}

bool readInfo(const uint8_t* bytes, size_t size, int32_t& width, int32_t& height) {
    width = height = 0;
    if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) return false;
    Arena arena;
    arena.budget = kImageDecodeBudget;
    int w = 0, h = 0, comp = 0, found = 0;
    const bool finished = guarded(arena, [&] {
        found = stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &comp);
    });
    if (!finished || found == 0) return false;
    width = w;
    height = h;
    return true;
}

bool decodeStill(const uint8_t* bytes, size_t size, uint64_t budget, Pixels& out, std::string& error) {
    out.reset();
    error.clear();
    if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        error = "decode failed";
        return false;
    }
    Arena arena;
    arena.budget = budget;
    stbi__g_failure_reason = nullptr;
    stbi_uc* pixels = nullptr;
    int w = 0, h = 0, comp = 0;
    const bool finished = guarded(arena, [&] {
        pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &comp, 4);
    });
    if (!finished) return false;  // the arena frees what the decode held
    if (pixels == nullptr) {
        error = failureText();
        return false;
    }
    detach(pixels);
    out.data = pixels;
    out.width = w;
    out.height = h;
    return true;
}

struct GifFrames::State {
    Arena arena;
    stbi__context context;
    stbi__gif gif;
    bool done = false;
};

GifFrames::GifFrames(const uint8_t* bytes, size_t size, uint64_t budget) : state_(new State) {
    state_->arena.budget = budget;
    std::memset(&state_->gif, 0, sizeof(state_->gif));
    if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        state_->done = true;
        return;
    }
    stbi__start_mem(&state_->context, bytes, static_cast<int>(size));
}

GifFrames::~GifFrames() = default;

bool GifFrames::next() {
    State& s = *state_;
    if (s.done) return false;
    stbi__g_failure_reason = nullptr;
    // stb_image's own animated loader points "previous" before its frame buffer; the canvas as
    // it stood before the last frame was drawn is exactly the decoder's background copy.
    stbi_uc* previous = s.gif.out != nullptr ? s.gif.background : nullptr;
    stbi_uc* frame = nullptr;
    int comp = 0;
    const bool finished = guarded(s.arena, [&] {
        frame = stbi__gif_load_next(&s.context, &s.gif, &comp, 4, previous);
    });
    if (!finished || frame == nullptr || frame == reinterpret_cast<stbi_uc*>(&s.context)) {
        s.done = true;
        if (finished && frame == nullptr) error_ = failureText();
        s.arena.freeAll();
        s.gif.out = s.gif.background = s.gif.history = nullptr;
        return false;
    }
    return true;
}

const uint8_t* GifFrames::canvas() const { return state_->gif.out; }
int32_t GifFrames::width() const { return state_->gif.w; }
int32_t GifFrames::height() const { return state_->gif.h; }
int32_t GifFrames::delayMs() const { return state_->gif.delay; }

uint64_t lastDecodePeak() { return tLastPeak; }

}  // namespace codec
}  // namespace tmz
