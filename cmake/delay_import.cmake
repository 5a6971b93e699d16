# tarvek_delay_import(TARGET DLL...): TARGET loads each of these system
# DLLs (user32, gdi32, ...) at the first call into it, not at start-up.
# The delay-import libraries carry the ordinary names (libuser32.a) in a
# folder searched first for this target alone, so every -luser32 of its
# link, whichever library asked for it, takes them.
function(tarvek_delay_import target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_delay_import)
    foreach(dll ${ARGN})
        find_library(import_${dll} NAMES lib${dll}.a NO_CACHE REQUIRED)
        set(out ${dir}/lib${dll}.a)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
            COMMAND ${CMAKE_SOURCE_DIR}/cmake/delay_import_lib.sh ${CMAKE_NM} ${CMAKE_DLLTOOL} ${import_${dll}}
                    ${dll}.dll ${out}
            DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delay_import_lib.sh ${import_${dll}} VERBATIM)
        list(APPEND outs ${out})
    endforeach()
    add_custom_target(${target}_delay_import DEPENDS ${outs})
    add_dependencies(${target} ${target}_delay_import)
    target_link_directories(${target} BEFORE PRIVATE ${dir})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outs})
endfunction()
