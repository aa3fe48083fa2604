# The LZMA coder of Debian's lzma-dev package (public domain, plain C): the decoder is built into
# the engine's payload layer, the encoder into the builder's writer. The package installs its
# sources among the host's headers; the few files used are copied into the build folder, so that
# no compiler (the Windows one least of all) sees the host's header folder.
find_path(VANTORELL_LZMA_SDK_DIR NAMES LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH DOC "The folder that holds LzmaDec.c (lzma-dev)")
if(NOT VANTORELL_LZMA_SDK_DIR OR NOT EXISTS ${VANTORELL_LZMA_SDK_DIR}/LzmaDec.c)
  message(FATAL_ERROR "LzmaDec.c not found: install lzma-dev (scripts/bootstrap.sh) or set "
                      "VANTORELL_LZMA_SDK_DIR")
endif()
set(VANTORELL_LZMA_SDK ${CMAKE_BINARY_DIR}/lzma-sdk)
foreach(f IN ITEMS Types.h LzmaDec.h LzmaDec.c LzmaEnc.h LzmaEnc.c LzFind.h LzFind.c LzHash.h)
  configure_file(${VANTORELL_LZMA_SDK_DIR}/${f} ${VANTORELL_LZMA_SDK}/${f} COPYONLY)
endforeach()

# vantorell_lzma_sources(target shim...): compiles the shims (C files that include the coder's
# sources) into target, with the coder's folder on their include path alone. Single-threaded
# match finding; the coder's own sources are not ours to warn about.
function(vantorell_lzma_sources target)
  target_sources(${target} PRIVATE ${ARGN})
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES "${VANTORELL_LZMA_SDK};${CMAKE_SOURCE_DIR}/src"
    COMPILE_DEFINITIONS "_7ZIP_ST"
    COMPILE_OPTIONS "-w")
endfunction()
