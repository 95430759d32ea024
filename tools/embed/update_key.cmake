# Script mode (cmake -P): makes the update signing key pair of a development build when it is
# missing (the secret key stays in the build folder) and writes the public key as a C++ header.
#   -DSIGN=<desktop-sign> -DDIR=<key folder> -DOUT=<header>
if(NOT EXISTS "${DIR}/update.pub")
  execute_process(COMMAND "${SIGN}" keygen "${DIR}" RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-sign keygen failed")
  endif()
endif()
file(READ "${DIR}/update.pub" key)
file(WRITE "${OUT}.tmp" "// Generated: the public key of this build's update signing key pair.\n#pragma once\ninline constexpr const char* kBuildUpdatePublicKey = R\"(${key})\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
