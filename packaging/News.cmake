# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright the Velmorit authors
# Run at build time (cmake -P): reads NEWS.md and writes, from the same
# sections, the Debian changelog and the metainfo with its releases.
#
#   -DNEWS=NEWS.md -DVERSION=<the project's> -DMAINTAINER="Name <address>"
#   -DCHANGELOG=<out> -DMETAINFO_TEMPLATE=<in> -DMETAINFO=<out>
#
# The template is the metainfo with @VELMORIT_RELEASES@ where the releases
# go; every other @VAR@ in it was filled in when the build was configured.
# A NEWS.md whose newest section is not the project's version stops the
# build, so the changelog cannot fall behind the version.

foreach(variable NEWS VERSION MAINTAINER CHANGELOG METAINFO_TEMPLATE METAINFO)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "News.cmake needs -D${variable}=...")
    endif()
endforeach()

file(STRINGS ${NEWS} lines ENCODING UTF-8)

# Sections: versions, dates and for each version its items, as lists of
# lines (a continuation line belongs to the item above it).
set(versions)
set(current)
set(item_open FALSE)
set(line_number 0)
foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^## ([0-9][0-9.]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        set(current ${CMAKE_MATCH_1})
        list(APPEND versions ${current})
        set(year_${current} ${CMAKE_MATCH_2})
        set(month_${current} ${CMAKE_MATCH_3})
        set(day_${current} ${CMAKE_MATCH_4})
        set(items_${current} 0)
        set(item_open FALSE)
    elseif(line MATCHES "^## ")
        message(FATAL_ERROR "${NEWS}, line ${line_number}: expected \"## VERSION (YYYY-MM-DD)\"")
    elseif(current AND line MATCHES "^- (.*)$")
        math(EXPR items_${current} "${items_${current}} + 1")
        set(item_open TRUE)
        set(item_${current}_${items_${current}} "${CMAKE_MATCH_1}")
    elseif(current AND item_open AND line MATCHES "^  +(.*)$")
        string(APPEND item_${current}_${items_${current}} "\n${CMAKE_MATCH_1}")
    elseif(current AND line STREQUAL "")
        set(item_open FALSE)
    elseif(current)
        message(FATAL_ERROR "${NEWS}, line ${line_number}: expected an item (\"- ...\") or its continuation")
    endif()
endforeach()

list(GET versions 0 newest)
if(NOT newest STREQUAL VERSION)
    message(FATAL_ERROR "${NEWS}: the newest section is ${newest}, the project is at ${VERSION}; "
        "add a section for ${VERSION}")
endif()

set(changelog)
set(releases)
foreach(version IN LISTS versions)
    # The date's day, name of the day and month as Debian's changelog wants
    # them, from the date taken as a moment in time: CMake's clock follows
    # SOURCE_DATE_EPOCH. Days since 1970 by the civil calendar.
    set(y ${year_${version}})
    math(EXPR m "${month_${version}}")
    math(EXPR d "${day_${version}}")
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR mp "(${m} + 9) % 12")
    math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR days "${era} * 146097 + ${doe} - 719468")
    # Noon, so that the date reads the same in every time zone.
    math(EXPR seconds "${days} * 86400 + 43200")
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)

    string(APPEND changelog "velmorit (${version}) unstable; urgency=medium\n\n")
    string(APPEND releases
        "    <release version=\"${version}\" date=\"${year_${version}}-${month_${version}}-${day_${version}}\">\n"
        "      <description>\n        <ul>\n")
    foreach(i RANGE 1 ${items_${version}})
        set(item "${item_${version}_${i}}")
        string(REPLACE "\n" "\n    " debian_item "${item}")
        string(APPEND changelog "  * ${debian_item}\n")
        string(REPLACE "`" "" text "${item}")
        string(REPLACE "&" "&amp;" text "${text}")
        string(REPLACE "<" "&lt;" text "${text}")
        string(REPLACE ">" "&gt;" text "${text}")
        string(REPLACE "\n" " " text "${text}")
        string(APPEND releases "          <li>${text}</li>\n")
    endforeach()
    string(APPEND changelog "\n -- ${MAINTAINER}  ${stamp}\n\n")
    string(APPEND releases "        </ul>\n      </description>\n    </release>\n")
endforeach()
string(REGEX REPLACE "\n$" "" changelog "${changelog}")
string(REGEX REPLACE "\n$" "" VELMORIT_RELEASES "${releases}")

# Written only when changed, so what depends on them is not remade.
set(old)
if(EXISTS ${CHANGELOG})
    file(READ ${CHANGELOG} old)
endif()
if(NOT old STREQUAL changelog)
    file(WRITE ${CHANGELOG} "${changelog}")
endif()
configure_file(${METAINFO_TEMPLATE} ${METAINFO} @ONLY)
