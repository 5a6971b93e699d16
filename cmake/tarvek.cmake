# Helpers shared by every folder's CMakeLists.txt.

# tarvek_module(NAME SOURCES...): an extension module NAME.tekw32/.tekw64
# that exports only tekFunction.  x86-64 modules bind the _700 widths.
function(tarvek_module name)
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ${TARVEK_MODULE_SUFFIX})
    target_link_libraries(${name} PRIVATE tv tek)
    if(TARVEK_ARCH EQUAL 64)
        target_compile_definitions(${name} PRIVATE TV_USE_700)
    endif()
    set_property(GLOBAL APPEND PROPERTY TARVEK_MODULES ${name})
endfunction()

# tarvek_test(NAME SOURCES... [LIBS libs...]): a GoogleTest program run
# under Wine as one CTest test.
function(tarvek_test name)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    add_executable(${name} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE gtest_main gtest ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    # Under Wine a program that dies of a fault can end with status 0, so a
    # test passes only once GoogleTest has reported its end without failures.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
                                            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

# tarvek_typelib(TARGET IDL OUT): compiles an IDL file into a type library
# for this architecture with widl.
function(tarvek_typelib target idl out)
    set(stdole ${CMAKE_SOURCE_DIR}/build/wine/drive_c/windows/system32)
    add_custom_command(OUTPUT ${out}
        COMMAND ${TARVEK_WIDL} ${TARVEK_WIDL_FLAGS} -t -o ${out} ${idl}
                -I/usr/include/wine/wine/windows -L ${stdole}
        DEPENDS ${idl} VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
