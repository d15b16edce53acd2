// The output a path names, and the writer that makes it.
#pragma once

#include "host/encode/writer.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tmzhost {

// A file format as --out and --codec name it.
struct OutputFormat {
    OutputKind kind;
    const char* extension;  // with its dot, lower case
    const char* codec;      // the --codec that picks it among its extension's formats (the first is the default)
    const char* what;       // for the help and the list of formats
};

// Every file format, in the order the help lists them.
const std::vector<OutputFormat>& outputFormats();

// The output `path` names by its extension, ignoring case, with `codec` choosing among that
// extension's formats. A path without an extension (or ending in a folder separator) is a folder
// of PNG frames. False, with the reason and the formats there are, when the extension or the
// codec names none.
bool outputKind(const std::string& path, const std::string& codec, OutputKind& kind, std::string& error);
// The same for a path and codec already accepted; PngFolder for any other.
OutputKind outputKind(const std::string& path, const std::string& codec = std::string());

// "NAME.gif (...), NAME.webp (...), ..." for the help.
std::string outputFormatsText();

// Checks what the output needs (a folder to write in; ffmpeg and its encoder) and opens it.
// Notes (padding, players) go to `notes`. Null with `error` on failure.
std::unique_ptr<FrameWriter> openWriter(const OutputSettings& settings, std::ostream& notes, std::string& error);

}  // namespace tmzhost
