# What a Windows build takes from outside the cross compiler: PostgreSQL 17 for Windows (its
# libpq.dll, linked directly: the package has no import library) and libpq's public headers,
# which are the same on every system. The payload packing tool runs on the build machine.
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
add_library(PostgreSQL::PostgreSQL SHARED IMPORTED)
set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_IMPLIB ${QAV_PG_WIN_DIR}/bin/libpq.dll
    IMPORTED_LOCATION ${QAV_PG_WIN_DIR}/bin/libpq.dll
    INTERFACE_INCLUDE_DIRECTORIES ${QAV_LIBPQ_INCLUDE})
# The payload of the Windows installer carries the Windows server.
set(QAV_PG_DIR ${QAV_PG_WIN_DIR} CACHE PATH "" FORCE)

# libpq.dll and the DLLs it loads, copied beside the programs of the build (qav-schema.exe,
# qav-setup.exe and the test programs) so that they start from build-win/bin as they are.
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
