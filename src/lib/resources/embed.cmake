# Turns a text file into a C++ source defining one string_view.
# -DINPUT=... -DOUTPUT=... -DNAME=...
file(READ "${INPUT}" content)
string(FIND "${content}" ")kxres\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.\n#include <string_view>\n\nnamespace kx::resources {\nextern const std::string_view ${NAME};\nconst std::string_view ${NAME} = R\"kxres(${content})kxres\";\n}  // namespace kx::resources\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
