# What a Windows build takes from outside the cross compiler: PostgreSQL 17 for Windows (its
# libpq.dll, imported through a delay-load import library made here: the package has no import
# library) and libpq's public headers, which are the same on every system. The payload packing
# tool runs on the build machine.
set(QAV_PG_WIN_DIR "${CMAKE_SOURCE_DIR}/.cache/pg17-win" CACHE PATH "PostgreSQL 17 for Windows (bin, lib, share)")
set(QAV_LIBPQ_HEADERS "/usr/include/postgresql" CACHE PATH "Folder of libpq-fe.h")
set(QAV_HOST_TOOLS "" CACHE PATH "bin folder of a native build (qav-payload-pack)")

if(NOT EXISTS ${QAV_PG_WIN_DIR}/bin/libpq.dll)
    message(FATAL_ERROR "No PostgreSQL 17 for Windows in ${QAV_PG_WIN_DIR} (scripts/deps-windows.sh unpacks it)")
endif()
# Only libpq's own headers, never the build machine's whole include folder.
set(QAV_LIBPQ_INCLUDE ${CMAKE_BINARY_DIR}/libpq-include)
foreach(header libpq-fe.h postgres_ext.h pg_config_ext.h)
    configure_file(${QAV_LIBPQ_HEADERS}/${header} ${QAV_LIBPQ_INCLUDE}/${header} COPYONLY)
endforeach()

# libpq.dll is delay-loaded by every Windows program: nothing of it (nor of the OpenSSL and
# Visual C++ runtime DLLs it imports) is needed to start; the first call into it loads it by
# this name. The installer binds it from the server it installed before that call
# (platform/win32/system/win32_client_library.h, whose kClientLibraryName is this name); the
# other programs find it beside them. The import library is made from the exports of the very
# DLL that is shipped, by mingw's dlltool; __delayLoadHelper2 comes from mingw's runtime.
set(QAV_LIBPQ_DLL_NAME libpq.dll)
set(QAV_LIBPQ_DELAYLIB ${CMAKE_BINARY_DIR}/libpq-import/libpq-delay.a)
find_program(QAV_OBJDUMP NAMES ${QAV_MINGW_PREFIX}-objdump REQUIRED)
find_program(QAV_DLLTOOL NAMES ${QAV_MINGW_PREFIX}-dlltool REQUIRED)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${QAV_PG_WIN_DIR}/bin/${QAV_LIBPQ_DLL_NAME})
execute_process(COMMAND ${QAV_OBJDUMP} -p ${QAV_PG_WIN_DIR}/bin/${QAV_LIBPQ_DLL_NAME}
    OUTPUT_VARIABLE libpq_headers RESULT_VARIABLE libpq_rc)
if(NOT libpq_rc EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${QAV_PG_WIN_DIR}/bin/${QAV_LIBPQ_DLL_NAME}")
endif()
# The export names are the lines "[ordinal] name" of the table that follows the line
# "[Ordinal/Name Pointer] Table". Brackets become angle brackets first: a CMake list does not
# split inside square brackets.
string(REPLACE "[" "<" libpq_headers "${libpq_headers}")
string(REPLACE "]" ">" libpq_headers "${libpq_headers}")
string(REPLACE ";" "," libpq_headers "${libpq_headers}")
string(REGEX REPLACE "\r?\n" ";" libpq_lines "${libpq_headers}")
# pgresStatus is a variable, which delay loading cannot reach: left out, so that a use of it
# fails to link instead of failing at run time.
set(libpq_def "LIBRARY ${QAV_LIBPQ_DLL_NAME}\nEXPORTS\n")
set(libpq_count 0)
set(libpq_in_table FALSE)
foreach(line IN LISTS libpq_lines)
    if(line MATCHES "^<Ordinal/Name Pointer> Table")
        set(libpq_in_table TRUE)
    elseif(libpq_in_table AND line MATCHES "^[ \t]*< *[0-9]+>[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
        if(NOT CMAKE_MATCH_1 STREQUAL "pgresStatus")
            string(APPEND libpq_def "    ${CMAKE_MATCH_1}\n")
            math(EXPR libpq_count "${libpq_count} + 1")
        endif()
    elseif(libpq_in_table)
        break()
    endif()
endforeach()
if(libpq_count LESS 100)
    message(FATAL_ERROR "Only ${libpq_count} exports read from ${QAV_LIBPQ_DLL_NAME}: not libpq")
endif()
# Made again on every configure (dlltool writes the same bytes for the same input); the
# programs are linked again only when it changed.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/libpq-import/new)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/libpq-import/libpq.def CONTENT "${libpq_def}" @ONLY)
execute_process(COMMAND ${QAV_DLLTOOL} --deterministic-libraries
        --input-def ${CMAKE_BINARY_DIR}/libpq-import/libpq.def
        --dllname ${QAV_LIBPQ_DLL_NAME} --output-delaylib ${CMAKE_BINARY_DIR}/libpq-import/new/libpq-delay.a
    RESULT_VARIABLE libpq_rc ERROR_VARIABLE libpq_err)
if(NOT libpq_rc EQUAL 0)
    message(FATAL_ERROR "dlltool could not make ${QAV_LIBPQ_DELAYLIB}: ${libpq_err}")
endif()
# The output's file name is part of what dlltool writes: the same name in another folder.
file(COPY_FILE ${CMAKE_BINARY_DIR}/libpq-import/new/libpq-delay.a ${QAV_LIBPQ_DELAYLIB} ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/libpq-import/new)
add_library(PostgreSQL::PostgreSQL SHARED IMPORTED)
set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_IMPLIB ${QAV_LIBPQ_DELAYLIB}
    IMPORTED_LOCATION ${QAV_PG_WIN_DIR}/bin/${QAV_LIBPQ_DLL_NAME}
    INTERFACE_INCLUDE_DIRECTORIES ${QAV_LIBPQ_INCLUDE})
# The payload of the Windows installer carries the Windows server.
set(QAV_PG_DIR ${QAV_PG_WIN_DIR} CACHE PATH "" FORCE)

# libpq.dll and the DLLs it loads, copied beside the programs of the build (qav-schema.exe and
# the test programs) so that they find them in build-win/bin; qav-setup.exe needs none of them.
set(QAV_LIBPQ_DLLS libpq.dll libssl-3-x64.dll libcrypto-3-x64.dll libintl-9.dll libiconv-2.dll libwinpthread-1.dll)
set(copied)
foreach(dll IN LISTS QAV_LIBPQ_DLLS)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/${dll}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QAV_PG_WIN_DIR}/bin/${dll} ${CMAKE_BINARY_DIR}/bin/${dll}
        DEPENDS ${QAV_PG_WIN_DIR}/bin/${dll}
        VERBATIM)
    list(APPEND copied ${CMAKE_BINARY_DIR}/bin/${dll})
endforeach()
add_custom_target(qav_libpq_dlls ALL DEPENDS ${copied})
