# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# The Debian package, made by CPack (cpack -G DEB, scripts/package) from the
# install rules beside this file.

# dpkg-shlibdeps finds the libraries the programs link, not the Qt platform
# plugins loaded at run time (xcb for the window, offscreen for
# velmorit-plot): the packages that own those files are named here, unless
# one of the linked libraries brings them already (on Debian 12 libqt6gui6
# holds both). velmorit-plot writes SVG through the QtSvg library it links
# and reads no SVG, so it needs no SVG image plugin. The labels size
# themselves to their text, so the fonts the layout is measured with come
# too.
find_program(VELMORIT_DPKG_QUERY dpkg-query)
function(velmorit_file_owner file out)
    set(owner)
    if(VELMORIT_DPKG_QUERY)
        execute_process(COMMAND ${VELMORIT_DPKG_QUERY} -S ${file}
            OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        # "libqt6gui6:amd64: /usr/lib/..."
        string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    endif()
    set(${out} ${owner} PARENT_SCOPE)
endfunction()

set(linked_packages)
foreach(library Qt6::Core Qt6::Gui Qt6::Widgets Qt6::SerialPort Qt6::Svg)
    get_target_property(file ${library} LOCATION)
    velmorit_file_owner(${file} owner)
    list(APPEND linked_packages ${owner})
endforeach()
set(run_time_packages fonts-liberation2)
foreach(plugin platforms/libqxcb.so platforms/libqoffscreen.so)
    set(file ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin})
    velmorit_file_owner(${file} owner)
    if(NOT owner)
        message(WARNING "No Debian package owns ${file}: the package will lack it.")
    elseif(NOT owner IN_LIST linked_packages)
        list(APPEND run_time_packages ${owner})
    endif()
endforeach()
list(REMOVE_DUPLICATES run_time_packages)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELMORIT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "poll a GDS-1062 oscilloscope over a serial port and log its replies")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velmorit sends instrument command lines, one at a time from an editable\n"
    "list, to a GDS-1062 digital storage oscilloscope over a serial port\n"
    "(300 bit/s, 8N1, no handshake), captures every byte the scope sends back,\n"
    "and appends each finished reply to a log that can be saved as\n"
    "comma-separated text.\n"
    "\n"
    "velmorit-capture does the same capture from a script, for test rigs and\n"
    "long runs; velmorit-plot turns the waveforms of a saved log into pictures,\n"
    "a table or a sigrok session for PulseView; velmorit-sim is a simulated\n"
    "scope on a pseudo-terminal, for trying the programs without an instrument,\n"
    "or the replay of what a saved log recorded.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN run_time_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Stripped programs in the package, their debugging symbols beside it.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
