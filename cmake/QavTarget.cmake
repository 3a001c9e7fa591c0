# Common settings for every target of the project.
set(QAV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
# g++ 12 reports false -Wrestrict warnings inside std::string at -O3.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QAV_WARNINGS -Wno-restrict)
endif()
set(QAV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(qav_target_defaults target)
    target_compile_options(${target} PRIVATE ${QAV_WARNINGS})
    if(QAV_SANITIZE)
        target_compile_options(${target} PRIVATE ${QAV_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${QAV_SANITIZER_FLAGS})
    endif()
endfunction()

# qav_expose_folder(target PUBLIC|PRIVATE folder...): makes the headers of the project folders
# (paths relative to the project folder, e.g. "structure" or "platform/posix/svc") includable
# by the target as "folder/file.h", and by what links it when PUBLIC. Each target gets an include
# root of its own in the build tree holding links to its folders only, so a target sees the
# headers of the libraries it links and no others: including a header of a library it does not
# link fails to build.
function(qav_expose_folder target scope)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    foreach(folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
            message(FATAL_ERROR "qav_expose_folder(${target}): no folder ${folder}")
        endif()
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# The calling folder relative to the project folder, in @p out.
function(qav_current_folder out)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# qav_library(name SOURCES ... [DEPS ...]): a static library that exposes its own folder.
function(qav_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    qav_current_folder(folder)
    qav_expose_folder(${name} PUBLIC ${folder})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    qav_target_defaults(${name})
endfunction()

# qav_executable(name SOURCES ... [DEPS ...]): a program that sees its own folder.
function(qav_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qav_current_folder(folder)
    qav_expose_folder(${name} PRIVATE ${folder})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    qav_target_defaults(${name})
    # Windows programs find libpq.dll beside them.
    if(TARGET qav_libpq_dlls)
        add_dependencies(${name} qav_libpq_dlls)
    endif()
endfunction()

# qav_test(name LABEL unit|db|gui... [RUN_SERIAL] [RESOURCE_LOCK name] SOURCES ... [DEPS ...]): a GoogleTest binary whose
# cases are discovered by ctest. Tests labelled db get the throwaway PostgreSQL cluster fixture; in the
# Windows build every test gets the wine prefix fixture (QAV_TEST_FIXTURES), and tests labelled gui an X
# display. tests/CMakeLists.txt sets QAV_TEST_ENVIRONMENT, QAV_TEST_FIXTURES and QAV_TEST_DISCOVERY_TIMEOUT.
function(qav_test name)
    cmake_parse_arguments(ARG "RUN_SERIAL" "RESOURCE_LOCK" "LABEL;SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qav_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    qav_target_defaults(${name})
    # Tests that read files of the source tree (payload scripts) find them here.
    target_compile_definitions(${name} PRIVATE QAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(TARGET qav_libpq_dlls)
        add_dependencies(${name} qav_libpq_dlls)
    endif()

    set(fixtures ${QAV_TEST_FIXTURES})
    if("db" IN_LIST ARG_LABEL)
        list(APPEND fixtures pg_cluster)
    endif()
    if("gui" IN_LIST ARG_LABEL AND QAV_TEST_GUI_FIXTURE)
        list(APPEND fixtures ${QAV_TEST_GUI_FIXTURE})
    endif()
    # List-valued properties do not survive gtest_discover_tests' PROPERTIES: they are set on the
    # discovered cases by a file that ctest reads after the discovery.
    set(props "\n        LABELS [==[${ARG_LABEL}]==]\n        ENVIRONMENT [==[${QAV_TEST_ENVIRONMENT}]==]")
    if(fixtures)
        string(APPEND props "\n        FIXTURES_REQUIRED [==[${fixtures}]==]")
    endif()
    # Cases that share something outside their own database (fixed database names) run one at a time.
    if(ARG_RESOURCE_LOCK)
        string(APPEND props "\n        RESOURCE_LOCK [==[${ARG_RESOURCE_LOCK}]==]")
    endif()
    # Cases that start many processes of their own (a server under wine) run alone.
    if(ARG_RUN_SERIAL)
        string(APPEND props "\n        RUN_SERIAL TRUE")
    endif()
    set(timeout 60)
    if(QAV_TEST_DISCOVERY_TIMEOUT)
        set(timeout ${QAV_TEST_DISCOVERY_TIMEOUT})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout} TEST_LIST ${name}_TESTS)

    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${file} "if(${name}_TESTS)\n    set_tests_properties(\${${name}_TESTS} PROPERTIES${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
