# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Runs the Windows programs of a cross-built tree under Wine, with the kit's
# DLLs and plugins: CTest's emulator, so that `ctest` in the tree runs the
# suites under Wine and reads their results as on Linux.
# Debian's wine64 puts its loader in /usr/lib/wine, not on the PATH.
find_program(VELMORIT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELMORIT_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # Wine's drive Z: is the machine's root.
    string(REPLACE "/" "\\" velmorit_kit_bin "Z:${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    string(REPLACE "/" "\\" velmorit_kit_plugins "Z:${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
