# Embeds a file's bytes in a library as a C++ array, regenerated whenever the file changes.
#   plexo_embed(<target> <file> <namespace::symbol>)
# Declares in namespace <namespace>: extern const char <symbol>[]; extern const std::size_t <symbol>Size;
function(plexo_embed target file symbol)
  string(REPLACE "::" ";" parts "${symbol}")
  list(POP_BACK parts name)
  list(JOIN parts "::" ns)
  set(out "${CMAKE_BINARY_DIR}/embedded/${target}_${name}.cpp")
  file(READ "${file}" hex HEX)
  file(SIZE "${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']*',){32})" "\\1\n" bytes "${bytes}")
  file(CONFIGURE OUTPUT "${out}" CONTENT
"// Generated from ${file}; do not edit.\n#include <cstddef>\nnamespace ${ns} {\nextern const char ${name}[];\nextern const std::size_t ${name}Size;\nconst char ${name}[] = {\n${bytes}'\\0'};\nconst std::size_t ${name}Size = ${size};\n}\n" @ONLY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
