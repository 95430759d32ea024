# Script mode (cmake -P): embeds every file below ROOT (found when the build runs, so hashed
# bundle names need no reconfiguration) as a desktop::AssetTable function.
#   -DOUT=<file.cpp> -DFUNCTION=<name> -DROOT=<folder> -DBROTLI=<brotli tool> -DEMBED=<embed_assets.cmake>
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
list(SORT found)
if(NOT found)
  message(FATAL_ERROR "nothing to embed in ${ROOT}: build the interface first (scripts/ui-build)")
endif()
set(FILES "${found}")
include("${EMBED}")
