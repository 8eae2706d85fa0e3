# Turns any file into a C++ source defining one std::string_view over its bytes.
# -DINPUT=... -DOUTPUT=... -DNAME=...
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.\n#include <string_view>\n\nnamespace kx::resources {\nnamespace {\nconstexpr char kBytes[] = {${bytes} '\\0'};\n}  // namespace\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME}(kBytes, ${size});\n}  // namespace kx::resources\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
