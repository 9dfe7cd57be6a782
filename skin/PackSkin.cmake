# nimbra_pack_skin(OUTPUT zip SOURCES dir...): packs the files of the folders (later folders win
# on equal names) into one zip archive at build time, again whenever one of the files changes.
function(nimbra_pack_skin)
  cmake_parse_arguments(arg "" "OUTPUT" "SOURCES" ${ARGN})
  set(inputs)
  foreach(dir ${arg_SOURCES})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*)
    list(APPEND inputs ${found})
  endforeach()
  get_filename_component(name ${arg_OUTPUT} NAME_WE)
  get_filename_component(out_dir ${arg_OUTPUT} DIRECTORY)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/stage-${name})
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DOUTPUT=${arg_OUTPUT}
            "-DSOURCES=${arg_SOURCES}" -P ${NIMBRA_PACK_SKIN_SCRIPT}
    DEPENDS ${inputs} ${NIMBRA_PACK_SKIN_SCRIPT}
    COMMENT "Packing skin ${name}"
    VERBATIM)
endfunction()

set(NIMBRA_PACK_SKIN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PackSkinStep.cmake)
