# The client library ships no CMake or pkg-config file.
find_path(FB_INCLUDE_DIR ibase.h REQUIRED)
find_library(FB_CLIENT_LIB fbclient REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
  IMPORTED_LOCATION "${FB_CLIENT_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${FB_INCLUDE_DIR}")
