# JUCE is compiled once per final binary. The engine library only sees JUCE's headers, so the
# plug-in (which compiles JUCE with its own wrapper settings) and the headless programs (which
# link ondrel_juce) never carry two copies of it. Settings that change class layout
# (the leak detector) are shared by every compilation through ondrel_juce_settings.

add_library(ondrel_juce_settings INTERFACE)
target_compile_definitions(ondrel_juce_settings INTERFACE
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_VST3_CAN_REPLACE_VST2=0
  # VST3 has no MIDI controller events: pitch bend, the mod wheel and every CC reach the
  # plug-in only as the wrapper's proxy parameters (not among our 423).
  JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1
  JUCE_CHECK_MEMORY_LEAKS=1
  JUCE_LOG_ASSERTIONS=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(ondrel_juce_settings INTERFACE PkgConfig::ONDREL_CODECS PkgConfig::ONDREL_IMAGE_CODECS)
target_compile_features(ondrel_juce_settings INTERFACE cxx_std_17)

add_library(ondrel_warnings INTERFACE)
target_compile_options(ondrel_warnings INTERFACE -Wall -Wextra -Wno-dangling-pointer)

add_library(ondrel_juce STATIC)
target_link_libraries(ondrel_juce
  PRIVATE juce::juce_audio_utils juce::juce_dsp
  PUBLIC ondrel_juce_settings juce::juce_recommended_config_flags)
target_compile_definitions(ondrel_juce PRIVATE JUCE_STANDALONE_APPLICATION=1)
# The tests host the built VST3 and LV2 the way a host would. On in every build, also those
# without a plug-in to host: the sanitizer builds then compile JUCE exactly as the plug-in
# build does, and the compiler cache (scripts/configure) hands them its objects. Only the tests
# see the LV2 host classes: the engine never hosts.
target_compile_definitions(ondrel_juce PUBLIC JUCE_PLUGINHOST_VST3=1 PRIVATE JUCE_PLUGINHOST_LV2=1)
target_compile_options(ondrel_juce PRIVATE -w)

# Header-only view of the same JUCE configuration for the engine library.
add_library(ondrel_juce_headers INTERFACE)
target_include_directories(ondrel_juce_headers SYSTEM INTERFACE
  $<TARGET_PROPERTY:ondrel_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(ondrel_juce_headers INTERFACE
  $<FILTER:$<TARGET_PROPERTY:ondrel_juce,COMPILE_DEFINITIONS>,EXCLUDE,^(JUCE_STANDALONE_APPLICATION|JUCE_PLUGINHOST_LV2)>)
target_compile_features(ondrel_juce_headers INTERFACE cxx_std_17)
