/*
 * Reads and writes image files and other output files. Pictures are decoded, and PNGs encoded, in
 * memory with stb; stb's own file access is switched off, so paths go through std::filesystem as
 * UTF-8. writeFileBytes writes to a temporary name beside the target and then renames it over the
 * target. A failure there removes the temporary, so nothing partial is left under the real name.
 * OutputFile wraps a C FILE and turns errno into a message naming the path the user gave, and the
 * folder helpers check and create the folders an output needs.
 */
#include "host/encode/image_io.h"

#include "host/support/console.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#include "stb_image.h"
#include "stb_image_write.h"

namespace tmzhost {

namespace fs = std::filesystem;

namespace {

// Called by stb_image_write with each piece of the encoded PNG; `context` is the vector being
// filled.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool loadImageFile(const std::string& path, Image& out, std::string& error) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) {
        error = "cannot open '" + path + "'";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // stb takes the length as an int, so files above 2^31 - 1 bytes are refused, as are empty
    // ones.
    if (bytes.empty() || bytes.size() > 0x7fffffff) {
        error = "cannot read '" + path + "'";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes stb convert any source layout to RGBA.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        error = "cannot decode '" + path + "': " + stbi_failure_reason();
        return false;
    }
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool writePngFile(const std::string& path, const Image& image, std::string& error) {
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(appendBytes, &png, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                               image.rgba.data(), static_cast<int>(image.width * 4)) == 0) {
        error = "cannot encode '" + path + "'";
        return false;
    }
    return writeFileBytes(path, png, error);
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // The temporary sits beside the target and carries the process id, so two processes writing
    // the same path never share one.
    const std::string temp = temporaryName(path);
    OutputFile file;
    // Any failure removes the temporary. Closing is part of the chain because buffered bytes can
    // still fail to reach the disk at fclose.
    if (!file.open(temp, path, error) || !file.write(bytes.data(), bytes.size(), error) || !file.close(error)) {
        std::error_code ec;
        fs::remove(fs::u8path(temp), ec);
        return false;
    }
    return moveIntoPlace(temp, path, error);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

// Messages name `shownPath`, the real target, and not the temporary actually opened.
bool OutputFile::open(const std::string& path, const std::string& shownPath, std::string& error) {
    shown_ = shownPath;
#ifdef _WIN32
    file_ = _wfopen(fs::u8path(path).c_str(), L"wb");
#else
    file_ = std::fopen(path.c_str(), "wb");
#endif
    return file_ != nullptr || fail(error);
}

bool OutputFile::write(const void* data, size_t size, std::string& error) {
    // A write of zero bytes succeeds without touching the file.
    return size == 0 || std::fwrite(data, 1, size, file_) == size || fail(error);
}

bool OutputFile::close(std::string& error) {
    std::FILE* file = file_;
    // The handle is cleared before fclose, so the destructor never closes it a second time;
    // closing a file that was never opened succeeds.
    file_ = nullptr;
    return file == nullptr || std::fclose(file) == 0 || fail(error);
}

bool OutputFile::fail(std::string& error) {
    // Some failures leave errno at 0, so EIO is used instead and the message never reads as
    // success.
    const int reason = errno != 0 ? errno : EIO;
    error = "cannot write '" + shown_ + "': " + std::error_code(reason, std::generic_category()).message();
    return false;
}

bool makeFolder(const std::string& path, std::string& error) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    if (fs::is_directory(p, ec)) return true;
    fs::create_directories(p, ec);
    // Success is confirmed by checking that the folder exists afterwards, not only by the absence
    // of an error.
    if (ec || !fs::is_directory(p, ec)) {
        error = "cannot create folder '" + path + "': " + ec.message();
        return false;
    }
    return true;
}

std::string temporaryName(const std::string& path) {
    return path + "." + std::to_string(processId()) + ".part";
}

// On failure the temporary is removed, and only the error remains.
bool moveIntoPlace(const std::string& temp, const std::string& path, std::string& error) {
    std::error_code ec;
    fs::rename(fs::u8path(temp), fs::u8path(path), ec);
    if (!ec) return true;
    error = "cannot write '" + path + "': " + ec.message();
    fs::remove(fs::u8path(temp), ec);
    return false;
}

bool checkFileOutput(const std::string& path, std::string& error) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    if (fs::is_directory(p, ec)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }
    // The nearest folder that exists must be a folder, or none can be made below it.
    for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path()) {
        if (!fs::exists(up, ec)) {
            if (up == up.parent_path()) break;
            continue;
        }
        if (fs::is_directory(up, ec)) return true;
        error = "cannot create folder '" + p.parent_path().u8string() + "': '" + up.u8string() + "' is not a folder";
        return false;
    }
    return true;
}

bool prepareFileOutput(const std::string& path, std::string& error) {
    if (!checkFileOutput(path, error)) return false;
    const fs::path folder = fs::u8path(path).parent_path();
    // A bare file name has no folder to make.
    return folder.empty() || makeFolder(folder.u8string(), error);
}

std::string joinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    // A folder that already ends in either separator gets none added; an empty folder gives the
    // name alone.
    if (last == '/' || last == '\\') return folder + name;
    return folder + "/" + name;
}

}  // namespace tmzhost
