# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Run at install time (install(CODE) in CMakeLists.txt beside it): installs
# beside the programs every DLL that they and the plugins link, directly or
# through another, as objdump reads them; the kit's, under their own names.
# Windows' own DLLs are named neither Qt6* nor lib*, and stay out.
# In: velmorit_programs, velmorit_plugins, velmorit_dll_names (the kit's DLLs
# by their lower-case names, links to them), velmorit_objdump.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${velmorit_objdump})
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${velmorit_programs}
    MODULES ${velmorit_plugins}
    DIRECTORIES ${velmorit_dll_names}
    PRE_INCLUDE_REGEXES "^qt6.*\\.dll$" "^lib.*\\.dll$"
    PRE_EXCLUDE_REGEXES ".*"
    RESOLVED_DEPENDENCIES_VAR dlls
    UNRESOLVED_DEPENDENCIES_VAR unresolved)
if(unresolved)
    message(FATAL_ERROR "The kit lacks DLLs the programs need: ${unresolved}")
endif()
foreach(dll IN LISTS dlls)
    file(READ_SYMLINK ${dll} kit_file)
    file(INSTALL ${kit_file} DESTINATION "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
endforeach()
