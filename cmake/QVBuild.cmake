# Shared build rules: compiler flags, the Bin output folder, and helpers that every
# module's CMakeLists uses to declare deliverables and their tests.

# Unity builds: each target's sources are compiled in batches of about 16 per unit, so the headers
# they share are parsed once per batch. A source that cannot share a unit (a clash of names in an
# anonymous namespace, a macro it defines) sets SKIP_UNITY_BUILD_INCLUSION with a comment saying why.
option(QV_UNITY "Compile each target's sources in batches (unity build)" ON)
set(QV_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
# The test programs' shared precompiled header: a unit of test files parses GoogleTest and the
# standard headers again, and with the header loaded instead the sanitizer builds compile the test
# programs in about an eighth less processor time. The fuzz replays, built without GoogleTest's
# definitions, parse their own headers.
option(QV_PCH "Precompile the headers every test program uses, once for all of them" ON)

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  # scripts/test sets CCACHE_BASEDIR and CCACHE_NOHASHDIR so fresh clones reuse objects.
  if(QV_PCH)
    # ccache caches units that use a precompiled header only when told that the header's macros
    # and times need not be hashed (the header's contents are).
    set(QV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${QV_CCACHE})
  else()
    set(QV_CCACHE_LAUNCHER ${QV_CCACHE})
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
endif()

set(QV_BIN_DIR ${CMAKE_BINARY_DIR}/Bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QV_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QV_BIN_DIR})
set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
# A few suites run in one process: they may take longer than ctest's per-test limit.
set(QV_SUITE_TIMEOUT 900 CACHE STRING "Seconds one ctest test of GoogleTest suites may run")
# Suites of a test program that run in one process (one ctest test). Each start of a test program
# costs half a processor second under the sanitizers (shared libraries, the checker's tables and
# its leak check at exit), several hundred times a run.
set(QV_SUITE_GROUP 4 CACHE STRING "GoogleTest suites of a program per ctest test")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_WITH_INSTALL_RPATH OFF)
# A changed shared library does not relink the programs and libraries above it: they bind to it
# when they run. A change to what it declares recompiles, and so relinks, its users anyway.
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# Narrow literals are GBK at run time, as the system's texts are. clang knows only UTF-8 as its
# execution charset: its builds (fuzzers, the lock-annotation check) keep literals in UTF-8.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QV_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=GBK)
else()
  set(QV_CHARSET_FLAGS)
endif()
# __FILE__ (in every test assertion) names sources from the checkout's root, so that a fresh clone
# at another path finds the test programs' units in the compiler cache, not only the libraries'.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
set(QV_WARN_FLAGS -Wall -Wextra)
if(QV_WERROR)
  list(APPEND QV_WARN_FLAGS -Werror)
endif()

# Calls that belong to one thread are checked in debug and sanitizer builds (QV_DCHECK_ON_THREAD).
if(QV_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(QV_DCHECK_THREADS)
endif()
# The sanitizer builds are optimised lightly: unoptimised, their tests took half again as much
# processor time, and -O1 keeps every check (the Debug configuration keeps the assertions).
if(QV_SANITIZE OR QV_TSAN)
  add_compile_options(-O1)
endif()
if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QV_FUZZ)
  # Coverage for libFuzzer in every library, not only in the fuzz programs themselves.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The test command's builds keep line tables only (-g1): a sanitizer report or a crash still names
# file and line, and full debug information nearly doubles the optimised compile. A build configured
# by hand keeps full -g for the debugger.
set(QV_DEBUG_INFO full CACHE STRING "Debug information: full (-g) or lines (-g1)")
set_property(CACHE QV_DEBUG_INFO PROPERTY STRINGS full lines)
if(QV_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# lld links the large test programs three times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QV_HAVE_LLD)
if(QV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The batches are written here rather than by CMake's own unity build, whose units include each
# source by its absolute path: ccache hashes a unit's text, so in a fresh clone elsewhere every unit
# missed its direct lookup and ran the preprocessor. Here a unit names a source from the checkout's
# root (found through the -I every target has) and a generated one from the unit's own folder, so
# the text is the same in every clone. The batching is CMake's: a target's C++ sources in their
# order, QV_UNITY_BATCH to a unit, leaving out those with SKIP_UNITY_BUILD_INCLUSION or flags of
# their own.
function(qv_write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${file} "${content}")
endfunction()

function(qv_unity_target target)
  get_target_property(src_dir ${target} SOURCE_DIR)
  get_target_property(bin_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  list(REMOVE_DUPLICATES sources)
  set(kept)
  set(batched)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\$<")
      # Another target's objects or a configuration's own source: not batched.
      list(APPEND kept ${src})
      continue()
    endif()
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    elseif(EXISTS ${src_dir}/${src})
      set(path ${src_dir}/${src})
    else()
      set(path ${bin_dir}/${src})
    endif()
    get_filename_component(ext ${path} LAST_EXT)
    string(REGEX REPLACE "^\\." "" ext "${ext}")
    get_source_file_property(lang ${path} TARGET_DIRECTORY ${target} LANGUAGE)
    set(batch_it OFF)
    if(lang STREQUAL "CXX" OR (NOT lang AND ext IN_LIST CMAKE_CXX_SOURCE_FILE_EXTENSIONS))
      set(batch_it ON)
      foreach(prop SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${prop})
        if(value)
          set(batch_it OFF)
        endif()
      endforeach()
    endif()
    if(batch_it)
      list(APPEND batched ${path})
    else()
      list(APPEND kept ${path})
    endif()
  endforeach()

  set(unit_dir ${bin_dir}/unity)
  set(unit 0)
  list(LENGTH batched count)
  while(count GREATER 0)
    list(SUBLIST batched 0 ${QV_UNITY_BATCH} batch)
    if(count GREATER QV_UNITY_BATCH)
      list(SUBLIST batched ${QV_UNITY_BATCH} -1 batched)
    else()
      set(batched)
    endif()
    set(text "/* generated by the build: a unity batch of ${target} */\n\n")
    foreach(path IN LISTS batch)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE in_build)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_checkout)
      if(in_build)
        file(RELATIVE_PATH name ${unit_dir} ${path})
        # Made by a rule of this target: it stays a source so that the rule runs first.
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND kept ${path})
      elseif(in_checkout)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
      else()
        set(name ${path})
      endif()
      string(APPEND text "#include \"${name}\"\n\n")
    endforeach()
    set(file ${unit_dir}/${target}_${unit}.cxx)
    qv_write_if_changed(${file} "${text}")
    list(APPEND kept ${file})
    math(EXPR unit "${unit} + 1")
    list(LENGTH batched count)
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

function(qv_write_unity_sources)
  get_property(targets GLOBAL PROPERTY QV_UNITY_TARGETS)
  foreach(target IN LISTS targets)
    qv_unity_target(${target})
  endforeach()
endfunction()

if(QV_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qv_write_unity_sources)
endif()

# Flags for the project's own targets only (not for third-party code).
function(qv_target_flags target)
  target_compile_options(${target} PRIVATE ${QV_CHARSET_FLAGS} ${QV_WARN_FLAGS})
  if(QV_UNITY)
    # Batched once every directory has added its sources (qv_write_unity_sources).
    set_property(GLOBAL APPEND PROPERTY QV_UNITY_TARGETS ${target})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ takes every source after the first in a unit for a header, and a test fixture in an
      # anonymous namespace for one that headers must not have.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
endfunction()

# qv_add_library(NAME SOURCES ... [LINKS ...]): a shared deliverable in Bin.
function(qv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  qv_target_flags(${name})
  # Only what carries the library's export mark (QV_<NAME>_API) is visible to other modules.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(A_LINKS)
    target_link_libraries(${name} PUBLIC ${A_LINKS})
  endif()
  # The libraries the program loads (not those built for a test), for the check of their exports.
  if(NOT A_SOURCES MATCHES "/tests/")
    set_property(GLOBAL APPEND PROPERTY QV_PROGRAM_LIBRARIES ${name})
  endif()
endfunction()

# qv_link_library_objects(TARGET LIBRARY): a test that reaches a library's internals gets the
# library's objects linked in (instead of the shared library, which exports only its API).
function(qv_link_library_objects target library)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${library}>)
  target_link_libraries(${target} PRIVATE $<TARGET_PROPERTY:${library},LINK_LIBRARIES>)
endfunction()

# qv_add_program(NAME SOURCES ... [LINKS ...]): a program in Bin.
function(qv_add_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qv_target_flags(${name})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  if(QV_ONLY_TESTED)
    # Built only when a test program depends on it.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(A_LINKS)
    target_link_libraries(${name} PRIVATE ${A_LINKS})
  endif()
endfunction()

# The headers every test program parses (GoogleTest, the standard library, the platform's system
# services), precompiled once in a host program and reused by all test programs: a unit of tests
# otherwise spends most of its time in them.
set(QV_TEST_PCH_HEADERS
  <gtest/gtest.h>
  <algorithm> <atomic> <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <set> <string> <string_view> <thread> <vector>
  "${PROJECT_SOURCE_DIR}/platform/sys/path.h"
  "${PROJECT_SOURCE_DIR}/platform/sys/sync.h"
  "${PROJECT_SOURCE_DIR}/platform/sys/thread.h"
  "${PROJECT_SOURCE_DIR}/platform/sys/tick.h")

function(qv_test_pch_host)
  if(TARGET qv_test_pch)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/qv_test_pch.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Hosts the test programs' precompiled header.\n")
  endif()
  add_executable(qv_test_pch EXCLUDE_FROM_ALL ${src})
  qv_target_flags(qv_test_pch)
  target_compile_options(qv_test_pch PRIVATE -O0 -pthread)
  if(QV_SANITIZE)
    target_compile_options(qv_test_pch PRIVATE -fno-sanitize=undefined)  # as the test programs
  endif()
  target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  target_precompile_headers(qv_test_pch PRIVATE ${QV_TEST_PCH_HEADERS})
endfunction()

# Test programs reuse the host's precompiled header; the compile options must match the host's.
function(qv_use_test_pch target)
  if(QV_PCH)
    qv_test_pch_host()
    target_precompile_headers(${target} REUSE_FROM qv_test_pch)
    # -pthread defines a macro; some test programs get it from toolkit flags, so all do.
    target_compile_options(${target} PRIVATE -pthread)
  endif()
endfunction()

# Settings for a program of test code (test programs, fuzz replays). Test code itself is not
# optimised: the libraries under test are, and optimising the expanded test macros and drivers is
# most of such a program's compile time.
function(qv_test_code target)
  set_property(TARGET ${target} PROPERTY QV_TEST_CODE ON)  # left out of qv_products
  target_compile_options(${target} PRIVATE -O0)
  # A test program starts once per suite, hundreds of times a run; as a position-independent
  # executable it spent a good part of each start relocating its own data (the address checker's
  # tables most of all). Linked at a fixed address it need not; the objects are compiled as before,
  # so the compiler cache keeps them. The thread checker's build is left as it was.
  if(NOT QV_TSAN)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# qv_add_tests(NAME LABEL label SOURCES ... LINKS ... [DISCOVER filter] [ALONE suite...]
# [LONG suite...]): one GoogleTest program per module, written to <build>/tests; ctest runs its
# suites a few at a time (QV_SUITE_GROUP) as one test each (listed when ctest starts,
# cmake/QVSuiteTests.cmake), labelled with the module; DISCOVER (a negative GoogleTest filter)
# leaves out tests that ctest runs another way; ALONE names suites that need a process of their own
# (say why where they are named); LONG names the suites that run longest, each run in a process of
# its own that ctest starts before the rest.
function(qv_add_tests name)
  cmake_parse_arguments(A "" "LABEL;DISCOVER" "SOURCES;LINKS;ALONE;LONG" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_env.cpp)
  qv_target_flags(${name})
  qv_test_code(${name})
  qv_use_test_pch(${name})
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(QV_SANITIZE)
    # The undefined-behaviour checks stay on the libraries, peers and replays under test; on the
    # test code's expanded assertions, where a fault would be the test's own, they cost a sixth of
    # the sanitizer build. The address checks stay on everywhere.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR}
    BUILD_RPATH "${QV_BIN_DIR}")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(QV_SUITE_EXE [==[$<TARGET_FILE:${name}>]==])
set(QV_SUITE_DIR [==[${QV_TEST_BIN_DIR}]==])
set(QV_SUITE_LABEL [==[${A_LABEL}]==])
set(QV_SUITE_FILTER [==[${A_DISCOVER}]==])
set(QV_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(QV_SUITE_TIMEOUT ${QV_SUITE_TIMEOUT})
set(QV_SUITE_GROUP ${QV_SUITE_GROUP})
set(QV_SUITE_ALONE [==[${A_ALONE}]==])
set(QV_SUITE_LONG [==[${A_LONG}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QVSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qv_checkout_path_sources(TARGET SOURCES...): the sources of TARGET that compile in a path of this
# checkout (a -D naming a file or folder of the sources or the build) are compiled outside the
# unity batches: in a clone at another path only they miss the compiler cache, not whole batches.
function(qv_checkout_path_sources target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qv_checkout_paths(TARGET): TARGET's fixtures read the folders its -D definitions name through
# tests/support/checkout_paths.h, whose one source is compiled outside the unity batches.
function(qv_checkout_paths target)
  set(src ${PROJECT_SOURCE_DIR}/tests/support/checkout_paths.cpp)
  target_sources(${target} PRIVATE ${src})
  qv_checkout_path_sources(${target} ${src})
endfunction()

# qv_add_benchmark(NAME SOURCES ... LINKS ...): a Google Benchmark program in <build>/bench.
function(qv_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  qv_target_flags(${name})
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${QV_BIN_DIR}")
endfunction()

# qv_embed_images(TARGET HEADER header TYPE type TABLE table COUNT count): the images listed in the
# module's res/resources.txt become a table of their bytes compiled into TARGET; the record type,
# table and count are declared in HEADER (cmake/QVEmbedImages.cmake writes the table).
function(qv_embed_images target)
  cmake_parse_arguments(A "" "HEADER;TYPE;TABLE;COUNT" "" ${ARGN})
  set(list ${CMAKE_CURRENT_SOURCE_DIR}/res/resources.txt)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_images.cpp)
  file(GLOB images CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/*.bmp ${CMAKE_CURRENT_SOURCE_DIR}/res/*.ico)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list} -DOUT=${out} -DHEADER=${A_HEADER} -DTYPE=${A_TYPE}
            -DTABLE=${A_TABLE} -DCOUNT=${A_COUNT} -P ${PROJECT_SOURCE_DIR}/cmake/QVEmbedImages.cmake
    DEPENDS ${list} ${PROJECT_SOURCE_DIR}/cmake/QVEmbedImages.cmake ${images})
  target_sources(${target} PRIVATE ${out})
endfunction()

# The build folder doubles as an install root: Bin beside Sys and DB (copied from dist/Sys and
# dist/DB), so programs started from Bin find their configuration as they will when installed.
function(qv_lay_out_install_tree)
  add_custom_target(qv_install_tree ALL
    COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/dist -DTO=${CMAKE_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/QVInstallTree.cmake
    COMMENT "Laying out the install tree (Sys, DB)")
endfunction()

# qv_products: everything the build makes but test code (deliverables, programs, benchmarks, tools
# and generated files), so that a build can leave out the test programs it will not run.
function(qv_collect_products dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(test_code ${t} QV_TEST_CODE)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT test_code AND NOT excluded AND NOT t STREQUAL "qv_products")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qv_collect_products(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qv_add_products_target)
  qv_collect_products(${PROJECT_SOURCE_DIR} products)
  add_custom_target(qv_products)
  if(products)
    add_dependencies(qv_products ${products})
  endif()
endfunction()

find_package(Threads REQUIRED)
