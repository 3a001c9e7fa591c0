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

# qav_library(name SOURCES ... [DEPS ...]): a static library rooted at the project folder.
function(qav_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    qav_target_defaults(${name})
endfunction()

# qav_executable(name SOURCES ... [DEPS ...])
function(qav_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    qav_target_defaults(${name})
endfunction()

# qav_test(name LABEL unit|db [RESOURCE_LOCK name] SOURCES ... [DEPS ...]): a GoogleTest binary whose cases are
# discovered by ctest. Tests labelled db get the throwaway PostgreSQL cluster fixture.
function(qav_test name)
    cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qav_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    qav_target_defaults(${name})
    # Tests that read files of the source tree (payload scripts) find them here.
    target_compile_definitions(${name} PRIVATE QAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(props LABELS ${ARG_LABEL} ENVIRONMENT "QAV_TEST_PG_STATE=${QAV_TEST_PG_STATE}")
    if(ARG_LABEL STREQUAL "db")
        list(APPEND props FIXTURES_REQUIRED pg_cluster)
    endif()
    # Cases that share something outside their own database (fixed database names) run one at a time.
    if(ARG_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
