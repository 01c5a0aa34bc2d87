# Sanitizer and fuzzing builds.
#
#   -DVIVENZA_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer)
#                                          and UndefinedBehaviorSanitizer
#   -DVIVENZA_SANITIZE=thread              ThreadSanitizer
#   -DVIVENZA_FUZZ=ON                      the libFuzzer targets (clang only);
#                                          implies address,undefined
#
# Every library and program of the tree is built with the checks. Undefined
# behaviour stops the program, so a test that meets it fails. Qt and the other
# system libraries are not instrumented: the suppressions for what they do
# are in cmake/sanitizers, and every program of a sanitized build carries
# their paths (DefaultOptions.cpp), so the builds' own runs of the drawing
# programs, the test discovery, ctest and the fuzzers all use them without
# any environment. Options set in ASAN_OPTIONS and the like still apply.

set(VIVENZA_SANITIZE "" CACHE STRING
    "Sanitizers to build with, comma separated: address, undefined, thread")
option(VIVENZA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(VIVENZA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VIVENZA_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(NOT VIVENZA_BUILD_TESTS)
        message(FATAL_ERROR "VIVENZA_FUZZ needs VIVENZA_BUILD_TESTS: the fuzz targets live with the tests")
    endif()
    if(NOT VIVENZA_SANITIZE)
        set(VIVENZA_SANITIZE "address,undefined")
    endif()
    # Coverage feedback for libFuzzer in every library the targets link;
    # the fuzz targets themselves link with -fsanitize=fuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VIVENZA_SANITIZE)
    string(REPLACE "," ";" _sanitizers "${VIVENZA_SANITIZE}")
    foreach(_s IN LISTS _sanitizers)
        if(NOT _s MATCHES "^(address|undefined|thread)$")
            message(FATAL_ERROR "VIVENZA_SANITIZE: unknown sanitizer '${_s}' (address, undefined, thread)")
        endif()
    endforeach()
    if("thread" IN_LIST _sanitizers AND "address" IN_LIST _sanitizers)
        message(FATAL_ERROR "VIVENZA_SANITIZE: thread and address cannot be combined")
    endif()
    # GCC leaves float-to-integer conversions out of "undefined" (clang has
    # them): they are the undefined behaviour pixel code is most likely to meet.
    if("undefined" IN_LIST _sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND _sanitizers float-cast-overflow)
    endif()
    list(JOIN _sanitizers "," _flag)
    add_compile_options(-fsanitize=${_flag} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_flag})
    # GCC's flow analysis sees the checks' extra branches and warns of
    # uninitialized values that are not (in libstdc++'s std::function, among
    # others); the plain build keeps the warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    if("undefined" IN_LIST _sanitizers)
        add_compile_options(-fno-sanitize-recover=undefined)
        add_link_options(-fno-sanitize-recover=undefined)
    endif()
    message(STATUS "Vivenza: building with -fsanitize=${_flag}")
endif()

# Gives every program of a sanitized build the default options and the
# suppression files. Called once all targets exist.
function(vivenza_add_sanitizer_options)
    if(NOT VIVENZA_SANITIZE)
        return()
    endif()
    set(VIVENZA_SANITIZER_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sanitizers)
    set(_source ${CMAKE_BINARY_DIR}/SanitizerDefaultOptions.cpp)
    configure_file(${VIVENZA_SANITIZER_DIR}/DefaultOptions.cpp.in ${_source} @ONLY)
    set(_folders ${CMAKE_SOURCE_DIR})
    while(_folders)
        list(POP_FRONT _folders _folder)
        get_property(_targets DIRECTORY ${_folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(_target IN LISTS _targets)
            get_target_property(_type ${_target} TYPE)
            if(_type STREQUAL "EXECUTABLE")
                target_sources(${_target} PRIVATE ${_source})
            endif()
        endforeach()
        get_property(_sub DIRECTORY ${_folder} PROPERTY SUBDIRECTORIES)
        list(APPEND _folders ${_sub})
    endwhile()
endfunction()
