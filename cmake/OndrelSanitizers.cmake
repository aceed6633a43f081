# ASan and UBSan for our own code. JUCE (ondrel_juce) stays uninstrumented: it is not ours to
# fix, and compiling it instrumented would double the cost of this build for little gain.
#
# Any report must stop the program: UBSan does not recover, ASan halts on its first error
# (ondrel_sanitizer_environment below), so a finding can never scroll past as a warning.
set(ONDREL_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
# ThreadSanitizer cannot share a build with AddressSanitizer; it has a build of its own for
# the tests that run threads against each other (scripts/test-threads).
if(ONDREL_SANITIZE_THREADS)
  set(ONDREL_SANITIZE_FLAGS -fsanitize=thread)
endif()

function(ondrel_sanitize target)
  if(ONDREL_SANITIZE OR ONDREL_SANITIZE_THREADS)
    # -g1: line numbers in reports, at a fraction of the cost of full debug information.
    target_compile_options(${target} PRIVATE ${ONDREL_SANITIZE_FLAGS} -fno-omit-frame-pointer -g1)
    # Public, so whatever links an instrumented library (the benchmarks too) links the runtime.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${ONDREL_SANITIZE_FLAGS})
    else()
      target_link_options(${target} PUBLIC ${ONDREL_SANITIZE_FLAGS})
    endif()
  endif()
endfunction()

# Runtime options for the instrumented programs: halt with a failing status on the first
# report, and keep leak checking on (JUCE's own leak detector only sees JUCE classes).
set(ONDREL_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "TSAN_OPTIONS=halt_on_error=1")
