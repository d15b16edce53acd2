# Writes a C++ file that holds GLSL files as text, so a module reads nothing from disk.
# Usage: cmake -DOUTPUT=file.cpp -DPAIRS="kName=path|kOther=path" -P embed_glsl.cmake
set(_text "// Generated at build time from the GLSL files; edit those instead.\n#include \"plugin/shaders.h\"\n\nnamespace tmz {\nnamespace glsl {\n\n")
string(REPLACE "|" ";" _pairs "${PAIRS}")
foreach(pair ${_pairs})
  string(REPLACE "=" ";" _parts "${pair}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _path)
  file(READ "${_path}" _source)
  string(APPEND _text "const char* const ${_name} = R\"tmzglsl(${_source})tmzglsl\";\n\n")
endforeach()
string(APPEND _text "}  // namespace glsl\n}  // namespace tmz\n")
file(WRITE "${OUTPUT}.tmp" "${_text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
