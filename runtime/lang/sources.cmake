# The interpreter core: no Windows call in it, so the native sanitizer
# build under tests/lang/native compiles the very same list.
set(LANG_CORE_SOURCES
    value.cpp names.cpp lexer.cpp parser.cpp convert.cpp ops.cpp indexing.cpp concat.cpp
    display.cpp format.cpp search_path.cpp interpreter.cpp workspace.cpp statements.cpp
    assignment.cpp expressions.cpp scalar_shortcut.cpp calls.cpp session.cpp builtins.cpp builtin_families.cpp
    builtins_type.cpp builtins_array.cpp builtins_math.cpp builtins_reduce.cpp
    builtins_text.cpp builtins_data.cpp builtins_linalg.cpp builtins_session.cpp
    slot_binding.cpp code_files.cpp user_calls.cpp builtins_errors.cpp builtins_functions.cpp builtins_path.cpp
    paths.cpp file_table.cpp number_text.cpp data_file.cpp
    builtins_files.cpp builtins_folders.cpp builtins_delimited.cpp builtins_saveload.cpp
    dim_layout.cpp operator_warnings.cpp eigen_convert.cpp builtins_sets.cpp builtins_stats.cpp
    builtins_numerical.cpp builtins_factor.cpp builtins_rearrange.cpp builtins_strings.cpp builtins_regexp.cpp
    builtins_numtext.cpp number_literals.cpp builtins_limits.cpp builtins_random.cpp builtins_time.cpp day_numbers.cpp
    builtins_console.cpp builtin_reference.cpp builtin_descriptions.cpp
    builtins_grids.cpp builtins_integers.cpp solver_calls.cpp builtins_solvers.cpp builtins_integrate.cpp
    builtins_cells.cpp builtins_chars.cpp scan_format.cpp builtins_scan.cpp builtins_text_pieces.cpp)
list(TRANSFORM LANG_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(LANG_EIGEN_INCLUDE /usr/include/eigen3)
